/*
 * Builds small binary model files in memory, so that tests can state the exact bytes a loader will
 * see. The Put functions append numbers with the lowest byte first, and the other builders join
 * such pieces into 3DS chunks or a GLB container. A chunk stores the length of its contents, so
 * nested structures are put together from the inside out. Two helpers stand apart: one encodes a
 * PNG through wxWidgets, the other copies an entry of a zip archive to disk.
 */
#include "model_fixtures.h"

#include <cstring>
#include <fstream>
#include <memory>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "core/base/wx_string_adapter.h"
#include "core/base/zip_archive.h"

namespace fixtures {

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Shifts instead of copying memory, so the byte order does not depend on the machine: 0x01020304
// is stored as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutF32(std::string& out, float v) {
    std::uint32_t bits = 0;
    // Takes the bit pattern of the float. A cast would convert the value and lose its fraction.
    std::memcpy(&bits, &v, 4);
    PutU32(out, bits);
}

std::string U16(std::uint16_t v) {
    std::string s;
    PutU16(s, v);
    return s;
}

std::string Floats(const std::vector<float>& values) {
    std::string s;
    for (float v : values)
        PutF32(s, v);
    return s;
}

std::string U16s(const std::vector<std::uint16_t>& values) {
    std::string s;
    for (auto v : values)
        PutU16(s, v);
    return s;
}

std::string U32s(const std::vector<std::uint32_t>& values) {
    std::string s;
    for (auto v : values)
        PutU32(s, v);
    return s;
}

// The terminating zero has to be added as a counted string; appending an ordinary "\0" literal
// would add nothing.
std::string Name(const std::string& s) { return s + std::string(1, '\0'); }

std::string Chunk3ds(std::uint16_t id, const std::string& payload) {
    std::string out;
    PutU16(out, id);
    // The stored length includes the chunk's own 6-byte header, so a payload of 3 bytes is written
    // as 9.
    PutU32(out, static_cast<std::uint32_t>(payload.size() + 6));
    return out + payload;
}

// With an empty body the inner chunk is 6 bytes long and the outer one 12.
std::string File3ds(const std::string& editorBody) { return Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, editorBody)); }

// Expects three floats per vertex and three indices per face. Indices left over at the end are
// ignored by both the count and the loop: seven of them give two faces. The counts are 16-bit, so
// a list of more than 65,535 vertices or faces cannot be described. Indices are not checked, which
// lets a test write wrong ones.
std::string Object3ds(const std::string& name, const std::vector<float>& xyz, const std::vector<std::uint16_t>& faces,
                      const std::string& faceChildren, const std::string& meshExtra) {
    std::string vertexList = U16(static_cast<std::uint16_t>(xyz.size() / 3)) + Floats(xyz);
    std::string faceList = U16(static_cast<std::uint16_t>(faces.size() / 3));
    for (std::size_t i = 0; i + 2 < faces.size(); i += 3) {
        // A face takes four 16-bit numbers, the three corners and a flags word that is left at 0.
        faceList += U16s({faces[i], faces[i + 1], faces[i + 2], 0});
    }
    // Goes inside the face list chunk, because face groups are its children. Without faces that
    // chunk is not written, and faceChildren is dropped with it.
    faceList += faceChildren;
    std::string mesh = Chunk3ds(0x4110, vertexList);
    if (!faces.empty())
        mesh += Chunk3ds(0x4120, faceList);
    mesh += meshExtra;
    return Chunk3ds(0x4000, Name(name) + Chunk3ds(0x4100, mesh));
}

// Assigns the material to the faces 0 to faceCount - 1. The result is meant to be passed to
// Object3ds as faceChildren, and the material name must match one written by Material3ds.
std::string FaceGroup3ds(const std::string& material, std::uint16_t faceCount) {
    std::string body = Name(material) + U16(faceCount);
    for (std::uint16_t i = 0; i < faceCount; ++i)
        body += U16(i);
    return Chunk3ds(0x4130, body);
}

std::string Material3ds(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        const std::string& mapChildren) {
    std::string rgb;
    rgb.push_back(static_cast<char>(r));
    rgb.push_back(static_cast<char>(g));
    rgb.push_back(static_cast<char>(b));
    // The colour sits in a chunk of its own within the colour property: three bytes make an inner
    // chunk of 9 and an outer one of 15.
    std::string body = Chunk3ds(0xA000, Name(name)) + Chunk3ds(0xA020, Chunk3ds(0x0011, rgb));
    if (!mapChildren.empty())
        body += Chunk3ds(0xA200, mapChildren);
    return Chunk3ds(0xAFFF, body);
}

// Writes the header, the JSON chunk and, unless bin is empty, the BIN chunk. The JSON is not
// checked, so broken text can be wrapped as well. With padding, "{}" and 6 binary bytes grow to 4
// and 8, and the total is 12 + 8 + 4 + 8 + 8 = 40.
std::string Glb(const std::string& json, const std::string& bin, bool pad) {
    std::string j = json, b = bin;
    if (pad) {
        // JSON is filled with spaces, which a parser skips, and the binary part with zeros. This
        // has to come before the lengths are written, since they count the padding.
        while (j.size() % 4)
            j.push_back(' ');
        while (b.size() % 4)
            b.push_back('\0');
    }
    std::string out = "glTF";
    PutU32(out, 2);
    const bool hasBin = !bin.empty();
    PutU32(out, static_cast<std::uint32_t>(12 + 8 + j.size() + (hasBin ? 8 + b.size() : 0)));
    PutU32(out, static_cast<std::uint32_t>(j.size()));
    out += "JSON";
    out += j;
    if (hasBin) {
        PutU32(out, static_cast<std::uint32_t>(b.size()));
        // The length is given because the type ends in a zero byte, at which the plain constructor
        // would stop after three characters.
        out += std::string("BIN\0", 4);
        out += b;
    }
    return out;
}

// Fills the whole picture with one colour, so a test can check any pixel. wxWidgets can write the
// format only if its PNG handler was registered beforehand.
std::string PngBytes(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, wxBITMAP_TYPE_PNG);
    std::string out(stream.GetSize(), '\0');
    stream.CopyTo(out.data(), out.size());
    return out;
}

// Takes the first entry whose full name matches exactly. If there is none, it returns false
// without creating the output file or its folder.
bool ExtractZipEntry(const std::filesystem::path& zip, const std::string& entryName, const std::filesystem::path& out) {
    zip_utils::ZipArchive archive(zip);
    for (std::size_t i = 0; i < archive.Entries().size(); ++i) {
        if (archive.Entries()[i].name != entryName)
            continue;
        std::filesystem::create_directories(out.parent_path());
        std::ofstream o(out, std::ios::binary);
        archive.ReadEntry(i, [&](const char* data, std::size_t size) {
            o.write(data, static_cast<std::streamsize>(size));
            return true;
        });
        // The state of the stream covers a file that could not be opened as well as a failed
        // write.
        return static_cast<bool>(o);
    }
    return false;
}

// A cube of side 1 around the origin, with its 8 corners shared by 12 triangles. The positions
// take 96 bytes and the indices 72, together 168, a multiple of four. The lengths and offsets in
// the JSON follow from the data, but the counts 8 and 36 and the min and max values are written by
// hand and must be changed along with the lists.
std::string UnitCubeGlb() {
    const std::vector<float> xyz = {-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                    -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
    const std::vector<std::uint16_t> faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                              1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    std::string bin = Floats(xyz);
    const std::size_t positions = bin.size();
    bin += U16s(faces);
    const std::size_t indices = bin.size() - positions;
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
        R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(positions) +
        R"(},{"buffer":0,"byteOffset":)" + std::to_string(positions) + R"(,"byteLength":)" + std::to_string(indices) +
        R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-0.5,-0.5,-0.5],"max":[0.5,0.5,0.5]},)"
        R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    return Glb(json, bin);
}

}  // namespace fixtures
