/*
 * Runs the steps that renew a fixture type's symbols, each behind a virtual method so that another
 * implementation can be installed. The default methods forward to free functions and supply the
 * configuration where it is needed. Writing goes through ApplySymbolViewsAndTell, which also works
 * out what changed in the scene and notifies the views once.
 */
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/symbols/fixture_symbol_services.h"

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/symbols/symbol_capture.h"
#include "viewer3d/symbol_calibration.h"

namespace {

// Returns the slot itself by reference: GetFixtureSymbolServices reads it and
// SetFixtureSymbolServices assigns through it.
std::shared_ptr<FixtureSymbolServices>& Installed() {
    static std::shared_ptr<FixtureSymbolServices> services;
    return services;
}

ConfigManager& Config() { return ConfigManagerGuiConfigServices::Instance().GetConfigManager(); }

}  // namespace

bool ApplySymbolViewsAndTell(ConfigManager& config, const std::vector<TracedSymbolView>& views,
                             const std::string& fixtureUuid, std::string& error, const SymbolApplyOptions& options,
                             SymbolApplyReport* report) {
    // The specs are copied before the write, since applying can change them in this same scene and
    // there would be nothing left to compare with.
    std::vector<std::pair<std::string, std::string>> specs;
    specs.reserve(config.GetScene().fixtures.size());
    for (const auto& [uuid, fixture] : config.GetScene().fixtures) {
        specs.emplace_back(uuid, fixture.gdtfSpec);
    }
    // A failed write returns before Notify, so the views hear nothing about it.
    if (!::ApplySymbolViewsToFixtureGdtf(config, views, fixtureUuid, error, options, report)) {
        return false;
    }
    scene_views::SceneChanges changes = scene_views::kSymbolsChanged;
    const auto& fixtures = config.GetScene().fixtures;
    for (const auto& [uuid, spec] : specs) {
        const auto found = fixtures.find(uuid);
        // One fixture with a different spec is enough to add the flag: if "a.gdtf" was noted and
        // the fixture now names "b.gdtf", symbols and fixtures are both reported. Fixtures that
        // have gone from the scene are skipped.
        if (found != fixtures.end() && found->second.gdtfSpec != spec) {
            changes |= scene_views::kFixturesChanged;
            break;
        }
    }
    scene_views::Notify(changes);
    return true;
}

bool FixtureSymbolServices::InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene,
                                                      FixtureSymbolInspection& inspection, std::string& error) {
    // The leading :: is needed: the member has the same name and parameters, so an unqualified
    // call would call itself without end.
    return ::InspectFixtureSymbolViews(fixture, scene, inspection, error);
}

bool FixtureSymbolServices::CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer& renderer,
                                                      const SymbolCaptureRequest& request,
                                                      std::vector<TracedSymbolView>& views, std::string& error) {
    SymbolCaptureOptions options;
    options.stripRotation = request.stripRotation;
    options.captureColor = request.highlightColor;
    options.colorize = true;
    options.width = request.width;
    options.height = request.height;
    SymbolCaptureResult result =
        ::CaptureFixtureSymbolViews(renderer, Config(), SymbolCaptureTarget{0, request.fixtureUuid}, options);
    if (!result.success) {
        // On failure only error is set; views keeps what the caller passed in and is replaced on
        // success alone.
        error = result.error;
        return false;
    }
    views = std::move(result.views);
    return true;
}

bool FixtureSymbolServices::CalibrateSymbolViews(std::vector<TracedSymbolView>& views, const std::string& fixtureUuid,
                                                 std::string& error) {
    return ::CalibrateSymbolViews(Config(), fixtureUuid, views, error);
}

bool FixtureSymbolServices::ApplySymbolViewsToFixtureGdtf(const std::vector<TracedSymbolView>& views,
                                                          const std::string& fixtureUuid, std::string& error,
                                                          const SymbolApplyOptions& options) {
    return ApplySymbolViewsAndTell(Config(), views, fixtureUuid, error, options);
}

FixtureSymbolServices& GetFixtureSymbolServices() {
    static FixtureSymbolServices real;
    // The slot is looked at on each call, so an installed replacement takes effect from the next
    // one. Do not keep the reference across SetFixtureSymbolServices, because the replaced object
    // dies with its last shared_ptr.
    return Installed() ? *Installed() : real;
}

void SetFixtureSymbolServices(std::shared_ptr<FixtureSymbolServices> services) { Installed() = std::move(services); }
