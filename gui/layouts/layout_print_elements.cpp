#include "gui/layouts/layout_print_elements.h"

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
}
