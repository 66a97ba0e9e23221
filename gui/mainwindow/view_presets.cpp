/*
 * Holds the pane arrangements as a fixed table and works on the docking manager's perspective as
 * plain text. That text is read as sections parted by '|', each a run of "key=value;" items. The
 * check against a preset asks the live manager instead, so a perspective has to be loaded into it
 * before PerspectiveMatchesPreset can judge it.
 */
#include "gui/mainwindow/view_presets.h"

#include <unordered_set>

#include "gui/mainwindow/mainwindow.h"

const std::vector<ViewModePreset>& ViewModePresets() {
    // Built once and kept until the program ends, so references to the table stay valid.
    static const std::vector<ViewModePreset> presets = {
        {"3d_layout_view",
         {"FileToolbar", "EditToolbar", "LayoutViewsToolbar", "LayoutToolbar"},
         {"LayoutPanel", "LayoutViewer"}},
        {"2d_layout_view",
         {"FileToolbar", "EditToolbar", "LayoutViewsToolbar", "LayoutToolbar"},
         {"LayoutPanel", "LayoutViewer"}},
        {"layout_mode_view",
         {"LayoutPanel", "LayoutViewer", "FileToolbar", "EditToolbar", "LayoutToolbar", "LayoutViewsToolbar"},
         {"3DViewport", "2DViewport", "2DRenderOptions", "DataNotebook", "Console", "LayerPanel", "SummaryPanel",
          "RiggingPanel"}},
    };
    return presets;
}

std::optional<ViewModePreset> FindViewModePreset(const std::string& id) {
    for (const ViewModePreset& preset : ViewModePresets()) {
        if (preset.id == id) {
            return preset;
        }
    }
    return std::nullopt;
}

bool PerspectiveMatchesPreset(wxAuiManager* manager, const ViewModePreset& preset) {
    if (!manager) {
        return false;
    }
    // The first pane must be visible and the other two hidden; both hidden names are checked, so
    // two viewers open side by side do not match.
    const auto shows = [manager](const char* shown, const char* hiddenA, const char* hiddenB) {
        return IsPaneVisible(manager, shown) && !IsPaneVisible(manager, hiddenA) && !IsPaneVisible(manager, hiddenB);
    };
    // The lists of the two layout views name neither viewport, so the panes to check are chosen by
    // id here. A new preset needs its own case, or it matches whatever is shown.
    if (preset.id == "3d_layout_view") {
        return shows("3DViewport", "2DViewport", "LayoutViewer");
    }
    if (preset.id == "2d_layout_view") {
        return shows("2DViewport", "3DViewport", "LayoutViewer");
    }
    if (preset.id == "layout_mode_view") {
        return shows("LayoutViewer", "2DViewport", "3DViewport");
    }
    return true;
}

bool PerspectiveHasDuplicatePaneNames(const std::string& perspective) {
    static const std::string kKey = "name=";
    std::unordered_set<std::string> seen;
    std::size_t pos = 0;
    while ((pos = perspective.find(kKey, pos)) != std::string::npos) {
        const std::size_t start = pos + kKey.size();
        const std::size_t end = perspective.find(';', start);
        // An unterminated name ends the scan without being compared.
        if (end == std::string::npos) {
            return false;
        }
        const std::string name = perspective.substr(start, end - start);
        // Empty names may repeat. In "name=A;|name=B;|name=A;" the third insert fails, which gives
        // true.
        if (!name.empty() && !seen.insert(name).second) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

void SetPaneProportionInPerspective(std::string& perspective, const std::string& paneName,
                                    const std::string& proportion) {
    const std::string key = "name=" + paneName + ";";
    std::size_t search = 0;
    while (true) {
        const std::size_t keyPos = perspective.find(key, search);
        if (keyPos == std::string::npos) {
            return;
        }
        // At position 0, keyPos - 1 would wrap round and rfind would search the whole text, so
        // that case is handled apart.
        const std::size_t bar = keyPos == 0 ? std::string::npos : perspective.rfind('|', keyPos - 1);
        const std::size_t sectionStart = bar == std::string::npos ? 0 : bar + 1;
        std::size_t sectionEnd = perspective.find('|', keyPos + key.size());
        if (sectionEnd == std::string::npos) {
            sectionEnd = perspective.size();
        }
        const std::size_t prop = perspective.find("prop=", sectionStart);
        // Searched from the section's start, as the item may stand before the name; a hit beyond
        // the section belongs to another pane and is left alone.
        if (prop != std::string::npos && prop < sectionEnd) {
            const std::size_t valueStart = prop + 5;
            const std::size_t semicolon = perspective.find(';', valueStart);
            if (semicolon != std::string::npos && semicolon < sectionEnd) {
                perspective.replace(valueStart, semicolon - valueStart, proportion);
                // The end moves with the new length: in "name=Console;prop=100000;" a value of
                // 45000 takes it from 25 to 25 - 6 + 5 = 24.
                sectionEnd = sectionEnd - (semicolon - valueStart) + proportion.size();
            }
        }
        // Going on from the section's end keeps the loop advancing.
        search = sectionEnd;
    }
}

// Works on a copy; a perspective without either pane comes back unchanged.
std::string AdjustBottomPaneProportions(const std::string& perspective) {
    std::string adjusted = perspective;
    SetPaneProportionInPerspective(adjusted, "Console", "45000");
    SetPaneProportionInPerspective(adjusted, "RiggingPanel", "55000");
    return adjusted;
}
