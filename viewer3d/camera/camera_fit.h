#pragma once
// Framing the scene with the orbit camera: the look-at point goes to the
// centre of the selected items' boxes (or of every box when no selected item
// has one) and the distance becomes the least at which all eight corners lie
// inside a 45-degree view. Yaw and pitch stay.

#include <array>

class ISelectionContext;
class OrbitCamera;

// False, with the camera untouched, for a window without area or a scene
// without boxes.
bool FitCameraToScene(const ISelectionContext& context, int width, int height, OrbitCamera& camera);

// The same framing of one box (world metres, minimum and maximum corner);
// false, with the camera untouched, for a window without area or a box whose
// minimum exceeds its maximum on an axis.
bool FitCameraToBox(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum, int width, int height,
                    OrbitCamera& camera);
