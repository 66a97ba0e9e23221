#pragma once
// The fixture labels of a printed plan, laid out for the page: the screen
// places its labels for its own pixels, the paper needs its own. Each label
// block that a capture recorded (the texts of one "label:" source) is
// measured with the print's fonts at the size it gets on the page (at least
// the smallest readable size, its lines in proportion), its lines stacked
// without touching, and placed only when its whole box lies inside the
// drawing area and meets no label placed before it; the others are left
// out whole, never cut. The ruler labels are thinned out the same way:
// along each ruler only every k-th whole unit keeps its label (k = 1, 2, 5,
// 10, ...), so that no label touches the next.

#include <array>
#include <cstddef>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/pdf/pdf_content.h"
#include "viewer2d/pdf/pdf_fonts.h"

struct PrintLabelLayout {
    // The recorded commands with every label block replaced by its page
    // layout (placed blocks) or removed (left-out blocks).
    CommandBuffer buffer;
    // The placed blocks' boxes on the page (points, y up: minX, minY, maxX,
    // maxY), in recorded order.
    std::vector<std::array<double, 4>> boxes;
    std::size_t placed = 0;
    std::size_t leftOut = 0;
};

// `area` is the page rectangle (minX, minY, maxX, maxY in points) a label
// must lie in whole; `minTextSize` the smallest text on the page (points).
PrintLabelLayout LayOutPrintLabels(const CommandBuffer& buffer, const PdfPagePlacement& placement,
                                   const PdfFontPair& fonts, double minTextSize, const std::array<double, 4>& area);
