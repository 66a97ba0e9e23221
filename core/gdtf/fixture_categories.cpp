/*
 * Gives each selected fixture a category by trying its name first, then its GDTF file, then the
 * channel labels of its DMX mode. AutoAssignFixtureCategories runs the whole path: it resolves the
 * file with ResolveSceneGdtfPath, asks HasPanTiltWithoutGoboHint for the channel hint and writes
 * category, source and reason into the scene. The undo state has to be pushed before the first of
 * these writes. Messages and refreshes go through one process-wide UI pointer, with a logging
 * fallback while none is installed.
 */
#include "core/gdtf/fixture_categories.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/base/file_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/dmx_patch.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/config/gui_config_services.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"

namespace fs = std::filesystem;

namespace {

// Without a window: the message goes to the log, nothing is refreshed.
class LoggingCategoryUi : public FixtureCategoryUi {
public:
    void ShowInformation(const std::string& message, const std::string& title) override {
        Logger::Instance().Log(Logger::INFO, title + ": " + message);
    }
    void RefreshAll() override {}
};

// Not owned and not locked: an installed object must stay alive until another one, or null,
// replaces it.
FixtureCategoryUi* g_installedUi = nullptr;

}  // namespace

FixtureCategoryUi* SetFixtureCategoryUi(FixtureCategoryUi* ui) {
    FixtureCategoryUi* previous = g_installedUi;
    g_installedUi = ui;
    return previous;
}

// The reference is to whatever is installed at this moment, so fetch it anew after a
// SetFixtureCategoryUi call instead of keeping it.
FixtureCategoryUi& GetFixtureCategoryUi() {
    static LoggingCategoryUi fallback;
    return g_installedUi ? *g_installedUi : fallback;
}

std::string ResolveSceneGdtfPath(const std::string& basePath, const std::string& gdtfReference) {
    if (gdtfReference.empty()) {
        return {};
    }
    // An absolute reference to a file that does not exist is not returned here; it falls through
    // and ends as an empty path.
    if (fs::path(gdtfReference).is_absolute() && core::PathExists(fs::path(gdtfReference), core::kStatusFailure)) {
        return gdtfReference;
    }
    if (!basePath.empty()) {
        const std::string joined = JoinSceneGdtfPath(basePath, gdtfReference);
        if (core::PathExists(fs::path(joined), core::kStatusFailure)) {
            return joined;
        }
    }
    if (core::PathExists(fs::path(gdtfReference), core::kStatusFailure)) {
        return gdtfReference;
    }
    return {};
}

ModeChannelHint EvaluateModeChannelHint(const std::string& gdtfPath, const std::string& modeName) {
    const std::vector<GdtfChannelInfo> channels = GetGdtfModeChannels(gdtfPath, modeName);
    ModeChannelHint hint;
    hint.hasChannels = !channels.empty();
    bool pan = false;
    bool tilt = false;
    bool gobo = false;
    for (const GdtfChannelInfo& channel : channels) {
        const std::string label = ToLower(channel.label);
        // Labels match by substring, so "Pan Fine" counts as pan. The flags add up over all
        // channels: pan and tilt may come from different ones.
        pan = pan || label.find("pan") != std::string::npos;
        tilt = tilt || label.find("tilt") != std::string::npos;
        gobo = gobo || label.find("gobo") != std::string::npos;
    }
    // Labels "Pan", "Tilt" and "Dimmer" give true; one more label "Gobo 1" turns the result to
    // false.
    hint.panTiltWithoutGobo = pan && tilt && !gobo;
    return hint;
}

bool HasPanTiltWithoutGoboHint(const std::string& gdtfPath, const std::string& modeName) {
    if (!modeName.empty()) {
        const ModeChannelHint hint = EvaluateModeChannelHint(gdtfPath, modeName);
        // A mode with channels decides alone, even when its answer is false. Only an empty mode
        // name or a mode without channels leads to the search through all modes.
        if (hint.hasChannels) {
            return hint.panTiltWithoutGobo;
        }
    }
    for (const std::string& mode : GetGdtfModeNames(gdtfPath)) {
        if (EvaluateModeChannelHint(gdtfPath, mode).panTiltWithoutGobo) {
            return true;
        }
    }
    return false;
}

CategoryAssignmentCounts AutoAssignFixtureCategories(ConfigManager& config, FixtureCategoryUi& ui) {
    const std::vector<std::string> selected = config.GetSelectedFixtures();
    if (selected.empty()) {
        ui.ShowInformation("Select at least one fixture first.", kAutoAssignCategoriesTitle);
        return {};
    }
    CategoryAssignmentCounts counts;
    bool undoPushed = false;
    for (const std::string& uuid : selected) {
        MvrScene& scene = config.GetScene();
        const auto found = scene.fixtures.find(uuid);
        // A selected uuid that the scene does not hold is skipped and enters neither count.
        if (found == scene.fixtures.end()) {
            continue;
        }
        Fixture& fixture = found->second;
        FixtureCategoryResult result =
            ClassifyFixtureTypeName(fixture.typeName.empty() ? fixture.name : fixture.typeName);
        const std::string path = ResolveSceneGdtfPath(scene.basePath, fixture.gdtfSpec);
        const bool channelHint = !path.empty() && HasPanTiltWithoutGoboHint(path, fixture.gdtfMode);
        // The archive is classified only when the name decided nothing, so a type name with a
        // clear hint wins over the file.
        if (result.category == "Unknown" && !path.empty()) {
            result = ClassifyFixtureType(path);
        }
        // Only an undecided or hybrid result gives way to the channel hint; a "Spot" from the name
        // stays "Spot". The reason is set before the category because its wording depends on the
        // old category.
        if (channelHint && (result.category == "Unknown" || result.category == "Hybrid")) {
            result.reason = result.category == "Hybrid" ? "channel hints override hybrid: pan+tilt without gobo"
                                                        : "channel hints: pan+tilt without gobo";
            result.category = "Wash";
        }
        std::string category = NormalizeFixtureCategory(result.category);
        if (category.empty()) {
            category = "Unknown";
        }
        // Counted before the check for unchanged fixtures, so one that already was "Unknown" still
        // shows up in the total.
        if (category == "Unknown") {
            ++counts.undecidedCount;
        }
        // The same category with another source is written again, which marks it as automatic. A
        // difference in the reason alone is no change.
        if (fixture.category == category && fixture.categorySource == kCategorySourceAuto) {
            continue;
        }
        // Pushed once, ahead of the first write, so that one undo step covers the run and a run
        // without changes leaves none. The fixture reference was taken before this call and is
        // used after it, so the push must not replace the scene's fixtures.
        if (!undoPushed) {
            config.PushUndoState(kAutoAssignCategoriesUndoLabel);
            undoPushed = true;
        }
        fixture.category = category;
        fixture.categorySource = kCategorySourceAuto;
        fixture.categoryReason = result.reason;
        ++counts.changedCount;
    }
    if (counts.changedCount > 0) {
        ui.RefreshAll();
        // The text stays below 100 characters even with two 20-digit counts, so it fits the
        // buffer.
        char message[160];
        std::snprintf(message, sizeof(message), "Auto-assigned categories to %zu fixture(s). Unknown: %zu.",
                      counts.changedCount, counts.undecidedCount);
        ui.ShowInformation(message, kAutoAssignCategoriesTitle);
    } else {
        ui.ShowInformation("Selected fixtures are already up to date.", kAutoAssignCategoriesTitle);
    }
    return counts;
}

CategoryAssignmentCounts AutoAssignFixtureCategories() {
    return AutoAssignFixtureCategories(ConfigManagerGuiConfigServices::Instance().GetConfigManager(),
                                       GetFixtureCategoryUi());
}
