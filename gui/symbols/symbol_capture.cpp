/*
 * Turns one scene item into four outline views by shrinking the live scene to that item, picturing
 * it in the viewer and tracing the pictures. CaptureFixtureSymbolViews makes one CaptureState,
 * which notes the viewer's settings and owns the SceneIsolation holding copies of the scene's
 * maps; both undo their changes in their destructors, so each return after that point restores the
 * scene. The rows of kCaptureViews then drive the loop, and their order carries through to the
 * tracer. The work is done on the project's own scene, so edits made to the four maps meanwhile
 * are overwritten at the end.
 */
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/symbols/symbol_capture.h"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/config/config_manager.h"
#include "core/symbols/symbol_simplify.h"
#include "core/symbols/symbol_tracer.h"

namespace {

constexpr const char* kHiddenFixtureTypesKey = "view_hidden_fixture_types";

// One picture of the capture: the view, whether top fixtures are drawn
// turned over, whether the picture is mirrored, and the slot it fills.
struct SymbolCaptureViewSpec {
    Viewer2DView view;
    bool topInverted;
    bool mirror;
    SymbolViewSlot slot;
};

// Rows two and four both show the Top view and differ in topInverted, so the slot is what tells
// their pictures apart later. Pictures are stored in row order.
constexpr SymbolCaptureViewSpec kCaptureViews[] = {
    {Viewer2DView::Front, false, false, SymbolViewSlot::Front},
    {Viewer2DView::Top, false, false, SymbolViewSlot::Top},
    {Viewer2DView::Side, false, true, SymbolViewSlot::Left},
    {Viewer2DView::Top, true, false, SymbolViewSlot::Bottom},
};

// The optional is handed through as it is: the set-up pass gives nullopt and leaves the turning of
// top fixtures undecided, while each table row gives a definite true or false.
Viewer2DRenderOverrides CaptureOverrides(std::optional<bool> topInverted) {
    Viewer2DRenderOverrides overrides;
    overrides.darkMode = false;
    overrides.showGrid = false;
    overrides.showRuler = false;
    overrides.showLabels = false;
    overrides.symbolCaptureProfile = true;
    overrides.includeCoplanarEdges = true;
    overrides.topFixturesInverted = topInverted;
    overrides.active = true;
    return overrides;
}

float Length(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The scene emptied of everything but one item (and of hidden layers and
// fixture types, so the item is always drawn); the fixtures, trusses,
// supports and scene objects and the hidden sets are put back when it goes
// out of scope.
class SceneIsolation {
public:
    SceneIsolation(ConfigManager& config, const SymbolCaptureTarget& target, bool stripRotation) : config_(config) {
        // Whole copies are taken before anything is cleared. The scene's elements are then
        // destroyed and later replaced by these copies, so a pointer or reference into the maps
        // from before the capture dangles afterwards; look the item up by its UUID again.
        MvrScene& scene = config_.GetScene();
        fixtures_ = scene.fixtures;
        trusses_ = scene.trusses;
        supports_ = scene.supports;
        sceneObjects_ = scene.sceneObjects;
        hiddenLayers_ = config_.GetHiddenLayers();
        hiddenTypes_ = config_.GetValue(kHiddenFixtureTypesKey);
        // A constructor that throws does not get its destructor run, so a half-done isolation is
        // undone here before the exception goes on.
        try {
            Isolate(target, stripRotation);
        } catch (...) {
            Restore();
            throw;
        }
    }

    ~SceneIsolation() { Restore(); }
    SceneIsolation(const SceneIsolation&) = delete;
    SceneIsolation& operator=(const SceneIsolation&) = delete;

private:
    void Isolate(const SymbolCaptureTarget& target, bool stripRotation) {
        MvrScene& scene = config_.GetScene();
        scene.fixtures.clear();
        scene.trusses.clear();
        scene.supports.clear();
        scene.sceneObjects.clear();
        // A hidden layer or type would leave the pictures empty.
        config_.SetHiddenLayers({});
        {
            ConfigManager::ScopedSuppressModified quiet(config_);
            config_.RemoveValue(kHiddenFixtureTypesKey);
        }
        // Copies the item out of the saved map rather than moving it, since Restore needs that map
        // whole. Rotation is taken off the copy alone, so the original transform comes back
        // untouched. An unknown UUID, or a kind outside 0 to 2, leaves the scene empty.
        const auto putBack = [&](const auto& copies, auto& map) {
            const auto found = copies.find(target.uuid);
            if (found == copies.end()) {
                return;
            }
            auto item = found->second;
            if (stripRotation) {
                item.transform = StripRotationKeepScale(item.transform);
            }
            map.emplace(target.uuid, std::move(item));
        };
        switch (target.kind) {
        case 0:
            putBack(fixtures_, scene.fixtures);
            break;
        case 1:
            putBack(trusses_, scene.trusses);
            break;
        case 2:
            putBack(sceneObjects_, scene.sceneObjects);
            break;
        default:
            break;
        }
    }

    // Moves the saved maps out, so it may run once per object: from the constructor's catch or
    // from the destructor, but not both, as a failed constructor has no destructor call.
    void Restore() {
        MvrScene& scene = config_.GetScene();
        scene.fixtures = std::move(fixtures_);
        scene.trusses = std::move(trusses_);
        scene.supports = std::move(supports_);
        scene.sceneObjects = std::move(sceneObjects_);
        config_.SetHiddenLayers(hiddenLayers_);
        // The guard lives to the end of the method and so covers both branches. A value that was
        // absent is removed again rather than stored as empty text, which keeps the two cases
        // apart.
        ConfigManager::ScopedSuppressModified quiet(config_);
        if (hiddenTypes_) {
            config_.SetValue(kHiddenFixtureTypesKey, *hiddenTypes_);
        } else {
            config_.RemoveValue(kHiddenFixtureTypesKey);
        }
    }

    ConfigManager& config_;
    std::unordered_map<std::string, Fixture> fixtures_;
    std::unordered_map<std::string, Truss> trusses_;
    std::unordered_map<std::string, Support> supports_;
    std::unordered_map<std::string, SceneObject> sceneObjects_;
    std::unordered_set<std::string> hiddenLayers_;
    std::optional<std::string> hiddenTypes_;
};

// Everything the capture changes, put back when it goes out of scope: the
// overrides, the fixture colours, the isolated scene and the viewer's view.
class CaptureState {
public:
    CaptureState(ConfigManager& config, Viewer2DPanel& panel)
        : config_(config), panel_(panel), viewState_(panel.GetViewState()), renderMode_(panel.GetRenderMode()),
          layoutRender_(panel.layoutRender) {}

    // The order matters. Colours go back while the isolated scene is still in place; dropping
    // isolation_ then moves the saved maps in. The viewer is synced last, when the scene is whole
    // again, since an earlier sync would work from the lone item.
    ~CaptureState() {
        panel_.SetRenderOverrides(Viewer2DRenderOverrides{});
        RestoreFixtureColors(config_, colors_);
        isolation_.reset();
        panel_.SetViewState(viewState_.offsetX, viewState_.offsetY, viewState_.zoom,
                            static_cast<Viewer2DView>(viewState_.view), renderMode_);
        panel_.layoutRender = layoutRender_;
        panel_.SyncSelectionFromScene(true);
    }
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    // A second call would first destroy the old isolation, and so restore the scene, before the
    // new copies are taken.
    void Isolate(const SymbolCaptureTarget& target, bool stripRotation) {
        isolation_.emplace(config_, target, stripRotation);
    }

    // Must come after Isolate. Called earlier, it would tint the fixture that SceneIsolation then
    // saves as the original, and the tint would outlive the capture.
    void Colorize(const std::string& uuid, const std::string& color) {
        MvrScene& scene = config_.GetScene();
        const auto found = scene.fixtures.find(uuid);
        if (found != scene.fixtures.end()) {
            colors_.emplace_back(uuid, found->second.color);
            found->second.color = color;
        }
    }

private:
    ConfigManager& config_;
    Viewer2DPanel& panel_;
    Viewer2DViewState viewState_;
    Viewer2DRenderMode renderMode_;
    bool layoutRender_;
    std::optional<SceneIsolation> isolation_;
    std::vector<std::pair<std::string, std::string>> colors_;
};

}  // namespace

// Each axis keeps its length and is laid along its own coordinate axis: u = (0, 2, 0), a quarter
// turn at scale 2, becomes (2, 0, 0). Lengths carry no sign, so a mirrored axis (-1, 0, 0) becomes
// (1, 0, 0).
Matrix StripRotationKeepScale(const Matrix& matrix) {
    Matrix result;
    result.u = {Length(matrix.u), 0.0f, 0.0f};
    result.v = {0.0f, Length(matrix.v), 0.0f};
    result.w = {0.0f, 0.0f, Length(matrix.w)};
    result.o = matrix.o;
    return result;
}

void RestoreFixtureColors(ConfigManager& config, const std::vector<std::pair<std::string, std::string>>& colors) {
    MvrScene& scene = config.GetScene();
    for (const auto& [uuid, color] : colors) {
        const auto found = scene.fixtures.find(uuid);
        if (found != scene.fixtures.end()) {
            found->second.color = color;
        }
    }
}

// Works in place. At width 5, columns 0 and 4 swap, then 1 and 3, while column 2 stays; whole
// 4-byte pixels move, so the channel order holds. Negative sizes count as zero, and a buffer
// shorter than width * height * 4 is left as it is rather than overrun.
void MirrorCaptureImage(SymbolCaptureImage& image) {
    const std::size_t width = static_cast<std::size_t>(std::max(image.width, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(image.height, 0));
    if (image.pixels.size() < width * height * 4) {
        return;
    }
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.pixels.data() + y * width * 4;
        for (std::size_t x = 0; x < width / 2; ++x) {
            std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (width - 1 - x) * 4);
        }
    }
}

SymbolCaptureResult CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer& renderer, ConfigManager& config,
                                              const SymbolCaptureTarget& target, const SymbolCaptureOptions& options) {
    SymbolCaptureResult result;
    Viewer2DPanel* panel = renderer.GetViewer();
    // Returning before CaptureState exists leaves nothing to undo.
    if (!panel) {
        result.error = "Could not create 2D capture panel instance.";
        return result;
    }
    CaptureState state(config, *panel);
    state.Isolate(target, options.stripRotation);
    if (target.kind == 0 && options.colorize && !target.uuid.empty()) {
        state.Colorize(target.uuid, options.captureColor);
    }

    panel->SetRenderOverrides(CaptureOverrides(std::nullopt));
    renderer.SetCaptureSize(wxSize(options.width, options.height));
    renderer.SyncFromConfig();
    panel->layoutRender = false;
    panel->SetRenderMode(Viewer2DRenderMode::ByDeviceType);
    panel->SyncSelectionFromScene(true);
    {
        // A capture made before the loop whose pixels and outcome are both dropped, so a failure
        // here does not end the run.
        std::vector<std::uint8_t> scratch;
        int width = 0;
        int height = 0;
        panel->CapturePixels(scratch, width, height);
    }

    for (const SymbolCaptureViewSpec& row : kCaptureViews) {
        // The overrides are set anew for each row because topInverted changes between the two Top
        // rows. The zoom is fitted after the view is set, as the item's extent differs from one
        // side to another.
        panel->SetRenderOverrides(CaptureOverrides(row.topInverted));
        panel->SetRenderMode(Viewer2DRenderMode::ByDeviceType);
        panel->SetView(static_cast<int>(row.view));
        panel->SyncSelectionFromScene(true);
        panel->ZoomToFit();
        SymbolCaptureImage image;
        image.view = row.slot;
        int width = 0;
        int height = 0;
        if (!panel->CapturePixels(image.pixels, width, height) || width <= 0 || height <= 0) {
            result.error = "Could not capture all orthographic source images from the 2D viewer.";
            // One failed picture drops those already taken, so this failure leaves images empty; a
            // failure in the tracing below keeps them for the caller.
            result.images.clear();
            return result;
        }
        image.width = width;
        image.height = height;
        if (row.mirror) {
            MirrorCaptureImage(image);
        }
        result.images.push_back(std::move(image));
    }

    // The values go by position, so reordering what SymbolTraceOptions takes could shift their
    // meaning without an error.
    const SymbolTraceOptions traceOptions{1.0f, 10, 1, 18, 80, 1, 1, 2};
    std::vector<TracedSymbolView> views = options.tracer ? options.tracer(result.images, traceOptions)
                                                         : TraceCaptureToOutlines(result.images, traceOptions);
    // Four is the number of rows in kCaptureViews; a row added there needs this check changed too.
    // A tracer given in the options is held to the same count.
    if (views.size() != 4) {
        result.error = "Could not generate all symbols from captured views.";
        return result;
    }
    for (TracedSymbolView& view : views) {
        SimplifySymbolView(view, 1.0f);
    }
    result.views = std::move(views);
    result.success = true;
    return result;
}
