#pragma once
// Small layout elements for the layout tests: a frame from four numbers and
// an element of any kind with its id, zIndex and frame.

#include "core/layouts/layout_types.h"

namespace layouttest {

inline layouts::LayoutFrame Frame(int x, int y, int w, int h) {
    layouts::LayoutFrame frame;
    frame.x = x;
    frame.y = y;
    frame.width = w;
    frame.height = h;
    return frame;
}

template <typename Element>
Element Make(int id, int z, layouts::LayoutFrame frame = Frame(0, 0, 10, 10)) {
    Element element;
    element.id = id;
    element.zIndex = z;
    element.frame = frame;
    return element;
}

}  // namespace layouttest
