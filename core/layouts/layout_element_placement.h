#pragma once
// Where a new element lands on a page of width w and height h (points):
// each kind by a fixed rule of the page size alone, in whole points, never
// larger than the page.

#include "core/layouts/layout_types.h"

namespace layouts {

// Centred, 60 % of the page, at least 120 points unless the page is smaller.
LayoutFrame PlaceNew2DViewFrame(double w, double h);
// The top-right corner with a margin of 20: 35 % x 40 %, at least 120.
LayoutFrame PlaceNewLegendFrame(double w, double h);
// The bottom-left corner with a margin of 20: 45 % x 30 %, at least 140.
LayoutFrame PlaceNewEventTableFrame(double w, double h);
// Centred at the top, 20 down: 35 % x 14 %, at least 80.
LayoutFrame PlaceNewTextFrame(double w, double h);
// Centred, of the image's aspect (width / height; 1 when not above 0): 40 %
// of the page width, or of its height when that is the tighter, grown so
// that both sides reach 120, then shrunk to fit the page.
LayoutFrame PlaceNewImageFrame(double w, double h, double aspectRatio);

}  // namespace layouts
