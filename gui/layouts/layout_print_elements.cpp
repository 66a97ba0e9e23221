#include "gui/layouts/layout_print_elements.h"

#include "gui/layouts/layout_element_legend.h"
#include "gui/layouts/layout_image_export.h"
#include "gui/shell/layouttextutils.h"

void gui::ReadLayoutPrintElements(const layouts::LayoutDefinition& layout, viewer2d::LayoutPrintInputs& inputs) {
    inputs.texts.clear();
    for (const layouts::LayoutTextDefinition& text : layout.textViews) {
        inputs.texts.push_back(BuildLayoutTextExportData(text, inputs.sx, inputs.sy));
    }
    inputs.images.clear();
    for (const layouts::LayoutImageDefinition& image : layout.imageViews) {
        inputs.images.push_back(BuildLayoutImageExportData(image, inputs.sx, inputs.sy));
    }
    // The names break where the page canvas breaks them: laid out as the
    // canvas lays the legend out at one pixel a point.
    inputs.breakLegendNames = [](const layouts::LayoutLegendDefinition& legend, const std::vector<LegendRow>& rows,
                                 const SymbolSnapshot& symbols) {
        return LegendImageBoxes(legend.frame.width, legend.frame.height, legend.frame.width, legend.frame.height, 1.0,
                                rows, symbols, legend.showChannelColumn)
            .typeLines;
    };
}
