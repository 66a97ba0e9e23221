/*
 * Turns paper codes into page sizes in points, moves print options to and from the settings, and
 * derives print scales and capture sizes. PagePoints is the common base of the two size functions
 * and of ComputeLayoutPrintScale. LoadPrintOptions and SavePrintOptions must keep the same keys
 * and encoding, since each option is stored as a float.
 */
#include "core/layouts/print_options.h"

#include <utility>

#include "core/config/config_manager.h"

namespace layouts {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so 210 mm becomes about 595.28 points.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// Portrait width and height in millimetres.
std::pair<double, double> PaperMillimetres(PageSize pageSize) {
    if (pageSize == kPageSizeA4)
        return {210.0, 297.0};
    return {297.0, 420.0};
}

std::pair<double, double> PagePoints(PageSize pageSize, bool landscape) {
    auto [width, height] = PaperMillimetres(pageSize);
    if (landscape)
        std::swap(width, height);
    return {width * kPointsPerMillimetre, height * kPointsPerMillimetre};
}

}  // namespace

double PrintPageWidthPoints(PageSize pageSize, bool landscape) { return PagePoints(pageSize, landscape).first; }

double PrintPageHeightPoints(PageSize pageSize, bool landscape) { return PagePoints(pageSize, landscape).second; }

PrintOptions LoadPrintOptions(const ConfigManager& settings) {
    PrintOptions options;
    // SavePrintOptions writes 1 for A4 and 0 for A3; the threshold halfway between them avoids an
    // exact float comparison.
    options.pageSize = settings.GetFloat("print_viewer2d_page_size") >= 0.5f ? kPageSizeA4 : kPageSizeA3;
    options.landscape = settings.GetFloat("print_viewer2d_landscape") != 0.0f;
    options.includeGrid = settings.GetFloat("print_include_grid") != 0.0f;
    options.detailed = settings.GetFloat("print_use_simplified_footprints") == 0.0f;
    return options;
}

void SavePrintOptions(const PrintOptions& options, ConfigManager& settings) {
    settings.SetFloat("print_viewer2d_page_size", options.pageSize == kPageSizeA4 ? 1.0f : 0.0f);
    settings.SetFloat("print_viewer2d_landscape", options.landscape ? 1.0f : 0.0f);
    settings.SetFloat("print_include_grid", options.includeGrid ? 1.0f : 0.0f);
    settings.SetFloat("print_use_simplified_footprints", options.detailed ? 0.0f : 1.0f);
}

void MakeDefaultPrintOptions(PrintOptions& options) {
    options.pageSize = kPageSizeA4;
    options.includeGrid = true;
    options.detailed = false;
}

LayoutPrintScale ComputeLayoutPrintScale(const LayoutDefinition& layout, PageSize printPageSize) {
    // Both pages take the layout's orientation, so only the paper can differ: A4 landscape onto A3
    // gives sx = 420/297, about 1.4141, and sy = 297/210, about 1.4143.
    const auto [printWidth, printHeight] = PagePoints(printPageSize, layout.landscape);
    const auto [layoutWidth, layoutHeight] = PagePoints(layout.pageSize, layout.landscape);
    LayoutPrintScale scale;
    if (layoutWidth > 0.0)
        scale.sx = printWidth / layoutWidth;
    if (layoutHeight > 0.0)
        scale.sy = printHeight / layoutHeight;
    return scale;
}

LayoutCaptureSize LayoutViewCaptureSize(const Layout2DViewDefinition& view) {
    auto side = [](std::int32_t camera, std::int32_t frame, int fallback) {
        // Each side falls back by itself: a camera width of 0 with a frame width of 400 gives 400,
        // while a positive camera height is still used.
        return camera > 0 ? camera : frame > 0 ? frame : fallback;
    };
    return {side(view.camera.viewportWidth, view.frame.width, 1600),
            side(view.camera.viewportHeight, view.frame.height, 900)};
}

}  // namespace layouts
