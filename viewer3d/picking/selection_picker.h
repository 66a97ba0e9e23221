#pragma once
// Hit tests on the last drawn frame of the current context: the fixture,
// truss or scene object under a window pixel (hover, click), and those whose
// projected box overlaps a window rectangle (rubber band). Both work on the
// cached visible set (culling on, no size threshold).

#include <array>
#include <string>
#include <vector>

#include "viewer3d/contexts/viewer3d_contexts.h"

// "viewer3d_fast_interaction_mode" at least 0.5.
bool IsFastInteractionMode();

class SelectionPicker {
public:
    explicit SelectionPicker(ISelectionContext& context) : context_(context) {}

    // Over a drawn surface the items whose box holds the surface point
    // qualify and the one whose centre is nearest wins; over the background
    // the nearest ray entry wins. A fixture is hit whatever its label shows;
    // its label text may then be empty. Outputs are written only on a hit.
    bool PickHoveredFixture(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                            std::string& uuid);
    bool PickHoveredTruss(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                          std::string& uuid);
    bool PickHoveredSceneObject(int x, int y, int width, int height, std::string& label, std::array<int, 2>& labelPos,
                                std::string& uuid);
    // The rectangle is clamped to the window; a box partly inside counts.
    std::vector<std::string> PickFixturesInRect(int x0, int y0, int x1, int y1, int width, int height);
    std::vector<std::string> PickTrussesInRect(int x0, int y0, int x1, int y1, int width, int height);
    std::vector<std::string> PickSceneObjectsInRect(int x0, int y0, int x1, int y1, int width, int height);

    // Whether a pick may read the drawn surface under the pointer from the
    // depth buffer. A view whose depth holds no real distances (the plan
    // draws its items in painter's order, one depth a draw) picks by the
    // ray alone: the nearest box entry, the topmost item seen from above.
    void SetDepthSurfacePicks(bool enabled) { depthSurface_ = enabled; }

    void SetHoveredUuid(const std::string& uuid) { context_.SetHoveredUuid(uuid); }
    void SetSelectedUuids(const std::vector<std::string>& uuids) { context_.SetSelectedUuids(uuids); }

private:
    enum class Kind { Fixture, Truss, SceneObject };
    bool PickHovered(Kind kind, int x, int y, int height, std::string& label, std::array<int, 2>& labelPos,
                     std::string& uuid);
    std::vector<std::string> PickInRect(Kind kind, int x0, int y0, int x1, int y1, int width, int height);

    ISelectionContext& context_;
    bool depthSurface_ = true;
};
