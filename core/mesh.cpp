/*
 * Builds smooth vertex normals by adding each triangle's face vector to its three corners and then
 * scaling the sums to length 1.
 */
#include "core/mesh.h"

#include <cmath>

void ComputeNormals(Mesh& mesh) {
    // Whole division ignores trailing floats that do not make up a full vertex.
    const std::size_t n = mesh.vertices.size() / 3;
    mesh.normals.assign(n * 3, 0.0f);
    const float* v = mesh.vertices.data();
    float* out = mesh.normals.data();
    const std::size_t triangles = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t i0 = mesh.indices[t * 3];
        const std::uint32_t i1 = mesh.indices[t * 3 + 1];
        const std::uint32_t i2 = mesh.indices[t * 3 + 2];
        if (i0 >= n || i1 >= n || i2 >= n) {
            continue;
        }
        const float* a = v + std::size_t{i0} * 3;
        const float* b = v + std::size_t{i1} * 3;
        const float* c = v + std::size_t{i2} * 3;
        const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
        const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
        // The cross product of two edges is twice the triangle's area long, so leaving it unscaled
        // gives larger faces more weight. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
        const float fx = e1y * e2z - e1z * e2y;
        const float fy = e1z * e2x - e1x * e2z;
        const float fz = e1x * e2y - e1y * e2x;
        for (const std::uint32_t i : {i0, i1, i2}) {
            float* dst = out + std::size_t{i} * 3;
            dst[0] += fx;
            dst[1] += fy;
            dst[2] += fz;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        float* dst = out + k * 3;
        const float len = std::sqrt(dst[0] * dst[0] + dst[1] * dst[1] + dst[2] * dst[2]);
        // The sum is zero for a vertex in no usable triangle or where faces cancel out; dividing
        // by it would produce NaN.
        if (len > 0.0f) {
            dst[0] /= len;
            dst[1] /= len;
            dst[2] /= len;
        }
    }
}
