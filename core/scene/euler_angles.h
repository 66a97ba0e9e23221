#pragma once
// Rotations of a placement as yaw (about Z), pitch (about Y) and roll (about
// X) in degrees, as the console's "rot" command and the truss table edit
// them.

#include "core/scene/scene_types.h"

struct EulerDegrees {
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
};

// The rotation of the three angles, with a zero offset.
Matrix MatrixFromEulerDegrees(float yaw, float pitch, float roll);

// The angles of the rotation rows u, v, w (taken as they are). At pitch
// +-90 degrees, where yaw and roll turn about the same axis, yaw is 0 and
// the whole turn is read as roll.
EulerDegrees MatrixToEulerDegrees(const Matrix& matrix);

// The angles of a placement whose axes may carry a scale: read from the
// axes scaled to unit length.
EulerDegrees PlacementEulerDegrees(const Matrix& placement);

// Gives the placement the rotation of the angles while each of u, v and w
// keeps its length (its scale) and the offset stays.
void SetPlacementRotation(Matrix& placement, const EulerDegrees& angles);
