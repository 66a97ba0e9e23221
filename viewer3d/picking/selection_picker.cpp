/*
 * Finds the items under a pixel or in a rubber band by testing bounding boxes, not meshes. Both
 * kinds of pick capture the current OpenGL matrices, ask the context for the visible set of that
 * view and go through the list of the wanted kind; the public methods only choose the kind. The
 * hover pick may also read the depth buffer, so the context has to be current, with the matrices
 * and depth of the drawn frame still in place.
 */
#include <GL/glew.h>

#include "viewer3d/picking/selection_picker.h"

#include <GL/glu.h>

#include <algorithm>
#include <cfloat>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "viewer2d/labels/label_texts.h"
#include "viewer3d/picking/pick_geometry.h"

namespace {

bool Shown(const ConfigManager& config, const char* key) { return config.GetFloat(key) != 0.0f; }

std::string TrussLabel(const Truss& truss) {
    // Takes the transform's origin as mid-height and gives the level of the underside in metres:
    // an origin at z 6000 with a height of 400 gives (6000 - 200) / 1000 = 5.8.
    const float h = (truss.transform.o[2] - truss.heightMm * 0.5f) / 1000.0f;
    return (truss.name.empty() ? truss.uuid : truss.name) + "\nh = " + FormatFixed(h, 2) + " m";
}

}  // namespace

bool IsFastInteractionMode() { return ConfigManager::Get().GetFloat("viewer3d_fast_interaction_mode") >= 0.5f; }

bool SelectionPicker::PickHoveredFixture(int x, int y, int, int height, std::string& label,
                                         std::array<int, 2>& labelPos, std::string& uuid) {
    return PickHovered(Kind::Fixture, x, y, height, label, labelPos, uuid);
}
bool SelectionPicker::PickHoveredTruss(int x, int y, int, int height, std::string& label, std::array<int, 2>& labelPos,
                                       std::string& uuid) {
    return PickHovered(Kind::Truss, x, y, height, label, labelPos, uuid);
}
bool SelectionPicker::PickHoveredSceneObject(int x, int y, int, int height, std::string& label,
                                             std::array<int, 2>& labelPos, std::string& uuid) {
    return PickHovered(Kind::SceneObject, x, y, height, label, labelPos, uuid);
}

bool SelectionPicker::PickHovered(Kind kind, int x, int y, int height, std::string& label, std::array<int, 2>& labelPos,
                                  std::string& uuid) {
    // Gives up before any matrix or depth is read back, so a moving camera does not pay for hover
    // picks in fast mode. The caller sees an ordinary miss.
    if (context_.IsCameraMoving() && IsFastInteractionMode())
        return false;
    const GLMatrixSnapshot m = CaptureGLMatrices();
    PickRay ray;
    if (!BuildPickRay(x, y, height, m, ray))
        return false;
    std::array<double, 3> surface{};
    // The depth buffer is read only when surface picks are enabled. Over the background the read
    // returns false, and the scoring below falls back to the distance along the ray.
    const bool surfaceMode = depthSurface_ && ReadDepthWorldPoint(x, y, height, m, surface);

    const ConfigManager& config = ConfigManager::Get();
    const std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    const bool showName = Shown(config, "label_show_name");
    const bool showId = Shown(config, "label_show_id");
    const bool showDmx = Shown(config, "label_show_dmx");
    // The threshold of 0 keeps items pickable however small they appear.
    const Viewer3DVisibleSet& visible = context_.BuildVisibleSet(ToViewMatrices(m), hidden, true, 0.0f);
    const MvrScene& scene = config.GetScene();

    const std::vector<std::string>& list = kind == Kind::Fixture ? visible.fixtures
                                           : kind == Kind::Truss ? visible.trusses
                                                                 : visible.sceneObjects;
    double best = DBL_MAX;
    bool hit = false;
    std::string bestLabel;
    std::array<int, 2> bestPos{0, 0};
    std::string bestUuid;
    for (const std::string& id : list) {
        const std::string* layer = nullptr;
        const BoundingBox* box = nullptr;
        if (kind == Kind::Fixture) {
            const auto found = scene.fixtures.find(id);
            // An id the scene no longer holds is passed over, which also makes the `at` calls
            // further down sure to find their item.
            if (found == scene.fixtures.end())
                continue;
            layer = &found->second.layer;
            box = context_.FindFixtureBounds(id);
        } else if (kind == Kind::Truss) {
            const auto found = scene.trusses.find(id);
            if (found == scene.trusses.end())
                continue;
            layer = &found->second.layer;
            box = context_.FindTrussBounds(id);
        } else {
            const auto found = scene.sceneObjects.find(id);
            if (found == scene.sceneObjects.end())
                continue;
            layer = &found->second.layer;
            box = context_.FindSceneObjectBounds(id);
        }
        if (!IsLayerVisibleInSet(hidden, *layer) || !box)
            continue;
        // Unprojecting a depth value rounds, so a point on a face can come out slightly outside
        // its own box; the slack keeps that box in the running.
        constexpr double kSlack = 1e-4;
        if (surfaceMode &&
            (surface[0] < box->minX - kSlack || surface[0] > box->maxX + kSlack || surface[1] < box->minY - kSlack ||
             surface[1] > box->maxY + kSlack || surface[2] < box->minZ - kSlack || surface[2] > box->maxZ + kSlack)) {
            continue;
        }
        double entry = 0.0;
        if (!ray.IntersectBox(*box, entry))
            continue;
        const double cx = (static_cast<double>(box->minX) + box->maxX) * 0.5;
        const double cy = (static_cast<double>(box->minY) + box->maxY) * 0.5;
        const double cz = (static_cast<double>(box->minZ) + box->maxZ) * 0.5;
        // Squared distance is enough because only the order counts. If the surface point lies in
        // two overlapping boxes with centres 0.5 and 3 away, they score 0.25 and 9 and the first
        // wins, which favours a small item inside the box of a large one.
        const double score = surfaceMode
                                 ? (surface[0] - cx) * (surface[0] - cx) + (surface[1] - cy) * (surface[1] - cy) +
                                       (surface[2] - cz) * (surface[2] - cz)
                                 : entry;
        // On equal scores the item earlier in the list stays, and a NaN score never wins.
        if (!(score < best))
            continue;
        double wx = 0, wy = 0, wz = 0;
        // The projected centre becomes the label position. This comes before `best` is updated, so
        // an item whose centre cannot be projected does not shut out one with a worse score.
        if (gluProject(cx, cy, cz, m.modelview.data(), m.projection.data(), m.viewport.data(), &wx, &wy, &wz) !=
            GL_TRUE) {
            continue;
        }
        // The hit is decided without the label: with every label line off a
        // fixture is still hovered and clicked, its label empty.
        if (kind == Kind::Fixture) {
            bestLabel = BuildFixtureHoverLabel(scene.fixtures.at(id), showName, showId, showDmx);
        } else if (kind == Kind::Truss) {
            bestLabel = TrussLabel(scene.trusses.at(id));
        } else {
            const SceneObject& object = scene.sceneObjects.at(id);
            bestLabel = object.name.empty() ? object.uuid : object.name;
        }
        // Turns the upward y of OpenGL into window y: with height 600, a projected y of 150.7 is
        // cut to 150 and gives 450.
        bestPos = {static_cast<int>(wx), height - static_cast<int>(wy)};
        bestUuid = id;
        best = score;
        hit = true;
    }
    if (!hit)
        return false;
    label = bestLabel;
    labelPos = bestPos;
    uuid = bestUuid;
    return true;
}

std::vector<std::string> SelectionPicker::PickFixturesInRect(int x0, int y0, int x1, int y1, int width, int height) {
    return PickInRect(Kind::Fixture, x0, y0, x1, y1, width, height);
}
std::vector<std::string> SelectionPicker::PickTrussesInRect(int x0, int y0, int x1, int y1, int width, int height) {
    return PickInRect(Kind::Truss, x0, y0, x1, y1, width, height);
}
std::vector<std::string> SelectionPicker::PickSceneObjectsInRect(int x0, int y0, int x1, int y1, int width,
                                                                 int height) {
    return PickInRect(Kind::SceneObject, x0, y0, x1, y1, width, height);
}

std::vector<std::string> SelectionPicker::PickInRect(Kind kind, int x0, int y0, int x1, int y1, int width, int height) {
    const GLMatrixSnapshot m = CaptureGLMatrices();
    const std::unordered_set<std::string> hidden = ConfigManager::Get().GetHiddenLayers();
    const Viewer3DVisibleSet& visible = context_.BuildVisibleSet(ToViewMatrices(m), hidden, true, 0.0f);
    // The corners may come in any order, as the drag can go any way. A drag from x = 300 to x =
    // -20 gives left 0 and right 300.
    const double left = std::max(std::min(x0, x1), 0);
    const double right = std::min(std::max(x0, x1), width);
    const double top = std::max(std::min(y0, y1), 0);
    const double bottom = std::min(std::max(y0, y1), height);
    const std::vector<std::string>& list = kind == Kind::Fixture ? visible.fixtures
                                           : kind == Kind::Truss ? visible.trusses
                                                                 : visible.sceneObjects;
    std::vector<std::string> kept;
    for (const std::string& id : list) {
        const BoundingBox* box = kind == Kind::Fixture ? context_.FindFixtureBounds(id)
                                 : kind == Kind::Truss ? context_.FindTrussBounds(id)
                                                       : context_.FindSceneObjectBounds(id);
        // An item without a box has nothing to project and cannot be selected by a rectangle.
        if (!box)
            continue;
        ScreenRect rect;
        // A box with no corner in depth 0..1 is left out even if its rectangle would overlap,
        // since corners outside that range also shape the rectangle.
        if (!ProjectBoxForPick(*box, m, height, rect))
            continue;
        // Two rectangles are apart when one ends before the other begins on some axis. Touching
        // edges count as overlap: a band from 100 to 200 keeps a box that starts at 200.
        if (!(left > rect.maxX || right < rect.minX || top > rect.maxY || bottom < rect.minY))
            kept.push_back(id);
    }
    return kept;
}
