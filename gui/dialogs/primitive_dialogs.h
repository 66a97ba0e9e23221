#pragma once
// The dialogs that ask for the size and number of generated cubes,
// cylinders and spheres ("Add Cube", "Add Cylinder", "Add Sphere"): one
// spin control per length in metres (0.01 to 1000) and a "Units:" row (1 to
// 1000). Each starts from the usual size whatever the record holds, and
// fills the record on OK.

#include "core/scene_edit/primitive_objects.h"

class wxWindow;

namespace scene_object_primitives {

bool ShowAddCubeDialog(wxWindow* parent, CubeParameters& parameters);
bool ShowAddCylinderDialog(wxWindow* parent, CylinderParameters& parameters);
bool ShowAddSphereDialog(wxWindow* parent, SphereParameters& parameters);

}  // namespace scene_object_primitives
