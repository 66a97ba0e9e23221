#include "gui/layouts/layout_image_export.h"

std::optional<LayoutImageExportData> BuildLayoutImageExportData(const layouts::LayoutImageDefinition&, double, double) {
    return std::nullopt;
}
