/*
 * Turns a layout, the scene and the handed-in captures into the export records of one page, and
 * fills the matching PDF options. Views are paired with their captures by index, while the legends
 * share one reading of the scene. The inputs arrive by value, so command buffers, texts and images
 * are moved into the records instead of copied. Each record gets its frame scaled here, except
 * texts and images, which bring theirs along.
 */
#include "viewer2d/pdf/layout_print_page.h"

#include <utility>

#include "core/layouts/layout_render_cache.h"
#include "core/layouts/print_options.h"

namespace viewer2d {

// Reads the shared items without changing them, so the next legend starts from the same list.
std::vector<LegendRow> BuildLegendExportItems(const layouts::LayoutLegendDefinition& legend,
                                              const std::vector<SharedLayoutLegendItem>& items) {
    return OrderLegendRows(items, &legend.itemSettings);
}

LayoutPdfPage BuildLayoutPrintPage(const layouts::LayoutDefinition& layout, const MvrScene& scene,
                                   LayoutPrintInputs inputs) {
    const double sx = inputs.sx;
    const double sy = inputs.sy;
    LayoutPdfPage page;
    // The shorter list ends the loop: three views with two captures give two records.
    for (std::size_t i = 0; i < layout.view2dViews.size() && i < inputs.views.size(); ++i) {
        const layouts::Layout2DViewDefinition& definition = layout.view2dViews[i];
        LayoutViewPrintCapture& capture = inputs.views[i];
        const layouts::LayoutCaptureSize size = layouts::LayoutViewCaptureSize(definition);
        LayoutViewExportData record;
        record.commands = std::move(capture.commands);
        record.view = capture.view;
        // Each side falls back on its own, so a capture of 0 x 600 takes only its width from the
        // definition.
        if (record.view.viewportWidth < 1) {
            record.view.viewportWidth = size.width;
        }
        if (record.view.viewportHeight < 1) {
            record.view.viewportHeight = size.height;
        }
        record.frame = ScaleLayoutExportFrame(definition.frame, sx, sy);
        record.zIndex = definition.zIndex;
        record.drawFrame = definition.drawFrame;
        record.symbols = std::move(capture.symbols);
        page.views.push_back(std::move(record));
    }
    // The scene is not read at all when the page has no legend.
    if (!layout.legendViews.empty()) {
        const std::vector<SharedLayoutLegendItem> items = BuildSharedLayoutLegendItems(scene);
        for (const layouts::LayoutLegendDefinition& legend : layout.legendViews) {
            LayoutLegendExportData record;
            record.frame = ScaleLayoutExportFrame(legend.frame, sx, sy);
            record.rows = BuildLegendExportItems(legend, items);
            record.zIndex = legend.zIndex;
            record.showChannelColumn = legend.showChannelColumn;
            // Copied rather than moved, because each legend takes the same snapshot.
            record.symbols = inputs.legendSymbols;
            // Has to follow the rows and symbols, since the callback receives both.
            if (inputs.breakLegendNames) {
                record.typeLines = inputs.breakLegendNames(legend, record.rows, record.symbols);
            }
            page.legends.push_back(std::move(record));
        }
    }
    for (const layouts::LayoutEventTableDefinition& table : layout.eventTables) {
        LayoutEventTableExportData record;
        record.frame = ScaleLayoutExportFrame(table.frame, sx, sy);
        const auto fields = layouts::EventTableFields(table);
        // The record's array sets the bound, so EventTableFields must yield a valid pointer for
        // each of its entries.
        for (std::size_t i = 0; i < record.texts.size(); ++i) {
            record.texts[i] = *fields[i];
        }
        record.zIndex = table.zIndex;
        page.eventTables.push_back(std::move(record));
    }
    page.texts = std::move(inputs.texts);
    // Images without a value are dropped, so an index in page.images need not match the layout's
    // element index.
    for (std::optional<LayoutImageExportData>& image : inputs.images) {
        if (image) {
            page.images.push_back(std::move(*image));
        }
    }
    return page;
}

PdfExportOptions MakeLayoutPrintOptions(const LayoutPrintInputs& inputs, bool landscape) {
    PdfExportOptions options;
    options.pageWidth = inputs.pageWidth;
    options.pageHeight = inputs.pageHeight;
    options.margin = 0.0;
    options.scaleX = inputs.sx;
    options.scaleY = inputs.sy;
    options.landscape = landscape;
    options.compress = true;
    options.precision = 3;
    options.simplified = inputs.simplified;
    options.includeGrid = true;
    return options;
}

}  // namespace viewer2d
