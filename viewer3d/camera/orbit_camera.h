#pragma once
// The orbit camera: a look-at point seen from a yaw, pitch and distance with
// the world's z axis up (metres, degrees). Input changes the desired values;
// Update copies them into the current ones, from which the view is made.

class OrbitCamera {
public:
    float yaw = 0.0f;
    float pitch = 20.0f;
    float distance = 30.0f;
    float targetX = 0.0f;
    float targetY = 0.0f;
    float targetZ = 0.0f;
    float currentYaw = 0.0f;
    float currentPitch = 20.0f;
    float currentDistance = 30.0f;
    float currentTargetX = 0.0f;
    float currentTargetY = 0.0f;
    float currentTargetZ = 0.0f;
    float minDistance = 0.5f;
    float maxDistance = 500.0f;

    // Yaw 45, pitch 30, distance 15 at the origin, desired and current.
    void Reset();
    // Multiplies the current OpenGL matrix by the look-at transform of the
    // current values.
    void Apply() const;
    // The current values take the desired ones; the frame time is unused.
    void Update(float frameSeconds);
    float GetDistance() const { return currentDistance; }
    void SetOrientation(float newYaw, float newPitch);
    void SetDistance(float newDistance);
    void Orbit(float deltaYaw, float deltaPitch);
    void Pan(float right, float up);
    // Positive steps move away; a zoom past the nearest distance moves the
    // look-at point forward instead.
    void Zoom(float steps);
    // Both the desired and the current look-at point.
    void SetTarget(float x, float y, float z);
    // The eye position of the current values.
    void GetEye(float& x, float& y, float& z) const;
};
