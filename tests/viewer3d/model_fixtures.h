#pragma once
// Builders for small model files written by the tests: 3DS chunks, GLB
// containers, PNG bytes, and entries unpacked from corpus archives.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

void PutU16(std::string& out, std::uint16_t v);
void PutU32(std::string& out, std::uint32_t v);
void PutF32(std::string& out, float v);
std::string U16(std::uint16_t v);
std::string Floats(const std::vector<float>& values);
std::string U16s(const std::vector<std::uint16_t>& values);
std::string U32s(const std::vector<std::uint32_t>& values);
// A zero-terminated name.
std::string Name(const std::string& s);

// One 3DS chunk: identifier, length (header included) and payload.
std::string Chunk3ds(std::uint16_t id, const std::string& payload);
// A whole 3DS file: main chunk around an editor chunk holding `editorBody`.
std::string File3ds(const std::string& editorBody);
// An object with one triangle mesh of the given vertices and faces (flags 0)
// and optional extra chunks inside the face list (material groups).
std::string Object3ds(const std::string& name, const std::vector<float>& xyz, const std::vector<std::uint16_t>& faces,
                      const std::string& faceChildren = {}, const std::string& meshExtra = {});
// A face material group naming `faceCount` faces.
std::string FaceGroup3ds(const std::string& material, std::uint16_t faceCount);
// A material with a byte colour and optional texture map children.
std::string Material3ds(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        const std::string& mapChildren = {});

// A GLB container; the JSON and BIN chunk lengths are the given ones (no
// padding added) unless `pad` is true.
std::string Glb(const std::string& json, const std::string& bin, bool pad = true);

// A 1 m cube centred on its origin, as a GLB file (metres).
std::string UnitCubeGlb();

// A PNG image of one colour.
std::string PngBytes(int width, int height, unsigned char r, unsigned char g, unsigned char b);

// Unpacks one entry of a ZIP archive to `out`; false when it is not there.
bool ExtractZipEntry(const std::filesystem::path& zip, const std::string& entryName, const std::filesystem::path& out);

}  // namespace fixtures
