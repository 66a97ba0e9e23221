#pragma once
// The symbol steps that the main window's fixture-symbol auto-update runs
// for one fixture type: inspect its GDTF, capture the views offscreen,
// calibrate them onto the model and write them into the GDTF. Tests
// install fakes in place of the real steps.

#include <memory>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/symbol_store/symbol_apply.h"
#include "core/symbols/symbol_inspection.h"
#include "core/symbols/symbol_views.h"

class ConfigManager;
class Viewer2DOffscreenRenderer;

struct SymbolCaptureRequest {
    std::string fixtureUuid;
    std::string highlightColor;
    int width = 0;
    int height = 0;
    // Captures square-on views of the type, without the fixture's own rotation.
    bool stripRotation = true;
};

class FixtureSymbolServices {
public:
    virtual ~FixtureSymbolServices() = default;
    // False only when the fixture's GDTF cannot be opened.
    virtual bool InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene,
                                           FixtureSymbolInspection& inspection, std::string& error);
    virtual bool CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer& renderer, const SymbolCaptureRequest& request,
                                           std::vector<TracedSymbolView>& views, std::string& error);
    virtual bool CalibrateSymbolViews(std::vector<TracedSymbolView>& views, const std::string& fixtureUuid,
                                      std::string& error);
    virtual bool ApplySymbolViewsToFixtureGdtf(const std::vector<TracedSymbolView>& views,
                                               const std::string& fixtureUuid, std::string& error,
                                               const SymbolApplyOptions& options);
};

// Writes the views into the fixture's GDTF (core's
// ApplySymbolViewsToFixtureGdtf) and, when that succeeded, tells the views
// once: the plan symbols changed, and the fixtures too when a scene copy
// made on the way repointed them.
bool ApplySymbolViewsAndTell(ConfigManager& config, const std::vector<TracedSymbolView>& views,
                             const std::string& fixtureUuid, std::string& error, const SymbolApplyOptions& options,
                             SymbolApplyReport* report = nullptr);

// The services in use (the real steps until others are installed).
FixtureSymbolServices& GetFixtureSymbolServices();
// Installs services; null restores the real steps.
void SetFixtureSymbolServices(std::shared_ptr<FixtureSymbolServices> services);
