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

}  // namespace layouts
