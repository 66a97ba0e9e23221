#pragma once
// The records of a layout page's print, built without a window from the
// layout and what only the windows and the toolkit give: the 2D views as the
// offscreen plan recorded them (in view order), the legends' plan symbols,
// the text elements' lines of runs as the rich-text reader measured them,
// and the image elements' pixels. The legend rows are read from the scene
// here; every frame is scaled onto the print page here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/layouts/layout_text_export.h"
#include "core/layouts/layout_types.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/legend/legend_items.h"
#include "viewer2d/pdf/layout_pdf_export.h"
#include "viewer2d/pdf/pdf_writer.h"
#include "viewer2d/viewer2d_types.h"

struct MvrScene;

namespace viewer2d {

// What the offscreen plan recorded for one 2D view.
struct LayoutViewPrintCapture {
    CommandBuffer commands;
    Viewer2DViewState view;  // as the capture saw it; a side below 1 takes the capture size
    SymbolSnapshot symbols;  // the recording renderer's symbols, may be empty
};

// What a layout page's print starts from.
struct LayoutPrintInputs {
    double pageWidth = 0.0;  // the print page in points
    double pageHeight = 0.0;
    double sx = 1.0;  // print page per layout page
    double sy = 1.0;
    bool simplified = true;
    std::vector<LayoutViewPrintCapture> views;  // one per 2D view, in order
    SymbolSnapshot legendSymbols;               // every legend's symbols
    // One per text element, in order: its lines (frames already scaled).
    std::vector<LayoutTextExportData> texts;
    // One per image element, in order: its pixels, none when it cannot be
    // printed (it is then left out).
    std::vector<std::optional<LayoutImageExportData>> images;
    // How the page canvas breaks a legend's names (its rows in print order,
    // drawn with these symbols), so that the print breaks them alike; none:
    // the print breaks them by its own fonts.
    std::function<std::vector<layouts::LegendTypeLines>(const layouts::LayoutLegendDefinition&,
                                                        const std::vector<LegendRow>&, const SymbolSnapshot&)>
        breakLegendNames;
};

// A legend's rows in print order: the scene's types (`items`, read once for
// all the page's legends) with the legend's own settings applied, the types
// those settings name first.
std::vector<LegendRow> BuildLegendExportItems(const layouts::LayoutLegendDefinition& legend,
                                              const std::vector<SharedLayoutLegendItem>& items);

// The page's records: views with their frames, stacking keys, borders and
// captures; legends with the scene's rows in the legend's order and the
// legends' symbols; event tables with their seven texts; texts and images
// as handed in.
LayoutPdfPage BuildLayoutPrintPage(const layouts::LayoutDefinition& layout, const MvrScene& scene,
                                   LayoutPrintInputs inputs);

// The options of a layout print: the print page, no margin, the scale
// factors, the layout's orientation, compressed streams, precision 3, the
// footprint choice and the grid.
PdfExportOptions MakeLayoutPrintOptions(const LayoutPrintInputs& inputs, bool landscape);

}  // namespace viewer2d
