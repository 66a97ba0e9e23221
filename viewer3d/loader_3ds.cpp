/*
 * Reads a 3DS model held in memory as nested chunks and turns it into one mesh, with an averaged
 * colour, texture coordinates, normals and, when the named image is found, a texture. Load3DS
 * walks the outer levels and hands object and material blocks to helpers, which share one Reader
 * and so one read position. Materials go into a table that face lists look up later, so a material
 * counts only for objects that follow it in the file. Once a read fails, the walks at all levels
 * end and what was gathered so far is still used. The texture is searched by file name alone,
 * first upwards from the model's folder, then below it.
 */
#include "viewer3d/loader_3ds.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <bit>
#include <system_error>

#include "core/base/file_utils.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "viewer3d/mesh_texture.h"

namespace {

namespace fs = std::filesystem;

// A read position over the file's bytes. A read past the end fails and, as
// with a stream, every later read fails too.
class Reader {
public:
    // Keeps a reference and no copy, so the string must outlive the reader.
    explicit Reader(const std::string& bytes) : data_(bytes) {}

    std::uint64_t pos() const { return pos_; }
    bool failed() const { return failed_; }
    // The target is not checked here: a position past the end is accepted and makes the next read
    // of a byte or more fail. After a failure the position stays where it is.
    void seek(std::uint64_t to) {
        if (!failed_)
            pos_ = to;
    }

    bool readBytes(void* out, std::size_t n) {
        if (failed_ || pos_ > data_.size() || data_.size() - pos_ < n) {
            failed_ = true;
            return false;
        }
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // Copies what is left up to `n` bytes; a short copy fails the reader.
    // Nothing is asked of `out` when `n` is 0 (an empty list has no storage).
    std::size_t readUpTo(void* out, std::size_t n) {
        if (n == 0 && !failed_)
            return 0;
        // Unlike readBytes, which copies nothing when too little is left, this hands over the part
        // that exists. With 10 bytes left and 12 asked, 10 are copied and the reader is failed
        // afterwards.
        if (failed_ || pos_ >= data_.size()) {
            failed_ = true;
            return 0;
        }
        const std::size_t have = std::min<std::uint64_t>(n, data_.size() - pos_);
        std::memcpy(out, data_.data() + pos_, have);
        pos_ += have;
        if (have < n)
            failed_ = true;
        return have;
    }
    bool u8(std::uint8_t& v) { return readBytes(&v, 1); }
    bool u16(std::uint16_t& v) {
        unsigned char b[2];
        if (!readBytes(b, 2))
            return false;
        // The low byte comes first, so the bytes 10 41 (hex) give 0x4110.
        v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(std::uint32_t& v) {
        unsigned char b[4];
        if (!readBytes(b, 4))
            return false;
        // Widened before shifting, because a byte of 128 or more shifted by 24 does not fit a
        // signed int.
        v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
            (std::uint32_t{b[3]} << 24);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t bits = 0;
        if (!u32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }

private:
    const std::string& data_;
    std::uint64_t pos_ = 0;
    bool failed_ = false;
};

struct Chunk {
    std::uint16_t id = 0;
    // Absolute offset taken from the stored length, which is not compared with the file size or
    // with the enclosing chunk.
    std::uint64_t end = 0;  // position after the chunk
};

// Reads a chunk header. False when it cannot be read or its length is below
// the header's own 6 bytes (which ends the walk of the level).
bool ReadChunk(Reader& r, Chunk& c) {
    std::uint32_t length = 0;
    if (!r.u16(c.id) || !r.u32(length) || length < 6) {
        return false;
    }
    // The stored length includes the 6 header bytes already read. A header at offset 100 with
    // length 20 leaves the position at 106 and gives the end 120. The end is never before the
    // current position, so seeking to it always moves a walk forward.
    c.end = r.pos() + length - 6;
    return true;
}

// White by default, which is what a material without a readable colour gets.
struct Rgb {
    float r = 1.0f, g = 1.0f, b = 1.0f;
};

// Sum of material colours weighted by face count; Load3DS divides it by faces at the end.
struct ColorAccumulator {
    double r = 0.0, g = 0.0, b = 0.0;
    std::uint64_t faces = 0;
};

using MaterialTable = std::map<std::string, Rgb>;

// Stops at the zero byte, the chunk's end or a failed read. The zero is consumed, so data stored
// behind the name can be read straight away.
std::string Read3dsString(Reader& r, std::uint64_t end) {
    std::string out;
    std::uint8_t c = 0;
    while (r.pos() < end && r.u8(c) && c != 0) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Takes the first colour chunk it recognises, as floats or as bytes, and skips others. It may
// return before `end`; the caller seeks on to the end of the chunk.
Rgb Read3dsColor(Reader& r, std::uint64_t end) {
    Rgb color;
    Chunk c;
    while (r.pos() < end && ReadChunk(r, c)) {
        if (c.id == 0x0010 || c.id == 0x0013) {
            // The chain stops at the first failed read, and the remaining components keep their
            // 1.0.
            r.f32(color.r) && r.f32(color.g) && r.f32(color.b);
            break;
        }
        if (c.id == 0x0011 || c.id == 0x0012) {
            std::uint8_t b[3];
            for (std::uint8_t& v : b) {
                // A missing byte counts as full intensity, in line with the white default.
                if (!r.u8(v))
                    v = 255;
            }
            // Bytes are scaled to 0..1, so 51 becomes 0.2.
            color = {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f};
            break;
        }
        r.seek(c.end);
    }
    return color;
}

// Indices in the file count from the object's own first vertex; `base` shifts them to the shared
// vertex list, so index 2 with base 8 is stored as 10. The vertex list must come before the faces:
// with objectVertices still 0, no face passes the range check.
void Read3dsFaces(Reader& r, const Chunk& chunk, Mesh& mesh, std::size_t base, std::size_t objectVertices,
                  const MaterialTable& materials, ColorAccumulator& accum) {
    std::uint16_t count = 0;
    if (!r.u16(count))
        return;
    mesh.indices.reserve(mesh.indices.size() + std::size_t{count} * 3);
    for (std::uint16_t f = 0; f < count; ++f) {
        std::uint16_t a = 0, b = 0, c = 0, flags = 0;
        // The flags are not used but must be read to reach the next face.
        if (!r.u16(a) || !r.u16(b) || !r.u16(c) || !r.u16(flags))
            return;
        // The last test keeps base plus index within 32 bits, so the casts below lose nothing.
        if (a >= objectVertices || b >= objectVertices || c >= objectVertices || base + objectVertices > UINT32_MAX) {
            continue;  // names a vertex the object does not have
        }
        mesh.indices.insert(mesh.indices.end(),
                            {static_cast<std::uint32_t>(base + a), static_cast<std::uint32_t>(base + b),
                             static_cast<std::uint32_t>(base + c)});
    }
    Chunk child;
    // Behind the faces come sub-chunks that assign materials to groups of faces.
    while (r.pos() < chunk.end && ReadChunk(r, child)) {
        if (child.id == 0x4130) {
            const std::string name = Read3dsString(r, child.end);
            std::uint16_t n = 0;
            if (r.u16(n)) {
                // Only the number of faces is used; the seek below passes over the rest of the
                // group. A name not in the table adds neither colour nor faces, so it does not
                // shift the average.
                const auto it = materials.find(name);
                if (it != materials.end()) {
                    accum.r += double{it->second.r} * n;
                    accum.g += double{it->second.g} * n;
                    accum.b += double{it->second.b} * n;
                    accum.faces += n;
                }
            }
        }
        r.seek(child.end);
    }
}

void Read3dsTriMesh(Reader& r, std::uint64_t end, Mesh& mesh, std::size_t base, const MaterialTable& materials,
                    ColorAccumulator& accum) {
    std::size_t uvBase = base;
    std::size_t objectVertices = 0;
    Chunk c;
    while (r.pos() < end && ReadChunk(r, c)) {
        if (c.id == 0x4110) {
            std::uint16_t count = 0;
            if (!r.u16(count))
                return;
            const std::size_t before = mesh.vertices.size();
            mesh.vertices.resize(before + std::size_t{count} * 3, 0.0f);
            // Little-endian floats read as one block; a short read leaves zeros.
            static_assert(std::endian::native == std::endian::little);
            r.readUpTo(mesh.vertices.data() + before, std::size_t{count} * 3 * sizeof(float));
            uvBase = before / 3;
            // The declared count holds even after a short read, since the resize has already made
            // that many vertices.
            objectVertices = count;
            continue;  // the next chunk follows the data
        }
        if (c.id == 0x4120) {
            Read3dsFaces(r, c, mesh, base, objectVertices, materials, accum);
        } else if (c.id == 0x4140) {
            std::uint16_t count = 0;
            // Coordinates are taken only when there is one pair for each vertex of the object;
            // otherwise the chunk is skipped.
            if (r.u16(count) && objectVertices != 0 && count == objectVertices) {
                // Growing to the end of this object also gives zero pairs to earlier objects
                // without coordinates, which keeps uvs parallel to vertices. With 8 such vertices
                // before an object of 4, the size becomes 24 and writing starts at 16.
                const std::size_t need = 2 * (uvBase + objectVertices);
                if (mesh.uvs.size() < need)
                    mesh.uvs.resize(need, 0.0f);
                for (std::size_t i = 0; i < count; ++i) {
                    float u = 0.0f, v = 0.0f;
                    if (!r.f32(u))
                        u = 0.0f;
                    if (!r.f32(v))
                        v = 0.0f;
                    mesh.uvs[2 * (uvBase + i)] = u;
                    mesh.uvs[2 * (uvBase + i) + 1] = 1.0f - v;  // v = 0 is the top row
                }
                continue;
            }
        }
        r.seek(c.end);
    }
}

// textureName is shared by all materials of the file, as the mesh takes a single texture. The last
// non-empty name from a 0xA300 chunk wins.
void Read3dsMaterial(Reader& r, std::uint64_t end, MaterialTable& materials, std::string& textureName) {
    std::string name;
    Rgb color;
    Chunk c;
    while (r.pos() < end && ReadChunk(r, c)) {
        if (c.id == 0xA000) {
            name = Read3dsString(r, c.end);
        } else if (c.id == 0xA020) {
            color = Read3dsColor(r, c.end);
        } else if (c.id == 0xA200) {
            Chunk g;
            while (r.pos() < c.end && ReadChunk(r, g)) {
                if (g.id == 0xA300) {
                    std::string map = Read3dsString(r, g.end);
                    if (!map.empty())
                        textureName = std::move(map);
                } else if (textureName.empty()) {
                    textureName = Read3dsString(r, g.end);
                }
                r.seek(g.end);
            }
        }
        r.seek(c.end);
    }
    // Stored only after the whole block is read, because name and colour may come in either order.
    // A repeated name replaces the earlier colour, and a block without a name is dropped.
    if (!name.empty()) {
        materials[name] = color;
    }
}

// The file-name part of a name written by another program, whichever
// separator it used.
std::string TextureFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    // These would name a folder. The empty result, also given for a name ending in a separator,
    // makes the search give up at once.
    if (leaf == "." || leaf == "..")
        leaf.clear();
    return leaf;
}

// True when `inner` is `outer` or lies below it (both made absolute and
// normalised lexically).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    const fs::path a = inner.lexically_normal();
    const fs::path b = outer.lexically_normal();
    auto ai = a.begin();
    // Compares whole path components, not characters, so /data/ab is not within /data/a.
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty() && std::next(bi) == b.end())
            break;  // trailing separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

}  // namespace

// Folders are ignored on both sides; only the last path components are compared.
bool FileNameEqualsIgnoreCase(const fs::path& a, const fs::path& b) {
    return ToLower(a.filename().string()) == ToLower(b.filename().string());
}

// Searches below `folder` within fixed limits and leaves `found` untouched when it returns false.
// Directory order is unspecified, so among several matches any one may be returned.
bool FindFileCaseInsensitive(const fs::path& folder, const fs::path& wanted, fs::path& found) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        return false;
    }
    constexpr int kMaxDepth = 4;
    constexpr int kMaxFiles = 5000;
    int compared = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // Errors go to `ec` and end the search as not found instead of throwing.
    for (const fs::recursive_directory_iterator endIt; !ec && it != endIt; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code sec;
        // Links are neither followed nor accepted as a match, which keeps the walk from leaving
        // the folder or going round in circles.
        if (entry.is_symlink(sec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (entry.is_directory(sec)) {
            // Direct children have depth 0, so files are found up to four folders below the start.
            if (it.depth() >= kMaxDepth)
                it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(sec))
            continue;
        if (FileNameEqualsIgnoreCase(entry.path(), wanted)) {
            found = entry.path();
            return true;
        }
        // Only regular files that did not match count towards the limit.
        if (++compared >= kMaxFiles)
            break;
    }
    return false;
}

bool Resolve3dsTexturePath(const fs::path& modelFolder, const std::string& textureName, fs::path& found,
                           const fs::path& searchRoot) {
    const std::string leaf = TextureFileName(textureName);
    if (leaf.empty()) {
        return false;
    }
    const fs::path name = PathFromUtf8(leaf);
    // The walk up stops at the search root; a root that does not contain the
    // model's folder limits it to that folder.
    std::error_code ec;
    const fs::path start = fs::absolute(modelFolder.empty() ? fs::path(".") : modelFolder, ec);
    // Without a search root the upward walk tries just the model's folder.
    fs::path top = searchRoot.empty() ? start : fs::absolute(searchRoot, ec);
    if (ec || !IsWithin(start, top)) {
        top = start;
    }
    const fs::path stop = top.lexically_normal();
    // With the model in /data/parts/a and the root /data, this tries /data/parts/a, /data/parts
    // and /data, and the nearest file wins.
    for (fs::path folder = start.lexically_normal();; folder = folder.parent_path()) {
        const fs::path candidate = folder / name;
        if (fs::exists(candidate)) {
            found = candidate;
            return true;
        }
        // A root written with a trailing separator never compares equal to `folder`, so the test
        // on the parent ends the walk there. The middle test ends it at the top of the file
        // system, where a path is its own parent.
        if (folder == stop || folder == folder.parent_path() || !IsWithin(folder.parent_path(), stop)) {
            break;
        }
    }
    // Reached only when no folder on the way up has the exact name; this pass ignores case and
    // goes down from the model's folder.
    return FindFileCaseInsensitive(modelFolder.empty() ? fs::path(".") : modelFolder, name, found);
}

bool Load3dsTexture(const fs::path& modelFolder, const std::string& textureName, Mesh& mesh,
                    const fs::path& searchRoot) {
    fs::path file;
    if (!Resolve3dsTexturePath(modelFolder, textureName, file, searchRoot)) {
        return false;
    }
    return LoadTextureFile(file, mesh);
}

// Adds to what the mesh already holds and does not clear it. When it returns false, the mesh may
// contain part of the file's data.
bool Load3DS(const std::string& path, Mesh& mesh, const std::string& textureSearchRoot) {
    const fs::path file = PathFromUtf8(path);
    const std::optional<std::string> bytes = core::ReadWholeFile(file);
    if (!bytes) {
        return false;
    }
    Reader r(*bytes);
    std::uint16_t mainId = 0;
    std::uint32_t mainLength = 0;
    if (!r.u16(mainId) || !r.u32(mainLength) || mainId != 0x4D4D) {
        return false;
    }
    const std::uint64_t mainEnd = mainLength;  // the main chunk starts at offset 0

    MaterialTable materials;
    ColorAccumulator accum;
    std::string textureName;
    Chunk c;
    while (r.pos() < mainEnd && ReadChunk(r, c)) {
        if (c.id == 0x3D3D) {
            Chunk e;
            while (r.pos() < c.end && ReadChunk(r, e)) {
                if (e.id == 0x4000) {
                    // The name has to be read all the same, because the object's sub-chunks begin
                    // right behind it.
                    Read3dsString(r, e.end);  // object name, not used
                    Chunk o;
                    while (r.pos() < e.end && ReadChunk(r, o)) {
                        if (o.id == 0x4100) {
                            // The vertex count before this object becomes its base, so objects
                            // follow one another in the shared lists.
                            Read3dsTriMesh(r, o.end, mesh, mesh.vertices.size() / 3, materials, accum);
                        }
                        // Seeking to the end of its own chunk puts each level back in step,
                        // whether a helper stopped early or read too far.
                        r.seek(o.end);
                    }
                } else if (e.id == 0xAFFF) {
                    Read3dsMaterial(r, e.end, materials, textureName);
                }
                r.seek(e.end);
            }
        }
        r.seek(c.end);
    }

    const bool ok = !mesh.vertices.empty() && !mesh.indices.empty();
    if (ok && accum.faces > 0) {
        // Average by face: 100 faces with red 1.0 and 300 with red 0.2 give (100 + 60) / 400 =
        // 0.4.
        mesh.color[0] = static_cast<float>(accum.r / static_cast<double>(accum.faces));
        mesh.color[1] = static_cast<float>(accum.g / static_cast<double>(accum.faces));
        mesh.color[2] = static_cast<float>(accum.b / static_cast<double>(accum.faces));
        mesh.hasColor = true;
    }
    // Objects after the last one with coordinates have none yet; zeros bring uvs to two values per
    // vertex. Empty uvs stay empty.
    if (!mesh.uvs.empty()) {
        mesh.uvs.resize(2 * (mesh.vertices.size() / 3), 0.0f);
    }
    if (ok) {
        if (!textureName.empty()) {
            // The result is ignored on purpose of the return value below: a model whose texture
            // cannot be loaded still counts as loaded.
            Load3dsTexture(file.parent_path(), textureName, mesh, PathFromUtf8(textureSearchRoot));
        }
        ComputeNormals(mesh);
    }
    return ok;
}
