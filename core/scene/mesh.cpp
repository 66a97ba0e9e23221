/*
 * Scales the summed face vector of each vertex to length 1, leaving zero sums as they are so that
 * nothing is divided by zero.
 */
#include "core/scene/mesh.h"

#include <cmath>

void ComputeNormals(Mesh& mesh) {
    AccumulateFaceVectors(mesh.vertices, mesh.indices, mesh.normals);
    const std::size_t n = mesh.normals.size() / 3;
    for (std::size_t k = 0; k < n; ++k) {
        float* dst = mesh.normals.data() + k * 3;
        const float len = std::sqrt(dst[0] * dst[0] + dst[1] * dst[1] + dst[2] * dst[2]);
        if (len > 0.0f) {
            dst[0] /= len;
            dst[1] /= len;
            dst[2] /= len;
        }
    }
}
