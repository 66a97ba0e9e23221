/*
 * Exports one layout page to a PDF file. ExportLayoutToPdf checks the input and turns exceptions
 * into failure results, and WriteLayout does the work. It prepares the views, chooses the symbols
 * shared by the document, writes symbol forms and images as objects, then draws the elements in
 * stacking order into one content string. Fonts come after the drawing because it determines which
 * glyphs they need, and the page resources come after the fonts because they name every object
 * written. The file is written last, so a failed check leaves no half-written output.
 */
#include "viewer2d/pdf/layout_pdf_export.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "viewer2d/pdf/print_labels.h"
#include "core/base/logger.h"
#include "viewer2d/legend/legend_lookup.h"
#include "viewer2d/pdf/layout_pdf_blocks.h"
#include "viewer2d/pdf/pdf_content.h"
#include "viewer2d/pdf/plan_pdf_export.h"

namespace {

PdfExportResult Failure(std::string message) { return {false, std::move(message)}; }

// A view ready to draw: its placement on the page, its frame in PDF
// coordinates and the symbols it places.
struct PreparedLayoutView {
    // Points into the page's view list, which has to outlive the prepared view.
    const LayoutViewExportData* record = nullptr;
    PdfPagePlacement placement;
    layouts::PageFrameRect frame;
    std::set<std::uint32_t> symbolIds;
    double strokeFactor = 1.0;
    // The view's position in the page; it goes into the form names, so that two views placing the
    // same symbol id get separate forms with their own stroke factors.
    std::size_t index = 0;
    // Symbol id to the name of its written form.
    std::map<std::uint32_t, std::string> forms;
};

// A view's drawing is its recorded buffer, read in place (commands, flags
// and source keys together); preparing it collects the ids of the symbols
// it places.
std::set<std::uint32_t> PrepareLayoutViewDrawing(const LayoutViewExportData& view) {
    // A set, so a symbol placed a hundred times gives one id and later one form.
    std::set<std::uint32_t> ids;
    for (const CanvasCommand& command : view.commands.commands) {
        if (const auto* symbol = std::get_if<SymbolInstanceCommand>(&command)) {
            ids.insert(symbol->symbolId);
        }
    }
    return ids;
}

// The first check a view fails, or null.
const char* CheckView(const LayoutViewExportData& view) {
    // The order decides the message: a view with no recorded commands is reported as not captured
    // even when its zoom or frame is bad as well.
    if (view.commands.commands.empty()) {
        return kLayoutViewNotCaptured;
    }
    if (view.view.viewportWidth < 1 || view.view.viewportHeight < 1) {
        return kLayoutViewportNotReady;
    }
    // Infinity passes a test for being above 0, so finiteness is checked separately; zero and
    // negative zooms fail the second half.
    if (!std::isfinite(view.view.zoom) || !(view.view.zoom > 0.0f)) {
        return kLayoutInvalidZoom;
    }
    if (view.frame[2] < 1 || view.frame[3] < 1) {
        return kLayoutInvalidFrame;
    }
    return nullptr;
}

// Both a null snapshot and one without entries count as having no symbols.
bool HasSymbols(const SymbolSnapshot& snapshot) { return snapshot && !snapshot->empty(); }

const SymbolDefinition* FindById(const SymbolSnapshot& snapshot, std::uint32_t id) {
    if (!snapshot) {
        return nullptr;
    }
    // The result points into the snapshot's own map, so it is valid only while that snapshot is
    // alive.
    const auto found = snapshot->find(id);
    return found == snapshot->end() ? nullptr : &found->second;
}

// Symbol id to the name of its form, for every symbol the view places that
// `snapshot` defines (a form is written for each, so that no placement
// names a form the page lacks).
std::map<std::uint32_t, std::string> CollectLayoutViewSymbolNames(const PreparedLayoutView& view,
                                                                  const SymbolSnapshot& snapshot) {
    std::map<std::uint32_t, std::string> names;
    for (const std::uint32_t id : view.symbolIds) {
        if (FindById(snapshot, id) != nullptr) {
            names.emplace(id, MakeLayoutViewSymbolName(view.index, id));
        }
    }
    return names;
}

// Enters a legend symbol under "L" and its id, once.
void RegisterLegendSymbol(std::map<std::uint32_t, std::string>& names, const SymbolDefinition* definition) {
    if (definition != nullptr) {
        // emplace keeps an existing entry, so a symbol found for several rows or for both view
        // kinds is entered once. Id 7 gets the name "L7".
        names.emplace(definition->id, "L" + std::to_string(definition->id));
    }
}

void DrawLayoutView(std::string& out, int precision, const PreparedLayoutView& view, const PdfFontPair& fonts) {
    const layouts::LayoutBoxList frame =
        layouts::LayoutViewFrameBoxes(view.frame.width, view.frame.height, view.record->drawFrame);
    // The view's drawing is produced by the callback, so it is clipped to the frame and lies
    // beneath the border. The box list itself only contributes the frame's own look.
    viewer2d::DrawPdfBoxList(out, precision, view.frame, frame, {&fonts.regular, &fonts.bold}, {}, [&] {
        PdfRenderContext render;
        render.drawTexts = true;
        // Symbol instances refer to forms by these names, so the map must be filled before the
        // view is drawn; WriteLayout does so while writing the forms.
        render.symbolIdForms = &view.forms;
        render.fonts = &fonts;
        render.strokeFactor = view.strokeFactor;
        render.minTextSize = kLayoutViewMinTextSize;
        // The labels are placed for the frame: whole inside it or not at all.
        const std::array<double, 4> area{view.frame.left, view.frame.bottom, view.frame.left + view.frame.width,
                                         view.frame.bottom + view.frame.height};
        const PrintLabelLayout labels =
            LayOutPrintLabels(view.record->commands, view.placement, fonts, kLayoutViewMinTextSize, area);
        // The label layout returns a buffer of its own, and that one is rendered in place of the
        // recorded commands. It has to be laid out with the same placement, fonts and smallest
        // text size as the rendering, or the labels would not end up where they were fitted.
        out += RenderCommandsToPdf(labels.buffer, view.placement, precision, render);
    });
}

void DrawLayoutImage(std::string& out, int precision, double pageHeight, const LayoutImageExportData& image,
                     const std::string& name) {
    const LayoutExportFrame& f = image.frame;
    // The name is empty when no image object was written, so the page never refers to an image
    // missing from its resources.
    if (name.empty() || f[2] <= 0 || f[3] <= 0) {
        return;
    }
    // The picture fills its frame; the frame draws nothing else.
    const layouts::PageFrameRect rect = layouts::PageFrameOf(pageHeight, f[0], f[1], f[2], f[3]);
    out += "q\n";
    // An image fills the unit square, and this matrix stretches it over the frame without keeping
    // its proportions. For a frame 200 by 100 at (50, 600) it is 200 0 0 100 50 600, which takes
    // the corner (1, 1) to (250, 700). The "q" and "Q" keep the matrix from the elements drawn
    // next.
    AppendPdfNumber(out, precision, rect.width);
    out += " 0 0 ";
    AppendPdfNumber(out, precision, rect.height);
    out += ' ';
    AppendPdfNumberList(out, precision, {rect.left, rect.bottom});
    out += " cm\n/";
    out += name;
    out += " Do\nQ\n";
}

// The points of an outline as one open path ("m", then "l"), each point
// (x, y) at (x * scale, (height - y) * scale): the outline's downward y axis
// turns upwards.
void WriteOutlinePointPath(std::string& out, int precision, const SvgPointList& points, double scale, double height) {
    // With height 100 and scale 0.5 the point (20, 30) is written as (10, 35). Neither closed nor
    // painted here, so the same path serves rings and open lines.
    for (std::size_t i = 0; i < points.size(); ++i) {
        AppendPdfNumberList(out, precision, {points[i].x * scale, (height - points[i].y) * scale});
        out += i == 0 ? " m\n" : " l\n";
    }
}

// A ring of an outline as a closed path.
void WriteOutlineRingPath(std::string& out, int precision, const SvgPointList& ring, double scale, double height) {
    WriteOutlinePointPath(out, precision, ring, scale, height);
    out += "h\n";
}

enum class DrawKind { View = 0, Legend = 1, EventTable = 2, Text = 3, Image = 4 };

// One element waiting to be drawn. `index` counts within the vector that belongs to `kind`, while
// `sequence` counts across all kinds and settles equal z values.
struct LayoutDrawItem {
    DrawKind kind;
    std::size_t index;
    std::int32_t zIndex;
    std::size_t sequence;
};

PdfExportResult WriteLayout(const viewer2d::LayoutPdfPage& page, const PdfExportOptions& options,
                            const std::filesystem::path& path, const std::vector<PdfFontCandidate>& fontCandidates,
                            Logger& logger) {
    const std::vector<LayoutViewExportData>& views = page.views;
    const std::vector<LayoutLegendExportData>& legends = page.legends;
    const std::vector<LayoutEventTableExportData>& eventTables = page.eventTables;
    const std::vector<LayoutTextExportData>& texts = page.texts;
    const std::vector<LayoutImageExportData>& images = page.images;
    const double meanScale = (options.scaleX + options.scaleY) * 0.5;
    // Scales of 2 and 1 give 1.5. The lower limit of 0.1 keeps text and spacing from vanishing,
    // and a mean that is not finite falls back to 1.
    const double blockScale = std::isfinite(meanScale) ? std::max(meanScale, 0.1) : 1.0;
    const double pageHeight = options.pageHeight;

    std::vector<PreparedLayoutView> prepared;
    prepared.reserve(views.size());
    SymbolSnapshot documentSymbols;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const LayoutViewExportData& view = views[i];
        // One unusable view fails the whole export, and the first one in page order supplies the
        // message.
        if (const char* problem = CheckView(view)) {
            return Failure(problem);
        }
        const std::optional<PdfPagePlacement> fitted = FitViewToPage(view.view, view.frame[2], view.frame[3], 0.0);
        if (!fitted) {
            return Failure(kLayoutInvalidView);
        }
        PreparedLayoutView ready;
        ready.record = &view;
        ready.placement = *fitted;
        // The fit is relative to the frame's own corner, so the frame's position is added here.
        // Frames count y from the top of the page: on a page 842 high, a frame at y 100 with
        // height 300 starts 442 above the bottom.
        ready.placement.offsetX += view.frame[0];
        ready.placement.offsetY += pageHeight - view.frame[1] - view.frame[3];
        ready.frame = layouts::PageFrameOf(pageHeight, view.frame[0], view.frame[1], view.frame[2], view.frame[3]);
        ready.symbolIds = PrepareLayoutViewDrawing(view);
        // Dividing by the scale keeps the product of the two at 0.5625 for every view; a scale of
        // 0.25, for example, gives a factor of 2.25.
        ready.strokeFactor = 0.5625 / ready.placement.scale;
        ready.index = i;
        // The first view with any symbols supplies the shared set; legends are asked only when no
        // view has one.
        if (!documentSymbols && HasSymbols(view.symbols)) {
            documentSymbols = view.symbols;
        }
        prepared.push_back(std::move(ready));
    }
    if (!documentSymbols) {
        for (const LayoutLegendExportData& legend : legends) {
            if (HasSymbols(legend.symbols)) {
                documentSymbols = legend.symbols;
                break;
            }
        }
    }

    const int precision = ClampPdfPrecision(options.precision);
    std::string content;
    PdfObjectList objects;
    PdfWriteContext context{precision, options, objects};
    // One cache serves both the form loop below and the legend blocks, so an outline already
    // looked up for a form is not read again for drawing.
    PdfOutlineSymbolCache outlines;

    std::map<std::uint32_t, std::string> legendSymbolNames;
    for (const LayoutLegendExportData& legend : legends) {
        const SymbolSnapshot& snapshot = HasSymbols(legend.symbols) ? legend.symbols : documentSymbols;
        if (!HasSymbols(snapshot)) {
            continue;
        }
        for (const LegendRow& row : legend.rows) {
            if (row.modelKey.empty()) {
                continue;
            }
            // Each row may contribute a bottom and a front symbol. A lookup that finds nothing
            // gives null, which RegisterLegendSymbol ignores.
            RegisterLegendSymbol(legendSymbolNames, FindLegendSymbol(snapshot, row.modelKey, SymbolViewKind::Bottom));
            RegisterLegendSymbol(legendSymbolNames,
                                 FindSnapshotSymbolExact(snapshot, row.modelKey, SymbolViewKind::Front));
        }
    }

    // The same pair measures the text, draws it and is written as objects at the end, so it must
    // not be loaded again in between.
    PdfFontPair fonts = LoadPdfFonts(fontCandidates);

    std::map<std::string, std::size_t> xObjects;
    const PdfPagePlacement identity{0.0, 0.0, 1.0, 0.0, 0.0};
    for (PreparedLayoutView& view : prepared) {
        // A view falls back to the shared symbols only when it has no snapshot; an empty one is
        // kept and yields no forms.
        const SymbolSnapshot& snapshot = view.record->symbols ? view.record->symbols : documentSymbols;
        view.forms = CollectLayoutViewSymbolNames(view, snapshot);
        for (const auto& [id, name] : view.forms) {
            // Never null here, because the names were collected from this same snapshot and only
            // for ids it defines. Using a different snapshot for one of the two steps would break
            // that.
            const SymbolDefinition* definition = FindById(snapshot, id);
            xObjects[name] =
                WriteSymbolFormXObject(context, identity, view.strokeFactor, definition->buffer, definition->bounds);
        }
    }

    // Forms of the legend's symbols, pre-scaled into a 44.8-point square;
    // they stand in the page resources (the legend block draws its symbols
    // inline).
    if (documentSymbols) {
        for (const auto& [id, name] : legendSymbolNames) {
            if (xObjects.count(name) != 0) {
                continue;
            }
            const SymbolDefinition* definition = FindById(documentSymbols, id);
            if (definition == nullptr) {
                continue;
            }
            const double w = static_cast<double>(definition->bounds[2]) - definition->bounds[0];
            const double h = static_cast<double>(definition->bounds[3]) - definition->bounds[1];
            // The smaller ratio makes the whole symbol fit: 2 by 0.5 units give min(22.4, 89.6) =
            // 22.4, and so a form of 44.8 by 11.2. Bounds without area would divide by zero and
            // get a scale of 1 instead.
            const double scale = (w > 0.0 && h > 0.0) ? std::min(44.8 / w, 44.8 / h) : 1.0;
            const SvgSymbol* outline =
                definition->key.modelKey.empty()
                    ? nullptr
                    : LookupPdfOutlineSymbol(outlines, definition->key.modelKey, definition->key.viewKind);
            // An outline from the model's file is preferred, filled light grey; the captured
            // drawing is used when the symbol has no model key or no outline is found.
            if (outline != nullptr) {
                const double grey = 224.0 / 255.0;
                xObjects[name] = WriteOutlineSymbolForm(context, *outline, scale, 0.03, {grey, grey, grey});
            } else {
                PdfPagePlacement placement = identity;
                placement.scale = scale;
                xObjects[name] =
                    WriteSymbolFormXObject(context, placement, 0.03, definition->buffer, definition->bounds);
            }
        }
    }

    // Runs parallel to the images; an entry left empty tells DrawLayoutImage to draw nothing.
    std::vector<std::string> imageNames(images.size());
    for (std::size_t j = 0; j < images.size(); ++j) {
        const LayoutImageExportData& image = images[j];
        if (image.pixelWidth <= 0 || image.pixelHeight <= 0 || image.frame[2] <= 0 || image.frame[3] <= 0) {
            continue;
        }
        const std::string name = "I" + std::to_string(j);
        // Zero means that no object was written. Names follow the image's index, so the third
        // image is "I2" even when the second was skipped.
        if (const std::size_t number = WriteImageXObject(context, image, name, logger)) {
            xObjects[name] = number;
            imageNames[j] = name;
        }
    }

    std::vector<LayoutDrawItem> items;
    items.reserve(prepared.size() + legends.size() + eventTables.size() + texts.size() + images.size());
    const auto add = [&](DrawKind kind, std::size_t index, std::int32_t zIndex) {
        // The size is read before the item is added, so the first item gets sequence 0.
        items.push_back({kind, index, zIndex, items.size()});
    };
    // The order of these five loops is the stacking order for equal z values: views lowest, then
    // legends, event tables, texts and images on top.
    for (std::size_t i = 0; i < prepared.size(); ++i)
        add(DrawKind::View, i, prepared[i].record->zIndex);
    for (std::size_t i = 0; i < legends.size(); ++i)
        add(DrawKind::Legend, i, legends[i].zIndex);
    for (std::size_t i = 0; i < eventTables.size(); ++i)
        add(DrawKind::EventTable, i, eventTables[i].zIndex);
    for (std::size_t i = 0; i < texts.size(); ++i)
        add(DrawKind::Text, i, texts[i].zIndex);
    for (std::size_t i = 0; i < images.size(); ++i)
        add(DrawKind::Image, i, images[i].zIndex);
    // std::sort does not keep equal items in order, so the sequence completes the comparison. A
    // view and a text both at z 0 are drawn view first, while a legend at -1 goes beneath them.
    std::sort(items.begin(), items.end(), [](const LayoutDrawItem& a, const LayoutDrawItem& b) {
        return a.zIndex != b.zIndex ? a.zIndex < b.zIndex : a.sequence < b.sequence;
    });

    LayoutPdfBlockContext blocks;
    blocks.pageHeight = pageHeight;
    // The block functions append to the same string as the views and images, so whatever is drawn
    // later covers what came before. The context points at locals of this function and must not be
    // kept beyond it.
    blocks.content = &content;
    blocks.precision = precision;
    blocks.blockScale = blockScale;
    blocks.regular = &fonts.regular;
    blocks.bold = &fonts.bold;
    blocks.documentSymbols = documentSymbols;
    blocks.outlines = &outlines;
    blocks.symbolStrokeFactor = 0.03;
    for (const LayoutDrawItem& item : items) {
        switch (item.kind) {
        case DrawKind::View:
            DrawLayoutView(content, precision, prepared[item.index], fonts);
            break;
        case DrawKind::Legend:
            DrawLegendBlock(blocks, legends[item.index]);
            break;
        case DrawKind::EventTable:
            DrawEventTableBlock(blocks, eventTables[item.index]);
            break;
        case DrawKind::Text:
            DrawTextBlock(blocks, texts[item.index]);
            break;
        case DrawKind::Image:
            DrawLayoutImage(content, precision, pageHeight, images[item.index], imageNames[item.index]);
            break;
        }
    }

    // The fonts go in once every element is drawn: their subsets hold the
    // glyphs the page shows.
    const std::map<std::string, std::size_t> fontResources =
        WritePdfFontObjects(objects, fonts, logger, options.compress);
    PdfDocumentInfo info;
    info.title = PdfExportTitle(options, path);
    AddPdfDocumentInfo(objects, info);
    // Needs the object numbers of the fonts as well as of the forms and images, so it can only be
    // built once all of them have been added.
    const std::string resources = BuildPdfPageResources(fontResources, xObjects);
    const std::size_t root = BuildPdfPageTail(objects, options, precision, content, resources);
    return WritePdfDocument(path, objects, root);
}

}  // namespace

LayoutExportFrame ScaleLayoutExportFrame(const layouts::LayoutFrame& frame, double sx, double sy) {
    const auto scaled = [](std::int32_t value, double factor) {
        // lround takes halves away from zero, so 101 at a factor of 0.5 becomes 51. Position and
        // size are rounded separately.
        return static_cast<std::int32_t>(std::lround(static_cast<double>(value) * factor));
    };
    return {scaled(frame.x, sx), scaled(frame.y, sy), scaled(frame.width, sx), scaled(frame.height, sy)};
}

std::string MakeLayoutViewSymbolName(std::size_t viewIndex, std::uint32_t symbolId) {
    // View 0 and symbol 12 give "V0_12" before the conversion. The underscore keeps view 1 with
    // symbol 23 apart from view 12 with symbol 3.
    return "S" + MakePdfResourceName("V" + std::to_string(viewIndex) + "_" + std::to_string(symbolId));
}

std::size_t WriteOutlineSymbolForm(PdfWriteContext& context, const SvgSymbol& outline, double scale, double strokeWidth,
                                   const std::array<double, 3>& fill) {
    const int p = context.precision;
    const double s = scale;
    std::string data;
    // Colours and line width are set once, ahead of "q", and hold for every polygon and line of
    // the form. Only the shift by the scaled offset is enclosed in "q" and "Q".
    AppendPdfNumberList(data, p, {fill[0], fill[1], fill[2]});
    data += " rg\n0 0 0 RG ";
    AppendPdfNumber(data, p, strokeWidth);
    data += " w\nq\n1 0 0 1 ";
    AppendPdfNumberList(data, p, {s * outline.offsetX, s * outline.offsetY});
    data += " cm\n";
    for (const SvgSymbolPolygon& polygon : outline.polygons) {
        if (polygon.outer.size() < 3) {
            continue;
        }
        // The outer ring and its holes form one path, painted together below; rings of fewer than
        // three points enclose no area and are left out.
        WriteOutlineRingPath(data, p, polygon.outer, s, outline.height);
        for (const SvgPointList& hole : polygon.holes) {
            if (hole.size() >= 3) {
                WriteOutlineRingPath(data, p, hole, s, outline.height);
            }
        }
        data += polygon.holes.empty() ? "f\n" : "f*\n";
    }
    for (const SvgPointList& line : outline.polylines) {
        if (line.size() < 2) {
            continue;
        }
        WriteOutlinePointPath(data, p, line, s, outline.height);
        data += "S\n";
    }
    data += "Q\n";
    // A form is clipped to its BBox, so the box follows the scaled offset and gets a margin of
    // 0.25 for strokes along the edge. Width 100 and height 50 at scale 0.448 without an offset
    // give -0.25 -0.25 45.05 22.65. The min and max keep the corners in order should a side come
    // out negative.
    const double x0 = s * outline.offsetX;
    const double x1 = s * (outline.offsetX + outline.width);
    const double y0 = s * outline.offsetY;
    const double y1 = s * (outline.offsetY + outline.height);
    std::string entries = " /Type /XObject /Subtype /Form /BBox [";
    AppendPdfNumberList(
        entries, p,
        {std::min(x0, x1) - 0.25, std::min(y0, y1) - 0.25, std::max(x0, x1) + 0.25, std::max(y0, y1) + 0.25});
    // The content uses only path, colour and matrix operators, so the form needs no resources.
    entries += "] /Resources << >>";
    return context.objects.Add(BuildPdfStreamObject(entries, data, context.options.compress));
}

std::size_t WriteImageXObject(PdfWriteContext& context, const LayoutImageExportData& image, const std::string& name,
                              Logger& logger) {
    // Checked before the casts below, which would turn a negative size into a huge unsigned one.
    if (image.pixelWidth <= 0 || image.pixelHeight <= 0) {
        return 0;
    }
    // Three bytes per pixel without row padding, so 640 by 480 needs 921600 bytes. The product is
    // formed in 64 bits so that large pictures do not overflow it.
    const std::uint64_t expected =
        static_cast<std::uint64_t>(image.pixelWidth) * static_cast<std::uint64_t>(image.pixelHeight) * 3u;
    if (image.rgb.size() != expected) {
        // A buffer of the wrong size costs only this picture: the mismatch is logged, 0 is
        // returned and the export goes on.
        logger.Info("PDF export: skipping invalid layout image '" + name + "' due to pixel buffer mismatch");
        return 0;
    }
    const std::string entries = " /Type /XObject /Subtype /Image /Width " + std::to_string(image.pixelWidth) +
                                " /Height " + std::to_string(image.pixelHeight) +
                                " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    // A view of the pixel bytes, not a copy; the image has to stay alive until the stream object
    // is built.
    const std::string_view bytes(reinterpret_cast<const char*>(image.rgb.data()), image.rgb.size());
    return context.objects.Add(BuildPdfStreamObject(entries, bytes, context.options.compress));
}

PdfExportResult ExportLayoutToPdf(const viewer2d::LayoutPdfPage& page, const PdfExportOptions& options,
                                  const std::filesystem::path& path) {
    return ExportLayoutToPdf(page, options, path, DefaultPdfFontCandidates(), Logger::Instance());
}

PdfExportResult ExportLayoutToPdf(const viewer2d::LayoutPdfPage& page, const PdfExportOptions& options,
                                  const std::filesystem::path& path,
                                  const std::vector<PdfFontCandidate>& fontCandidates, Logger& logger) {
    // Encloses the checks as well as the writing, so an exception from either reaches the caller
    // as a failed result with a message.
    try {
        // The checks run from the page's content to the path, its folder and the page size, and
        // the first that fails gives the message.
        if (page.Empty()) {
            return Failure(kLayoutEmpty);
        }
        if (PdfPathHasNoFileName(path)) {
            return Failure(kLayoutNoOutputFile);
        }
        if (const char* folderProblem = CheckPdfParentFolder(path, kLayoutFolderMissing, kLayoutFolderUnverifiable)) {
            return Failure(folderProblem);
        }
        // The negated comparisons also reject NaN, which would pass a plain test for being at most
        // 0.
        if (!(options.pageWidth > 0.0) || !(options.pageHeight > 0.0)) {
            return Failure(kLayoutNoDrawingSpace);
        }
        return WriteLayout(page, options, path, fontCandidates, logger);
    } catch (const std::exception& error) {
        return Failure(std::string("Failed to generate PDF content: ") + error.what());
    } catch (...) {
        return Failure("An unknown error occurred while generating the PDF layout.");
    }
}
