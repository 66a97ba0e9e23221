#pragma once
// A layout image element as the pixels the layout PDF embeds: the file read
// through the checked image loader, resampled to 300 pixels per inch of its
// printed frame and flattened onto white. Needs no window; GUI thread.

#include <optional>
#include <utility>

#include "core/layouts/layout_types.h"
#include "viewer2d/pdf/layout_pdf_export.h"

class Logger;

// The record of the image element with its frame scaled by sx and sy, or
// nothing when the element cannot be printed (no positive frame, empty path,
// a file that is unreadable or refused by the checked loader, no valid
// resampled image).
std::optional<LayoutImageExportData> BuildLayoutImageExportData(const layouts::LayoutImageDefinition& image, double sx,
                                                                double sy);
// The same with the logger of the refusal line given.
std::optional<LayoutImageExportData> BuildLayoutImageExportData(const layouts::LayoutImageDefinition& image, double sx,
                                                                double sy, Logger& logger);

// The pixel size an image of the printed frame is embedded at: 300 pixels
// per inch, 1 to 8192 a side and at most 67108864 pixels in all (the height
// gives way).
std::pair<int, int> LayoutImagePixelSize(int frameWidth, int frameHeight);
