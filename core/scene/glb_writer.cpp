/*
 * Turns triangle data into a binary glTF container and saves it. BuildPrimitiveGlbBytes computes
 * bounds and normals, packs positions, normals and indices into one binary chunk, and then writes
 * the JSON that describes them; the chunk has to come first because the JSON quotes its offsets
 * and size. WritePrimitiveGlb puts those bytes on disk through a temporary file, and
 * WritePrimitiveSpecGlb picks the mesh for a reference and passes it on.
 */
#include "core/scene/glb_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

void AppendU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        // The lowest byte goes first whatever the host's order: 2 becomes 02 00 00 00.
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    }
}

template <class T>
void AppendRaw(std::string& out, const std::vector<T>& values) {
    // glTF is little-endian, like every platform this runs on.
    static_assert(std::endian::native == std::endian::little);
    // The elements are copied as they lie in memory, so T must be a plain number type.
    const auto* bytes = reinterpret_cast<const char*>(values.data());
    out.append(bytes, values.size() * sizeof(T));
}

// glTF wants chunks to end on a multiple of four bytes. The fill differs by chunk: spaces keep the
// JSON valid, zeros pad the binary data.
void PadTo4(std::string& out, char fill) {
    while (out.size() % 4 != 0) {
        out.push_back(fill);
    }
}

// "%g" in the classic locale: six significant digits, trailing zeros dropped.
std::string FormatFloat(float value) {
    std::array<char, 32> buf{};
    // std::to_chars ignores the locale, so a decimal comma can never get into the JSON. Six digits
    // also hide the widening to double: 0.1f is written as 0.1.
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(value), std::chars_format::general, 6);
    return std::string(buf.data(), r.ptr);
}

std::string FloatArray(const float (&v)[3]) {
    std::string out = "[";
    out.append(FormatFloat(v[0])).append(",").append(FormatFloat(v[1])).append(",").append(FormatFloat(v[2]));
    out.append("]");
    return out;
}

std::string BufferView(std::size_t offset, std::size_t length, int target) {
    std::string out = "{\"buffer\":0,\"byteOffset\":";
    out.append(std::to_string(offset)).append(",\"byteLength\":").append(std::to_string(length));
    out.append(",\"target\":").append(std::to_string(target)).append("}");
    return out;
}

}  // namespace

std::string BuildPrimitiveGlbBytes(const PrimitiveMeshData& data) {
    // Floats beyond the last full triple are ignored: 10 floats make 3 vertices, and the copy
    // below takes 9 of them.
    const std::size_t vertexCount = data.positions.size() / 3;
    if (vertexCount == 0 || data.indices.empty()) {
        return {};
    }
    const std::vector<float> positions(data.positions.begin(),
                                       data.positions.begin() + static_cast<std::ptrdiff_t>(vertexCount * 3));
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // The bounds start at the first vertex, not at zero, so a mesh away from the origin does
        // not get bounds that include it.
        lo[a] = hi[a] = positions[a];
    }
    for (std::size_t k = 0; k < vertexCount; ++k) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], positions[k * 3 + a]);
            hi[a] = std::max(hi[a], positions[k * 3 + a]);
        }
    }

    std::vector<float> normals;
    // The loop below needs three floats per vertex in normals and brings each triple to unit
    // length.
    AccumulateFaceVectors(positions, data.indices, normals);
    for (std::size_t k = 0; k < vertexCount; ++k) {
        float* n = normals.data() + k * 3;
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A normal of almost no length, as when face vectors cancel out, cannot be normalised; +z
        // stands in because glTF requires unit normals.
        if (len > 1e-8f) {
            n[0] /= len;
            n[1] /= len;
            n[2] /= len;
        } else {
            n[0] = 0.0f;
            n[1] = 0.0f;
            n[2] = 1.0f;
        }
    }

    std::string bin;
    AppendRaw(bin, positions);
    // Lengths are taken before padding and offsets after it, so each view covers its data only and
    // starts on a multiple of four.
    const std::size_t positionsLength = bin.size();
    PadTo4(bin, '\0');
    const std::size_t normalsOffset = bin.size();
    AppendRaw(bin, normals);
    const std::size_t normalsLength = bin.size() - normalsOffset;
    PadTo4(bin, '\0');
    const std::size_t indicesOffset = bin.size();
    AppendRaw(bin, data.indices);
    const std::size_t indicesLength = bin.size() - indicesOffset;
    // Only the 16-bit indices can need this: three of them take 6 bytes and get 2 more.
    PadTo4(bin, '\0');

    const std::string vc = std::to_string(vertexCount);
    std::string json;
    json += "{\"asset\":{\"version\":\"2.0\"}";
    json += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]";
    // The order fixes the numbering: views 0, 1 and 2 are positions, normals and indices, and the
    // accessors and the mesh below refer to them in that order.
    json += ",\"bufferViews\":[" + BufferView(0, positionsLength, 34962) + "," +
            BufferView(normalsOffset, normalsLength, 34962) + "," + BufferView(indicesOffset, indicesLength, 34963) +
            "]";
    json += ",\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + vc +
            ",\"type\":\"VEC3\",\"min\":" + FloatArray(lo) + ",\"max\":" + FloatArray(hi) + "}";
    json += ",{\"bufferView\":1,\"componentType\":5126,\"count\":" + vc + ",\"type\":\"VEC3\"}";
    json += ",{\"bufferView\":2,\"componentType\":5123,\"count\":" + std::to_string(data.indices.size()) +
            ",\"type\":\"SCALAR\"}]";
    json += ",\"materials\":[{\"doubleSided\":true}]";
    json += ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,"
            "\"material\":0}]}]";
    json += ",\"nodes\":[{\"mesh\":0}]";
    json += ",\"scenes\":[{\"nodes\":[0]}]";
    json += ",\"scene\":0}";
    // The JSON must have its final size before the lengths below are written, as both the total
    // and the chunk length include the padding.
    PadTo4(json, ' ');

    std::string out;
    // The 28 bytes are a 12-byte file header plus 8 bytes of length and type for each of the two
    // chunks.
    out.reserve(28 + json.size() + bin.size());
    out.append("glTF", 4);
    AppendU32(out, 2);
    AppendU32(out, static_cast<std::uint32_t>(28 + json.size() + bin.size()));
    AppendU32(out, static_cast<std::uint32_t>(json.size()));
    out.append("JSON", 4);
    out += json;
    AppendU32(out, static_cast<std::uint32_t>(bin.size()));
    // The explicit count keeps the zero byte, which belongs to the chunk type.
    out.append("BIN\0", 4);
    out += bin;
    return out;
}

bool WritePrimitiveGlb(const PrimitiveMeshData& data, const std::filesystem::path& outputPath) {
    const std::string bytes = BuildPrimitiveGlbBytes(data);
    if (bytes.empty()) {
        return false;
    }
    std::error_code ec;
    if (outputPath.has_parent_path()) {
        // A failure here is not tested on its own; opening the temporary file then fails and
        // returns false.
        std::filesystem::create_directories(outputPath.parent_path(), ec);
    }
    std::filesystem::path temp = outputPath;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late write error such as a full disk shows in the test
        // that follows.
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // The target is replaced only at this point, so earlier failures leave an existing file as it
    // was.
    std::filesystem::rename(temp, outputPath, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool WritePrimitiveSpecGlb(const std::string& spec, const std::filesystem::path& outputPath) {
    const std::string n = NormalizeModelRef(spec);
    if (IsCubeRef(n)) {
        return WritePrimitiveGlb(BuildUnitCubeData(), outputPath);
    }
    if (IsSphereRef(n)) {
        return WritePrimitiveGlb(BuildUnitSphereData(), outputPath);
    }
    if (IsCylinderRef(n)) {
        core::CylinderShape shape;
        shape.axis = 2;  // a generated file name alone stands along z
        // Only a "primitive:cylinder" text carries parameters. Other cylinder references keep the
        // default sizes, with the axis set above.
        if (n.rfind("primitive:cylinder", 0) == 0) {
            shape = ParseCylinderSpec(spec);
        }
        return WritePrimitiveGlb(BuildCylinderData(shape.top, shape.bottom, shape.height, shape.axis), outputPath);
    }
    return false;
}
