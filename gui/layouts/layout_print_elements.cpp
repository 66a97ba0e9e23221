#include "gui/layouts/layout_print_elements.h"

#include <filesystem>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/layouts/layout_image_file.h"
#include "gui/layouts/layout_element_legend.h"
#include "gui/layouts/layout_image_export.h"
#include "gui/shell/layouttextutils.h"

void gui::ReadLayoutPrintElements(const layouts::LayoutDefinition& layout, viewer2d::LayoutPrintInputs& inputs) {
    inputs.texts.clear();
    for (const layouts::LayoutTextDefinition& text : layout.textViews) {
        inputs.texts.push_back(BuildWrappedLayoutTextExportData(text, inputs.sx, inputs.sy));
    }
    inputs.images.clear();
    for (const layouts::LayoutImageDefinition& image : layout.imageViews) {
        std::optional<LayoutImageExportData> data = BuildLayoutImageExportData(image, inputs.sx, inputs.sy);
        if (!data && !image.imagePath.empty() && image.frame.width > 0 && image.frame.height > 0) {
            // The print shows what the page shows: the frame with the
            // file's name and that it is missing.
            std::error_code failed;
            const bool exists = std::filesystem::exists(PathFromUtf8(image.imagePath), failed);
            inputs.texts.push_back(
                BuildWrappedLayoutTextExportData(layouts::MissingImageText(image, exists), inputs.sx, inputs.sy));
        }
        inputs.images.push_back(std::move(data));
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
