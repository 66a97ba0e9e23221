#pragma once
// Resizing one scene object through the size dialog that fits it: a screen
// (width and height, depth 0.1 m), a pipe (length), or a generated cube,
// cylinder or sphere. The viewers and the scene-object table call it on a
// double-clicked or activated object; a change is told to every view through
// the scene notice (kSceneObjectsChanged), so the callers need not.

#include <string>

#include "gui/shell/call_log.h"

class ConfigManager;
class wxWindow;

// True only when the object was changed, after one undo step ("edit screen
// geometry", "edit pipe geometry" or "edit primitive geometry") was recorded
// first. An unknown uuid, a Cancel, an unchanged size and an object that is
// no screen, pipe or primitive give false and change nothing.
//
// A screen or pipe with exactly one geometry part keeps its size in that
// part: the width along the part's u, the height (a pipe's length) along its
// w, as the placement shows them. Without parts the placement's axes carry
// the size.
bool EditSceneObjectGeometry(wxWindow* parent, ConfigManager& config, const std::string& uuid);

namespace scene_object_geometry {
// Every call as "EditSceneObjectGeometry <uuid>".
shell::CallLog& RecordedCalls();
}  // namespace scene_object_geometry
