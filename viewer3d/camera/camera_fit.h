#pragma once
// Framing the scene with the orbit camera: the look-at point goes to the
// centre of the selected items' boxes (or of every box when no selected item
// has one) and the distance becomes the least at which all eight corners lie
// inside a 45-degree view. Yaw and pitch stay.

class ISelectionContext;
class OrbitCamera;

// False, with the camera untouched, for a window without area or a scene
// without boxes.
bool FitCameraToScene(const ISelectionContext& context, int width, int height, OrbitCamera& camera);
