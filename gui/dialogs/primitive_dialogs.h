#pragma once
// The small size dialogs of generated cubes, cylinders and spheres and of
// screens and pipes: one spin control per length in metres (0.01 to 1000,
// two decimals) and, in the add dialogs, a "Units:" row (1 to 1000). The add
// dialogs start from the usual size whatever the record holds; the edit
// dialogs start from the record. Each show function runs its dialog modally
// and fills the record only when it ended with OK.

#include "core/scene_edit/primitive_objects.h"

class wxWindow;

namespace scene_object_primitives {

struct ScreenSize {
    double width = 1.0;   // metres
    double height = 1.0;  // metres
};

bool ShowAddCubeDialog(wxWindow* parent, CubeParameters& parameters);
bool ShowAddCylinderDialog(wxWindow* parent, CylinderParameters& parameters);
bool ShowAddSphereDialog(wxWindow* parent, SphereParameters& parameters);

// "Edit Cube", "Edit Cylinder", "Edit Sphere": no count row; on OK the
// count is 1.
bool ShowEditCubeDialog(wxWindow* parent, CubeParameters& parameters);
bool ShowEditCylinderDialog(wxWindow* parent, CylinderParameters& parameters);
bool ShowEditSphereDialog(wxWindow* parent, SphereParameters& parameters);
// "Edit Pipe" (one length) and "Edit Screen" (width and height).
bool ShowEditPipeDialog(wxWindow* parent, double& length);
bool ShowEditScreenDialog(wxWindow* parent, ScreenSize& size);

}  // namespace scene_object_primitives
