#pragma once
// What a layout print needs of the toolkit, without a window: the lines of
// runs of every text element (read from its rich text) and the pixels of
// every image element (read through the checked loader).

#include "core/layouts/layout_types.h"
#include "viewer2d/pdf/layout_print_page.h"

namespace gui {

// Fills the texts and images of `inputs` for the layout's text and image
// elements, in their order, with frames scaled by the inputs' sx and sy, and
// how the page canvas breaks the legends' names.
void ReadLayoutPrintElements(const layouts::LayoutDefinition& layout, viewer2d::LayoutPrintInputs& inputs);

}  // namespace gui
