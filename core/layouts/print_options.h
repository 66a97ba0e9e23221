#pragma once
// Page sizes in PDF points and the print options of the printing commands.

#include "core/layouts/layout_types.h"

class ConfigManager;

namespace layouts {

struct PrintOptions {
    PageSize pageSize = kPageSizeA3;
    bool landscape = false;
    bool includeGrid = true;
    bool detailed = false;  // false: simplified fixture footprints

    bool operator==(const PrintOptions&) const = default;
};

// A4 for code 1, A3 for any other code; landscape swaps the sides.
double PrintPageWidthPoints(PageSize pageSize, bool landscape);
double PrintPageHeightPoints(PageSize pageSize, bool landscape);

// The four print settings "print_viewer2d_page_size",
// "print_viewer2d_landscape", "print_include_grid" and
// "print_use_simplified_footprints" (which stores the opposite of detailed).
PrintOptions LoadPrintOptions(const ConfigManager& settings);
void SavePrintOptions(const PrintOptions& options, ConfigManager& settings);

// The fixed print defaults: A4, grid on, simplified footprints; the
// orientation stays.
void MakeDefaultPrintOptions(PrintOptions& options);

// The scale factors from a layout's own page onto the print page (the given
// paper in the layout's orientation): print width over layout width and
// print height over layout height, each 1.0 where its divisor is not
// positive.
struct LayoutPrintScale {
    double sx = 1.0;
    double sy = 1.0;
};
LayoutPrintScale ComputeLayoutPrintScale(const LayoutDefinition& layout, PageSize printPageSize);

// The pixel size a layout 2D view is captured at: the camera's side where it
// is positive, else the frame's, else 1600 by 900.
struct LayoutCaptureSize {
    int width = 0;
    int height = 0;
};
LayoutCaptureSize LayoutViewCaptureSize(const Layout2DViewDefinition& view);

}  // namespace layouts
