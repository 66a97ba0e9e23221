#pragma once
// The plan image an interactive plan keeps of its last scene frame (the
// background, grid and items, before rulers, labels and guides): a frame
// drawn while the user pans shows that image moved by the pan instead of
// drawing every item again. Here, without a window: what the image was
// drawn with, and the shift that places it in a later frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Everything a scene frame depends on besides the pan offsets: view, zoom,
// size, style, grid, the hovered item, a stamp the panel moves on for every
// other change (selection, layer colours, resources), the count of moves
// of dragged items, and the drag whose moved items the image leaves out
// (0: an image of every item).
struct PlanImageView {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
    int view = 0;
    int renderMode = 0;
    int width = 0;
    int height = 0;
    bool dark = false;
    bool showGrid = false;
    int gridStyle = 0;
    std::array<float, 3> gridColor{0.0f, 0.0f, 0.0f};
    bool gridAbove = false;
    bool layoutRender = false;
    std::string hovered;
    std::uint64_t stamp = 0;
    std::uint64_t moves = 0;
    std::uint64_t dragGeneration = 0;
};

// The largest share of either side a moved image may leave uncovered: past
// it the frame draws the scene again (and keeps the new image).
inline constexpr double kPlanImageMaxUncovered = 0.125;

// Where the image drawn with `drawn` lies in a frame of `now`, in window
// pixels (x to the right, y up): the offsets' difference times the zoom.
// None when anything but the offsets differs, the sizes are empty, or the
// shift uncovers more than `maxUncovered` of the width or the height.
std::optional<std::array<double, 2>> PlanImageShift(const PlanImageView& drawn, const PlanImageView& now,
                                                    double maxUncovered = kPlanImageMaxUncovered);

// Where the image drawn with `drawn` lies in a frame of `now` whose window
// has another size (or the same): the view's centre stays at the window's
// centre, so the image moves by half the change of each side, plus the pan;
// whole pixels. None when anything but the offsets and the size differs or
// either size is empty. What the image does not cover shows the background
// until the scene is drawn at the new size.
std::optional<std::array<double, 2>> PlanImagePlacement(const PlanImageView& drawn, const PlanImageView& now);
