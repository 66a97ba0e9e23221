/*
 * Resizes a scene object by asking for its new size and rewriting its transform axes. The entry
 * point finds the object by uuid, picks a screen, pipe or primitive edit, and notifies the views
 * only when that edit reports a change. Each edit computes its result first, then pushes the undo
 * step, then looks the object up again and writes. The push must stay ahead of the write, so that
 * the step is recorded before the change.
 */
#include "gui/dialogs/scene_object_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "core/scene_edit/primitive_objects.h"
#include "gui/dialogs/primitive_dialogs.h"

namespace scene_object_geometry {
shell::CallLog& RecordedCalls() {
    static shell::CallLog calls;
    return calls;
}
}  // namespace scene_object_geometry

namespace {

namespace sop = scene_object_primitives;
using Axis = std::array<float, 3>;

// The lower bound of the sizes offered, equal to the smallest value the spin controls accept.
constexpr double kMinimumLength = 0.01;
constexpr double kScreenDepth = 0.1;

double AtLeastMinimum(double value) { return std::max(value, kMinimumLength); }

// Matches anywhere in the name and expects lower case: "led screen 2" is a screen.
bool IsScreenName(const std::string& lowered) {
    return lowered.find("screen") != std::string::npos || lowered.find("pantalla") != std::string::npos;
}

// Matches only at the start: "pipe 3" is a pipe, "long pipe" is not.
bool IsPipeName(const std::string& lowered) { return lowered.rfind("pipe", 0) == 0; }

// Where a screen or pipe keeps its size: the axes of its one geometry part
// as the placement shows them, or else the placement's own axes.
struct SizeAxes {
    // Refers to the object without owning it, so the edits build a second SizeAxes after the undo
    // push instead of reusing the first.
    SceneObject& object;
    bool inPart;

    // 0 selects u, 1 selects v and any other number w. With inPart set, the object must have at
    // least one geometry, because front() is taken.
    Axis& Get(int which) {
        Matrix& m = inPart ? object.geometries.front().transform : object.transform;
        return which == 0 ? m.u : which == 1 ? m.v : m.w;
    }
    double Length(int which) {
        return inPart ? sop::PlacedAxisLength(object.transform, Get(which)) : sop::AxisLength(Get(which));
    }
    // Returns the new axis without storing it, so that a caller can compare it with the present
    // one before anything is written.
    Axis Resized(int which, double length) {
        return inPart ? sop::PartAxisWithPlacedLength(object.transform, Get(which), length)
                      : sop::ScaledDirection(Get(which), length);
    }
};

bool EditScreen(wxWindow* parent, ConfigManager& config, SceneObject& object) {
    SizeAxes axes{object, object.geometries.size() == 1};
    sop::ScreenSize size{AtLeastMinimum(axes.Length(0)), AtLeastMinimum(axes.Length(2))};
    if (!sop::ShowEditScreenDialog(parent, size)) {
        return false;
    }
    const Axis u = axes.Resized(0, size.width);
    // The depth is set on each OK, so a screen whose v is not yet 0.1 long changes even when width
    // and height are kept.
    const Axis v = axes.Resized(1, kScreenDepth);
    const Axis w = axes.Resized(2, size.height);
    if (u == axes.Get(0) && v == axes.Get(1) && w == axes.Get(2)) {
        return false;
    }
    // The uuid is copied before the push, and the object is looked up by it afterwards, so the
    // write does not lean on a reference taken earlier.
    const std::string uuid = object.uuid;
    config.PushUndoState("edit screen geometry");
    SizeAxes after{config.GetScene().sceneObjects.at(uuid), axes.inPart};
    after.Get(0) = u;
    after.Get(1) = v;
    after.Get(2) = w;
    return true;
}

bool EditPipe(wxWindow* parent, ConfigManager& config, SceneObject& object) {
    // A pipe in a part runs along the part's w; a bare one along its u.
    const bool inPart = object.geometries.size() == 1;
    const int along = inPart ? 2 : 0;
    SizeAxes axes{object, inPart};
    double length = AtLeastMinimum(axes.Length(along));
    if (!sop::ShowEditPipeDialog(parent, length)) {
        return false;
    }
    const Axis resized = axes.Resized(along, length);
    if (resized == axes.Get(along)) {
        return false;
    }
    const std::string uuid = object.uuid;
    config.PushUndoState("edit pipe geometry");
    SizeAxes after{config.GetScene().sceneObjects.at(uuid), inPart};
    after.Get(along) = resized;
    return true;
}

// Exact comparison of the three axes alone; other matrix fields do not count.
bool SameAxes(const Matrix& a, const Matrix& b) { return a.u == b.u && a.v == b.v && a.w == b.w; }

// The first geometry part with a recognised file name is edited; without one, the object's own
// model file decides. An object with neither returns false before a dialog opens.
bool EditPrimitive(wxWindow* parent, ConfigManager& config, SceneObject& object) {
    int partIndex = -1;
    sop::PrimitiveKind kind = sop::PrimitiveKind::None;
    for (std::size_t i = 0; i < object.geometries.size(); ++i) {
        kind = sop::IdentifyPrimitiveKind(object.geometries[i].fileName);
        if (kind != sop::PrimitiveKind::None) {
            partIndex = static_cast<int>(i);
            break;
        }
    }
    if (partIndex < 0) {
        kind = sop::IdentifyPrimitiveKind(object.modelFile);
        if (kind == sop::PrimitiveKind::None) {
            return false;
        }
    }
    const Matrix current = partIndex >= 0 ? object.geometries[partIndex].transform : Matrix{};
    const double lu = sop::AxisLength(current.u), lv = sop::AxisLength(current.v), lw = sop::AxisLength(current.w);

    Matrix next;
    std::string newSpec;
    bool changesSpec = false;
    switch (kind) {
    case sop::PrimitiveKind::Sphere: {
        // The longest axis is taken as the diameter: axes of 1, 1 and 3 start the dialog at a
        // radius of 1.5.
        sop::SphereParameters sphere{std::max({lu, lv, lw, kMinimumLength}) / 2.0, 1};
        if (!sop::ShowEditSphereDialog(parent, sphere))
            return false;
        next = sop::SphereScaleMatrix(sphere.radius);
        if (SameAxes(next, current))
            return false;
        break;
    }
    case sop::PrimitiveKind::Cube: {
        sop::CubeParameters cube{AtLeastMinimum(lu), AtLeastMinimum(lv), AtLeastMinimum(lw), 1};
        if (!sop::ShowEditCubeDialog(parent, cube))
            return false;
        next = sop::CubeScaleMatrix(cube.length, cube.height, cube.width);
        if (SameAxes(next, current))
            return false;
        break;
    }
    case sop::PrimitiveKind::Cylinder: {
        const std::string& spec = partIndex >= 0 ? object.geometries[partIndex].fileName : object.modelFile;
        sop::CylinderParameters cylinder = sop::ReadCylinderParameters(spec, current);
        if (!sop::ShowEditCylinderDialog(parent, cylinder))
            return false;
        changesSpec = true;
        // Radii that agree to within 0.000001 use the common cylinder spec and carry the size in
        // the matrix. Otherwise, as with 0.5 and 0.25, radii and height go into the spec text and
        // the matrix is left at its default.
        if (std::fabs(cylinder.topRadius - cylinder.bottomRadius) < 0.000001) {
            newSpec = sop::kCylinderSpec;
            next = sop::CylinderScaleMatrix(cylinder.topRadius, cylinder.height);
        } else {
            newSpec = sop::BuildTaperedCylinderSpec(cylinder.topRadius, cylinder.bottomRadius, cylinder.height);
            next = Matrix{};
        }
        break;
    }
    case sop::PrimitiveKind::None:
        return false;
    }

    const std::string uuid = object.uuid;
    config.PushUndoState("edit primitive geometry");
    SceneObject& edited = config.GetScene().sceneObjects.at(uuid);
    // The spec is stored before the push_back below, which copies modelFile into the new part; the
    // other order would give the part the old spec.
    if (changesSpec) {
        (partIndex >= 0 ? edited.geometries[partIndex].fileName : edited.modelFile) = newSpec;
    }
    if (partIndex >= 0) {
        edited.geometries[partIndex].transform = next;
    } else {
        edited.geometries.push_back({edited.modelFile, next});
    }
    return true;
}

}  // namespace

bool EditSceneObjectGeometry(wxWindow* parent, ConfigManager& config, const std::string& uuid) {
    // Recorded before the lookup, so a call with an unknown uuid is in the log too.
    scene_object_geometry::RecordedCalls().Record("EditSceneObjectGeometry " + uuid);
    auto& objects = config.GetScene().sceneObjects;
    const auto found = objects.find(uuid);
    if (found == objects.end()) {
        return false;
    }
    SceneObject& object = found->second;
    const std::string name = sop::TrimAndLower(object.name);
    // The screen test comes first, so a name that fits both, such as "pipe screen", is edited as a
    // screen.
    const bool changed = IsScreenName(name) ? EditScreen(parent, config, object)
                         : IsPipeName(name) ? EditPipe(parent, config, object)
                                            : EditPrimitive(parent, config, object);
    if (changed) {
        scene_views::Notify(scene_views::kSceneObjectsChanged);
    }
    return changed;
}
