#pragma once
// Least form of the geometry dialog of a scene object (screen, pipe or
// primitive): it changes nothing and records each call as
// "EditSceneObjectGeometry <uuid>".

#include <string>

#include "gui/standins/standin_calls.h"

class ConfigManager;
class wxWindow;

// True only when the object was changed; the least form never changes it.
bool EditSceneObjectGeometry(wxWindow* parent, ConfigManager& config, const std::string& uuid);

namespace scene_object_geometry {
standin::CallLog& RecordedCalls();
}  // namespace scene_object_geometry
