/*
 * Turns a recorded drawing and the view it was shown in into a PDF page, and works out the camera
 * for a capture that suits a printed page. ExportPlanToPdf checks its inputs, has FitViewToPage
 * turn the visible world rectangle into a scale and offsets, and hands these to WritePlan.
 * WritePlan renders the content first, then adds symbol forms, fonts and the page to one object
 * list whose numbers tie them together. FramePlanForPrint and FitViewToPage both read a view
 * through ViewWorldRect, so they agree on what it shows. The code here keeps no state between
 * calls.
 */
#include "viewer2d/pdf/plan_pdf_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include <sys/stat.h>

#include "core/base/logger.h"
#include "viewer2d/pdf/print_labels.h"

namespace {

bool ZoomUsable(float zoom) { return std::isfinite(zoom) && zoom > 0.0f; }

PdfExportResult Failure(std::string message) { return {false, std::move(message)}; }

PdfExportResult WritePlan(const CommandBuffer& buffer, const PdfExportOptions& options,
                          const std::filesystem::path& path, const SymbolSnapshot& symbols,
                          const PdfPagePlacement& placement, const std::vector<PdfFontCandidate>& fontCandidates,
                          Logger& logger) {
    const int precision = ClampPdfPrecision(options.precision);
    // The symbol forms below get this same factor although they are rendered at scale 1, so it is
    // worked out once from the page's scale. FitViewToPage makes that scale a ratio of positive
    // lengths.
    const double strokeFactor = 0.5625 / placement.scale;

    // A set, because one symbol is usually placed many times but its form is written once.
    std::set<std::uint32_t> ids;
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* symbol = std::get_if<SymbolInstanceCommand>(&command)) {
            ids.insert(symbol->symbolId);
        }
    }
    // Holds only ids the snapshot really has. The loop over the names further down relies on this:
    // with a null snapshot it has nothing to visit, and its lookup by id cannot miss.
    std::map<std::uint32_t, std::string> names;
    if (symbols) {
        for (const std::uint32_t id : ids) {
            if (symbols->count(id) != 0) {
                names.emplace(id, MakeSymbolResourceName(id));
            }
        }
    }

    PdfObjectList objects;
    PdfFontPair fonts = LoadPdfFonts(fontCandidates);

    PdfRenderContext render;
    render.drawTexts = true;
    // The context keeps plain pointers to these locals, so both must outlive the rendering call.
    render.symbolIdForms = &names;
    render.fonts = &fonts;
    render.strokeFactor = strokeFactor;
    render.minTextSize = kPlanMinTextSize;
    // The drawing is clipped to the page inside its margins: what the view
    // holds beyond its edges stays off the paper's edges.
    std::string content = "q\n";
    // The four numbers are x, y, width and height of the clip rectangle: a page of 842 by 595 with
    // a margin of 28 gives 28, 28, 786 and 539.
    AppendPdfShortNumber(content, precision, options.margin);
    content += ' ';
    AppendPdfShortNumber(content, precision, options.margin);
    content += ' ';
    AppendPdfShortNumber(content, precision, options.pageWidth - 2.0 * options.margin);
    content += ' ';
    AppendPdfShortNumber(content, precision, options.pageHeight - 2.0 * options.margin);
    // "W" makes the rectangle the clip and "n" ends the path without painting it. The clip lasts
    // until the "Q" that matches the opening "q".
    content += " re W n\n";
    // The labels are placed for the page, inside the margins, whole or not
    // at all.
    const std::array<double, 4> area{options.margin, options.margin, options.pageWidth - options.margin,
                                     options.pageHeight - options.margin};
    const PrintLabelLayout labels = LayOutPrintLabels(buffer, placement, fonts, kPlanMinTextSize, area);
    // Draws the buffer the label layout returned, not the recorded one, so that the placed labels
    // are what reaches the page.
    content += RenderCommandsToPdf(labels.buffer, placement, precision, render);
    content += "Q\n";

    PdfWriteContext context{precision, options, objects};
    std::map<std::string, std::size_t> xObjects;
    // Forms are drawn at scale 1 with no offset, so their coordinates and boxes stay in the
    // symbol's own units.
    const PdfPagePlacement identity{0.0, 0.0, 1.0, 0.0, 0.0};
    for (const auto& [id, name] : names) {
        const SymbolDefinition& definition = symbols->at(id);
        xObjects[name] = WriteSymbolFormXObject(context, identity, strokeFactor, definition.buffer, definition.bounds);
    }
    // The fonts go in once the texts are drawn: their subsets hold the
    // glyphs the page shows.
    const std::map<std::string, std::size_t> fontResources =
        WritePdfFontObjects(objects, fonts, logger, options.compress);
    PdfDocumentInfo info;
    info.title = PdfExportTitle(options, path);
    AddPdfDocumentInfo(objects, info);
    // The resources map the names used in the content to object numbers, so both the forms and the
    // fonts must have been added by now.
    const std::string resources = BuildPdfPageResources(fontResources, xObjects);
    const std::size_t root = BuildPdfPageTail(objects, options, precision, content, resources);
    return WritePdfDocument(path, objects, root);
}

}  // namespace

bool PdfPathHasNoFileName(const std::filesystem::path& path) {
    if (path.empty() || !path.has_filename()) {
        return true;
    }
    // A path such as "out/.." does have a file name for the library, namely "..", so these two
    // need a test of their own.
    const std::filesystem::path name = path.filename();
    return name == "." || name == "..";
}

const char* CheckPdfParentFolder(const std::filesystem::path& path, const char* missing, const char* unverifiable) {
    const std::filesystem::path parent = path.parent_path();
    // A bare name such as "plan.pdf" has no parent part and refers to the current folder, so there
    // is nothing to look up.
    if (parent.empty()) {
        return nullptr;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(parent.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? nullptr : missing;
    }
    // Only "no such entry" says the folder is missing; a component that is
    // no folder, a denied search or a loop leaves the question open.
    return errno == ENOENT ? missing : unverifiable;
}

std::optional<std::array<double, 4>> ViewWorldRect(const Viewer2DViewState& view) {
    if (view.viewportWidth <= 0 || view.viewportHeight <= 0 || !ZoomUsable(view.zoom)) {
        return std::nullopt;
    }
    const double zoom = view.zoom;
    // 25 pixels make a metre at zoom 1. A viewport of 1000 by 500 at zoom 2 shows 20 by 10 metres;
    // with an offset of (250, 0) the rectangle is (-20, -5, 0, 5).
    const double halfW = view.viewportWidth / (zoom * 25.0) * 0.5;
    const double halfH = view.viewportHeight / (zoom * 25.0) * 0.5;
    const double cx = static_cast<double>(view.offsetX) / 25.0;
    const double cy = static_cast<double>(view.offsetY) / 25.0;
    const std::array<double, 4> rect{-halfW - cx, -halfH - cy, halfW - cx, halfH - cy};
    // The negated comparisons also catch not-a-number from a bad offset, and an offset so large
    // that the extent is lost in rounding.
    if (!(rect[2] - rect[0] > 0.0) || !(rect[3] - rect[1] > 0.0)) {
        return std::nullopt;
    }
    return rect;
}

std::optional<PdfPagePlacement> FitViewToPage(const Viewer2DViewState& view, double pageWidth, double pageHeight,
                                              double margin) {
    const std::optional<std::array<double, 4>> rect = ViewWorldRect(view);
    if (!rect) {
        return std::nullopt;
    }
    const double minX = (*rect)[0];
    const double minY = (*rect)[1];
    const double worldW = (*rect)[2] - minX;
    const double worldH = (*rect)[3] - minY;
    // Tested apart from the usable area, since a negative margin could make that positive even for
    // a page without size.
    if (!(pageWidth > 0.0) || !(pageHeight > 0.0)) {
        return std::nullopt;
    }
    const double availW = pageWidth - 2.0 * margin;
    const double availH = pageHeight - 2.0 * margin;
    if (!(availW > 0.0) || !(availH > 0.0)) {
        return std::nullopt;
    }
    // The smaller ratio keeps both sides inside. For 20 by 10 metres on 786 by 539 usable points
    // it is min(39.3, 53.9) = 39.3; with a margin of 28 the offsets become 28 and (539 - 393) / 2
    // + 28 = 101.
    const double scale = std::min(availW / worldW, availH / worldH);
    PdfPagePlacement placement;
    placement.minX = minX;
    placement.minY = minY;
    placement.scale = scale;
    placement.offsetX = (availW - scale * worldW) * 0.5 + margin;
    placement.offsetY = (availH - scale * worldH) * 0.5 + margin;
    return placement;
}

std::optional<PlanPrintFrame> FramePlanForPrint(const std::optional<std::array<float, 4>>& extent,
                                                const Viewer2DViewState& view, std::optional<bool> landscape,
                                                double portraitWidth, double portraitHeight, double margin,
                                                int longSide, double pad) {
    const std::optional<std::array<double, 4>> shown = ViewWorldRect(view);
    std::optional<std::array<double, 4>> part;
    // A reversed extent or one holding not-a-number fails this test and is treated as absent;
    // equal edges are accepted.
    if (extent && (*extent)[0] <= (*extent)[2] && (*extent)[1] <= (*extent)[3]) {
        part = std::array<double, 4>{(*extent)[0], (*extent)[1], (*extent)[2], (*extent)[3]};
        if (shown) {
            const std::array<double, 4> cut{std::max((*part)[0], (*shown)[0]), std::max((*part)[1], (*shown)[1]),
                                            std::min((*part)[2], (*shown)[2]), std::min((*part)[3], (*shown)[3])};
            // The overlap must have an area: rectangles that merely touch along an edge fall back
            // to the whole view.
            part = cut[0] < cut[2] && cut[1] < cut[3] ? std::optional(cut) : shown;
        }
    } else {
        part = shown;
    }
    if (!part || longSide < 1) {
        return std::nullopt;
    }
    // A single item or a line of them still gets a drawing of some size.
    double w = std::max((*part)[2] - (*part)[0], 0.5);
    double h = std::max((*part)[3] - (*part)[1], 0.5);
    const double cx = ((*part)[0] + (*part)[2]) * 0.5;
    const double cy = ((*part)[1] + (*part)[3]) * 0.5;
    // The padding follows the minimum size, so it widens that too: with a pad of 0.03, 10 metres
    // become 10.6. Both sides grow by the same factor, which leaves the choice of orientation
    // below unchanged.
    w *= 1.0 + 2.0 * pad;
    h *= 1.0 + 2.0 * pad;

    PlanPrintFrame frame;
    frame.landscape = landscape.value_or(w >= h);
    const double pageW = frame.landscape ? portraitHeight : portraitWidth;
    const double pageH = frame.landscape ? portraitWidth : portraitHeight;
    const double availW = pageW - 2.0 * margin;
    const double availH = pageH - 2.0 * margin;
    if (!(availW > 0.0) || !(availH > 0.0)) {
        return std::nullopt;
    }
    // The longer side takes longSide exactly and the other is rounded: 786 by 539 usable points at
    // 3000 pixels give 3000 by 2057. The lower limit of 1 keeps a very narrow area from rounding
    // to no pixels.
    if (availW >= availH) {
        frame.width = longSide;
        frame.height = std::max(1, static_cast<int>(std::lround(longSide * availH / availW)));
    } else {
        frame.height = longSide;
        frame.width = std::max(1, static_cast<int>(std::lround(longSide * availW / availH)));
    }
    // The tighter direction decides, so the whole part stays visible: 20 by 10 metres in 3000 by
    // 2057 pixels gives min(6, 8.23) = 6.
    const double zoom = std::min(frame.width / (w * 25.0), frame.height / (h * 25.0));
    if (!std::isfinite(zoom) || !(zoom > 0.0)) {
        return std::nullopt;
    }
    frame.zoom = static_cast<float>(zoom);
    // The reverse of ViewWorldRect, which subtracts the offset: a part centred on x = 10 needs an
    // offset of -250.
    frame.offsetX = static_cast<float>(-cx * 25.0);
    frame.offsetY = static_cast<float>(-cy * 25.0);
    return frame;
}

std::string MakeSymbolResourceName(std::uint32_t id) { return "S" + std::to_string(id); }

// Different names can give the same result: "a-b" and "a b" both become "Xa_b". A letter stored as
// two bytes outside ASCII turns into two underscores.
std::string MakePdfResourceName(const std::string& name) {
    if (name.empty()) {
        return "XObj";
    }
    std::string out = "X";
    out.reserve(name.size() + 1);
    for (const char c : name) {
        // Explicit ranges keep the result independent of the locale.
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += alnum ? c : '_';
    }
    return out;
}

std::size_t WriteSymbolFormXObject(PdfWriteContext& context, const PdfPagePlacement& placement, double strokeFactor,
                                   const CommandBuffer& commands, const std::array<float, 4>& bounds) {
    PdfRenderContext render;
    render.drawTexts = false;
    render.symbolIdForms = nullptr;
    render.fonts = nullptr;
    render.strokeFactor = strokeFactor;
    const std::string data = RenderCommandsToPdf(commands, placement, context.precision, render);

    const double sx0 = bounds[0] * placement.scale;
    const double sx1 = bounds[2] * placement.scale;
    const double sy0 = bounds[1] * placement.scale;
    const double sy1 = bounds[3] * placement.scale;
    // Taking the minimum and maximum puts the corners in order even when the bounds are swapped. A
    // viewer clips a form to this box, so the extra 0.25 leaves room for strokes on the edge: -0.5
    // to 0.5 at scale 1 becomes -0.75 to 0.75.
    const double box[4] = {std::min(sx0, sx1) - 0.25, std::min(sy0, sy1) - 0.25, std::max(sx0, sx1) + 0.25,
                           std::max(sy0, sy1) + 0.25};
    std::string entries = " /Type /XObject /Subtype /Form /BBox [";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            entries += ' ';
        }
        AppendPdfNumber(entries, context.precision, box[i]);
    }
    // The resources can be empty because the form is rendered without texts, fonts or nested
    // forms.
    entries += "] /Resources << >>";
    return context.objects.Add(BuildPdfStreamObject(entries, data, context.options.compress));
}

PdfExportResult ExportPlanToPdf(const CommandBuffer& buffer, const Viewer2DViewState& view,
                                const PdfExportOptions& options, const std::filesystem::path& path,
                                const SymbolSnapshot& symbols) {
    return ExportPlanToPdf(buffer, view, options, path, symbols, DefaultPdfFontCandidates(), Logger::Instance());
}

PdfExportResult ExportPlanToPdf(const CommandBuffer& buffer, const Viewer2DViewState& view,
                                const PdfExportOptions& options, const std::filesystem::path& path,
                                const SymbolSnapshot& symbols, const std::vector<PdfFontCandidate>& fontCandidates,
                                Logger& logger) {
    try {
        if (buffer.commands.empty()) {
            return Failure(kPlanNothingToExport);
        }
        if (PdfPathHasNoFileName(path)) {
            return Failure(kPlanNoOutputFile);
        }
        if (const char* folderProblem = CheckPdfParentFolder(path, kPlanFolderMissing, kPlanFolderUnverifiable)) {
            return Failure(folderProblem);
        }
        // FitViewToPage would refuse these cases as well, but with one empty result for all;
        // testing them here first gives each its own message.
        if (view.viewportWidth <= 0 || view.viewportHeight <= 0) {
            return Failure(kPlanViewportNotReady);
        }
        if (!ZoomUsable(view.zoom)) {
            return Failure(kPlanInvalidZoom);
        }
        if (!(options.pageWidth - 2.0 * options.margin > 0.0) || !(options.pageHeight - 2.0 * options.margin > 0.0)) {
            return Failure(kPlanNoDrawingSpace);
        }
        const std::optional<PdfPagePlacement> placement =
            FitViewToPage(view, options.pageWidth, options.pageHeight, options.margin);
        // With the checks above passed, this is reached for example when the visible extent
        // collapses.
        if (!placement) {
            return Failure(kPlanInvalidViewport);
        }
        return WritePlan(buffer, options, path, symbols, *placement, fontCandidates, logger);
    } catch (const std::exception& error) {
        return Failure(std::string("Failed to generate PDF content: ") + error.what());
    } catch (...) {
        return Failure("An unknown error occurred while generating the PDF plan.");
    }
}
