#pragma once
// The GPU side of a Mesh: a one-time winding correction, missing normals,
// the outline edges, and the static buffer objects (positions, normals,
// texture coordinates, triangles and outline edges, all 32-bit indices) with
// an optional texture, made and released with the owner's context current.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/mesh.h"
#include "viewer3d/contexts/gl_current.h"

struct MeshUploadOptions {
    // Emit the edges between coplanar faces too.
    bool includeCoplanarEdges = false;
    // Receives the INFO line when buffer objects cannot be used.
    std::function<void(const std::string&)> info;
    // The outline edges PrepareMeshForUpload made beforehand (with the same
    // includeCoplanarEdges); null: extracted by the upload.
    const std::vector<std::uint32_t>* outlineEdges = nullptr;
};

// Turns an inside-out closed mesh outward once (the winding-checked flag is
// set first): the second and third index of every triangle swap and every
// normal changes sign. Open, flat and outward meshes stay as they are.
void FixMeshWinding(Mesh& mesh);

// Per vertex, the first vertex standing at the same place (+0 and -0 are
// one place): a model written with a vertex list per face shares its
// corners through these ids.
std::vector<std::uint32_t> CornersByPlace(const std::vector<float>& vertices);

// Whether the triangles, their corners taken through `places`
// (CornersByPlace), close a surface: every index in range, and every edge of
// a triangle with area run exactly once each way.
bool ClosesSurface(const std::vector<std::uint32_t>& places, const std::vector<std::uint32_t>& indices);

// Which edges of a mesh are outlines: the border edges, and the edges whose
// two faces meet at more than `creaseDegrees` (every two-face edge with
// `includeCoplanar`). With `eitherWinding` two faces wound against each
// other meet as flat as their planes do, as for models written face by face.
struct OutlineEdgeRule {
    bool includeCoplanar = false;
    double creaseDegrees = 5.0;
    bool eitherWinding = false;
};

// Index pairs (smaller first) of the outline edges by `rule`; edges of three
// or more faces, and edges whose two ends are one corner, are never emitted.
std::vector<std::uint32_t> ExtractOutlineEdges(const std::vector<float>& vertices,
                                               const std::vector<std::uint32_t>& indices, const OutlineEdgeRule& rule);
// The 3D view's rule: creases over 5 degrees.
inline std::vector<std::uint32_t> ExtractOutlineEdges(const std::vector<float>& vertices,
                                                      const std::vector<std::uint32_t>& indices, bool includeCoplanar) {
    return ExtractOutlineEdges(vertices, indices, OutlineEdgeRule{includeCoplanar});
}

// The share of the upload that needs no context, on any thread: fixes the
// winding, fills missing normals and gives the outline edges for
// MeshUploadOptions::outlineEdges.
std::vector<std::uint32_t> PrepareMeshForUpload(Mesh& mesh, bool includeCoplanarEdges);

// Fixes the winding, fills missing normals, extracts the outline edges and
// uploads everything into static buffers of the current context. A mesh
// without vertices or indices is left alone; without buffer support (or
// without a current context) the mesh stays un-uploaded and draws in
// immediate mode. A texture is made only from exactly width x height x 4
// bytes with both sides within the context's largest texture size.
void UploadMeshToGpu(Mesh& mesh, const MeshUploadOptions& options = {});

// Deletes the mesh's objects (when a context is current) and zeroes their
// names and counts; the winding-checked flag stays.
void ReleaseMeshGpuBuffers(Mesh& mesh);

// The mesh is uploaded and its array, position, normal and index objects
// still answer as valid objects; with `needEdges` the edge buffer too.
bool MeshBuffersUsable(const Mesh& mesh, bool needEdges);

// The flat-shading corners of a mesh: for every whole triangle its three
// corners in order, each as position then the triangle's unit normal
// (x, y, z each). The normal is (b - a) x (c - a) normalised, (0, 0, 1) when
// it has no length, and reversed when the mesh has a normal for every vertex
// and the sum of the triangle's vertex normals points against it.
std::vector<float> BuildFaceNormalCorners(const Mesh& mesh);

// Makes the mesh's face-normal buffer from BuildFaceNormalCorners once, in
// the current context (the mesh must be uploaded); true when it is usable.
// A failed attempt leaves no buffer and is tried again.
bool EnsureFaceNormalBuffer(Mesh& mesh);

// Forces buffer-object support off (true) or back to detection (nullopt);
// for checking the immediate-mode fallback.
void SetGpuBufferSupportOverride(std::optional<bool> available);

// The text logged when buffer objects are unavailable.
extern const char* const kGpuBuffersUnavailableMessage;
