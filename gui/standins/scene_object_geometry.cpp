/*
 * Logs each request to edit an object's geometry with its UUID, and reports the object as
 * unchanged.
 */
#include "gui/standins/scene_object_geometry.h"

namespace scene_object_geometry {
standin::CallLog& RecordedCalls() {
    static standin::CallLog calls;
    return calls;
}
}  // namespace scene_object_geometry

bool EditSceneObjectGeometry(wxWindow*, ConfigManager&, const std::string& uuid) {
    scene_object_geometry::RecordedCalls().Record("EditSceneObjectGeometry " + uuid);
    return false;
}
