/*
 * Replays a recorded 2D command buffer as the operators of a PDF content stream. ContentWriter
 * walks the commands once: neighbouring shapes of one source are gathered into a batch and written
 * strokes first, fills after, while other commands flush the batch before they act. Points pass
 * through the recorded canvas transform and then the page placement; symbol instances use the
 * placement alone. Colours, line width, cap and join are cached over the whole run, so code that
 * writes such operators past the cache has to reset it or stay inside q and Q.
 */
#include "viewer2d/pdf/pdf_content.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/base/logger.h"

namespace {

// Distance of the control points from the axis points, as a fraction of the radius, with which
// four cubic curves approximate a circle.
constexpr double kCircleKappa = 0.552284749831;

// Applied as value * scale + offset; the defaults leave a coordinate unchanged.
struct Affine {
    double scale = 1.0, offsetX = 0.0, offsetY = 0.0;
};

struct Point {
    double x = 0.0, y = 0.0;
};

// The static is initialised on the first call, so changing the environment variable later has no
// effect in this process.
bool LabelTraceEnabledForProcess() {
    static const bool enabled = ReadLabelTraceSwitch();
    return enabled;
}

// "(", ")" and the backslash behind a backslash; every other byte as it is.
std::string EscapeContentString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 4);
    for (const char b : bytes) {
        // These bytes are syntax inside a PDF literal string; an unbalanced parenthesis would
        // shift the end of the string and garble the operators behind it.
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
        }
        out += b;
    }
    return out;
}

// The tolerance keeps rounding noise from causing a new colour operator.
bool SameRgb(const CanvasColor& a, const CanvasColor& b) {
    return std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6 && std::fabs(a[2] - b[2]) < 1e-6;
}

// Serves for one run: Run moves the output away, and the buffer, placement and context are held by
// reference, so they have to outlive it.
class ContentWriter {
public:
    ContentWriter(const CommandBuffer& buffer, const PdfPagePlacement& placement, int precision,
                  const PdfRenderContext& context)
        : buffer_(buffer), placement_(placement), precision_(ClampPdfPrecision(precision)), context_(context) {}

    std::string Run() {
        // The three lists run in parallel; a command without its flags or source is not replayed.
        const std::size_t count = std::min({buffer_.commands.size(), buffer_.flags.size(), buffer_.sources.size()});
        for (std::size_t i = 0; i < count; ++i) {
            const CanvasCommand& command = buffer_.commands[i];
            // The first five alternatives of the command variant are batched as shapes, so
            // reordering the variant would break this test.
            if (command.index() <= 4) {
                if (batch_.empty()) {
                    // Points into the buffer, which does not change during the run, so the source
                    // name needs no copy.
                    batchKey_ = &buffer_.sources[i];
                } else if (buffer_.sources[i] != *batchKey_) {
                    Flush();
                    batchKey_ = &buffer_.sources[i];
                }
                batch_.push_back(i);
                continue;
            }
            // Shapes are mapped only when flushed, so the batch must be written before a
            // transform, save or restore can change transform_, and before a symbol or text is
            // painted over it.
            Flush();
            if (std::holds_alternative<SaveCommand>(command)) {
                stack_.push_back(transform_);
            } else if (std::holds_alternative<RestoreCommand>(command)) {
                // A restore without a matching save leaves the transform as it is.
                if (!stack_.empty()) {
                    transform_ = stack_.back();
                    stack_.pop_back();
                }
            } else if (const auto* t = std::get_if<TransformCommand>(&command)) {
                // The recorded transform replaces the current one; it is not multiplied onto it.
                transform_ = {t->transform.scale, t->transform.offsetX, t->transform.offsetY};
            } else if (const auto* symbol = std::get_if<SymbolInstanceCommand>(&command)) {
                PlaceSymbol(*symbol);
            } else if (const auto* text = std::get_if<TextCommand>(&command)) {
                ReplayText(i, *text);
            }
        }
        // Shapes behind the last other command are still waiting in the batch.
        Flush();
        return std::move(out_);
    }

private:
    void Number(std::string& out, double value) { AppendPdfShortNumber(out, precision_, value); }

    // PDF operators follow their operands, so the values come first and the operator ends the
    // line.
    void Numbers(std::string& out, std::initializer_list<double> values, std::string_view op) {
        bool first = true;
        for (const double v : values) {
            if (!first) {
                out += ' ';
            }
            first = false;
            Number(out, v);
        }
        out += ' ';
        out += op;
        out += '\n';
    }

    // Canvas transform first, placement second. With canvas scale 2 and offset 10, x = 5 becomes
    // 20; a placement with minX 4, scale 0.5 and offsetX 1 then gives 9.
    Point Map(float x, float y) const {
        const double cx = static_cast<double>(x) * transform_.scale + transform_.offsetX;
        const double cy = static_cast<double>(y) * transform_.scale + transform_.offsetY;
        return PlaceOnly(cx, cy);
    }

    // For points that are already in canvas coordinates, such as the placement of a symbol.
    Point PlaceOnly(double x, double y) const {
        return {(x - placement_.minX) * placement_.scale + placement_.offsetX,
                (y - placement_.minY) * placement_.scale + placement_.offsetY};
    }

    // Offsets cancel out of a length, so only the two scales apply.
    double Length(float value) const { return static_cast<double>(value) * transform_.scale * placement_.scale; }

    // Brings the stream's stroke state up to the given stroke, writing only what differs from the
    // cache. Join and cap are round for all strokes and therefore set once.
    void StrokeState(std::string& out, const CanvasStroke& stroke) {
        if (!cache_.lineJoinSet) {
            out += "1 j\n";
            cache_.lineJoinSet = true;
        }
        if (!cache_.lineCapSet) {
            out += "1 J\n";
            cache_.lineCapSet = true;
        }
        if (!cache_.strokeColorSet || !SameRgb(cache_.strokeColor, stroke.color)) {
            Numbers(out, {stroke.color[0], stroke.color[1], stroke.color[2]}, "RG");
            cache_.strokeColor = stroke.color;
            cache_.strokeColorSet = true;
        }
        // Unlike Length, this leaves out the canvas scale: a recorded zoom moves the points but
        // does not thicken the lines. Width 2 at placement scale 0.5 and strokeFactor 1 is written
        // as 1.
        const double width =
            static_cast<float>(static_cast<double>(stroke.width) * placement_.scale * context_.strokeFactor);
        if (!cache_.lineWidthSet || std::fabs(width - cache_.lineWidth) > 1e-6) {
            Numbers(out, {width}, "w");
            cache_.lineWidth = width;
            cache_.lineWidthSet = true;
        }
    }

    void FillColor(std::string& out, const CanvasColor& color) {
        if (!cache_.fillColorSet || !SameRgb(cache_.fillColor, color)) {
            Numbers(out, {color[0], color[1], color[2]}, "rg");
            cache_.fillColor = color;
            cache_.fillColorSet = true;
        }
    }

    // Points are x, y pairs, and an odd value at the end is ignored. Closing with h gives the seam
    // a proper join instead of two line caps.
    void Path(std::string& out, const std::vector<float>& points, bool close) {
        const std::size_t n = points.size() / 2;
        for (std::size_t p = 0; p < n; ++p) {
            const Point m = Map(points[2 * p], points[2 * p + 1]);
            Numbers(out, {m.x, m.y}, p == 0 ? "m" : "l");
        }
        if (close) {
            out += "h\n";
        }
    }

    // Four quarter curves starting at the rightmost point and passing the +y side first. For a
    // radius of 10 the control points lie about 5.52 from the axis points.
    void CirclePath(std::string& out, const CircleCommand& c) {
        const Point o = Map(c.cx, c.cy);
        const double r = Length(c.radius);
        const double k = kCircleKappa * r;
        Numbers(out, {o.x + r, o.y}, "m");
        Numbers(out, {o.x + r, o.y + k, o.x + k, o.y + r, o.x, o.y + r}, "c");
        Numbers(out, {o.x - k, o.y + r, o.x - r, o.y + k, o.x - r, o.y}, "c");
        Numbers(out, {o.x - r, o.y - k, o.x - k, o.y - r, o.x, o.y - r}, "c");
        Numbers(out, {o.x + k, o.y - r, o.x + r, o.y - k, o.x + r, o.y}, "c");
    }

    // Mapping one corner and two lengths is enough because neither mapping rotates or skews.
    void Rect(std::string& out, const RectangleCommand& r) {
        const Point p = Map(r.x, r.y);
        Numbers(out, {p.x, p.y, Length(r.width), Length(r.height)}, "re");
    }

    // Polylines and polygons with too few points return before StrokeState, so no state operator
    // and no S without a path gets into the stream.
    void WriteStroke(std::string& out, const CanvasCommand& command) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            StrokeState(out, line->stroke);
            const Point a = Map(line->x0, line->y0);
            const Point b = Map(line->x1, line->y1);
            Numbers(out, {a.x, a.y}, "m");
            Numbers(out, {b.x, b.y}, "l");
        } else if (const auto* polyline = std::get_if<PolylineCommand>(&command)) {
            if (polyline->points.size() / 2 < 2) {
                return;
            }
            StrokeState(out, polyline->stroke);
            Path(out, polyline->points, false);
        } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            if (polygon->points.size() / 2 < 3) {
                return;
            }
            StrokeState(out, polygon->stroke);
            Path(out, polygon->points, true);
        } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
            StrokeState(out, rect->stroke);
            Rect(out, *rect);
        } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
            StrokeState(out, circle->stroke);
            CirclePath(out, *circle);
        } else {
            return;
        }
        out += "S\n";
    }

    // Lines and polylines have no interior, so a fill flag on them writes nothing.
    void WriteFill(std::string& out, const CanvasCommand& command) {
        if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            if (polygon->points.size() / 2 < 3) {
                return;
            }
            FillColor(out, polygon->fill);
            Path(out, polygon->points, true);
        } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
            FillColor(out, rect->fill);
            Rect(out, *rect);
        } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
            FillColor(out, circle->fill);
            CirclePath(out, *circle);
        } else {
            return;
        }
        out += "f\n";
    }

    // Writes the batch in two passes, so the fills of a batch cover the inner half of its outlines
    // and any stroke of another shape beneath them. Building the two strings apart keeps the cache
    // true, since the first touches only stroke state and the second only the fill colour.
    void Flush() {
        if (batch_.empty()) {
            return;
        }
        strokes_.clear();
        fills_.clear();
        for (const std::size_t i : batch_) {
            // The first flag asks for the stroke, the second for the fill; a shape may have both.
            if (buffer_.flags[i].first) {
                WriteStroke(strokes_, buffer_.commands[i]);
            }
        }
        for (const std::size_t i : batch_) {
            if (buffer_.flags[i].second) {
                WriteFill(fills_, buffer_.commands[i]);
            }
        }
        out_ += strokes_;
        out_ += fills_;
        batch_.clear();
    }

    // Places the symbol's form object with a matrix of its own. A symbol without a registered form
    // is skipped silently.
    void PlaceSymbol(const SymbolInstanceCommand& symbol) {
        if (context_.symbolIdForms == nullptr) {
            return;
        }
        const auto found = context_.symbolIdForms->find(symbol.symbolId);
        if (found == context_.symbolIdForms->end()) {
            return;
        }
        const Affine2D& a = symbol.placement;
        // The matrix comes from placing the origin and the tips of both unit axes and taking
        // differences, which cancels the placement's offsets. With placement scale 2, minX and
        // offsetX 0, tx = 3 and a = 1, o.x is 6 and u.x is 8, so the first number is 2.
        const Point o = PlaceOnly(a.tx, a.ty);
        const Point u = PlaceOnly(static_cast<float>(a.tx + a.a), static_cast<float>(a.ty + a.b));
        const Point v = PlaceOnly(static_cast<float>(a.tx + a.c), static_cast<float>(a.ty + a.d));
        // q and Q confine the matrix to this symbol; without them it would also move what is drawn
        // next.
        out_ += "q\n";
        Numbers(out_, {u.x - o.x, u.y - o.y, v.x - o.x, v.y - o.y, o.x, o.y}, "cm");
        out_ += "/" + found->second + " Do\nQ\n";
    }

    void Trace(std::size_t index, const TextCommand& text, const Point& at) {
        // A choice made in the context wins over the process-wide switch.
        const bool enabled = context_.traceLabels.has_value() ? *context_.traceLabels : LabelTraceEnabledForProcess();
        if (!enabled) {
            return;
        }
        static constexpr const char* kVAlign[] = {"Baseline", "Middle", "Top", "Bottom"};
        std::ostringstream line;
        // Keeps the decimal point in the numbers whatever global locale is set.
        line.imbue(std::locale::classic());
        line << "[label-replay] index=" << index << " source=" << buffer_.sources[index] << " text=\"" << text.text
             << "\" x=" << at.x << " y=" << at.y << " size=" << text.style.fontSize
             << " vAlign=" << (text.style.vAlign >= 0 && text.style.vAlign <= 3 ? kVAlign[text.style.vAlign] : "");
        Logger& logger = context_.logger != nullptr ? *context_.logger : Logger::Instance();
        logger.Info(line.str());
    }

    // Lays the text out around its mapped anchor: the font size comes first, then ascent and
    // descent, the lines and their width, the alignment offsets and last the operators, with the
    // outline written before the fill so that the letters lie on top.
    void ReplayText(std::size_t index, const TextCommand& text) {
        if (!context_.drawTexts) {
            return;
        }
        const Point anchor = Map(text.x, text.y);
        Trace(index, text, anchor);

        const TextStyle& style = text.style;
        // The canvas transform moves the anchor but does not scale the letters.
        double scale = placement_.scale;
        const std::string bytes = Utf8ToWinAnsi(text.text);
        const EmbeddedPdfFont* font = nullptr;
        if (context_.fonts != nullptr) {
            font = SelectPdfFontForFamily(&context_.fonts->regular, &context_.fonts->bold, style.fontFamily);
        }
        const bool embedded = font != nullptr && font->embedded;
        const TrueTypeFontMetrics* m = embedded ? &font->metrics : nullptr;
        double size = static_cast<double>(style.fontSize) * scale;
        // Picks the size at which the face's full height equals the recorded ascent plus descent.
        // With ascent 8, descent 2, scale 1 and a face of 1000 units per em, ascender 900 and
        // descender -350, the size is 10 * 1000 / 1250 = 8.
        if (m != nullptr && style.ascent > 0.0f && style.descent > 0.0f && m->ascender + std::abs(m->descender) > 0 &&
            size > 0.0) {
            size = (static_cast<double>(style.ascent) + style.descent) * scale * m->unitsPerEm /
                   (m->ascender + std::abs(m->descender));
        }
        // A size of 4 with a minimum of 5 multiplies the scale by 1.25, which also enlarges the
        // line step, the recorded ascent and descent and the outline.
        if (context_.minTextSize > 0.0 && size > 0.0 && size < context_.minTextSize) {
            // Everything below is proportional to the scale: the text grows
            // about its anchor as a whole.
            scale *= context_.minTextSize / size;
            size = context_.minTextSize;
        }
        const bool metricsUsable = m != nullptr && m->unitsPerEm > 0;
        // Taken from the face, or as 0.8 and 0.2 of the size without usable metrics; a positive
        // recorded value then replaces either one separately.
        double ascent = metricsUsable ? m->ascender * size / m->unitsPerEm : size * 0.8;
        double descent = metricsUsable ? std::abs(m->descender) * size / m->unitsPerEm : size * 0.2;
        if (style.ascent > 0.0f) {
            ascent = style.ascent * scale;
        }
        if (style.descent > 0.0f) {
            descent = style.descent * scale;
        }
        // Negative because y grows upwards in PDF and the next line lies below. Without a recorded
        // line height the step is one font size.
        const double lineStep = style.lineHeight > 0.0f
                                    ? -std::fabs((static_cast<double>(style.lineHeight) + style.lineGap) * scale)
                                    : -std::fabs(size);
        // A face writes glyph codes (with its fallbacks); the Type1 fallback
        // and metrics-only records write WinAnsi bytes.
        const bool glyphCodes = font != nullptr && font->face != nullptr;
        // Views into text.text or bytes, so both must stay unchanged until the operators are
        // built.
        std::vector<std::string_view> lines;
        {
            const std::string_view source = glyphCodes ? std::string_view(text.text) : std::string_view(bytes);
            std::size_t start = 0;
            // Running up to and including the end gives an empty text one empty line, and a
            // closing newline a last empty line, so there is at least one line to write.
            while (start <= source.size()) {
                std::size_t end = source.find('\n', start);
                if (end == std::string_view::npos) {
                    end = source.size();
                }
                lines.push_back(source.substr(start, end - start));
                start = end + 1;
            }
        }
        double width = 0.0;
        for (const std::string_view line : lines) {
            double w = 0.0;
            if (glyphCodes) {
                w = MeasurePdfUtf8Width(line, size, font);
            } else if (metricsUsable) {
                w = MeasurePdfTextWidth(line, size, font);
            } else {
                // Without metrics each byte counts as 0.6 of the size: ten bytes at size 5 are 30
                // wide.
                w = static_cast<double>(line.size()) * size * 0.6;
            }
            width = std::max(width, w);
        }
        // One offset, taken from the widest line, moves the whole block; 1 centres it on the
        // anchor and 2 ends it there.
        const double dx = style.hAlign == 1 ? -width / 2.0 : style.hAlign == 2 ? -width : 0.0;
        double dy = 0.0;
        // Distance from the anchor to the first baseline; the number of lines plays no part. With
        // ascent 8 and descent 2, case 1 gives -3, case 2 gives -8 and case 3 gives 2.
        switch (style.vAlign) {
        case 1:
            dy = -(ascent - descent) / 2.0;
            break;
        case 2:
            dy = -ascent;
            break;
        case 3:
            dy = descent;
            break;
        default:
            break;
        }

        std::string fontName = font != nullptr ? font->resourceName : "F1";
        const double halo = static_cast<double>(style.outlineWidth) * scale;
        std::string show;
        // The outline's copy shows the same glyphs through fonts whose
        // characters map to nothing, so that it is never found as text.
        std::string outlineShow;
        std::string outlineFontName = fontName;
        if (glyphCodes) {
            std::string sizeText;
            Number(sizeText, size);
            std::string current;
            std::string outlineCurrent;
            for (std::size_t l = 0; l < lines.size(); ++l) {
                const std::vector<PdfTextPiece> pieces = EncodePdfText(font, lines[l]);
                std::vector<PdfTextPiece> outlinePieces = pieces;
                for (PdfTextPiece& piece : outlinePieces) {
                    piece.resource = PdfOutlineResourceName(piece.resource);
                }
                // The first piece names the font for the Tf written ahead of the text, and current
                // tells AppendPdfTextPieces which font is already set. This relies on
                // EncodePdfText returning at least one piece, even for an empty line.
                if (l == 0) {
                    fontName = pieces.front().resource;
                    current = fontName;
                    outlineFontName = outlinePieces.front().resource;
                    outlineCurrent = outlineFontName;
                } else {
                    // Td moves relative to the start of the previous line, so an x of 0 keeps the
                    // left edge.
                    show += "0 ";
                    Number(show, lineStep);
                    show += " Td\n";
                    outlineShow += "0 ";
                    Number(outlineShow, lineStep);
                    outlineShow += " Td\n";
                }
                AppendPdfTextPieces(show, pieces, current, sizeText, &EscapeContentString);
                if (halo > 0.0) {
                    AppendPdfTextPieces(outlineShow, outlinePieces, outlineCurrent, sizeText, &EscapeContentString);
                }
            }
        } else {
            // Lines A and B with a step of -12 become (A) Tj, then 0 -12 Td, then (B) Tj.
            show += '(';
            for (std::size_t l = 0; l < lines.size(); ++l) {
                if (l > 0) {
                    show += ") Tj\n0 ";
                    Number(show, lineStep);
                    show += " Td\n(";
                }
                show += EscapeContentString(lines[l]);
            }
            show += ") Tj\n";
            outlineShow = show;
        }
        auto run = [&](const CanvasColor& color, double ex, double ey) {
            out_ += "BT\n/";
            out_ += fontName;
            out_ += ' ';
            Number(out_, size);
            out_ += " Tf\n";
            Numbers(out_, {color[0], color[1], color[2]}, "rg");
            Numbers(out_, {anchor.x + dx + ex, anchor.y + dy + ey}, "Td");
            out_ += show;
            out_ += "ET\n";
        };
        if (halo > 0.0) {
            // The outline: the same text stroked once at twice the outline
            // width under the fill, marked as an artifact and (in embedded
            // faces) without characters, so that the label is found once by
            // a text search. Its state stays inside q/Q.
            out_ += "/Artifact BMC\nq\n1 j\n";
            Numbers(out_, {style.outlineColor[0], style.outlineColor[1], style.outlineColor[2]}, "RG");
            // PDF centres a stroke on the glyph's edge and the fill hides the inner half, so an
            // outline of 1.5 is stroked at 3 to show 1.5 outside.
            Numbers(out_, {2.0 * halo}, "w");
            out_ += "BT\n/";
            out_ += outlineFontName;
            out_ += ' ';
            Number(out_, size);
            out_ += " Tf\n1 Tr\n";
            Numbers(out_, {anchor.x + dx, anchor.y + dy}, "Td");
            out_ += outlineShow;
            out_ += "ET\nQ\nEMC\n";
        }
        run(style.color, 0.0, 0.0);
        // The text wrote rg without telling the cache, so the next filled shape must set its
        // colour again. The outline needs no reset, because Q ended its state.
        cache_.fillColorSet = false;
    }

    const CommandBuffer& buffer_;
    const PdfPagePlacement& placement_;
    const int precision_;
    const PdfRenderContext& context_;
    std::string out_;
    // Scratch strings of one batch, kept as members so that their storage is reused.
    std::string strokes_;
    std::string fills_;
    Affine transform_;
    std::vector<Affine> stack_;
    // Indices into the buffer's commands, in recording order.
    std::vector<std::size_t> batch_;
    // Source shared by the shapes in batch_; read only while the batch is not empty.
    const std::string* batchKey_ = nullptr;
    PdfGraphicsStateCache cache_;
};

}  // namespace

// Only the variable's presence counts, not its value.
bool ReadLabelTraceSwitch() { return std::getenv("CORVALUME_TRACE_LABELS") != nullptr; }

// Uses a fresh writer for each call, so every stream sets its own colours and widths and relies on
// no earlier one.
std::string RenderCommandsToPdf(const CommandBuffer& buffer, const PdfPagePlacement& placement, int precision,
                                const PdfRenderContext& context) {
    return ContentWriter(buffer, placement, precision, context).Run();
}

// Passes the four values on in the order they come, so both sides have to agree on it.
CommandBufferBounds2D ComputeCommandBufferBounds(const CommandBuffer& buffer) {
    const std::array<float, 4> b = CommandBufferBounds(buffer);
    return {b[0], b[1], b[2], b[3]};
}
