// The renderer core without OpenGL: colours on the key colours, overrides,
// capture projection, hover and selection, and the resource update over the
// configuration's scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/key_color.h"
#include "viewer2d/canvas/command_buffer.h"
#include "tests/viewer3d/model_fixtures.h"
#include "tests/viewer3d/resources/resource_test_tree.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

// Runs Viewer3DController without OpenGL: colour lookup, plan capture through a recording canvas,
// hover and selection, and resource updates that turn scene items into boxes and meshes. The tests
// work on the shared ConfigManager, so those that edit its scene or hidden layers create a
// ConfigSceneGuard first. The resource tests fill the scene, call UpdateResourcesIfDirty and then
// read boxes, counters and callbacks, because edits reach the controller's boxes at an update and
// not before.
void ExpectColor(const RgbColor& actual, const RgbColor& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        // The tolerance lets the tests write 0.502 for the byte 0x80, which is 128 / 255 =
        // 0.50196.
        EXPECT_NEAR(actual[i], expected[i], 1e-3f) << what << " #" << i;
    }
}

// Restores the configuration's scene and layer state after a test.
class ConfigSceneGuard {
public:
    // Both members are values, so later edits through the GetScene() reference do not touch these
    // copies.
    ConfigSceneGuard() : scene_(ConfigManager::Get().GetScene()), hidden_(ConfigManager::Get().GetHiddenLayers()) {}
    // Also runs when a failed ASSERT leaves the test early. The tests declare the guard first, so
    // it is destroyed last, after the controller that worked on the scene.
    ~ConfigSceneGuard() {
        ConfigManager::Get().GetScene() = scene_;
        ConfigManager::Get().SetHiddenLayers(hidden_);
    }

private:
    MvrScene scene_;
    std::unordered_set<std::string> hidden_;
};

TEST(Viewer3DControllerColors, FallBackToKeyColoursAndRecordWhatWasResolved) {
    ConfigSceneGuard guard;
    Viewer3DController controller;
    // An empty colour text falls back to a colour computed from the key "type:" plus the type
    // name.
    ExpectColor(controller.ResolveFixtureTypeColor("Spot", ""), ColorFromKey("type:Spot"), "no colour");
    // Resolving also records the result. The ASSERT stops the test before the next line
    // dereferences an empty optional.
    ASSERT_TRUE(controller.GetRecordedFixtureTypeColor("Spot").has_value());
    ExpectColor(*controller.GetRecordedFixtureTypeColor("Spot"), ColorFromKey("type:Spot"), "recorded");
    // The text has the length of a hex colour but no hex digits, so it counts as no colour.
    ExpectColor(controller.ResolveFixtureTypeColor("Spot", "#GGGGGG"), ColorFromKey("type:Spot"), "bad text");
    ExpectColor(controller.ResolveFixtureTypeColor("Wash.gdtf", "#ff8000"), {1.0f, 0.502f, 0.0f}, "own colour");

    // A reference, not a copy: the layer added below must be visible to the controller through
    // ConfigManager.
    MvrScene& scene = ConfigManager::Get().GetScene();
    scene.layers.clear();
    ExpectColor(controller.ResolveLayerColor("LX1"), ColorFromKey("layer:LX1"), "layer without colour");
    Layer layer;
    layer.uuid = "l1";
    layer.name = "LX1";
    layer.color = "#ff8000";
    scene.layers["l1"] = layer;
    // The layer is found by its name "LX1", although the map is keyed by its uuid "l1".
    ASSERT_TRUE(ConfigManager::Get().GetLayerColor("LX1").has_value());
    ExpectColor(controller.ResolveLayerColor("LX1"), {1.0f, 0.502f, 0.0f}, "layer colour");
    ExpectColor(*controller.GetRecordedLayerColor("LX1"), {1.0f, 0.502f, 0.0f}, "recorded layer");

    // The override lands in the same record that GetRecordedLayerColor reads, here under an item
    // kind instead of a layer name.
    controller.SetItemColorOverride("Truss", "#00FF00");
    ExpectColor(*controller.GetRecordedLayerColor("Truss"), {0, 1, 0}, "override");
    // Text that is no hex colour removes the earlier override; the green set above does not
    // survive.
    controller.SetItemColorOverride("Truss", "green");
    EXPECT_FALSE(controller.GetRecordedLayerColor("Truss").has_value());
}

TEST(Viewer3DControllerColors, BlackShowsWhiteOnlyOnTheDarkWireframePlan) {
    struct Case {
        bool dark;
        Viewer2DRenderMode mode;
        RgbColor in;
        RgbColor out;
    };
    // The first row passes because -0.0f compares equal to 0.0f and so counts as black. In the
    // second row a blue of 0.01 is enough to keep the colour as it is.
    const std::vector<Case> cases = {
        {true, Viewer2DRenderMode::Wireframe, {-0.0f, 0.0f, 0.0f}, {1, 1, 1}},
        {true, Viewer2DRenderMode::Wireframe, {0.0f, 0.0f, 0.01f}, {0, 0, 0.01f}},
        {true, Viewer2DRenderMode::ByDeviceType, {0, 0, 0}, {0, 0, 0}},
        {false, Viewer2DRenderMode::Wireframe, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayColorForFrame(c.dark, c.mode, c.in[0], c.in[1], c.in[2]), c.out)
            << c.dark << " " << static_cast<int>(c.mode);
    }
}

TEST(Viewer3DControllerCapture, ProjectsOntoThePlanOfTheCaptureView) {
    Viewer3DController controller;
    CommandBuffer buffer;
    auto canvas = CreateRecordingCanvas(buffer);
    controller.CaptureLine({0, 0, 0}, {1, 1, 1}, CanvasStroke{});  // no canvas yet: nothing
    // The controller gets a raw pointer; the canvas stays owned by this test. The two flags are
    // the grid (off) and symbol instances (on), as the next two checks show.
    controller.SetCaptureTarget(canvas.get(), Viewer2DView::Side, false, true);
    EXPECT_TRUE(controller.UseSymbolInstances());
    EXPECT_FALSE(controller.IncludeGridInCapture());
    controller.CaptureLine({2, 3, 4}, {1, 1, 1}, CanvasStroke{});
    controller.CapturePolygon({{0, 0, 0}, {1, 0, 0}}, CanvasStroke{}, CanvasFill{});  // two points: nothing
    // The new view applies to later captures; the line recorded above keeps its side projection.
    controller.SetCaptureTarget(canvas.get(), Viewer2DView::Front, true, false);
    controller.CapturePolygon({{2, 3, 4}, {1, 0, 0}, {0, 5, 6}}, CanvasStroke{}, CanvasFill{});
    controller.CaptureText(1, 2, "Spot 1", TextStyle{});

    // Line, polygon and text: the line sent before there was a canvas and the two-point polygon
    // left no command. The checks below index into this list, hence the ASSERT.
    ASSERT_EQ(buffer.commands.size(), 3u);
    const auto& line = std::get<LineCommand>(buffer.commands[0]);
    // Side maps (x, y, z) to (-y, z), so {2, 3, 4} becomes (-3, 4) and {1, 1, 1} becomes (-1, 1).
    EXPECT_EQ((std::array<float, 4>{line.x0, line.y0, line.x1, line.y1}), (std::array<float, 4>{-3, 4, -1, 1}));
    // Front maps to (x, z) and drops y: {2, 3, 4} gives 2, 4 and {0, 5, 6} gives 0, 6.
    EXPECT_EQ(std::get<PolygonCommand>(buffer.commands[1]).points, (std::vector<float>{2, 4, 1, 0, 0, 6}));
    EXPECT_EQ(std::get<TextCommand>(buffer.commands[2]).x, 1.0f);  // texts are not projected

    EXPECT_EQ(ProjectToPlan({2, 3, 4}, Viewer2DView::Top), (std::array<float, 2>{2, 3}));
    // Bottom is not mirrored; it gives the same (x, y) as Top.
    EXPECT_EQ(ProjectToPlan({2, 3, 4}, Viewer2DView::Bottom), (std::array<float, 2>{2, 3}));

    // No canvas: symbol instances cannot be asked for, capturing ends.
    controller.SetCaptureTarget(nullptr, Viewer2DView::Top, true, true);
    EXPECT_FALSE(controller.UseSymbolInstances());
    EXPECT_EQ(controller.GetCaptureCanvas(), nullptr);
    controller.CaptureText(0, 0, "dropped", TextStyle{});
    EXPECT_EQ(buffer.commands.size(), 3u);
}

TEST(Viewer3DControllerState, HoverSelectionOverridesAndProfiles) {
    Viewer3DController controller;
    // Nothing is hovered yet, and the empty uuid must not match that state, or items without a
    // uuid would be highlighted.
    EXPECT_FALSE(controller.IsHovered(""));
    // The empty uuid is passed in on purpose: it must not count as selected even when the list
    // holds it.
    controller.SetSelectedUuids({"", "a", "b"});
    EXPECT_FALSE(controller.IsSelected(""));
    EXPECT_TRUE(controller.IsSelected("a"));
    // A new selection replaces the old one instead of adding to it.
    controller.SetSelectedUuids({"c"});
    EXPECT_FALSE(controller.IsSelected("a"));
    controller.SetHoveredUuid("c");
    EXPECT_TRUE(controller.IsHovered("c"));
    EXPECT_FALSE(controller.IsHovered(""));

    EXPECT_FALSE(controller.GetTopFixturesInvertedOverride().has_value());
    controller.SetTopFixturesInvertedOverride(true);
    EXPECT_EQ(controller.GetTopFixturesInvertedOverride(), std::optional<bool>(true));

    // At 0 the render mode decides: on for ByDeviceType, off for White. At 0.5 below, White uses
    // the profile too.
    ConfigManager::Get().SetFloat("viewer3d_symbol_capture_render_profile", 0.0f);
    EXPECT_TRUE(controller.UseSymbolCaptureProfile(Viewer2DRenderMode::ByDeviceType));
    EXPECT_FALSE(controller.UseSymbolCaptureProfile(Viewer2DRenderMode::White));
    ConfigManager::Get().SetFloat("viewer3d_symbol_capture_render_profile", 0.5f);
    EXPECT_TRUE(controller.UseSymbolCaptureProfile(Viewer2DRenderMode::White));
    // The override wins over both the setting and the mode: ByDeviceType was on without it.
    controller.SetSymbolCaptureProfileOverride(false);
    EXPECT_FALSE(controller.UseSymbolCaptureProfile(Viewer2DRenderMode::ByDeviceType));
    EXPECT_EQ(controller.GetSymbolCaptureProfileOverride(), std::optional<bool>(false));
    // ConfigSceneGuard does not cover float settings, so the key is removed by hand to keep it
    // from later tests.
    ConfigManager::Get().RemoveValue("viewer3d_symbol_capture_render_profile");

    // The label layer is not there yet: screen texts draw nothing.
    EXPECT_EQ(controller.GetLabelTextLayer(), nullptr);
    EXPECT_LT(controller.GetLabelFont(), 0);
    EXPECT_NO_THROW(controller.DrawScreenTexts({ScreenText{}}, true, true));
    // The snapshot is dereferenced without a check: a fresh controller hands out an empty one, not
    // null.
    EXPECT_TRUE(controller.GetSymbolSnapshot()->empty());
}

TEST(Viewer3DControllerResources, UpdatesFollowTheSceneAndRepeatNoConsoleLine) {
    ConfigSceneGuard guard;
    ConfigManager& config = ConfigManager::Get();
    config.GetScene().Clear();
    config.SetHiddenLayers({});
    MvrScene& scene = config.GetScene();
    scene.basePath = "/nonexistent/show";
    Fixture fixture;
    fixture.gdtfSpec = "gone.gdtf";
    // Two fixtures share one missing GDTF, so the failure must come as a single line that counts
    // both.
    for (const char* uuid : {"f1", "f2"}) {
        fixture.uuid = uuid;
        scene.fixtures[uuid] = fixture;
    }
    Truss truss;
    // With no symbol file the truss gets a placeholder box from its nominal length, 2000 mm = 2 m.
    truss.lengthMm = 2000;
    scene.trusses["t1"] = truss;

    // The failure reaches the console as an error (shown in red).
    std::vector<std::string> lines;
    // The handler writes to lines, which is declared before it and therefore outlives it.
    console_sink::ScopedHandler capture(
        [&](const console_sink::Line& line) { lines.push_back(console_sink::DisplayText(line)); });
    Viewer3DController controller;
    int uploads = 0;
    controller.SetMeshGpuCallbacks([&](Mesh&) { ++uploads; }, {});
    // The first update reports the missing file; the two repeats must stay silent.
    for (int update = 0; update < 3; ++update) {
        controller.UpdateResourcesIfDirty();
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[ERROR] Failed to load GDTF gone.gdtf (2 fixtures): GDTF file not found"}));
    // The counter counts calls, including those that find nothing to do.
    EXPECT_EQ(controller.GetResourceUpdateCount(), 3u);
    EXPECT_EQ(uploads, 0);
    ASSERT_NE(controller.FindTrussBounds("t1"), nullptr);
    EXPECT_FLOAT_EQ(controller.FindTrussBounds("t1")->maxX, 2.0f);
    // A fixture whose GDTF failed to load still has a box, so it can be fitted and shown.
    ASSERT_NE(controller.FindFixtureBounds("f1"), nullptr);
    EXPECT_EQ(controller.FindSceneObjectBounds("f1"), nullptr);
    const std::uint64_t revision = controller.GetSceneRevision();

    // An edit that moves an item rebuilds the bounds but repeats no line.
    scene.trusses["t1"].transform.o = {1000, 0, 0};
    controller.UpdateResourcesIfDirty();
    EXPECT_GT(controller.GetSceneRevision(), revision);
    // Origin 1000 mm plus length 2000 mm ends at 3 m.
    EXPECT_FLOAT_EQ(controller.FindTrussBounds("t1")->maxX, 3.0f);
    EXPECT_EQ(lines.size(), 1u);

    // Hidden layers reach the bounds at the next update.
    config.SetHiddenLayers({"No Layer"});
    controller.CheckHiddenLayersChanged();
    controller.UpdateResourcesIfDirty();
    EXPECT_EQ(controller.FindTrussBounds("t1"), nullptr);
    EXPECT_TRUE(controller.GetFixtureBounds().empty());

    // Leaving an interaction updates once; staying out of one does not.
    controller.ResetResourceUpdateCount();
    controller.SetInteracting(false);
    EXPECT_EQ(controller.GetResourceUpdateCount(), 0u);
    controller.SetInteracting(true);
    controller.SetInteracting(false);
    EXPECT_EQ(controller.GetResourceUpdateCount(), 1u);
}

TEST(Viewer3DControllerResources, CachedMeshesAreUploadedOnceAndReleasedWhenOutlinesOrTheControllerGo) {
    ConfigSceneGuard guard;
    resourcetest::ResourceTree tree;
    // One triangle with 1000 mm legs, so its box ends at 1 m in x.
    tree.Write("shows/tour/scene/truss.3ds",
               fixtures::File3ds(fixtures::Object3ds("tri", {0, 0, 0, 1000, 0, 0, 0, 1000, 0}, {0, 1, 2})));
    ConfigManager& config = ConfigManager::Get();
    config.GetScene().Clear();
    config.SetHiddenLayers({});
    config.GetScene().basePath = tree.Base();
    Truss truss;
    truss.symbolFile = "truss.3ds";
    config.GetScene().trusses["t1"] = truss;

    // The release callback also runs from the controller's destructor, so both counters live
    // outside the inner block.
    int uploads = 0;
    int releases = 0;
    {
        Viewer3DController controller;
        controller.SetMeshGpuCallbacks([&](Mesh&) { ++uploads; }, [&](Mesh&) { ++releases; });
        controller.UpdateResourcesIfDirty();
        controller.UpdateResourcesIfDirty();
        EXPECT_EQ(uploads, 1);
        ASSERT_NE(controller.FindTrussBounds("t1"), nullptr);
        // Without a model this truss would end at 0.3 m, the placeholder length for a missing
        // size, so 1.0 proves the file was used.
        EXPECT_FLOAT_EQ(controller.FindTrussBounds("t1")->maxX, 1.0f);  // the model's box, not the placeholder

        controller.SetIncludeCoplanarEdgesOverride(std::nullopt);  // unchanged: nothing released
        EXPECT_EQ(releases, 0);
        // Changing the outline choice releases the cached mesh; setting the same value again below
        // does not.
        controller.SetIncludeCoplanarEdgesOverride(true);
        EXPECT_EQ(releases, 1);
        controller.SetIncludeCoplanarEdgesOverride(true);
        EXPECT_EQ(releases, 1);
    }
    EXPECT_EQ(releases, 2);  // the controller releases its meshes when it goes
}

TEST(Viewer3DControllerResources, ViewFitUsesTheSelectionWhenItHasBoxes) {
    ConfigSceneGuard guard;
    ConfigManager& config = ConfigManager::Get();
    config.GetScene().Clear();
    config.SetHiddenLayers({});
    // The positions are in millimetres. In the side view the horizontal axis is -y, so the two
    // fixtures sit at -1 and -3.
    for (const auto& [uuid, y] : std::vector<std::pair<std::string, float>>{{"a", 1000}, {"b", 3000}}) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.transform.o = {0, y, 0};
        config.GetScene().fixtures[uuid] = fixture;
    }
    console_sink::ScopedHandler quiet([](const std::string&) {});
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    float offsetX = 0, offsetY = 0, zoom = 0;
    ASSERT_TRUE(FitViewToBounds(controller, Viewer2DView::Side, 800, 600, offsetX, offsetY, zoom));
    // The centre of -1 and -3 is -2, and the offset is minus the centre times 25, which gives 50.
    EXPECT_FLOAT_EQ(offsetX, 50.0f);
    controller.SetSelectedUuids({"b"});
    ASSERT_TRUE(FitViewToBounds(controller, Viewer2DView::Side, 800, 600, offsetX, offsetY, zoom));
    // With "b" alone the centre is -3, which gives 75.
    EXPECT_FLOAT_EQ(offsetX, 75.0f);
    // A selection that matches no box falls back to the whole scene, so the offset is 50 again.
    controller.SetSelectedUuids({"unknown"});
    ASSERT_TRUE(FitViewToBounds(controller, Viewer2DView::Side, 800, 600, offsetX, offsetY, zoom));
    EXPECT_FLOAT_EQ(offsetX, 50.0f);
    EXPECT_FALSE(FitViewToBounds(controller, Viewer2DView::Side, 800, 0, offsetX, offsetY, zoom));

    const Viewer3DVisibleSet visible = controller.BuildVisibleSet(ViewMatrices{}, {}, false, 0.0f);
    EXPECT_EQ(visible.fixtures.size(), 2u);
    // The hidden layers come in as an argument here, not from the configuration. Both fixtures
    // have no layer, so "No Layer" hides them.
    EXPECT_TRUE(controller.BuildVisibleSet(ViewMatrices{}, {"No Layer"}, false, 0.0f).fixtures.empty());
}

}  // namespace
