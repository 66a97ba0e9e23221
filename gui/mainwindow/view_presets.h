#pragma once
// The three arrangements of the main window's panes (3D layout view, 2D
// layout view, layout mode) and the checks and edits of the docking
// manager's saved-perspective text that go with them.

#include <optional>
#include <string>
#include <vector>

class wxAuiManager;

struct ViewModePreset {
    std::string id;
    std::vector<std::string> shownPanes;
    std::vector<std::string> hiddenPanes;
};

// The fixed presets: "3d_layout_view", "2d_layout_view", "layout_mode_view".
const std::vector<ViewModePreset>& ViewModePresets();
// The preset with exactly that id.
std::optional<ViewModePreset> FindViewModePreset(const std::string& id);

// Whether the manager shows the viewport the preset needs and hides the
// others; true for an unknown id, false without a manager.
bool PerspectiveMatchesPreset(wxAuiManager* manager, const ViewModePreset& preset);
// True when one pane name occurs twice among the "name=" items.
bool PerspectiveHasDuplicatePaneNames(const std::string& perspective);
// Sets the "prop=" item of every section of the named pane to the value.
void SetPaneProportionInPerspective(std::string& perspective, const std::string& paneName,
                                    const std::string& proportion);
// The console and rigging panes share the bottom dock 45 : 55.
std::string AdjustBottomPaneProportions(const std::string& perspective);
