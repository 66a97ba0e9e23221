/*
 * Draws each visible fixture of a frame, either as its GDTF model parts, a cube, an SVG symbol, or
 * a symbol instance on a capture canvas. For each uuid, Render fills a FixtureWork with colour,
 * keys and part list, tries the SVG path, and otherwise hands the work to FixtureDrawer or the
 * symbol cache. The drawer has two routes that must agree on scale and colour: one puts a placed
 * fixture on screen, the other records the bare model for a symbol. Render changes the depth test,
 * deferred drawing, matrix stack and canvas source key, so it has to undo each in step with the
 * item or the pass.
 */
#include <GL/glew.h>

#include "viewer3d/renderer/fixture_pass.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/config/scene_data_provider.h"
#include "core/scene/dmx_address.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer3d/renderer/pass_support.h"
#include "viewer3d/renderer/scene_geometry_renderer.h"
#include "viewer3d/renderer/svg_symbols.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace fs = std::filesystem;

namespace {

// Row 0 belongs to universe 1, so UniverseColor reads it at index - 1.
constexpr float kUniversePalette[16][3] = {
    {0.95f, 0.15f, 0.15f}, {0.10f, 0.82f, 0.18f}, {0.15f, 0.30f, 0.95f}, {0.95f, 0.88f, 0.08f},
    {0.05f, 0.88f, 0.88f}, {0.90f, 0.12f, 0.90f}, {0.96f, 0.50f, 0.08f}, {0.58f, 0.08f, 0.92f},
    {0.08f, 0.55f, 0.28f}, {0.10f, 0.55f, 0.95f}, {0.95f, 0.28f, 0.58f}, {0.72f, 0.95f, 0.08f},
    {0.95f, 0.68f, 0.40f}, {0.38f, 0.08f, 0.60f}, {0.08f, 0.78f, 0.60f}, {0.82f, 0.42f, 0.18f},
};

SymbolViewKind KindForView(Viewer2DView view) { return static_cast<SymbolViewKind>(SymbolViewKindForView(view)); }

// What one fixture's drawing needs, fixed before anything is drawn.
struct FixtureWork {
    const Fixture* fixture = nullptr;
    bool hovered = false;
    bool selected = false;
    bool capturing = false;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    // Filled only while capturing; otherwise it stays empty.
    std::string sourceKey;
    std::string resolvedGdtf;
    std::string modelKey;
    std::string svgSource;
    // Points into the controller's parts cache and is not owned here. Null means the fixture is
    // drawn as the cube.
    std::vector<GdtfModelPart>* parts = nullptr;
    Matrix placement;  // offsets in metres
    // Built from the fixture's transform as it stands, unlike `placement`, whose offsets are
    // converted to metres.
    std::array<float, 16> placementGl{};
};

// Holds the controller and the frame by reference, so a drawer must not outlive the Render call
// that made it.
class FixtureDrawer {
public:
    FixtureDrawer(Viewer3DController& controller, const RenderFrameContext& frame, bool reverseParts)
        : c_(controller), frame_(frame), reverseParts_(reverseParts) {}

    // Lenses take a fixed colour in the 3D view only, white in white style and warm yellow
    // otherwise. In a plan a lens has the fixture's colour like the other parts, so the render
    // mode's colour covers the whole drawing.
    std::array<float, 3> PartColor(const FixtureWork& w, const GdtfModelPart& part) const {
        if (part.isLens && !frame_.is2DViewer) {
            return c_.IsWhiteStyle() ? std::array<float, 3>{1.0f, 1.0f, 1.0f}
                                     : std::array<float, 3>{1.0f, 0.78f, 0.35f};
        }
        return w.color;
    }

    template <typename Each>
    void ForEachPart(const FixtureWork& w, Each each) const {
        const std::size_t n = w.parts->size();
        for (std::size_t k = 0; k < n; ++k) {
            // Only the visiting order turns round: three parts are visited as 2, 1, 0, but each
            // still gets its own index, so the source keys built from it are the same in both
            // orders.
            const std::size_t i = reverseParts_ ? n - 1 - k : k;
            each(i, (*w.parts)[i]);
        }
    }

    void SetPartSource(const FixtureWork& w, std::size_t index) const {
        if (ICanvas2D* canvas = c_.GetCaptureCanvas()) {
            canvas->SetSourceKey(w.sourceKey + "_part" + std::to_string(index));
        }
    }

    // The cube of every fixture without model parts (the viewer's unit cube,
    // drawn at 0.2 m).
    Mesh& GetDefaultFixtureMesh() const { return c_.GetUnitCubeMesh(); }

    // The fixture's parts or its cube, placed on screen (and recorded into
    // the capture canvas when one is set).
    void DrawFixtureModel(const FixtureWork& w, bool hovered, bool selected) const {
        const Viewer2DRenderMode mode = frame_.renderMode;
        if (w.parts) {
            ForEachPart(w, [&](std::size_t i, GdtfModelPart& part) {
                // The push and pop keep each part relative to the fixture's matrix; without them a
                // part would be placed on top of the part before it.
                glPushMatrix();
                if (w.capturing)
                    SetPartSource(w, i);
                MultiplyGlMatrix(MatrixToGlMatrix(part.worldMatrix), false);
                const std::array<float, 3> color = PartColor(w, part);
                // Goes into the same DrawMesh argument as the cube's `unlit` flag below, so lenses
                // are drawn unlit in 3D.
                const bool lens = part.isLens && !frame_.is2DViewer;
                // The part is placed twice: with offsets in metres for the point transform, and
                // from the unconverted transform for the matrix array. Swapping the two would mix
                // units.
                const Matrix world = MultiplyMatrix(w.placement, part.worldMatrix);
                const std::array<float, 16> placementGl =
                    MatrixToGlMatrix(MultiplyMatrix(w.fixture->transform, part.worldMatrix));
                c_.PrepareMeshForDrawing(*part.mesh);
                // The scale 0.001 must match the one in RecordModel, or a symbol instance would
                // differ in size from the model on screen.
                c_.DrawMesh(*part.mesh, color[0], color[1], color[2], 0.001f, hovered, selected, frame_.wireframe, mode,
                            PlacementTransform(world), lens, placementGl.data(), false);
                glPopMatrix();
            });
            return;
        }
        Mesh& cube = GetDefaultFixtureMesh();
        c_.PrepareMeshForDrawing(cube);
        // A plain cube on a light background is unlit, but a hovered or selected one is not.
        // RecordModel repeats the rule without the highlight terms.
        const bool unlit = !hovered && !selected && frame_.lightBackgroundStyle && !c_.IsWhiteModelStyle();
        c_.DrawMesh(cube, w.color[0], w.color[1], w.color[2], 0.2f, hovered, selected, frame_.wireframe, mode,
                    PlacementTransform(w.placement), unlit, w.placementGl.data(), false);
    }

    // The fixture's drawing in its own coordinates, for the symbol cache;
    // with a pose, turned by what is left of its placement once the turn
    // about the view's axis is taken out.
    void RecordModel(const FixtureWork& w, const Matrix* residual = nullptr) const {
        // Hover and selection are passed as false throughout, because the result is cached and
        // shared by other fixtures of the type. No GL matrix is touched; the point transform alone
        // carries a part's place.
        const Viewer2DRenderMode mode = frame_.renderMode;
        ICanvas2D* canvas = c_.GetCaptureCanvas();
        if (w.parts) {
            ForEachPart(w, [&](std::size_t i, GdtfModelPart& part) {
                SetPartSource(w, i);
                const std::array<float, 3> color = PartColor(w, part);
                // The part's own matrix applies first and the residual turns the assembled model,
                // the same order in which DrawFixtureModel combines placement and part.
                const Matrix placed = residual ? MultiplyMatrix(*residual, part.worldMatrix) : part.worldMatrix;
                c_.DrawMesh(*part.mesh, color[0], color[1], color[2], 0.001f, false, false, frame_.wireframe, mode,
                            PlacementTransform(placed), false, nullptr, false);
            });
            return;
        }
        if (canvas)
            canvas->SetSourceKey(w.sourceKey);
        const bool unlit = frame_.lightBackgroundStyle && !c_.IsWhiteModelStyle();
        c_.DrawMesh(GetDefaultFixtureMesh(), w.color[0], w.color[1], w.color[2], 0.2f, false, false, frame_.wireframe,
                    mode, residual ? PlacementTransform(*residual) : PointTransform{}, unlit, nullptr, false);
    }

private:
    Viewer3DController& c_;
    const RenderFrameContext& frame_;
    // Set for a top plan that is not inverted; parts are then visited last to first.
    bool reverseParts_;
};

// Cancels the fixture's rotation on the current matrix (multiplies by its
// transpose), leaving the symbol upright at the fixture's position.
void CancelRotation(const Matrix& m) {
    // glMultMatrixf reads columns, so writing u[0], v[0], w[0] first gives the transpose. It
    // undoes the turn when the axes are of unit length and at right angles: u = (0, 1, 0) is taken
    // back to (1, 0, 0). The zero offsets leave the position alone.
    const float t[16] = {m.u[0], m.v[0], m.w[0], 0.0f, m.u[1], m.v[1], m.w[1], 0.0f,
                         m.u[2], m.v[2], m.w[2], 0.0f, 0.0f,   0.0f,   0.0f,   1.0f};
    glMultMatrixf(t);
}

// The name of the fixture's type in the symbol cache: the normal form of the
// GDTF file the resource update found, else of the reference looked up on
// disk, else the type name, else "unknown".
std::string MakeFixtureModelKey(Viewer3DController& controller, const Fixture& fixture, const std::string& basePath,
                                const std::string& resolvedGdtf) {
    // Each later source is asked only if the ones before it gave nothing, so the cached disk
    // look-up is skipped for a fixture already resolved. The result is never empty.
    std::string key = NormalizeModelPath(resolvedGdtf);
    if (key.empty())
        key = controller.ResolveFixtureGdtfPathCached(fixture.gdtfSpec, basePath);
    if (key.empty())
        key = fixture.typeName;
    if (key.empty())
        key = "unknown";
    return key;
}

// The symbol of the fixture that missed the cache: its type's SVG view of the
// key's kind when there is one (not for a pose), else its model recorded in
// its own axes, turned by `residual` when given.
SymbolDefinition BuildFixtureSymbolDefinition(Viewer3DController& controller, const FixtureDrawer& drawer,
                                              const FixtureWork& w, Viewer2DView symbolView, const SymbolKey& key,
                                              std::uint32_t id, const Matrix* residual = nullptr) {
    // An SVG view has no tilted form, so a posed symbol has to come from the model. If no SVG
    // symbol is found or its definition cannot be built, the code falls through to the recording
    // below.
    if (!residual && !w.svgSource.empty()) {
        if (const SvgSymbol* symbol = controller.FindSvgSymbol(w.svgSource, key.viewKind)) {
            SymbolDefinition svg;
            if (BuildSvgSymbolDefinition(*symbol, key.viewKind, id, w.color, svg))
                return svg;
        }
    }
    return RecordSymbolDefinition(controller, id, symbolView, w.sourceKey, "unknown",
                                  [&]() { drawer.RecordModel(w, residual); });
}

}  // namespace

// Zero and negative results are folded into -1, which UniverseColor then paints white.
int ParseUniverseFromAddress(const std::string& address) {
    const int universe = core::dmx::Read(address, core::dmx::Form::ViewUniverse).universe;
    return universe >= 1 ? universe : -1;
}

std::array<float, 3> UniverseColor(int index) {
    if (index <= 0)
        return {1.0f, 1.0f, 1.0f};
    if (index <= 16) {
        const float* c = kUniversePalette[index - 1];
        return {c[0], c[1], c[2]};
    }
    // Each index moves the hue on by about 0.382 of a turn, which keeps neighbouring universes
    // apart. Index 17 gives 16 * 0.38196665 = 6.1115, so the hue is 0.1115 and `s` is 0.669, in
    // the first sixth of the circle.
    const float hue = std::fmod(static_cast<float>(index - 1) * 0.38196665f, 1.0f);
    const float s = hue * 6.0f;
    // The remainders vary saturation and value a little between universes while keeping both high.
    // Index 17 gets 629 % 30 = 29, so 0.94, and 901 % 25 = 1, so 0.71.
    const float saturation = static_cast<float>((index * 37) % 30) / 100.0f + 0.65f;
    const float value = static_cast<float>((index * 53) % 25) / 100.0f + 0.70f;
    // `k` is the spread between the strongest and weakest channel, `x` the middle channel and `m`
    // the floor added to all three. For index 17 they are about 0.667, 0.446 and 0.043, giving
    // roughly (0.71, 0.49, 0.04).
    const float k = saturation * value;
    const float x = k * (1.0f - std::fabs(std::fmod(s, 2.0f) - 1.0f));
    const float m = value - k;
    std::array<float, 3> rgb;
    if (s < 1.0f)
        rgb = {k, x, 0.0f};
    else if (s < 2.0f)
        rgb = {x, k, 0.0f};
    else if (s < 3.0f)
        rgb = {0.0f, k, x};
    else if (s < 4.0f)
        rgb = {0.0f, x, k};
    else if (s < 5.0f)
        rgb = {x, 0.0f, k};
    else
        rgb = {k, 0.0f, x};
    for (float& channel : rgb)
        channel += m;
    return rgb;
}

std::uint32_t PackSymbolColor(float r, float g, float b) {
    const auto channel = [](float v) {
        // NaN is caught first because clamp would let it through and lround has no defined result
        // for it.
        const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::lround(clamped * 255.0f));
    };
    // The leading 0x01 keeps even black from packing to zero. For example (1, 0.5, 0) gives 255,
    // 128 and 0, so 0x01FF8000.
    return 0x01000000u + channel(r) * 65536u + channel(g) * 256u + channel(b);
}

std::string FindFileByNameInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty())
        return {};
    std::error_code ec;
    // A folder that cannot be opened sets `ec`, the loop does not run and the result is empty;
    // nothing is thrown.
    fs::directory_iterator it(PathFromUtf8(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Has its own error code so that one entry whose type cannot be read is passed over
        // instead of ending the scan through `ec`.
        std::error_code typeError;
        // The names are compared exactly, so a difference in case is no match even where the file
        // system ignores case.
        if (it->is_regular_file(typeError) && PathToUtf8String(it->path().filename()) == name) {
            return PathToUtf8String(it->path());
        }
    }
    return {};
}

std::string ResolveFixtureGdtfPath(const std::string& gdtfSpec, const std::string& basePath) {
    if (gdtfSpec.empty())
        return {};
    std::string spec = ReplacePercent20WithSpace(TrimAndUnquote(gdtfSpec));
    if (spec.empty())
        return {};
    // Both separators are read; the disk is asked with this system's one.
    std::replace(spec.begin(), spec.end(), '\\', '/');
    // By the rules of path joining, an absolute reference replaces the scene folder instead of
    // being appended to it.
    const fs::path candidate = basePath.empty() ? PathFromUtf8(spec) : PathFromUtf8(basePath) / PathFromUtf8(spec);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link counts as present even when its target is
    // gone. The error code keeps a failed query from throwing.
    if (fs::exists(fs::symlink_status(candidate, ec))) {
        return NormalizeModelPath(PathToUtf8String(candidate));
    }
    // Without a scene folder there is nothing to scan. With one, only the file name of the
    // reference is looked for, so a file whose subfolder is not on disk is still found directly in
    // the scene folder.
    if (!basePath.empty()) {
        const std::string found = FindFileByNameInFolder(basePath, ReferenceFileName(spec));
        if (!found.empty())
            return NormalizeModelPath(found);
    }
    // Nothing was found on disk, yet the caller still gets a usable key; an empty result means
    // only that the reference itself was blank or normalised to nothing.
    return NormalizeModelPath(spec);
}

void OpaqueFixturePass::Render(Viewer3DController& controller, const RenderFrameContext& frame,
                               const Viewer3DVisibleSet& visible) {
    const std::unordered_map<std::string, Fixture>& fixtures = SceneDataProvider::Instance().GetFixtures();
    const std::string& basePath = ConfigManager::Get().GetScene().basePath;
    // An override set on the controller wins over the stored setting, also when it holds false.
    const std::optional<bool> override = controller.GetTopFixturesInvertedOverride();
    const bool inverted = override ? *override : ConfigManager::Get().GetFloat("view2d_top_fixtures_inverted") != 0.0f;
    const bool topPlan = frame.is2DViewer && frame.view == Viewer2DView::Top;
    // At most one of these two is true, and both are false outside a top plan. Inverted shows the
    // Bottom symbol with parts in list order; not inverted keeps the Top symbol and reverses the
    // parts.
    const bool topInverted = topPlan && inverted;
    const bool reverseParts = topPlan && !inverted;

    glShadeModel(PassShadeModel(frame));
    const bool planDepthOff = frame.wireframe && frame.is2DViewer;
    // Read before the test is switched off, so that the end of the pass turns it back on only if
    // it was on.
    const bool depthWasOn = planDepthOff && glIsEnabled(GL_DEPTH_TEST);
    if (planDepthOff)
        glDisable(GL_DEPTH_TEST);
    // Without a depth test the fixtures' fills and outlines may be issued
    // together (same pixels, far less switching for the rasteriser).
    SceneGeometryRenderer& geometry = controller.GetGeometryRenderer();
    // Ends the deferred drawing if the pass is left early, for instance by an exception.
    // BeginDeferredDraws comes last in the condition below, so it is not called at all when the
    // depth test stays on or a symbol is being built.
    struct DeferredDraws {
        SceneGeometryRenderer& geometry;
        bool active;
        ~DeferredDraws() {
            if (active)
                geometry.EndDeferredDraws();
        }
    } deferred{geometry, planDepthOff && !controller.IsBuildingSymbol() && geometry.BeginDeferredDraws()};

    const std::string& hovered = controller.GetHoveredUuid();
    // The hovered uuid counts only if it names a fixture of the scene and the frame draws it.
    const std::vector<std::string> items =
        ItemsWithHovered(visible.fixtures, hovered, fixtures.count(hovered) != 0 && frame.DrawsItem(hovered));
    SceneResourceState& resources = controller.GetResources();
    const FixtureDrawer drawer(controller, frame, reverseParts);
    const std::array<float, 3> base = PassBaseColor(frame, true);

    for (const std::string& uuid : items) {
        const auto found = fixtures.find(uuid);
        // Skipped before BeginPassItem, so there is no matrix level or source key to undo. Past
        // that call the body has to run through to the glPopMatrix at its end.
        if (found == fixtures.end())
            continue;
        const Fixture& fixture = found->second;
        FixtureWork w;
        w.fixture = &fixture;
        const std::string sourceKey = !fixture.typeName.empty()   ? fixture.typeName
                                      : !fixture.gdtfSpec.empty() ? fixture.gdtfSpec
                                                                  : "unknown";
        const PassItemStart item = BeginPassItem(controller, frame, uuid, sourceKey, fixture.transform);
        ICanvas2D* canvas = item.canvas;
        w.capturing = item.capturing;
        if (w.capturing)
            w.sourceKey = sourceKey;
        w.hovered = item.hovered;
        w.selected = item.selected;
        w.placementGl = MatrixToGlMatrix(fixture.transform);

        w.resolvedGdtf = LookupResolvedPath(resources.gdtfPathCache, fixture.gdtfSpec);
        switch (frame.renderMode) {
        case Viewer2DRenderMode::ByDeviceType: {
            const RgbColor c = controller.ResolveFixtureTypeColor(fixture.gdtfSpec, fixture.color);
            w.color = {c[0], c[1], c[2]};
            break;
        }
        case Viewer2DRenderMode::ByUniverse:
            w.color = UniverseColor(ParseUniverseFromAddress(fixture.address));
            break;
        default:
            w.color = LayerModeColor(controller, frame, fixture.layer, base);
        }

        w.placement = PlacementInMetres(fixture.transform);
        w.modelKey = MakeFixtureModelKey(controller, fixture, basePath, w.resolvedGdtf);
        // The file the resource update found; never the key form.
        w.svgSource = w.resolvedGdtf;
        // Past the scene's cap on drawn parts a fixture draws its box (and
        // records no symbol of its type).
        const bool pastPartCap = resources.fixturesPastPartCap.count(uuid) != 0;
        // Leaving `parts` null is what selects the cube; this also happens when the file was
        // resolved but has no entry in the parts cache.
        if (!w.resolvedGdtf.empty() && !pastPartCap) {
            const auto parts = resources.gdtfPartsCache.find(w.resolvedGdtf);
            if (parts != resources.gdtfPartsCache.end())
                w.parts = &parts->second;
        }

        bool drawn = false;
        if (frame.layoutRender && frame.is2DViewer && !w.capturing &&
            frame.renderMode != Viewer2DRenderMode::Wireframe && !w.svgSource.empty()) {
            const Viewer2DView symbolView = topInverted ? Viewer2DView::Bottom : frame.view;
            bool rotationCancelled = false;
            // The candidates are tried in order and the first that really draws ends the search. A
            // kind that is missing or fails to draw passes on to the next, and if none draws, the
            // model is used.
            for (const SymbolViewKind kind : SymbolViewCandidates(KindForView(symbolView))) {
                const SvgSymbol* symbol = controller.FindSvgSymbol(w.svgSource, kind);
                if (!symbol)
                    continue;
                // Done once for all candidates: the multiplication stays on the matrix, so a
                // second one would turn the symbol again.
                if ((frame.view == Viewer2DView::Front || frame.view == Viewer2DView::Side) && !rotationCancelled) {
                    CancelRotation(fixture.transform);
                    rotationCancelled = true;
                }
                // Held-back draws go out first, so the symbol is painted after the fixtures that
                // came before it.
                geometry.FlushDeferredDraws();
                if (DrawSvgSymbol(*symbol, frame.view, w.color[0], w.color[1], w.color[2])) {
                    drawn = true;
                    break;
                }
            }
        }
        if (!drawn) {
            const CaptureTargetState target = controller.GetCaptureTargetState();
            const Viewer2DView symbolView = topInverted ? Viewer2DView::Bottom : target.view;
            // A capture that asks for symbols gets the symbol of every type it
            // draws, also of a type none of whose fixtures stands square to
            // the view (the legend shows the symbols a capture made); square,
            // plain fixtures are placed as instances of it. Plain fixtures
            // that are not square (tilted, hung sideways) are placed as
            // instances of a symbol recorded in their pose, shared by the
            // fixtures of the type in the same pose. A fixture past the
            // scene's part cap is only its box.
            const bool recordsSymbol =
                !pastPartCap && target.useSymbolInstances && static_cast<int>(target.view) <= 3 &&
                frame.renderMode != Viewer2DRenderMode::Wireframe && w.capturing && !w.modelKey.empty();
            // Judged against the view whose symbol is used, which for an inverted top plan is
            // Bottom. Hovered and selected fixtures are neither `instance` nor `posed`, since a
            // shared symbol carries no highlight.
            const bool square = IsSquareToView(fixture.transform, symbolView);
            const bool instance = recordsSymbol && !w.hovered && !w.selected && square;
            const bool posed = recordsSymbol && !w.hovered && !w.selected && !square;
            const SymbolDefinition* definition = nullptr;
            if (recordsSymbol) {
                // The colour is part of the key, so one type drawn in two colours makes two
                // symbols.
                const SymbolKey key{w.modelKey, KindForView(symbolView),
                                    PackSymbolColor(w.color[0], w.color[1], w.color[2])};
                // Runs for every fixture that records a symbol, not only for instances; this is
                // how a type with only tilted or hovered fixtures still gets its square symbol.
                definition = &controller.GetSymbolCache().GetOrCreate(key, [&](const SymbolKey& k, std::uint32_t id) {
                    return BuildFixtureSymbolDefinition(controller, drawer, w, symbolView, k, id);
                });
            }
            if (instance) {
                canvas->SymbolInstance(definition->id, SymbolPlacementForView(w.placement, symbolView));
                // The instance already stands for the fixture on the canvas, so the model is drawn
                // to the screen with capture off; otherwise it would be recorded a second time.
                DrawWithoutCapture(controller, [&]() { drawer.DrawFixtureModel(w, false, false); });
            } else if (posed) {
                // Splits the placement in two: the residual is baked into the symbol, and the rest
                // goes on the instance. The pose's key is added to the model key so that different
                // tilts do not share a symbol.
                const ViewPose pose = PoseForView(w.placement, symbolView);
                const SymbolKey key{w.modelKey + pose.key, KindForView(symbolView),
                                    PackSymbolColor(w.color[0], w.color[1], w.color[2])};
                const SymbolDefinition& posedSymbol =
                    controller.GetSymbolCache().GetOrCreate(key, [&](const SymbolKey& k, std::uint32_t id) {
                        return BuildFixtureSymbolDefinition(controller, drawer, w, symbolView, k, id, &pose.residual);
                    });
                canvas->SymbolInstance(posedSymbol.id, pose.placement);
                DrawWithoutCapture(controller, [&]() { drawer.DrawFixtureModel(w, false, false); });
            } else {
                // With a capture running, this records the full geometry, highlight included, in
                // place of an instance.
                drawer.DrawFixtureModel(w, w.hovered, w.selected);
            }
        }
        // Matches the matrix level opened when the item was started, whichever way the fixture was
        // drawn.
        glPopMatrix();
        // Put back so that whatever is recorded next is not filed under this fixture's type.
        if (w.capturing)
            canvas->SetSourceKey("unknown");
    }
    // Ended here and not left to the destructor, which would run only after the depth test is back
    // on. Clearing `active` keeps the destructor from ending it twice.
    if (deferred.active) {
        geometry.EndDeferredDraws();
        deferred.active = false;
    }
    if (depthWasOn)
        glEnable(GL_DEPTH_TEST);
}
