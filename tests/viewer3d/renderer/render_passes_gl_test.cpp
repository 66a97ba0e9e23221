// The item passes through real frames: plan captures with symbol instances
// (trusses, scene objects, fixtures), part order and source keys, colours,
// SVG symbols in layout renders, pixels of an orthographic plan (deferred
// fixture draws against direct ones), and the corpus rig recorded with and
// without instances.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/glb_writer.h"
#include "core/scene/primitive_mesh.h"
#include "gdtf_test_archives.h"
#include "gl_test_fixture.h"
#include "mvr/import/mvr_importer.h"
#include "tests/viewer3d/resources/resource_test_tree.h"
#include "test_support.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer3d/renderer/pass_support.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/mesh_gpu.h"
#include "viewer3d/renderer/svg_symbols.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace fs = std::filesystem;

namespace {

// Gives a test an empty scene with upright top fixtures and puts the shared configuration back
// when it goes. The constructor copies the scene, the hidden layers and the inverted setting
// before it changes them. Tests declare it ahead of whatever writes into the scene, because the
// constructor clears the scene, and ahead of the controller, so that the controller is destroyed
// first.
class SceneGuard {
public:
    SceneGuard()
        : scene_(ConfigManager::Get().GetScene()), hidden_(ConfigManager::Get().GetHiddenLayers()),
          inverted_(ConfigManager::Get().GetFloat("view2d_top_fixtures_inverted")) {
        // The copies are made in the initialiser list, which runs before this body, so the cleared
        // scene is never the one saved.
        ConfigManager::Get().GetScene().Clear();
        ConfigManager::Get().SetFloat("view2d_top_fixtures_inverted", 0.0f);
    }
    ~SceneGuard() {
        ConfigManager::Get().GetScene() = scene_;
        ConfigManager::Get().SetHiddenLayers(hidden_);
        ConfigManager::Get().SetFloat("view2d_top_fixtures_inverted", inverted_);
        // The style is set to a fixed value, not to a saved one: the fixture test leaves it on
        // "white", which would otherwise carry over into later tests.
        ConfigManager::Get().SetValue("viewer3d_render_style", "standard");
    }

private:
    // A full copy. A reference would follow the live scene through Clear() and leave nothing to
    // put back.
    MvrScene scene_;
    std::unordered_set<std::string> hidden_;
    float inverted_;
};

// Returns the live scene by reference, so tests edit what the controller will read. The controller
// sees an edit after the next UpdateResourcesIfDirty().
MvrScene& Scene() { return ConfigManager::Get().GetScene(); }

// Keeps the default axes and sets only the offset. Scene transforms are in millimetres while the
// plan records metres: At(3000, 1000, 500) shows up as a placement of tx = 3, ty = 1.
Matrix At(float x, float y, float z) {
    Matrix m;
    m.o = {x, y, z};
    return m;
}

// Overwrites v and w and keeps u and the offset of the base, so it turns an upright base in place
// and does not compose with a rotation the base already has. At 90 degrees v becomes (0, 0, 1) and
// w becomes (0, -1, 0), which lays the item's height along y.
Matrix RotatedX(float degrees, const Matrix& base = {}) {
    Matrix m = base;
    const float r = degrees * 3.14159265358979f / 180.0f;
    m.v = {0.0f, std::cos(r), std::sin(r)};
    m.w = {0.0f, -std::sin(r), std::cos(r)};
    return m;
}

// The counterpart about z: u and v are replaced, w and the offset are kept. At 90 degrees u
// becomes (0, 1, 0) and v becomes (-1, 0, 0), which in the top plan is a placement with a = 0 and
// b = 1.
Matrix RotatedZ(float degrees, const Matrix& base = {}) {
    Matrix m = base;
    const float r = degrees * 3.14159265358979f / 180.0f;
    m.u = {std::cos(r), std::sin(r), 0.0f};
    m.v = {-std::sin(r), std::cos(r), 0.0f};
    return m;
}

// An orthographic plan of 250 px a metre centred on the origin (400 px wide).
void PlanCamera(Viewer2DView view) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 1.6 m over 400 px gives the 250 px a metre, and the origin falls on pixel 200. Seen from the
    // top, the near value of -100 puts the near plane at z = +100 m, which the deferred draw test
    // uses to cut one fixture and drop another.
    glOrtho(-0.8, 0.8, -0.8, 0.8, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // This turn brings world z onto screen y, so in the front view up is up and the eye looks
    // along +y.
    if (view == Viewer2DView::Front)
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    if (view == Viewer2DView::Side) {
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        // OpenGL applies the last rotation first: world y goes to screen x, and the turn about x
        // then stands z upright. Swapping the two calls would give another view.
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    }
}

// One plan frame, recorded when a buffer is given.
void PlanFrame(Viewer3DController& controller, Viewer2DView view, Viewer2DRenderMode mode, CommandBuffer* buffer,
               bool instances, bool layoutRender = false) {
    // The matrices are loaded before the frame is drawn, and any earlier contents are dropped.
    // Without a buffer no canvas is made, the instances flag has no effect, and the frame is there
    // for its pixels alone.
    PlanCamera(view);
    std::unique_ptr<ICanvas2D> canvas;
    if (buffer) {
        canvas = CreateRecordingCanvas(*buffer);
        canvas->BeginFrame();
        // Even this identity transform is recorded as a command with a source of its own, which is
        // why DistinctSourcesInOrder leaves transform commands out.
        canvas->SetTransform(Transform2D{1.0f, 0.0f, 0.0f});
        controller.SetCaptureTarget(canvas.get(), view, false, instances);
    }
    controller.RenderScene(true, mode, view, false, 0, 0.35f, 0.35f, 0.35f, false, true, layoutRender);
    if (buffer) {
        canvas->EndFrame();
        // The canvas dies when this function returns, and the controller was handed a plain
        // pointer to it, so the target is taken away here, before the next frame could write to
        // it.
        controller.SetCaptureTarget(nullptr, view, false, false);
    }
}

// The pointers lead into buffer.commands, so they hold only while the buffer lives and its
// commands are not added to or moved.
std::vector<const SymbolInstanceCommand*> Instances(const CommandBuffer& buffer) {
    std::vector<const SymbolInstanceCommand*> out;
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* instance = std::get_if<SymbolInstanceCommand>(&command))
            out.push_back(instance);
    }
    return out;
}

// Relies on sources running parallel to commands, one entry for each command. Returns the first
// match, or null when the item was drawn directly or not at all, so callers test the result before
// they use it where that can happen.
const SymbolInstanceCommand* InstanceOf(const CommandBuffer& buffer, const std::string& source) {
    for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
        const auto* instance = std::get_if<SymbolInstanceCommand>(&buffer.commands[i]);
        if (instance && buffer.sources[i] == source)
            return instance;
    }
    return nullptr;
}

// Counts commands of every kind, an instance command included. A count of 1 for an item that has
// an instance therefore means that no line or fill was recorded for it beside the instance.
std::size_t CountSource(const CommandBuffer& buffer, const std::string& source) {
    return static_cast<std::size_t>(std::count(buffer.sources.begin(), buffer.sources.end(), source));
}

// The instances replaced by their symbols' commands mapped through their
// placements.
CommandBuffer ExpandInstances(const CommandBuffer& buffer, const SymbolSnapshot& snapshot) {
    CommandBuffer out;
    // Maps x, y pairs in place; both are read before either is written, since each result needs
    // both. With a = 0, b = 1, c = -1, d = 0, tx = 3, ty = 1, the point (1, 0) becomes x = 0 - 0 +
    // 3 = 3 and y = 1 + 0 + 1 = 2.
    const auto map = [](std::vector<float>& points, const Affine2D& a) {
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            const float x = points[i], y = points[i + 1];
            points[i] = a.a * x + a.c * y + a.tx;
            points[i + 1] = a.b * x + a.d * y + a.ty;
        }
    };
    for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
        const auto* instance = std::get_if<SymbolInstanceCommand>(&buffer.commands[i]);
        // Anything that is not an instance is passed through with its source and flags, so the
        // three lists of the result stay the same length.
        if (!instance) {
            out.commands.push_back(buffer.commands[i]);
            out.sources.push_back(buffer.sources[i]);
            out.flags.push_back(buffer.flags[i]);
            continue;
        }
        // at() throws for an id the snapshot lacks, so the snapshot has to be taken after the
        // frame that recorded the buffer. Expansion goes one level deep: an instance inside a
        // symbol would be copied as it is.
        const SymbolDefinition& definition = snapshot->at(instance->symbolId);
        for (std::size_t k = 0; k < definition.buffer.commands.size(); ++k) {
            // A copy, because the same definition is placed once for each instance and must keep
            // its own coordinates. Lines, polygons and polylines are mapped; other commands go
            // through unchanged.
            CanvasCommand command = definition.buffer.commands[k];
            if (auto* line = std::get_if<LineCommand>(&command)) {
                std::vector<float> p{line->x0, line->y0, line->x1, line->y1};
                map(p, instance->placement);
                line->x0 = p[0], line->y0 = p[1], line->x1 = p[2], line->y1 = p[3];
            } else if (auto* polygon = std::get_if<PolygonCommand>(&command)) {
                map(polygon->points, instance->placement);
            } else if (auto* polyline = std::get_if<PolylineCommand>(&command)) {
                map(polyline->points, instance->placement);
            }
            out.commands.push_back(command);
            out.sources.push_back(definition.buffer.sources[k]);
            out.flags.push_back(definition.buffer.flags[k]);
        }
    }
    return out;
}

// Compares only the four outer limits, so it notices a symbol that is misplaced, missing at the
// edge or wrongly scaled, but not a difference inside the outline. The tolerance is in the plan's
// metres: 1e-4 is a tenth of a millimetre.
void ExpectSameBounds(const CommandBuffer& a, const CommandBuffer& b, float tolerance) {
    const std::array<float, 4> x = CommandBufferBounds(a), y = CommandBufferBounds(b);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(x[k], y[k], tolerance) << "bound " << k;
}

// Follows trusses from the scene to their symbols: which ones share a definition, which get one of
// their own, and when instances are given up for direct lines (a hovered item, wireframe mode,
// instances turned off).
TEST(RenderPassesGl, TrussInstancesPerModelAndPerBoxSize) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    resourcetest::ResourceTree tree;
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", tree.BasePath() / "truss.glb"));
    MvrScene& scene = Scene();
    scene.basePath = PathToUtf8String(tree.BasePath());
    const auto addTruss = [&](const std::string& uuid, const std::string& file, float length, const Matrix& m) {
        Truss truss;
        truss.uuid = uuid;
        // A truss with no model is recorded under its name, so using the uuid as the name lets
        // InstanceOf and CountSource find it by the same word.
        truss.name = uuid;
        truss.symbolFile = file;
        truss.lengthMm = length;
        truss.transform = m;
        scene.trusses[uuid] = truss;
    };
    addTruss("a", "truss.glb", 2000, At(0, 0, 0));
    addTruss("b", "truss.glb", 2000, RotatedZ(90, At(3000, 1000, 500)));
    addTruss("short", "missing.glb", 1000, At(0, 4000, 0));
    addTruss("long", "missing.glb", 3000, At(0, 6000, 0));
    addTruss("tower", "truss.glb", 2000, RotatedX(90, At(0, -3000, 0)));
    Viewer3DController controller;
    {
        // The handler swallows console messages for this block only; the missing file is part of
        // the test and not worth a message.
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }

    CommandBuffer top;
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::White, &top, true);
    SymbolSnapshot snapshot = controller.GetSymbolSnapshot();
    EXPECT_EQ(Instances(top).size(), 5u) << "a, b, short, long, and the tower in its pose";
    std::set<std::string> keys;
    for (const auto& [id, definition] : *snapshot)
        keys.insert(definition.key.modelKey);
    // Five instances from four definitions: a and b share the model's, the tower has the model in
    // its pose, and the two trusses without a file have a box each.
    EXPECT_EQ(snapshot->size(), 4u);
    EXPECT_TRUE(keys.count("box:1000x400x400") && keys.count("box:3000x400x400"))
        << "one missing file, two sizes, two boxes";
    // A tilted truss: an instance of the symbol recorded in its pose, its
    // lines the symbol's only.
    const SymbolInstanceCommand* tower = InstanceOf(top, "tower");
    ASSERT_TRUE(tower);
    EXPECT_NE(snapshot->at(tower->symbolId).key.modelKey.find("@pose"), std::string::npos);
    // The single command is the instance itself; its lines are held in the symbol.
    EXPECT_EQ(CountSource(top, "tower"), 1u);
    const SymbolInstanceCommand* a = InstanceOf(top, "a");
    const SymbolInstanceCommand* b = InstanceOf(top, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->symbolId, b->symbolId) << "one model, one definition";
    // The placement carries what differs between a and b: the offset of (3000, 1000) mm in metres,
    // and the quarter turn as a = cos 90 = 0 and b = sin 90 = 1. The height of 500 mm has no part
    // in a top plan.
    EXPECT_NEAR(b->placement.tx, 3.0f, 1e-6f);
    EXPECT_NEAR(b->placement.ty, 1.0f, 1e-6f);
    EXPECT_NEAR(b->placement.a, 0.0f, 1e-6f);
    EXPECT_NEAR(b->placement.b, 1.0f, 1e-6f);
    EXPECT_NE(InstanceOf(top, "short")->symbolId, InstanceOf(top, "long")->symbolId);

    // Hovered: its outlines in green, no instance.
    controller.SetHoveredUuid("a");
    controller.SetSelectionHighlightEnabled(true);
    CommandBuffer hovered;
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::White, &hovered, true);
    // One instance fewer than before: a is now recorded as lines of its own, while the other four
    // keep their symbols.
    EXPECT_EQ(Instances(hovered).size(), 4u);
    bool green = false;
    for (std::size_t i = 0; i < hovered.commands.size(); ++i) {
        const auto* line = std::get_if<LineCommand>(&hovered.commands[i]);
        if (line && hovered.sources[i] == "a" && line->stroke.color == CanvasColor{0, 1, 0, 1})
            green = true;
    }
    EXPECT_TRUE(green);
    // The hover is cleared so that the following frames are again comparable with the first one,
    // which was recorded without it.
    controller.SetHoveredUuid("");

    // Expanded, the instances draw what the direct recording draws.
    CommandBuffer direct;
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::White, &direct, false);
    EXPECT_TRUE(Instances(direct).empty());
    ExpectSameBounds(ExpandInstances(top, controller.GetSymbolSnapshot()), direct, 1e-4f);

    // Wireframe mode never instances.
    CommandBuffer wire;
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::Wireframe, &wire, true);
    EXPECT_TRUE(Instances(wire).empty());
    // GPU objects are released while the context is still current, not left to the destructor. The
    // context was declared first and so outlives the controller.
    controller.ReleaseGpuObjects();
}

TEST(RenderPassesGl, SceneObjectsSquareToTheViewAreInstanced) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    MvrScene& scene = Scene();
    const auto addObject = [&](const std::string& uuid, const std::string& name, const Matrix& m) -> SceneObject& {
        SceneObject object;
        object.uuid = uuid;
        object.name = name;
        object.transform = m;
        // Returns the object stored in the scene, not the local one, so a caller can go on filling
        // it in. The geometry pushed into parted further down reaches the scene this way.
        return scene.sceneObjects[uuid] = object;
    };
    addObject("pipe", "Pipe 3", At(0, 0, 0));
    addObject("turned", "Box", RotatedZ(90, At(1000, 0, 0)));
    // A hundredth of a degree leans w by only about 0.000175, a near miss of upright that is still
    // to be recorded in its pose.
    addObject("tilted", "Box", RotatedX(0.01f, At(2000, 0, 0)));
    SceneObject& parted = addObject("parted", "Rig", At(-2000, 0, 0));
    SceneObjectGeometry part;
    part.fileName = "primitive:cube";
    part.transform = At(1000, 0, 0);
    parted.geometries.push_back(part);
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();

    const auto record = [&](Viewer2DView view, bool instances) {
        CommandBuffer buffer;
        PlanFrame(controller, view, Viewer2DRenderMode::White, &buffer, instances);
        return buffer;
    };
    const CommandBuffer top = record(Viewer2DView::Top, true);
    const SymbolSnapshot snapshot = controller.GetSymbolSnapshot();
    std::map<std::string, std::uint32_t> idByKey;
    // Model keys are mapped to ids so the symbols can be looked up by what they were made from; of
    // two definitions with one model key the later one in the snapshot would win.
    for (const auto& [id, definition] : *snapshot)
        idByKey[definition.key.modelKey] = id;
    EXPECT_TRUE(idByKey.count("object:fallback:pipe-cylinder"));
    EXPECT_TRUE(idByKey.count("object:fallback:cube")) << "the turned box";
    EXPECT_EQ(Instances(top).size(), 4u) << "pipe, turned and parted, and the tilted box in its pose";
    EXPECT_GT(CountSource(top, "Box"), 0u);
    // The part 1 m along x, in the symbol and once placed.
    const std::string partKey =
        "object:parts:1|primitive:cube@1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,"
        "1.000000;1000.000000,0.000000,0.000000";
    ASSERT_TRUE(idByKey.count(partKey));
    const std::array<float, 4> partBounds = snapshot->at(idByKey[partKey]).bounds;
    // The x limits are entries 0 and 2, so this is the middle of the cube: the part's 1000 mm, in
    // metres. The object's own offset of -2000 mm is not in the symbol, since the placement adds
    // it.
    EXPECT_NEAR((partBounds[0] + partBounds[2]) * 0.5f, 1.0f, 1e-4f);

    const CommandBuffer front = record(Viewer2DView::Front, true);
    const CommandBuffer side = record(Viewer2DView::Side, true);
    EXPECT_GT(CountSource(front, "Box"), 0u) << "turned about z: not square to the front";
    EXPECT_GT(CountSource(side, "Box"), 0u);
    // The front view separates the objects differently from the top: a turn about z, which a top
    // placement can express, changes what is seen from the front, so that box needs a pose here.
    EXPECT_EQ(Instances(front).size(), 4u) << "pipe and parted, the boxes in their poses";

    for (const Viewer2DView view : {Viewer2DView::Top, Viewer2DView::Front, Viewer2DView::Side}) {
        const CommandBuffer with = record(view, true);
        const CommandBuffer without = record(view, false);
        // The snapshot is fetched after both recordings and still has to know every id the
        // instanced one used.
        ExpectSameBounds(ExpandInstances(with, controller.GetSymbolSnapshot()), without, 1e-4f);
    }
    controller.ReleaseGpuObjects();
}

// A scene object's plan symbol holds the fills of the mode it is drawn in:
// drawn by layer after a white plan, the print's instances fill in the
// layer's colour, as the screen does.
TEST(RenderPassesGl, AnObjectsSymbolFillsInTheColourOfTheModeItIsDrawnIn) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    SceneObject object;
    object.uuid = "stage";
    object.name = "Box";
    object.layer = "Stage";
    object.transform = At(0, 0, 0);
    Scene().sceneObjects[object.uuid] = object;
    ConfigManager::Get().SetLayerColor("Stage", "#FF0000");
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    // Records a frame with instances, expands them and collects the colours of the filled polygons
    // in drawing order. Outlines and unfilled polygons are left out, so an empty result means
    // nothing was filled.
    auto fills = [&](Viewer2DRenderMode mode) {
        CommandBuffer buffer;
        PlanFrame(controller, Viewer2DView::Top, mode, &buffer, true);
        std::vector<CanvasColor> colours;
        for (const CanvasCommand& command : ExpandInstances(buffer, controller.GetSymbolSnapshot()).commands)
            if (const auto* polygon = std::get_if<PolygonCommand>(&command); polygon && polygon->hasFill)
                colours.push_back(polygon->fill);
        return colours;
    };
    // The order matters: the white plan comes first, so its symbol already exists when the layer
    // plan is drawn. Reusing it regardless of mode would give white fills in the second list.
    const std::vector<CanvasColor> white = fills(Viewer2DRenderMode::White);
    const std::vector<CanvasColor> layer = fills(Viewer2DRenderMode::ByLayer);
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(layer.empty());
    for (const CanvasColor& colour : layer) {
        EXPECT_NEAR(colour[0], 1.0f, 0.01f);
        EXPECT_NEAR(colour[1], 0.0f, 0.01f);
        EXPECT_NEAR(colour[2], 0.0f, 0.01f);
    }
    EXPECT_NE(white.front(), layer.front());
    controller.ReleaseGpuObjects();
}

// A fixture type of two parts (the second a lens) read through the loader
// seam from a GDTF file that exists beside the scene.
struct TwoPartFixtures {
    resourcetest::ResourceTree tree;
    Viewer3DController controller;

    explicit TwoPartFixtures(bool emptyList = false) {
        gdtftest::WriteZip(tree.BasePath() / "two.gdtf", {{"description.xml", "x"}});
        Scene().basePath = PathToUtf8String(tree.BasePath());
        // Only the second reader is replaced. The archive's description is a mere "x", so the
        // parts come from this function and not from the file's contents.
        controller.SetResourceReaders({},
                                      [emptyList](const std::string&, std::vector<GdtfModelPart>& parts, std::string&) {
                                          parts.clear();
                                          // Returning true with no parts stands for a file that
                                          // was read but holds no geometry, which is a different
                                          // case from a file that is absent.
                                          if (emptyList)
                                              return true;
                                          for (int i = 0; i < 2; ++i) {
                                              GdtfModelPart part;
                                              *part.mesh = BuildBoxMesh(100, 100, 100);
                                              part.worldMatrix = At(0.1f * i, 0, 0);
                                              part.isLens = i == 1;
                                              parts.push_back(part);
                                          }
                                          return true;
                                      });
    }
    // Writes into the live scene, so a SceneGuard has to exist already and Update() has to follow.
    // The type name "T" is the stem of the recorded sources: "T_part0" and "T_part1" for parts,
    // plain "T" for a placeholder cube.
    static void Add(const std::string& uuid, const std::string& spec, const Matrix& m = {},
                    const std::string& layer = {}) {
        Fixture fixture;
        fixture.uuid = uuid;
        fixture.typeName = "T";
        fixture.gdtfSpec = spec;
        fixture.layer = layer;
        fixture.address = "1.001";
        fixture.transform = m;
        Scene().fixtures[uuid] = fixture;
    }
    void Update() {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
};

// The sources of the drawing commands (the recorder's opening "Transform"
// left out), repeats folded.
std::vector<std::string> DistinctSourcesInOrder(const CommandBuffer& buffer) {
    // Folds neighbours only: A A B A becomes A B A. A result with two entries therefore also shows
    // that each part was drawn in one run and not returned to.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
        if (std::holds_alternative<TransformCommand>(buffer.commands[i]))
            continue;
        const std::string& source = buffer.sources[i];
        if (out.empty() || out.back() != source)
            out.push_back(source);
    }
    return out;
}

TEST(RenderPassesGl, FixturePartsOrderSourcesAndInvertedSymbols) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    TwoPartFixtures rig;
    TwoPartFixtures::Add("f1", "two.gdtf");
    rig.Update();

    CommandBuffer direct;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::White, &direct, false);
    // From the top the parts are recorded in reverse of their list order, while the front view
    // below keeps the list order.
    EXPECT_EQ(DistinctSourcesInOrder(direct), (std::vector<std::string>{"T_part1", "T_part0"}));
    EXPECT_EQ(direct.currentSource, "unknown");

    CommandBuffer front;
    PlanFrame(rig.controller, Viewer2DView::Front, Viewer2DRenderMode::White, &front, false);
    EXPECT_EQ(DistinctSourcesInOrder(front), (std::vector<std::string>{"T_part0", "T_part1"}));

    CommandBuffer instanced;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse, &instanced, true);
    ASSERT_EQ(Instances(instanced).size(), 1u);
    SymbolSnapshot snapshot = rig.controller.GetSymbolSnapshot();
    const SymbolDefinition& symbol = snapshot->at(Instances(instanced)[0]->symbolId);
    EXPECT_EQ(symbol.key.viewKind, SymbolViewKind::Top);
    // The low three bytes are the colour: 0.95 x 255 = 242.25 gives F2, and 0.15 x 255 = 38.25
    // gives 26, twice. A fixture in another universe colour thus gets another symbol.
    EXPECT_EQ(symbol.key.variant, 0x01F22626u) << "the universe colour (0.95, 0.15, 0.15)";
    EXPECT_EQ(DistinctSourcesInOrder(symbol.buffer), (std::vector<std::string>{"T_part1", "T_part0"}));
    EXPECT_EQ(instanced.currentSource, "unknown");

    rig.controller.SetTopFixturesInvertedOverride(true);
    CommandBuffer inverted;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse, &inverted, true);
    // Before this line, symbol refers into the snapshot held so far; it is not used once the
    // variable takes the new one.
    snapshot = rig.controller.GetSymbolSnapshot();
    ASSERT_EQ(Instances(inverted).size(), 1u);
    const SymbolDefinition& bottom = snapshot->at(Instances(inverted)[0]->symbolId);
    EXPECT_EQ(bottom.key.viewKind, SymbolViewKind::Bottom);
    EXPECT_EQ(DistinctSourcesInOrder(bottom.buffer), (std::vector<std::string>{"T_part0", "T_part1"}));
    // An empty override hands the decision back to the setting, so the next frame checks that the
    // setting alone turns the part order round, this time without instances.
    rig.controller.SetTopFixturesInvertedOverride(std::nullopt);
    ConfigManager::Get().SetFloat("view2d_top_fixtures_inverted", 1.0f);
    CommandBuffer bySetting;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::White, &bySetting, false);
    EXPECT_EQ(DistinctSourcesInOrder(bySetting), (std::vector<std::string>{"T_part0", "T_part1"}));
    ConfigManager::Get().SetFloat("view2d_top_fixtures_inverted", 0.0f);

    // Turned 90 degrees about x: an instance of the symbol recorded in its
    // pose, which draws what the fixture recorded in place draws.
    Scene().fixtures["f1"].transform = RotatedX(90);
    // The controller has to take up the changed transform before the next frame is recorded.
    rig.Update();
    CommandBuffer tilted;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse, &tilted, true);
    ASSERT_EQ(Instances(tilted).size(), 1u);
    snapshot = rig.controller.GetSymbolSnapshot();
    const SymbolDefinition& posed = snapshot->at(Instances(tilted)[0]->symbolId);
    EXPECT_NE(posed.key.modelKey.find("@pose"), std::string::npos);
    EXPECT_GT(CountSource(posed.buffer, "T_part0"), 0u);
    CommandBuffer inPlace;
    PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse, &inPlace, false);
    EXPECT_GT(CountSource(inPlace, "T_part0"), 0u);
    ExpectSameBounds(ExpandInstances(tilted, snapshot), inPlace, 1e-4f);

    // A 3D frame with a capture canvas shows the part colours: the lens warm
    // in the standard style, white in the white style.
    const auto lensFill = [&](const char* style) {
        ConfigManager::Get().SetValue("viewer3d_render_style", style);
        CommandBuffer buffer;
        auto canvas = CreateRecordingCanvas(buffer);
        rig.controller.SetCaptureTarget(canvas.get(), Viewer2DView::Top, false, false);
        PlanCamera(Viewer2DView::Top);
        rig.controller.RenderScene(false, Viewer2DRenderMode::White, Viewer2DView::Top, false, 0, 0.35f, 0.35f, 0.35f,
                                   false, false, false);
        rig.controller.SetCaptureTarget(nullptr, Viewer2DView::Top, false, false);
        for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
            if (buffer.sources[i] == "T_part1") {
                if (const auto* polygon = std::get_if<PolygonCommand>(&buffer.commands[i]))
                    return polygon->fill;
            }
        }
        // No colour has negative components, so a lens that was not recorded fails the comparisons
        // below.
        return CanvasColor{-1, -1, -1, -1};
    };
    const CanvasColor warm = lensFill("standard");
    EXPECT_NEAR(warm[1], 0.78f, 1e-6f);
    EXPECT_NEAR(warm[2], 0.35f, 1e-6f);
    EXPECT_EQ(lensFill("white"), (CanvasColor{1, 1, 1, 1}));
    rig.controller.ReleaseGpuObjects();
}

TEST(RenderPassesGl, HoveredCulledFixturesCubesAndEmptyPartLists) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    {
        // The part list is empty here, so one fixture has a file without parts and the other two
        // have no file and fall back to cubes.
        TwoPartFixtures rig(true);
        TwoPartFixtures::Add("empty", "two.gdtf");
        TwoPartFixtures::Add("cube", "absent.gdtf", At(1000, 0, 0));
        TwoPartFixtures::Add("hidden", "absent.gdtf", At(2000, 0, 0), "Off");
        ConfigManager::Get().SetHiddenLayers({"Off"});
        rig.Update();
        // The fixture lies on a hidden layer, so it would be left out; hovering is what brings it
        // into the frame, once and after the others.
        rig.controller.SetHoveredUuid("hidden");
        CommandBuffer buffer;
        PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::White, &buffer, false);
        const std::vector<std::string> drawn = rig.controller.GetLastFrameDrawnItems();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), "hidden") << "the hovered fixture is drawn last";
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "hidden"), 1);
        EXPECT_EQ(CountSource(buffer, "T") > 0, true) << "the cubes";
        for (const std::string& source : buffer.sources)
            EXPECT_EQ(source.find("_part"), std::string::npos);
        // The empty list records an empty symbol; the cube one of its own.
        rig.controller.SetHoveredUuid("nobody");
        CommandBuffer instanced;
        PlanFrame(rig.controller, Viewer2DView::Top, Viewer2DRenderMode::White, &instanced, true);
        // With the hover on an unknown uuid the hidden fixture drops out again, leaving "empty"
        // and "cube", and these two also make the two symbols counted below.
        EXPECT_EQ(rig.controller.GetLastFrameDrawnItems().size(), 2u) << "a hovered uuid of no fixture adds nothing";
        const SymbolSnapshot snapshot = rig.controller.GetSymbolSnapshot();
        ASSERT_EQ(snapshot->size(), 2u);
        std::size_t empty = 0;
        for (const auto& [id, definition] : *snapshot)
            empty += DistinctSourcesInOrder(definition.buffer).empty() ? 1 : 0;
        // Empty means that nothing but transform commands was recorded. Exactly one such symbol
        // shows that the cube is not drawn in place of an empty part list.
        EXPECT_EQ(empty, 1u);
        rig.controller.ReleaseGpuObjects();
    }
}

TEST(RenderPassesGl, PlaceholderPixelInTheUniverseColour) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 400);
    SceneGuard guard;
    Fixture fixture;
    fixture.uuid = "f";
    fixture.gdtfSpec = "none.gdtf";
    fixture.address = "1.001";
    Scene().fixtures[fixture.uuid] = fixture;
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    gl.Clear(0.1f, 0.1f, 0.1f);
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::ByUniverse, nullptr, false);
    // The fixture sits at the origin, which falls on pixel 200 of 400. The universe colour (0.95,
    // 0.15, 0.15) gives 242, 38, 38, with 3 levels allowed for rounding.
    const testsupport::Rgba centre = gl.ReadPixels().At(200, 200);
    EXPECT_NEAR(centre[0], 242, 3);
    EXPECT_NEAR(centre[1], 38, 3);
    EXPECT_NEAR(centre[2], 38, 3);
    controller.ReleaseGpuObjects();
}

// Overlapping fixtures of several parts (boxes, cylinders, a sphere; turned,
// tilted, mirrored, hovered and selected), placeholder cubes, a fixture cut
// by the near plane and one beyond it, a support under a scene object and
// over fixtures: every plan mode draws exactly the same pixels whether the
// fixture pass defers its fills and outlines or draws them one by one, with
// buffers and in immediate mode.
TEST(RenderPassesGl, DeferredFixtureDrawsKeepEveryPixel) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 400);
    SceneGuard guard;
    for (const bool buffers : {true, false}) {
        // An empty override leaves the choice to what the context supports; false forces immediate
        // mode. It is set before the controller is made, so loading and drawing both run under it.
        SetGpuBufferSupportOverride(buffers ? std::nullopt : std::optional<bool>(false));
        resourcetest::ResourceTree tree;
        gdtftest::WriteZip(tree.BasePath() / "parts.gdtf", {{"description.xml", "x"}});
        // The guard cleared the scene only once, so the second round has to drop the items of the
        // first and point to its own directory.
        Scene().Clear();
        Scene().basePath = PathToUtf8String(tree.BasePath());
        Viewer3DController controller;
        controller.SetResourceReaders({}, [](const std::string&, std::vector<GdtfModelPart>& parts, std::string&) {
            parts.clear();
            const Mesh meshes[] = {BuildBoxMesh(300, 200, 120), BuildCylinderMesh(90, 250, 14),
                                   BuildSphereMesh(80, 6, 10)};
            for (int i = 0; i < 3; ++i) {
                GdtfModelPart part;
                *part.mesh = meshes[i];
                part.worldMatrix = RotatedX(20.0f * i, At(0.07f * i, 0.05f * i, 0.06f * i));
                parts.push_back(part);
            }
            return true;
        });
        const auto add = [](const std::string& uuid, const std::string& spec, const Matrix& m,
                            const std::string& address) {
            Fixture fixture;
            fixture.uuid = uuid;
            fixture.typeName = spec;
            fixture.gdtfSpec = spec;
            // The layer is the first letter of the uuid, which gives each fixture a layer of its
            // own in the by-layer mode.
            fixture.layer = uuid.substr(0, 1);
            fixture.address = address;
            fixture.transform = m;
            Scene().fixtures[uuid] = fixture;
        };
        Matrix mirrored = At(150, 180, 3500);
        // Negating one axis mirrors the fixture and reverses the winding of its triangles, a case
        // that a plain rotation never reaches.
        mirrored.u = {-1.0f, 0.0f, 0.0f};
        add("a", "parts.gdtf", RotatedZ(30.0f, At(0, 0, 4000)), "1.001");
        add("b", "parts.gdtf", RotatedZ(-50.0f, At(120, 60, 4100)), "2.001");
        add("c", "parts.gdtf", RotatedX(35.0f, At(-100, 90, 3900)), "3.001");
        add("d", "parts.gdtf", mirrored, "4.001");
        add("e", "absent.gdtf", At(60, -40, 4200), "5.001");
        add("f", "absent.gdtf", RotatedZ(20.0f, At(-60, -80, 3950)), "");
        // The near plane is at 100 m, so a fixture at 100000 mm straddles it and is partly drawn,
        // while the next, at 150000 mm, is wholly outside.
        add("g", "parts.gdtf", At(-300, -250, 100000), "6.001");  // cut by the near plane
        add("h", "parts.gdtf", At(300, 300, 150000), "7.001");    // beyond it
        Support support;
        support.uuid = "s";
        support.capacityKg = 1000.0f;
        support.transform = At(120, -120, 5000);
        Scene().supports[support.uuid] = support;
        SceneObject roof;
        roof.uuid = "o";
        roof.name = "Roof";
        roof.transform = At(250, -220, 6000);
        Scene().sceneObjects[roof.uuid] = roof;
        {
            console_sink::ScopedHandler quiet([](const std::string&) {});
            controller.UpdateResourcesIfDirty();
        }
        controller.SetSelectionHighlightEnabled(true);
        controller.SetHoveredUuid("b");
        controller.SetSelectedUuids({"c", "e"});
        SceneGeometryRenderer& geometry = controller.GetGeometryRenderer();
        // Draws the same scene with the deferral on or off and returns the pixels. The clear comes
        // first so nothing of the previous frame can hide a difference, and the depth test is
        // switched off again afterwards.
        const auto frame = [&](Viewer2DRenderMode mode, bool deferred) {
            geometry.SetDeferredDrawsEnabled(deferred);
            gl.Clear(0.1f, 0.1f, 0.1f);
            glEnable(GL_DEPTH_TEST);  // as the plan panel draws
            PlanFrame(controller, Viewer2DView::Top, mode, nullptr, false);
            const testsupport::RgbaImage image = gl.ReadPixels();
            glDisable(GL_DEPTH_TEST);
            return image;
        };
        for (const Viewer2DRenderMode mode :
             {Viewer2DRenderMode::White, Viewer2DRenderMode::ByDeviceType, Viewer2DRenderMode::ByLayer,
              Viewer2DRenderMode::ByUniverse, Viewer2DRenderMode::Wireframe}) {
            const testsupport::RgbaImage direct = frame(mode, false);
            // The counter shows that the second frame really deferred draws; two equal pictures
            // would prove nothing if both had taken the direct path.
            const std::uint64_t before = geometry.GetDeferredDrawCount();
            const testsupport::RgbaImage deferred = frame(mode, true);
            EXPECT_GT(geometry.GetDeferredDrawCount(), before) << static_cast<int>(mode);
            // Guards against comparing two blank pictures: more than 4000 of the 160000 pixels
            // must differ from the cleared 0.1 grey, which reads back as 26.
            EXPECT_GT(direct.CountOffColor({26, 26, 26, 255}, 0), 4000u) << static_cast<int>(mode);
            EXPECT_EQ(deferred.ShareDifferentFrom(direct, 0), 0.0)
                << "mode " << static_cast<int>(mode) << (buffers ? ", buffers" : ", immediate");
        }
        controller.ReleaseGpuObjects();
    }
    // The override outlives the controllers, and the last round left it on false, so it is taken
    // back for the tests that follow.
    SetGpuBufferSupportOverride(std::nullopt);
}

// The right angle is at (0, 0), the upper left in SVG where y runs down. The shape has no
// symmetry, so a mirrored or turned drawing covers different pixels.
const char* kTriangleSvg = R"(<svg viewBox="0 0 100 50"><polygon points="0,0 100,0 0,50"/></svg>)";

std::string SvgGdtfDescription() {
    return gdtftest::GdtfDescription("Name=\"Spot\"", R"(<Models><Model Name="Body" File="Body"/></Models>)");
}

TEST(RenderPassesGl, LayoutRenderDrawsTheSvgViewHangingBelowTheFixture) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 400);
    SceneGuard guard;
    resourcetest::ResourceTree tree;
    fs::create_directories(tree.BasePath() / "gdtf");
    ASSERT_TRUE(
        gdtftest::WriteZip(tree.BasePath() / "gdtf" / "Spot.gdtf", {{"description.xml", SvgGdtfDescription()},
                                                                    {"models/svg/Body.svg", kTriangleSvg},
                                                                    {"models/svg_front/Body.svg", kTriangleSvg}}));
    // This archive has no front drawing, which makes it the case for the fallback at the end of
    // the test.
    ASSERT_TRUE(gdtftest::WriteZip(tree.BasePath() / "TopOnly.gdtf",
                                   {{"description.xml", SvgGdtfDescription()}, {"models/svg/Body.svg", kTriangleSvg}}));
    Scene().basePath = PathToUtf8String(tree.BasePath());
    Fixture fixture;
    fixture.uuid = "spot";
    fixture.gdtfSpec = "gdtf/Spot.gdtf";
    fixture.address = "1.1";
    Scene().fixtures[fixture.uuid] = fixture;
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    const testsupport::Rgba background{26, 26, 26, 255};
    const auto layoutFrame = [&](Viewer2DView view) {
        gl.Clear(0.1f, 0.1f, 0.1f);
        PlanFrame(controller, view, Viewer2DRenderMode::ByUniverse, nullptr, false, true);
        return gl.ReadPixels();
    };
    // Finds the lowest and highest rows holding a pixel whose red differs from the background by
    // more than 30. Rows count upwards from the bottom. If nothing is drawn, highest stays at -1,
    // which the callers check before they trust the other bounds.
    const auto filledRows = [&](const testsupport::RgbaImage& image, int& lowest, int& highest) {
        lowest = image.height, highest = -1;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const testsupport::Rgba p = image.At(x, y);
                if (std::abs(p[0] - background[0]) > 30) {
                    lowest = std::min(lowest, y), highest = std::max(highest, y);
                }
            }
        }
    };
    int lowest = 0, highest = 0;
    const testsupport::RgbaImage front = layoutFrame(Viewer2DView::Front);
    filledRows(front, lowest, highest);
    ASSERT_GE(highest, 0) << "the symbol is drawn";
    EXPECT_LE(highest, 200) << "nothing above the fixture's origin row";
    // The drawing is 50 units high and is drawn 50 mm high: 0.05 m x 250 px = 12.5 px, so it
    // reaches from the origin row 200 down to about row 188.
    EXPECT_NEAR(lowest, 200 - 12, 2) << "50 mm below it";
    // Top: the triangle's right angle at the upper left (SVG y down).
    const testsupport::RgbaImage top = layoutFrame(Viewer2DView::Top);
    // Centred on pixel 200, the 100 x 50 mm drawing spans about 187.5 to 212.5 across and 193.75
    // to 206.25 up. Pixel (190, 205) lies just inside the upper left corner. Pixel (190, 194) lies
    // near the lower left, just past the slanted edge, and would be filled if y were flipped.
    EXPECT_NE(top.At(190, 205), background) << "the right angle is at the upper left";
    EXPECT_EQ(top.At(190, 194), background) << "not mirrored";
    // Taken after both views have been drawn once, so any further lookup would be a repeated one.
    const std::uint64_t lookups = controller.GetPassFileLookupCount();
    layoutFrame(Viewer2DView::Top);
    EXPECT_EQ(controller.GetPassFileLookupCount(), lookups) << "no file read after the first frame";

    // A type without a front view falls back to its top view.
    Scene().fixtures["spot"].gdtfSpec = "TopOnly.gdtf";
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    filledRows(layoutFrame(Viewer2DView::Front), lowest, highest);
    EXPECT_GE(highest, 0);
    // The top drawing used for the front view hangs below the origin like a real front drawing; it
    // is not centred as in the top plan.
    EXPECT_LE(highest, 200);
    controller.ReleaseGpuObjects();
}

TEST(RenderPassesGl, SelfIntersectingRingsAndLonePointsDraw) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 200, 200);
    SvgSymbol bowTie;
    bowTie.width = bowTie.height = 100;
    SvgSymbolPolygon ring;
    // The two long diagonals cross at (50, 50), a point that is not in the list, so filling the
    // ring needs a vertex that the data does not contain. The last point repeats the first, and
    // the hole crosses itself as well.
    ring.outer = {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {50, 20}, {0, 0}};
    ring.holes = {{{40, 40}, {60, 40}, {50, 60}, {40, 45}, {60, 45}}};
    // The ring is drawn twice to show that a second polygon can follow the first within one
    // symbol.
    bowTie.polygons = {ring, ring};
    gl.Clear(0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 0.2 m over 200 px is one pixel a millimetre, so the symbol covers up to 100 x 100 pixels and
    // the limit of 500 asks only for a plainly visible fill.
    glOrtho(-0.1, 0.1, -0.1, 0.1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    EXPECT_TRUE(DrawSvgSymbol(bowTie, Viewer2DView::Top, 1, 0, 0));
    EXPECT_GT(gl.ReadPixels().CountOffColor({0, 0, 0, 255}), 500u);

    SvgSymbol lone;
    lone.width = lone.height = 10;
    // A polyline with a single point has no segment to draw; the symbol still has to count as
    // drawn.
    lone.polylines = {{{1, 1}}};
    EXPECT_TRUE(DrawSvgSymbol(lone, Viewer2DView::Top, 1, 1, 1));
    SvgSymbol sizeless = lone;
    // A symbol with no height gives no size to draw it at, so it is refused, although its polyline
    // is the same as before.
    sizeless.height = 0;
    EXPECT_FALSE(DrawSvgSymbol(sizeless, Viewer2DView::Top, 1, 1, 1));
}

TEST(RenderPassesGl, CorpusRigTopPlanWithInstancesMatchesTheDirectPlan) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, "open-stage__python-mvr/tests/demo_show.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 64, 64);
    SceneGuard guard;
    resourcetest::ResourceTree tree;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(show), false, false));
    }
    // An assertion, because the counts further down (one flat truss, twelve tilted) hold only for
    // this rig.
    ASSERT_EQ(Scene().trusses.size(), 13u);
    Viewer3DController controller;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        controller.UpdateResourcesIfDirty();
    }
    CommandBuffer with, without;
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::White, &with, true);
    PlanFrame(controller, Viewer2DView::Top, Viewer2DRenderMode::White, &without, false);
    const SymbolSnapshot snapshot = controller.GetSymbolSnapshot();
    std::set<std::pair<std::string, int>> keys;
    std::size_t trussInstances = 0;
    for (const auto& [id, definition] : *snapshot) {
        // insert() reports false in second when the pair is already there, so a model recorded
        // twice for one view is caught.
        EXPECT_TRUE(keys.insert({definition.key.modelKey, static_cast<int>(definition.key.viewKind)}).second)
            << "recorded twice: " << definition.key.modelKey;
    }
    const auto instances = Instances(with);
    ASSERT_FALSE(instances.empty());
    for (std::size_t i = 0; i < with.commands.size(); ++i) {
        const auto* instance = std::get_if<SymbolInstanceCommand>(&with.commands[i]);
        if (!instance)
            continue;
        // Stops the test here with the missing id; otherwise at() in ExpandInstances would throw
        // later without naming it.
        ASSERT_TRUE(snapshot->count(instance->symbolId)) << instance->symbolId;
        const std::string& source = with.sources[i];
        for (const auto& [uuid, truss] : Scene().trusses) {
            // Repeats the rule for a truss's source: its model, else its name, else "truss".
            // Trusses of one model share a source, so the break keeps an instance from being
            // counted once for each of them.
            if (source == (!truss.model.empty() ? truss.model : !truss.name.empty() ? truss.name : "truss")) {
                ++trussInstances;
                break;
            }
        }
    }
    // The arc lies flat; the other twelve hang tilted by 15 degrees and are
    // placed as instances of the symbols of their poses, which trusses of
    // one model tilted alike share.
    std::size_t square = 0;
    for (const auto& [uuid, truss] : Scene().trusses)
        square += IsSquareToView(truss.transform, Viewer2DView::Top);
    EXPECT_EQ(square, 1u);
    EXPECT_EQ(trussInstances, Scene().trusses.size());
    std::set<std::string> posedTrussSymbols;
    for (const auto& [id, definition] : *snapshot) {
        // Keys that start with "object:" belong to scene objects and are left out, so that their
        // poses do not add to the number compared with the twelve tilted trusses.
        if (definition.key.modelKey.find("@pose") != std::string::npos &&
            definition.key.modelKey.rfind("object:", 0) != 0)
            posedTrussSymbols.insert(definition.key.modelKey);
    }
    EXPECT_GE(posedTrussSymbols.size(), 1u);
    EXPECT_LT(posedTrussSymbols.size(), 12u) << "tilted alike, recorded once";
    // The instances save commands only if the picture stays the same, so the bounds are compared
    // first and then the count, which must be less than half of the direct plan's.
    ExpectSameBounds(ExpandInstances(with, snapshot), without, 1e-4f);
    EXPECT_LT(with.commands.size() * 2, without.commands.size());
    controller.ReleaseGpuObjects();
}

}  // namespace
