#pragma once
// Reader for binary glTF 2.0 models (".glb"): the node tree of the first
// scene with its transforms, glTF's Y-up metres turned into the system's Z-up
// millimetres, every triangle primitive merged into one Mesh, one base colour
// and one base-colour texture.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scene/mesh.h"
#include "core/scene/scene_types.h"

// Reads `path` (UTF-8) into `mesh`; true when at least one primitive was read.
// `vertices` and `indices` are emptied first (and stay empty when the file is
// not a readable GLB); the other fields are left as they are. A JSON chunk
// above kMaxGlbJsonChunkBytes is refused before it is parsed, with the
// warning "GLB: <path> has a JSON chunk of <n> bytes, more than 64 MiB; the
// model is not read" in the log and on the console. A present but
// non-numeric accessor "byteOffset", or image view "byteOffset" or
// "byteLength", raises nlohmann::json::type_error.
bool LoadGLB(const std::string& path, Mesh& mesh);

// The container of a GLB file: the parsed JSON chunk and the BIN chunk.
struct GlbFile {
    nlohmann::json document;
    std::vector<unsigned char> bin;
};

// Reads and checks the container. On failure gives false and one of the
// texts "No se puede abrir el archivo", "Cabecera GLB incompleta", "Formato
// GLB no reconocido", "Cabecera de chunk GLB incompleta", "Chunk GLB con
// tamaño inválido", "Chunks JSON/BIN ausentes", "JSON de escena inválido".
bool ParseGlbFile(const std::string& path, GlbFile& file, std::string& error);

// The local transform of a node: its 16-number column-major "matrix", or its
// "translation", "rotation" and "scale"; the identity otherwise.
Matrix GlbNodeTransform(const nlohmann::json& node);

// Components of an accessor type ("SCALAR" 1 ... "MAT4" 16; 0 if unknown).
int GlbComponentCount(const std::string& type);

// Largest JSON or BIN chunk accepted (100 MiB).
constexpr std::uint32_t kMaxGlbChunkBytes = 104857600u;

// Largest JSON chunk whose model LoadGLB reads (64 MiB): parsing is by far the
// slowest step of a load, and no real model has a scene description this
// large.
constexpr std::uint32_t kMaxGlbJsonChunkBytes = 64u * 1024 * 1024;
