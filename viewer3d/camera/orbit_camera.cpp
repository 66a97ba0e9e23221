/*
 * Keeps a desired and a current copy of the view: Orbit, Pan and Zoom change only the desired one,
 * Update copies it over, and GetEye and Apply read only the current one, so input shows after the
 * next Update. Reset and the setters write both and need no Update.
 */
#include "viewer3d/camera/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>
#include <GL/glu.h>

namespace {

constexpr float kPi = 3.1415927f;
float Radians(float degrees) { return degrees * kPi / 180.0f; }
// Stopping short of 90 degrees keeps the view direction from running parallel to the z axis, which
// Apply gives gluLookAt as the up vector.
float ClampPitch(float value) { return std::clamp(value, -89.0f, 89.0f); }

}  // namespace

void OrbitCamera::Reset() {
    yaw = currentYaw = 45.0f;
    pitch = currentPitch = 30.0f;
    distance = currentDistance = 15.0f;
    SetTarget(0.0f, 0.0f, 0.0f);
}

void OrbitCamera::GetEye(float& x, float& y, float& z) const {
    const float psi = Radians(currentYaw);
    const float theta = Radians(currentPitch);
    x = currentTargetX + currentDistance * std::sin(psi) * std::cos(theta);
    y = currentTargetY - currentDistance * std::cos(psi) * std::cos(theta);
    z = currentTargetZ + currentDistance * std::sin(theta);
}

void OrbitCamera::Apply() const {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    GetEye(x, y, z);
    gluLookAt(x, y, z, currentTargetX, currentTargetY, currentTargetZ, 0.0, 0.0, 1.0);
}

void OrbitCamera::Update(float) {
    currentYaw = yaw;
    currentPitch = pitch;
    currentDistance = distance;
    currentTargetX = targetX;
    currentTargetY = targetY;
    currentTargetZ = targetZ;
}

void OrbitCamera::SetOrientation(float newYaw, float newPitch) {
    yaw = currentYaw = newYaw;
    pitch = currentPitch = ClampPitch(newPitch);
}

void OrbitCamera::SetDistance(float newDistance) {
    distance = currentDistance = std::clamp(newDistance, minDistance, maxDistance);
}

void OrbitCamera::Orbit(float deltaYaw, float deltaPitch) {
    yaw += deltaYaw;
    pitch = ClampPitch(pitch + deltaPitch);
}

void OrbitCamera::Pan(float right, float up) {
    // Sideways follows the yaw alone: at yaw 90 a positive right moves the target along +y.
    const float psi = Radians(yaw);
    targetX += right * std::cos(psi);
    targetY += right * std::sin(psi);
    targetZ += up;
}

void OrbitCamera::Zoom(float steps) {
    const float t = std::clamp(distance / 200.0f, 0.0f, 1.0f);
    // One step scales by 1.1 close to the target, rising to 1.2 at 200 and beyond; from 100, a
    // step out gives 115.
    const float factor = 1.1f + 0.1f * t;
    const float next = distance * std::pow(factor, steps);
    // The part the distance cannot shrink moves the target along the view direction instead: one
    // step in from 0.5 gives about 0.454, so the target advances about 0.046.
    if (next < minDistance) {
        const float psi = Radians(yaw);
        const float theta = Radians(pitch);
        const float move = minDistance - next;
        targetX += move * -std::sin(psi) * std::cos(theta);
        targetY += move * std::cos(psi) * std::cos(theta);
        targetZ += move * -std::sin(theta);
        distance = minDistance;
    } else {
        distance = std::min(next, maxDistance);
    }
}

void OrbitCamera::SetTarget(float x, float y, float z) {
    targetX = currentTargetX = x;
    targetY = currentTargetY = y;
    targetZ = currentTargetZ = z;
}
