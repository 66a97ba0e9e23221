// The placement of 2D plan labels without drawing: which blocks are drawn
// when their boxes meet, and that the blocks that must show always do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer2d/labels/label_placement.h"

namespace {

using viewer2d::LabelBox;
using viewer2d::PlaceLabelBoxes;

TEST(LabelPlacement, BlocksThatWouldCoverAPlacedBlockAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<LabelBox> boxes;
        std::vector<bool> kept;
        std::vector<bool> placed;
    };
    const Case cases[] = {
        {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {}, {true, true}},
        {"sharing an edge", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}}, {}, {true, true, true}},
        {"overlapping by a pixel", {{0, 0, 10, 10}, {9, 9, 19, 19}}, {}, {true, false}},
        {"the first one wins", {{5, 5, 15, 15}, {0, 0, 10, 10}, {10, 10, 20, 20}}, {}, {true, false, false}},
        // A left-out block does not block those after it.
        {"a chain", {{0, 0, 10, 10}, {8, 0, 18, 10}, {16, 0, 26, 10}}, {}, {true, false, true}},
        {"inside another", {{0, 0, 100, 100}, {40, 40, 50, 50}}, {}, {true, false}},
        // The selected or hovered block shows even over an earlier one,
        // and the blocks it covers make way.
        {"kept wins over earlier", {{0, 0, 10, 10}, {5, 0, 15, 10}}, {false, true}, {false, true}},
        {"two kept both show",
         {{0, 0, 10, 10}, {5, 0, 15, 10}, {2, 0, 12, 10}},
         {true, true, false},
         {true, true, false}},
        {"empty boxes never meet", {{5, 5, 5, 5}, {5, 5, 5, 5}, {0, 0, 10, 10}}, {}, {true, true, true}},
        {"none", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceLabelBoxes(c.boxes, c.kept), c.placed) << c.name;
    }
}

// A dense rig: a grid of fixtures 20 pixels apart with labels 50 pixels
// wide. No two drawn blocks overlap, the blocks drawn are a real share of
// the rig, and a block left out always meets a drawn one.
TEST(LabelPlacement, ADenseRigKeepsNoTwoDrawnBlocksOverlapping) {
    std::vector<LabelBox> boxes;
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 60; ++column) {
            const float x = column * 20.0f + (row % 2) * 7.0f;
            const float y = row * 25.0f;
            boxes.push_back({x - 25.0f, y - 15.0f, x + 25.0f, y + 15.0f});
        }
    std::vector<bool> kept(boxes.size(), false);
    kept[425] = true;
    const std::vector<bool> placed = PlaceLabelBoxes(boxes, kept);
    ASSERT_EQ(placed.size(), boxes.size());
    EXPECT_TRUE(placed[425]);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        bool meetsDrawn = false;
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (j == i || !placed[j] || !viewer2d::LabelBoxesOverlap(boxes[i], boxes[j]))
                continue;
            meetsDrawn = true;
            EXPECT_FALSE(placed[i]) << i << " and " << j << " both drawn";
        }
        if (placed[i])
            ++drawn;
        else
            EXPECT_TRUE(meetsDrawn) << i << " left out without cause";
    }
    EXPECT_GT(drawn, boxes.size() / 10);
}

}  // namespace
