/*
 * Reads a binary glTF container and merges its triangles into one Mesh. The container reader
 * splits the file into JSON text and BIN bytes, the parser turns the text into a document, and a
 * loader object walks the node tree, carrying each world matrix down to the primitives of a node's
 * mesh. A primitive's accessors are checked against the BIN bytes before its vertices are
 * appended, and its material may supply the one colour and the one texture. A primitive refused by
 * these checks is skipped while the others still load; normals follow once at the end.
 */
#include "viewer3d/loader_glb.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <wx/base64.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/console/console_sink.h"
#include "viewer3d/mesh_texture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint32_t kGlbMagic = 0x46546C67u;
constexpr std::uint32_t kChunkJson = 0x4E4F534Au;
constexpr std::uint32_t kChunkBin = 0x004E4942u;
// Bound on node visits of one load, so that a node graph that shares children
// many times over cannot multiply the work without end.
constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 62;
// Counts entries, not distinct nodes, over the whole load: a node reached through two parents uses
// two of the 1,048,576.
constexpr std::size_t kMaxNodeVisits = std::size_t{1} << 20;

// The pointer leads into the document and is valid only while that is alive and unchanged. A
// member whose value is JSON null still gives a non-null pointer, so the type check is a separate
// step.
const json* Member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json* ArrayMember(const json& object, const char* key) {
    const json* m = Member(object, key);
    return m && m->is_array() ? m : nullptr;
}

// The integer value of a member, when it is one.
bool IntMember(const json& object, const char* key, std::int64_t& out) {
    // 1.0 counts as a floating value and is refused. On false `out` keeps the caller's default,
    // such as the -1 that Element rejects.
    const json* m = Member(object, key);
    if (!m || !m->is_number_integer())
        return false;
    // 2^63 and above would turn negative in the signed result.
    if (m->is_number_unsigned() && m->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return false;
    }
    out = m->get<std::int64_t>();
    return true;
}

// A byte count or offset that the file may give as any number: integers as
// they are, floating values truncated. Values outside 0 to `limit` give false.
// A value that is not a number raises the JSON library's type error.
bool ByteValue(const json& value, std::uint64_t limit, std::uint64_t& out) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The negated form also refuses NaN, and the test precedes the cast because converting an
        // out-of-range double to an integer is undefined. 7.9 gives 7; -0.5 gives false.
        if (!(d >= 0.0 && d <= static_cast<double>(limit)))
            return false;
        out = static_cast<std::uint64_t>(d);
        return true;
    }
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return out <= limit;
    }
    const std::int64_t v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > limit)
        return false;
    out = static_cast<std::uint64_t>(v);
    return true;
}

// The element `index` of an array member, when the index is valid.
const json* Element(const json& object, const char* key, std::int64_t index) {
    const json* a = ArrayMember(object, key);
    if (!a || index < 0 || static_cast<std::uint64_t>(index) >= a->size())
        return nullptr;
    return &(*a)[static_cast<std::size_t>(index)];
}

bool ReadU32(std::istream& in, std::uint32_t& v) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    // Shifts give the same value on any host byte order: bytes 02 00 00 00 make 2.
    v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    return true;
}

std::size_t ComponentSize(std::int64_t componentType) {
    switch (componentType) {
    case 5120:
    case 5121:
        return 1;
    case 5122:
    case 5123:
        return 2;
    case 5124:
    case 5125:
    case 5126:
        return 4;
    default:
        return 0;
    }
}

// Where an accessor's elements lie in the BIN bytes: element i starts at offset + i * stride and
// holds elementSize bytes. Interleaved data have a stride larger than the element, for example
// 12-byte positions every 32 bytes. To be used only after ReadGlbAccessor gave true.
struct Accessor {
    std::uint64_t offset = 0;
    std::uint64_t stride = 0;
    std::int64_t componentType = 0;
    std::string type;
    std::uint64_t count = 0;
    std::uint64_t elementSize = 0;
};

Matrix RootMatrix() {
    // glTF (x, y, z) becomes (x, -z, y).
    Matrix m;
    // Each of u, v, w is where one source axis lands, so (1, 2, 3) becomes 1*u + 2*v + 3*w = (1,
    // -3, 2). The change to millimetres comes later, in ReadGlbPrimitive.
    m.u = {1.0f, 0.0f, 0.0f};
    m.v = {0.0f, 0.0f, 1.0f};
    m.w = {0.0f, -1.0f, 0.0f};
    return m;
}

// Extra elements are ignored. On false `out` may already hold the numbers before the bad one, so
// callers use the array only on true.
bool NumbersOf(const json* array, std::size_t needed, double* out) {
    if (!array || !array->is_array() || array->size() < needed)
        return false;
    for (std::size_t i = 0; i < needed; ++i) {
        if (!(*array)[i].is_number())
            return false;
        out[i] = (*array)[i].get<double>();
    }
    return true;
}

wxBitmapType GlbImageTypeFromMime(const json& image) {
    const json* mime = Member(image, "mimeType");
    if (!mime || !mime->is_string())
        return wxBITMAP_TYPE_ANY;
    const std::string& t = mime->get_ref<const std::string&>();
    if (t == "image/png")
        return wxBITMAP_TYPE_PNG;
    if (t == "image/jpeg" || t == "image/jpg")
        return wxBITMAP_TYPE_JPEG;
    if (t == "image/bmp")
        return wxBITMAP_TYPE_BMP;
    return wxBITMAP_TYPE_ANY;
}

// A relative image path that stays inside the model's folder: no root, no
// drive, no "..", whichever separator it uses.
bool ResolveImageUri(const fs::path& folder, const std::string& uri, fs::path& out) {
    if (uri.empty() || uri[0] == '/' || uri[0] == '\\' || uri.find(':') != std::string::npos) {
        return false;
    }
    fs::path joined = folder;
    std::size_t start = 0;
    // "tex//a.png" gives "tex", an empty part and "a.png"; the empty one is dropped. The last part
    // sets start to size + 1, which ends the loop.
    while (start <= uri.size()) {
        std::size_t end = uri.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = uri.size();
        const std::string part = uri.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            joined /= PathFromUtf8(part);
        start = end + 1;
    }
    std::error_code ec;
    // Refusing ".." does not cover symbolic links, so both paths are resolved and then compared.
    // weakly_canonical also accepts a target whose last parts do not exist.
    const fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
    const fs::path target = fs::weakly_canonical(joined, ec);
    if (ec)
        return false;
    // Comparing component by component keeps /m/ab from passing as inside /m/a, which a text
    // prefix would allow.
    const auto mismatch = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (mismatch.first != base.end())
        return false;
    out = joined;
    return true;
}

// One object serves one load: it borrows the document, BIN bytes and mesh, which must outlive it,
// and its visit count is never reset.
class GlbLoader {
public:
    GlbLoader(const GlbFile& file, fs::path folder, Mesh& mesh)
        : doc_(file.document), bin_(file.bin), folder_(std::move(folder)), mesh_(mesh) {}

    bool Run() {
        if (!Member(doc_, "meshes"))
            return false;
        const Matrix root = RootMatrix();
        bool added = false;
        const json* scenes = ArrayMember(doc_, "scenes");
        if (scenes && !scenes->empty()) {
            if (const json* roots = ArrayMember((*scenes)[0], "nodes")) {
                for (const json& n : *roots) {
                    // The visit stands left of ||, so it runs even when an earlier root has
                    // already added something.
                    if (n.is_number_integer())
                        added = VisitGlbNode(n.get<std::int64_t>(), root) || added;
                }
            }
        }
        if (!added) {
            // Without a usable scene, start from the nodes that no node lists
            // as a child, so that each node is placed once, under its parent.
            const json* nodes = ArrayMember(doc_, "nodes");
            if (nodes && !nodes->empty()) {
                std::vector<bool> isChild(nodes->size(), false);
                for (const json& node : *nodes) {
                    if (const json* children = ArrayMember(node, "children")) {
                        for (const json& c : *children) {
                            if (!c.is_number_integer())
                                continue;
                            const std::int64_t k = c.get<std::int64_t>();
                            if (k >= 0 && static_cast<std::uint64_t>(k) < isChild.size())
                                isChild[k] = true;
                        }
                    }
                }
                // A closed cycle has no start here: when node 0 lists 1 and node 1 lists 0, both
                // are marked and neither is visited.
                for (std::size_t k = 0; k < nodes->size(); ++k) {
                    if (!isChild[k])
                        added = VisitGlbNode(static_cast<std::int64_t>(k), root) || added;
                }
            }
        }
        if (added)
            ComputeNormals(mesh_);
        return added;
    }

private:
    // Walks a node and everything below it, depth first (a node before its
    // children, children in list order), without recursion. A node that is
    // already on the current path (a cycle) is not entered again.
    bool VisitGlbNode(std::int64_t start, const Matrix& parent) {
        const json* nodes = ArrayMember(doc_, "nodes");
        if (!nodes)
            return false;
        if (onPath_.size() != nodes->size())
            onPath_.assign(nodes->size(), false);
        struct Frame {
            std::size_t node;
            Matrix world;
            std::size_t nextChild;
        };
        std::vector<Frame> stack;
        bool added = false;
        // Enters one node: appends its mesh's primitives at once, then pushes a frame for its
        // children. An index out of range, a node on the path or a spent visit limit makes it do
        // nothing, and the walk goes on.
        auto enter = [&](std::int64_t index, const Matrix& up) {
            if (index < 0 || static_cast<std::uint64_t>(index) >= nodes->size())
                return;
            const std::size_t k = static_cast<std::size_t>(index);
            const json& node = (*nodes)[k];
            if (!node.is_object() || onPath_[k] || visits_ >= kMaxNodeVisits)
                return;
            ++visits_;
            const Matrix world = MultiplyMatrix(up, GlbNodeTransform(node));
            std::int64_t meshIndex = -1;
            if (IntMember(node, "mesh", meshIndex)) {
                const json* m = Element(doc_, "meshes", meshIndex);
                if (const json* prims = m ? ArrayMember(*m, "primitives") : nullptr) {
                    for (const json& p : *prims)
                        added = ReadGlbPrimitive(p, world) || added;
                }
            }
            onPath_[k] = true;
            stack.push_back({k, world, 0});
        };
        enter(start, parent);
        while (!stack.empty()) {
            Frame& top = stack.back();
            const json* children = ArrayMember((*nodes)[top.node], "children");
            if (!children || top.nextChild >= children->size()) {
                // Unmarked on leaving, so a node shared by two parents is placed under each; the
                // mark stops only cycles.
                onPath_[top.node] = false;
                stack.pop_back();
                continue;
            }
            // nextChild advances before the child is entered, because `top` must not be used after
            // the push.
            const json& c = (*children)[top.nextChild++];
            if (c.is_number_integer()) {
                const Matrix world = top.world;  // `top` may move when the stack grows
                enter(c.get<std::int64_t>(), world);
            }
        }
        return added;
    }

    // Checks an accessor and its buffer view and fills `a` with its place in the BIN bytes; on
    // false `a` may be half filled. An accessor without a buffer view is refused.
    bool ReadGlbAccessor(std::int64_t index, Accessor& a) const {
        const json* acc = Element(doc_, "accessors", index);
        if (!acc || !acc->is_object())
            return false;
        const json* type = Member(*acc, "type");
        std::int64_t count = 0;
        if (!IntMember(*acc, "componentType", a.componentType) || !type || !type->is_string() ||
            !IntMember(*acc, "count", count) || count < 0) {
            return false;
        }
        a.type = type->get<std::string>();
        a.count = static_cast<std::uint64_t>(count);
        std::uint64_t accessorOffset = 0;
        if (const json* off = Member(*acc, "byteOffset")) {
            if (!ByteValue(*off, kMaxOffset, accessorOffset))
                return false;  // a non-number raises
        }
        std::int64_t viewIndex = -1;
        if (!IntMember(*acc, "bufferView", viewIndex))
            return false;
        const json* view = Element(doc_, "bufferViews", viewIndex);
        if (!view)
            return false;
        std::int64_t viewOffset = 0;
        if (Member(*view, "byteOffset") && !IntMember(*view, "byteOffset", viewOffset))
            return false;
        std::int64_t stride = 0;
        if (Member(*view, "byteStride") && !IntMember(*view, "byteStride", stride))
            return false;
        std::int64_t buffer = 0;
        if (Member(*view, "buffer") && (!IntMember(*view, "buffer", buffer) || buffer != 0))
            return false;
        if (viewOffset < 0 || stride < 0)
            return false;

        // VEC3 of 5126 is 4 * 3 = 12 bytes. Zero means an unknown component code or type; refusing
        // it here also keeps the stride nonzero for the division in ElementsFit.
        a.elementSize = ComponentSize(a.componentType) * static_cast<std::uint64_t>(GlbComponentCount(a.type));
        if (a.elementSize == 0)
            return false;
        a.stride = stride != 0 ? static_cast<std::uint64_t>(stride) : a.elementSize;
        if (a.stride < a.elementSize)
            return false;
        // Offsets are below 2^63 each, so the sum cannot wrap.
        a.offset = static_cast<std::uint64_t>(viewOffset) + accessorOffset;
        // Every element, the last one included, lies inside the BIN bytes.
        return a.count == 0 || ElementsFit(a, a.count, a.elementSize);
    }

    // offset + (n - 1) * stride + tail <= BIN length, without overflow.
    bool ElementsFit(const Accessor& a, std::uint64_t n, std::uint64_t tail) const {
        const std::uint64_t len = bin_.size();
        if (n == 0)
            return a.offset <= len;
        // Subtracting from what is left avoids sums that could wrap. With 100 bytes, offset 10,
        // stride 24 and tail 12, room is 78 and 78 / 24 = 3, so four elements fit: the last starts
        // at 82 and ends at 94.
        if (a.offset > len || tail > len - a.offset)
            return false;
        const std::uint64_t room = len - a.offset - tail;
        return (n - 1) <= room / a.stride;
    }

    // The rule that the data of n whole strides fit (refuses an interleaved
    // view whose last stride runs past the buffer).
    bool StridesFit(const Accessor& a, std::uint64_t n) const { return ElementsFit(a, n, a.stride); }

    const unsigned char* At(const Accessor& a, std::uint64_t i) const { return bin_.data() + a.offset + i * a.stride; }

    // Appends one primitive, placed by `world`. The checks that can refuse it, those of the
    // indices included, come before the first write to the mesh, so a result of false leaves the
    // mesh unchanged.
    bool ReadGlbPrimitive(const json& prim, const Matrix& world) {
        const json* attributes = Member(prim, "attributes");
        std::int64_t positionIndex = -1, indicesIndex = -1;
        if (!attributes || !attributes->is_object() || !IntMember(*attributes, "POSITION", positionIndex) ||
            !IntMember(prim, "indices", indicesIndex)) {
            return false;
        }
        Accessor pos, idx;
        if (!ReadGlbAccessor(positionIndex, pos) || pos.componentType != 5126 || pos.type != "VEC3")
            return false;
        if (!ReadGlbAccessor(indicesIndex, idx) || idx.type != "SCALAR" ||
            (idx.componentType != 5121 && idx.componentType != 5123 && idx.componentType != 5125)) {
            return false;
        }
        if (!StridesFit(pos, pos.count) || !StridesFit(idx, idx.count))
            return false;
        // Every primitive is drawn as a triangle list: a list that ends in
        // part of a triangle does not hold together.
        if (idx.count % 3 != 0)
            return false;

        // The number of vertices already in the mesh. This primitive's indices are shifted by it,
        // so with 4 present index 2 becomes 6; the limit keeps the shifted values within 32 bits.
        const std::size_t base = mesh_.vertices.size() / 3;
        if (pos.count > std::numeric_limits<std::uint32_t>::max() - base)
            return false;
        std::vector<std::uint32_t> values(static_cast<std::size_t>(idx.count));
        for (std::uint64_t i = 0; i < idx.count; ++i) {
            const unsigned char* p = At(idx, i);
            std::uint32_t v = 0;
            if (idx.componentType == 5121) {
                v = p[0];
            } else if (idx.componentType == 5123) {
                std::uint16_t s = 0;
                // Copied bytewise because offset and stride come from the file and may leave the
                // value unaligned.
                std::memcpy(&s, p, 2);
                v = s;
            } else {
                std::memcpy(&v, p, 4);
            }
            // Indices are still relative to this primitive here, so the bound is its own position
            // count.
            if (v >= pos.count)
                return false;
            values[i] = v;
        }

        mesh_.vertices.reserve(mesh_.vertices.size() + pos.count * 3);
        for (std::uint64_t i = 0; i < pos.count; ++i) {
            float p[3];
            std::memcpy(p, At(pos, i), sizeof p);
            for (int axis = 0; axis < 3; ++axis) {
                // The axes u, v, w weighted by x, y, z, plus the origin. Under the root matrix
                // alone (1, 2, 3) ends as (1000, -3000, 2000).
                const float placed = p[0] * world.u[axis] + p[1] * world.v[axis] + p[2] * world.w[axis] + world.o[axis];
                mesh_.vertices.push_back(placed * 1000.0f);
            }
        }

        if (mesh_.uvs.size() < 2 * base)
            mesh_.uvs.resize(2 * base, 0.0f);
        // uvs runs parallel to vertices, two numbers per vertex. With base 4 and 3 new positions
        // it is sized to 14, the new slots starting at 8; they stay 0 when no usable texture
        // coordinates follow.
        mesh_.uvs.resize(2 * (base + pos.count), 0.0f);
        ReadGlbTexCoords(prim, *attributes, pos.count, base);

        mesh_.indices.reserve(mesh_.indices.size() + values.size());
        for (const std::uint32_t v : values)
            mesh_.indices.push_back(static_cast<std::uint32_t>(base) + v);
        ApplyGlbMaterial(prim);
        return true;
    }

    const json* MaterialOf(const json& prim) const {
        std::int64_t m = -1;
        if (!IntMember(prim, "material", m))
            return nullptr;
        return Element(doc_, "materials", m);
    }

    // Fills slots that ReadGlbPrimitive has already sized, so it must run after that resize. An
    // early return leaves zeros, and the primitive still counts.
    void ReadGlbTexCoords(const json& prim, const json& attributes, std::uint64_t positions, std::size_t base) {
        std::int64_t set = 0;
        if (const json* material = MaterialOf(prim)) {
            const json* pbr = Member(*material, "pbrMetallicRoughness");
            const json* tex = pbr ? Member(*pbr, "baseColorTexture") : nullptr;
            if (tex && !IntMember(*tex, "texCoord", set))
                set = 0;
            if (set < 1)
                set = 0;
        }
        // A texCoord of 1 asks for TEXCOORD_1 and falls back to TEXCOORD_0 when the primitive
        // lacks it.
        const std::string wanted = "TEXCOORD_" + std::to_string(set);
        const json* attr = Member(attributes, wanted.c_str());
        if (!attr && set != 0)
            attr = Member(attributes, "TEXCOORD_0");
        if (!attr || !attr->is_number_integer())
            return;
        Accessor uv;
        if (!ReadGlbAccessor(attr->get<std::int64_t>(), uv) || uv.componentType != 5126 || uv.type != "VEC2")
            return;
        // With 10 positions and 8 coordinate pairs, 8 are copied and the last two vertices keep 0.
        const std::uint64_t m = std::min(positions, uv.count);
        if (!StridesFit(uv, m))
            return;
        for (std::uint64_t i = 0; i < m; ++i) {
            std::memcpy(&mesh_.uvs[2 * (base + i)], At(uv, i), 2 * sizeof(float));
        }
    }

    // First come, first served across the load: the first usable base colour and the first texture
    // that decodes are kept, whichever primitives they belong to. A colour or texture the mesh
    // held on entry also stays.
    void ApplyGlbMaterial(const json& prim) {
        const json* material = MaterialOf(prim);
        const json* pbr = material ? Member(*material, "pbrMetallicRoughness") : nullptr;
        if (!pbr)
            return;
        double factor[3];
        if (!mesh_.hasColor && NumbersOf(Member(*pbr, "baseColorFactor"), 3, factor)) {
            for (int c = 0; c < 3; ++c)
                mesh_.color[c] = static_cast<float>(std::clamp(factor[c], 0.0, 1.0));
            mesh_.hasColor = true;
        }
        // The width is set only when an image was stored, so after a failed decode a later
        // material can still supply the texture.
        if (mesh_.textureWidth >= 1)
            return;
        const json* tex = Member(*pbr, "baseColorTexture");
        std::int64_t textureIndex = -1, source = -1;
        if (!tex || !IntMember(*tex, "index", textureIndex))
            return;
        const json* texture = Element(doc_, "textures", textureIndex);
        if (!texture || !IntMember(*texture, "source", source))
            return;
        DecodeGlbImage(source);
    }

    // Takes the image from a buffer view when one is named, else from a data URI, else from a file
    // under the model's folder. A buffer view that fails does not fall back to the URI.
    bool DecodeGlbImage(std::int64_t index) {
        EnsureModelImageHandlers();
        const json* image = Element(doc_, "images", index);
        if (!image)
            return false;
        if (Member(*image, "bufferView")) {
            std::int64_t viewIndex = -1;
            if (!IntMember(*image, "bufferView", viewIndex))
                return false;
            const json* view = Element(doc_, "bufferViews", viewIndex);
            if (!view)
                return false;
            const json* off = Member(*view, "byteOffset");
            const json* len = Member(*view, "byteLength");
            std::uint64_t offset = 0, length = 0;
            // Both values are capped at 32 bits, so their 64-bit sum below cannot wrap. A missing
            // length stays 0 and is refused.
            if (off && !ByteValue(*off, UINT32_MAX, offset))
                return false;  // a non-number raises
            if (len && !ByteValue(*len, UINT32_MAX, length))
                return false;
            if (length == 0 || offset + length > bin_.size())
                return false;
            return LoadTextureBytes(bin_.data() + offset, length, GlbImageTypeFromMime(*image), mesh_);
        }
        const json* uri = Member(*image, "uri");
        if (!uri || !uri->is_string())
            return false;
        const std::string& text = uri->get_ref<const std::string&>();
        if (text.size() > 4 && text.compare(0, 5, "data:") == 0) {
            const std::size_t comma = text.find(',');
            if (comma == std::string::npos)
                return false;
            // In strict mode white space or another stray character makes the decoder return an
            // empty buffer, which the length test catches.
            const wxMemoryBuffer bytes =
                wxBase64Decode(text.data() + comma + 1, text.size() - comma - 1, wxBase64DecodeMode_Strict);
            if (bytes.GetDataLen() == 0)
                return false;
            return LoadTextureBytes(bytes.GetData(), bytes.GetDataLen(), GlbImageTypeFromMime(*image), mesh_);
        }
        fs::path file;
        if (!ResolveImageUri(folder_, text, file))
            return false;
        return LoadTextureFile(file, mesh_);
    }

    const json& doc_;
    const std::vector<unsigned char>& bin_;
    fs::path folder_;
    Mesh& mesh_;
    // One flag per node, true while the node has a frame on the stack of VisitGlbNode.
    std::vector<bool> onPath_;
    std::size_t visits_ = 0;
};

}  // namespace

int GlbComponentCount(const std::string& type) {
    if (type == "SCALAR")
        return 1;
    if (type == "VEC2")
        return 2;
    if (type == "VEC3")
        return 3;
    if (type == "VEC4" || type == "MAT2")
        return 4;
    if (type == "MAT3")
        return 9;
    if (type == "MAT4")
        return 16;
    return 0;
}

Matrix GlbNodeTransform(const json& node) {
    Matrix m;
    if (!node.is_object())
        return m;
    // A "matrix" member rules out the separate parts: if it is malformed, the node gets the
    // identity and its translation is ignored.
    if (const json* matrix = Member(node, "matrix")) {
        double v[16];
        if (matrix->is_array() && matrix->size() == 16 && NumbersOf(matrix, 16, v)) {
            // Four numbers per column; the last of each (3, 7, 11, 15) is skipped, as an affine
            // transform does not need that row.
            m.u = {float(v[0]), float(v[1]), float(v[2])};
            m.v = {float(v[4]), float(v[5]), float(v[6])};
            m.w = {float(v[8]), float(v[9]), float(v[10])};
            m.o = {float(v[12]), float(v[13]), float(v[14])};
        }
        return m;
    }
    double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
    // Numbers land in `in` first because NumbersOf can fail halfway: [1, "a", 3] leaves `t` at
    // zero rather than half replaced.
    double in[4];
    if (NumbersOf(Member(node, "translation"), 3, in))
        std::copy(in, in + 3, t);
    if (NumbersOf(Member(node, "scale"), 3, in))
        std::copy(in, in + 3, s);
    if (NumbersOf(Member(node, "rotation"), 4, in))
        std::copy(in, in + 4, q);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Scale applies first, then rotation, then translation, so each factor multiplies one whole
    // axis. The formula expects a unit quaternion: a quarter turn about z (z = w = 0.7071) with
    // scale 1 gives u = (0, 1, 0) and v = (-1, 0, 0).
    m.u = {float(s[0] * (1 - 2 * (y * y + z * z))), float(s[0] * 2 * (x * y + w * z)),
           float(s[0] * 2 * (x * z - w * y))};
    m.v = {float(s[1] * 2 * (x * y - w * z)), float(s[1] * (1 - 2 * (x * x + z * z))),
           float(s[1] * 2 * (y * z + w * x))};
    m.w = {float(s[2] * 2 * (x * z + w * y)), float(s[2] * 2 * (y * z - w * x)),
           float(s[2] * (1 - 2 * (x * x + y * y)))};
    m.o = {float(t[0]), float(t[1]), float(t[2])};
    return m;
}

namespace {

// The JSON text and the BIN chunk of a GLB container, checked; on failure
// false and one of the texts of ParseGlbFile.
bool ReadGlbChunks(const std::string& path, std::string& jsonText, std::vector<unsigned char>& bin,
                   std::string& error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = "No se puede abrir el archivo";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff fileSize = in.tellg();
    in.seekg(0, std::ios::beg);
    std::uint32_t magic = 0, version = 0, total = 0;
    if (!ReadU32(in, magic) || !ReadU32(in, version) || !ReadU32(in, total)) {
        error = "Cabecera GLB incompleta";
        return false;
    }
    if (magic != kGlbMagic || version != 2) {
        error = "Formato GLB no reconocido";
        return false;
    }
    const char* const kBadChunk = "Chunk GLB con tamaño inválido";
    jsonText.clear();
    bin.clear();
    while (true) {
        const std::streamoff at = in.tellg();
        // The length in the header ends the loop, not the end of the file: with a total of 100 and
        // a file of 90 bytes, the next chunk header cannot be read and the load fails.
        if (at < 0 || static_cast<std::uint64_t>(at) >= total)
            break;
        std::uint32_t length = 0, type = 0;
        if (!ReadU32(in, length) || !ReadU32(in, type)) {
            error = "Cabecera de chunk GLB incompleta";
            return false;
        }
        const std::streamoff p = in.tellg();
        // p <= total is tested first, so the subtraction cannot wrap. With total 100 and chunk
        // data at 20, at most 80 bytes are accepted.
        if (p < 0 || static_cast<std::uint64_t>(p) > total || length > total - static_cast<std::uint64_t>(p)) {
            error = kBadChunk;
            return false;
        }
        if (type == kChunkJson || type == kChunkBin) {
            // The length is compared with the bytes really left in the file before any buffer of
            // that size is allocated.
            if (length > kMaxGlbChunkBytes || static_cast<std::uint64_t>(fileSize - p) < length) {
                error = kBadChunk;
                return false;
            }
            // A repeated chunk of the same type replaces the earlier one.
            if (type == kChunkJson) {
                jsonText.assign(length, '\0');
                in.read(jsonText.data(), length);
            } else {
                bin.assign(length, 0);
                in.read(reinterpret_cast<char*>(bin.data()), length);
            }
            if (!in || static_cast<std::uint32_t>(in.gcount()) != length) {
                error = kBadChunk;
                return false;
            }
        } else {
            // Other chunk types are skipped. The size is compared because seeking past the end of
            // a file can succeed.
            if (static_cast<std::uint64_t>(fileSize - p) < length || !in.seekg(length, std::ios::cur)) {
                error = kBadChunk;
                return false;
            }
        }
    }
    if (jsonText.empty() || bin.empty()) {
        error = "Chunks JSON/BIN ausentes";
        return false;
    }
    return true;
}

bool ParseGlbChunks(const std::string& jsonText, std::vector<unsigned char>& bin, GlbFile& file, std::string& error) {
    // With exceptions off, bad text gives a discarded value instead of a throw. `file` is written
    // only after that test, and `bin` is then moved from, so the caller's vector must not be
    // relied on afterwards.
    json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded()) {
        error = "JSON de escena inválido";
        return false;
    }
    file.document = std::move(doc);
    file.bin = std::move(bin);
    return true;
}

}  // namespace

bool ParseGlbFile(const std::string& path, GlbFile& file, std::string& error) {
    std::string jsonText;
    std::vector<unsigned char> bin;
    return ReadGlbChunks(path, jsonText, bin, error) && ParseGlbChunks(jsonText, bin, file, error);
}

// Runs the two container steps itself rather than through ParseGlbFile, so that the JSON size can
// be tested between them.
bool LoadGLB(const std::string& path, Mesh& mesh) {
    mesh.vertices.clear();
    mesh.indices.clear();
    std::string jsonText;
    std::vector<unsigned char> bin;
    std::string error;
    if (!ReadGlbChunks(path, jsonText, bin, error)) {
        return false;
    }
    if (jsonText.size() > kMaxGlbJsonChunkBytes) {
        const std::string warning = "GLB: " + path + " has a JSON chunk of " +
                                    FormatCountWithSeparators(jsonText.size()) +
                                    " bytes, more than 64 MiB; the model is not read";
        Logger::Instance().Log(Logger::WARN, warning);
        console_sink::Append(Logger::WARN, warning);
        return false;
    }
    GlbFile file;
    if (!ParseGlbChunks(jsonText, bin, file, error)) {
        return false;
    }
    // `file` must stay alive through Run, because the loader keeps references to it. The parent
    // folder is the base for relative image URIs.
    GlbLoader loader(file, PathFromUtf8(path).parent_path(), mesh);
    return loader.Run();
}
