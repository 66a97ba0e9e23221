/*
 * Converts between yaw, pitch and roll and the rows u, v and w of a matrix. MatrixFromEulerDegrees
 * and MatrixToEulerDegrees do the trigonometry; the two placement functions wrap them, so that a
 * scale on the axes neither distorts the angles read nor gets lost when new ones are set.
 */
#include "core/scene/euler_angles.h"

#include <cmath>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;

float Length(const std::array<float, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

std::array<float, 3> Scaled(const std::array<float, 3>& a, float factor) {
    return {a[0] * factor, a[1] * factor, a[2] * factor};
}

// The scale of an axis; a length that differs from 1 only by rounding counts
// as 1, so pure rotations stay exactly what MatrixFromEulerDegrees gives.
float AxisScale(const std::array<float, 3>& a) {
    const float length = Length(a);
    return std::fabs(length - 1.0f) <= 1e-5f ? 1.0f : length;
}

}  // namespace

Matrix MatrixFromEulerDegrees(float yaw, float pitch, float roll) {
    const float z = yaw * kRadiansPerDegree;
    const float y = pitch * kRadiansPerDegree;
    const float x = roll * kRadiansPerDegree;
    const float cz = std::cos(z), sz = std::sin(z);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cx = std::cos(x), sx = std::sin(x);
    Matrix m;
    // The rows are those of Rz * Ry * Rx for column vectors. The first column holds only yaw and
    // pitch, which is what lets MatrixToEulerDegrees separate the angles.
    m.u = {cy * cz, sy * cz * sx - cx * sz, sy * cz * cx + sx * sz};
    m.v = {cy * sz, sy * sz * sx + cx * cz, sy * sz * cx - sx * cz};
    m.w = {-sy, sx * cy, cx * cy};
    m.o = {0.0f, 0.0f, 0.0f};
    return m;
}

EulerDegrees MatrixToEulerDegrees(const Matrix& m) {
    // The root is the size of cos(pitch), so pitch always lands within -90 to 90 degrees; a matrix
    // built with pitch 100 reads back as other angles for the same rotation.
    const float pitch = std::atan2(-m.w[0], std::sqrt(m.v[0] * m.v[0] + m.u[0] * m.u[0]));
    float yaw = 0.0f;
    float roll = 0.0f;
    // Near +-90 degrees the elements used here all approach zero, and their atan2 would be
    // rounding noise.
    if (std::fabs(std::cos(pitch)) > 0.000001f) {
        yaw = std::atan2(m.v[0], m.u[0]);
        roll = std::atan2(m.w[1], m.w[2]);
    } else if (pitch > 0.0f) {
        // At +90 degrees u.y = sin(roll - yaw) and v.y = cos(roll - yaw).
        roll = std::atan2(m.u[1], m.v[1]);
    } else {
        // At -90 degrees -u.y = sin(roll + yaw) and v.y = cos(roll + yaw).
        roll = std::atan2(-m.u[1], m.v[1]);
    }
    return {yaw * kDegreesPerRadian, pitch * kDegreesPerRadian, roll * kDegreesPerRadian};
}

EulerDegrees PlacementEulerDegrees(const Matrix& placement) {
    Matrix unit = placement;
    for (auto* axis : {&unit.u, &unit.v, &unit.w}) {
        const float length = Length(*axis);
        // An axis of length zero stays as it is, which avoids a division by zero.
        if (length > 0.0f) {
            *axis = Scaled(*axis, 1.0f / length);
        }
    }
    return MatrixToEulerDegrees(unit);
}

void SetPlacementRotation(Matrix& placement, const EulerDegrees& angles) {
    const Matrix rotation = MatrixFromEulerDegrees(angles.yaw, angles.pitch, angles.roll);
    // The old axis is measured before it is overwritten: a u of length 2 becomes the new u times
    // 2.
    placement.u = Scaled(rotation.u, AxisScale(placement.u));
    placement.v = Scaled(rotation.v, AxisScale(placement.v));
    placement.w = Scaled(rotation.w, AxisScale(placement.w));
}
