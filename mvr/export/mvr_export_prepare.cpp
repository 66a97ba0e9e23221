/*
 * Readies the files that go into the archive: it lists the textures and buffers that 3DS and glTF
 * models name, writes patched copies of GDTF files, and counts the entries per archive name.
 * PrepareArchiveEntries points the source path of a patched entry at its copy in a scratch folder.
 * These folders are deleted with the ExportScratchFolders object, which therefore has to live
 * until the archive is written. The model readers check the lengths they find against the file and
 * return an empty or shorter list when the data does not hold together.
 */
#include "mvr/export/mvr_export_prepare.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include <sys/stat.h>

#include <tinyxml2.h>

#include "core/base/file_utils.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_physical.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"

namespace fs = std::filesystem;

namespace {

// Names compared without case, kept in order of first appearance.
class UniqueNames {
public:
    // The lower-case form is only the key; the first spelling is what is kept. "Wood.jpg" followed
    // by "WOOD.JPG" leaves "Wood.jpg" alone.
    void Add(const std::string& name) {
        if (!name.empty() && seen_.insert(ToLower(name)).second) {
            names_.push_back(name);
        }
    }
    // Moves the list out, so it is to be called once, after the last Add.
    std::vector<std::string> Take() { return std::move(names_); }

private:
    std::unordered_set<std::string> seen_;
    std::vector<std::string> names_;
};

// Random access to a file's bytes, every read checked against its size.
class ByteFile {
public:
    // The size is measured once, here. A failed tellg returns -1 and leaves the size 0, so that
    // every read of at least one byte is refused.
    explicit ByteFile(const std::string& path) : in_(PathFromUtf8(path), std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            const std::streamoff end = in_.tellg();
            size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
    }
    bool IsOpen() const { return static_cast<bool>(in_); }
    uint64_t Size() const { return size_; }

    bool Read(uint64_t offset, char* out, uint64_t count) {
        // Written as a subtraction because offset + count could wrap round; the first test keeps
        // size_ - offset from going below zero.
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        // Flags left by an earlier short read would make the seek and the read fail.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(out, static_cast<std::streamsize>(count));
        return static_cast<uint64_t>(in_.gcount()) == count;
    }

private:
    std::ifstream in_;
    uint64_t size_ = 0;
};

// The casts keep bytes above 0x7F from being sign-extended. The bytes 00 A2 give 0xA200.
uint16_t Le16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// Each byte is widened to 32 unsigned bits before its shift, since shifting a high byte by 24 in a
// signed int would overflow.
uint32_t Le32(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}

struct Chunk {
    uint16_t id = 0;
    uint64_t begin = 0;  // offset of the header
    uint64_t end = 0;    // offset after the chunk
};

// Two bytes of id and four bytes of length; the length counts these six bytes too.
constexpr uint64_t kChunkHeader = 6;
// Caps the buffer for a name, however long the chunk claims to be.
constexpr uint64_t kMaxTextureNameBytes = 4096;

// Calls visit for each chunk in [begin, end). Stops at a header that cannot
// be read or a chunk whose length runs past its container.
template <typename Visit>
void ForEachChunk(ByteFile& file, uint64_t begin, uint64_t end, Visit&& visit) {
    uint64_t pos = begin;
    char header[kChunkHeader];
    while (pos + kChunkHeader <= end && file.Read(pos, header, kChunkHeader)) {
        const uint64_t length = Le32(header + 2);
        // A length below 6 would end inside its own header, and 0 would keep the loop in place for
        // ever. In the range 6 to 26, two chunks of length 10 are visited at 6 and 16, and the
        // loop ends at 26.
        if (length < kChunkHeader || length > end - pos) {
            return;
        }
        visit(Chunk{Le16(header), pos, pos + length});
        pos += length;
    }
}

// The zero-terminated text of a chunk's data, read up to the chunk's end.
std::string ReadChunkText(ByteFile& file, const Chunk& chunk) {
    const uint64_t begin = chunk.begin + kChunkHeader;
    // A chunk of length 12 has 6 data bytes, so "a.jpg" and its zero fit exactly. A chunk with
    // nothing after its header gives empty text.
    const uint64_t count = std::min<uint64_t>(chunk.end - begin, kMaxTextureNameBytes);
    std::string text(count, '\0');
    if (count == 0 || !file.Read(begin, text.data(), count)) {
        return {};
    }
    // Text without a zero is kept as far as it was read.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// A binary glTF container whose header and chunk lengths stay inside the file.
bool IsSoundGlb(std::string_view bytes) {
    constexpr std::size_t kHeader = 12;
    constexpr std::size_t kChunkHead = 8;
    // Needs the 12-byte file header and the 8-byte head of the first chunk. This also keeps the
    // subtraction below from wrapping: in a file of 100 bytes the JSON chunk may have up to 80.
    if (bytes.size() < kHeader + kChunkHead) {
        return false;
    }
    const uint64_t declared = Le32(bytes.data() + 8);
    const uint64_t jsonLength = Le32(bytes.data() + kHeader);
    return declared <= bytes.size() && jsonLength <= bytes.size() - kHeader - kChunkHead;
}

// Returns the size of the bytes when only blanks remain, so callers test the position before they
// read there.
std::size_t SkipBlanks(std::string_view bytes, std::size_t pos) {
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\n' || bytes[pos] == '\r' ||
                                  bytes[pos] == '\f' || bytes[pos] == '\v')) {
        ++pos;
    }
    return pos;
}

// Successive non-overlapping matches of "uri" : "<value>" in the bytes, left
// to right, in one linear pass.
template <typename Found>
void ScanUriValues(std::string_view bytes, Found&& found) {
    constexpr std::string_view kKey = "\"uri\"";
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t key = bytes.find(kKey, from);
        if (key == std::string_view::npos) {
            return;
        }
        // Set before the checks, so that each `continue` resumes just behind the start of this
        // key. A full match moves it past the closing quote instead.
        from = key + 1;
        std::size_t pos = SkipBlanks(bytes, key + kKey.size());
        if (pos >= bytes.size() || bytes[pos] != ':') {
            continue;
        }
        pos = SkipBlanks(bytes, pos + 1);
        if (pos >= bytes.size() || bytes[pos] != '"') {
            continue;
        }
        const std::size_t valueBegin = pos + 1;
        const std::size_t close = bytes.find('"', valueBegin);
        // A value that is never closed or is empty is not reported.
        if (close == std::string_view::npos || close == valueBegin) {
            continue;
        }
        // The view refers to the scanned bytes; a receiver that keeps the value has to copy it.
        found(bytes.substr(valueBegin, close - valueBegin));
        from = close + 1;
    }
}

std::string FormatShortestFloat(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

tinyxml2::XMLElement* FirstOrNewChild(tinyxml2::XMLElement* parent, tinyxml2::XMLDocument& doc, const char* name) {
    tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    if (!child) {
        child = doc.NewElement(name);
        parent->InsertEndChild(child);
    }
    return child;
}

}  // namespace

std::string MakeGdtfScratchFolder() { return PathToUtf8String(zip_utils::CreateScratchFolder("GDTF_")); }

// Deletes the folders with everything in them, including patched files that entries may still
// point to.
ExportScratchFolders::~ExportScratchFolders() {
    for (const std::string& folder : folders_) {
        RemoveGdtfFolder(folder);
    }
}

// The folder is recorded before its path is returned, so it is removed even when the caller gives
// up halfway.
std::string ExportScratchFolders::Make() {
    folders_.push_back(MakeGdtfScratchFolder());
    return folders_.back();
}

std::vector<std::string> Read3dsTextureNames(const std::string& modelPath) {
    ByteFile file(modelPath);
    char header[kChunkHeader];
    if (!file.IsOpen() || !file.Read(0, header, kChunkHeader) || Le16(header) != 0x4D4D) {
        return {};
    }
    const uint64_t mainLength = Le32(header + 2);
    // The main chunk may be shorter than the file, in which case the bytes after it are ignored,
    // but not longer.
    if (mainLength < kChunkHeader || mainLength > file.Size()) {
        return {};
    }
    UniqueNames names;
    // Visits only the direct children with the given id. Nesting these calls follows one path down
    // the chunk tree.
    const auto children = [&file](const Chunk& chunk, uint16_t id, auto&& visit) {
        ForEachChunk(file, chunk.begin + kChunkHeader, chunk.end, [&](const Chunk& child) {
            if (child.id == id) {
                visit(child);
            }
        });
    };
    const Chunk main{0x4D4D, 0, mainLength};
    // The path is editor data, material, texture map and file name; a material can add several
    // names, and repeated ones are dropped.
    children(main, 0x3D3D, [&](const Chunk& editor) {
        children(editor, 0xAFFF, [&](const Chunk& material) {
            children(material, 0xA200, [&](const Chunk& map) {
                children(map, 0xA300, [&](const Chunk& fileName) { names.Add(ReadChunkText(file, fileName)); });
            });
        });
    });
    return names.Take();
}

std::vector<std::string> CollectGltfExternalUris(const std::string& modelPath) {
    const std::optional<std::string> read = core::ReadWholeFile(PathFromUtf8(modelPath));
    if (!read || read->empty()) {
        return {};
    }
    // The bytes are scanned as they are, so text glTF and the JSON inside a binary container go
    // through the same search. Only files that begin with "glTF" have their container lengths
    // checked first.
    const std::string& bytes = *read;
    if (bytes.compare(0, 4, "glTF") == 0 && !IsSoundGlb(bytes)) {
        return {};
    }
    UniqueNames uris;
    ScanUriValues(bytes, [&uris](std::string_view uri) {
        if (uri.size() > 4 && uri.substr(0, 5) == "data:") {
            return;  // embedded
        }
        uris.Add(std::string(uri));
    });
    return uris.Take();
}

// Works on an extracted copy, so the source file is only read. Each failing step returns the empty
// text, and the scratch object removes what was written up to then.
std::string PatchGdtfForExport(const std::string& sourcePath, const GdtfExportPatch& patch,
                               ExportScratchFolders& scratch) {
    const std::string root = scratch.Make();
    // The contents get a folder of their own, so that the new archive, written beside it, does not
    // end up inside itself.
    const std::string content = root + "/gdtf";
    if (::mkdir(content.c_str(), 0700) != 0 || !ExtractArchiveToFolder(sourcePath, content)) {
        return {};
    }
    const std::string descriptionPath = content + "/description.xml";
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(descriptionPath.c_str()) != tinyxml2::XML_SUCCESS) {
        return {};
    }
    tinyxml2::XMLElement* gdtf = doc.FirstChildElement("GDTF");
    // Accepts a FixtureType inside a GDTF element as well as one at the top of the document.
    tinyxml2::XMLElement* fixtureType =
        gdtf ? gdtf->FirstChildElement("FixtureType") : doc.FirstChildElement("FixtureType");
    if (!fixtureType) {
        return {};
    }
    bool changed = WriteGdtfPhysicalProperties(fixtureType, doc, patch.weight, std::nullopt);
    // An empty manufacturer or name in the patch leaves the existing attribute alone.
    if (!patch.manufacturer.empty()) {
        fixtureType->SetAttribute("Manufacturer", patch.manufacturer.c_str());
        changed = true;
    }
    if (!patch.name.empty()) {
        fixtureType->SetAttribute("Name", patch.name.c_str());
        changed = true;
    }
    if (patch.length || patch.width || patch.height) {
        // The sizes go to the first Model, which is created along with Models when missing. Sizes
        // not set in the patch keep their attribute.
        tinyxml2::XMLElement* model = FirstOrNewChild(FirstOrNewChild(fixtureType, doc, "Models"), doc, "Model");
        const std::pair<const char*, const std::optional<float>*> sizes[] = {
            {"Length", &patch.length}, {"Width", &patch.width}, {"Height", &patch.height}};
        for (const auto& [attribute, value] : sizes) {
            if (*value) {
                // The patch holds millimetres and GDTF wants metres: 2500 is written as "2.5".
                model->SetAttribute(attribute, FormatShortestFloat(**value / 1000.0f).c_str());
            }
        }
        changed = true;
    }
    // Both records have to be added before the save below to be part of the file. A patch that
    // changes nothing adds no revision, though the copy is still saved and packed.
    if (changed) {
        WriteGdtfMutationAudit(fixtureType, doc);
        AppendGdtfRevision(fixtureType, doc, "Patched fixture metadata for MVR export", MakeModifiedByLabel(), 0, "");
    }
    if (doc.SaveFile(descriptionPath.c_str()) != tinyxml2::XML_SUCCESS) {
        return {};
    }
    const std::string target = root + "/patched.gdtf";
    return ZipDirectory(content, target) ? target : std::string();
}

ArchiveEntryCounts PrepareArchiveEntries(std::vector<ExportResourceEntry>& entries, const GdtfPatchesByEntry& patches,
                                         ExportScratchFolders& scratch) {
    // The scene description takes its name from the start, so a resource with the same name raises
    // the count to 2.
    ArchiveEntryCounts counts{{kSceneDescriptionEntryName, 1}};
    for (ExportResourceEntry& entry : entries) {
        // An entry whose source does not exist stays in the list but is neither patched nor
        // counted.
        if (!fs::exists(PathFromUtf8(entry.sourcePath))) {
            continue;
        }
        if (const auto patch = patches.find(entry.entryName); patch != patches.end()) {
            std::string patched = PatchGdtfForExport(entry.sourcePath, patch->second, scratch);
            // When patching fails, the entry keeps its original source and is archived unpatched.
            if (!patched.empty()) {
                entry.sourcePath = std::move(patched);
            }
        }
        // Counts entries, not distinct names: two existing sources for "a.gdtf" give 2, which
        // shows that the name is used twice.
        ++counts[entry.entryName];
    }
    return counts;
}
