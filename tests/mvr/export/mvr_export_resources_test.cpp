/*
 * Registers model and GDTF files as archive entries and checks which companion files come along
 * and under which names. Tests write small files into a temporary folder, register them and
 * compare the registry's entries in order. The registry accumulates across calls, so the order of
 * registration decides the names: a second, different truss.3ds becomes truss_2.3ds, while a file
 * seen before gets its old name back. The readers that find glTF uris and 3DS texture names are
 * also called directly with damaged input, where the expected answer is an empty list.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvr/export/mvr_export_prepare.h"
#include "mvr/export/mvr_export_resources.h"
#include "mvr_export_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Keeps registration order, which the tests compare: a model comes first, followed by its
// companions.
std::vector<std::string> EntryNames(const ExportResourceRegistry& registry) {
    std::vector<std::string> names;
    for (const auto& entry : registry.entries) {
        names.push_back(entry.entryName);
    }
    return names;
}

// The registry stores resolved source paths, so expectations go through the same resolution. The
// weak variant also accepts a path whose last parts do not exist.
std::string Canonical(const fs::path& path) { return fs::weakly_canonical(path).string(); }

// A binary glTF: header, JSON chunk (padded), binary chunk.
std::string MakeGlb(std::string json, const std::string& binary, uint32_t jsonLengthOverride = 0) {
    // Chunks in a binary glTF are aligned to 4 bytes. Spaces are used as padding because they are
    // legal after the JSON value.
    while (json.size() % 4 != 0) {
        json += ' ';
    }
    // Shifts the value out low byte first, so the result does not depend on the byte order of the
    // host.
    const auto le32 = [](uint32_t value) {
        std::string out;
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((value >> shift) & 0xFF);
        }
        return out;
    };
    // A 12-byte file header and an 8-byte header for each of the two chunks: with 40 bytes of JSON
    // and 64 of binary the total is 12 + 8 + 40 + 8 + 64 = 132.
    const uint32_t total = static_cast<uint32_t>(12 + 8 + json.size() + 8 + binary.size());
    // The override changes only the stated length of the JSON chunk; the total and the data stay
    // right. "BIN" needs the explicit size 4, since a plain C string would end before its zero
    // byte.
    return "glTF" + le32(2) + le32(total) + le32(jsonLengthOverride ? jsonLengthOverride : json.size()) + "JSON" +
           json + le32(static_cast<uint32_t>(binary.size())) + std::string("BIN\0", 4) + binary;
}

TEST(MvrExportResources, GltfCompanionsFromTheCorpus) {
    CORVALUME_CORPUS_FILE_OR_SKIP(fox, "mvrdevelopment__libMVRgdtf/unittest/files/Fox.gltf");
    ExportResourceRegistry registry;
    EXPECT_EQ(RegisterGeometry(registry, fox.string(), "object.3ds"), "Fox.gltf");
    // Registered again: nothing new.
    EXPECT_EQ(RegisterGeometry(registry, fox.string(), "object.3ds"), "Fox.gltf");
    EXPECT_EQ(EntryNames(registry), (std::vector<std::string>{"Fox.gltf", "Fox.bin"}));
    EXPECT_EQ(registry.entries[1].sourcePath, Canonical(fox.parent_path() / "Fox.bin"));
}

TEST(MvrExportResources, TextureMapsOf3dsModels) {
    TempDir dir;
    // The second name differs from the first only in case and must not give a second entry.
    ASSERT_TRUE(WriteFileBytes(dir / "show/stage.3ds", mvrtest::Make3ds({"Wood.jpg", "WOOD.JPG"}, "bump.jpg")));
    ASSERT_TRUE(WriteFileBytes(dir / "show/Wood.jpg", "jpg"));
    // The bump map exists on disk, so its absence from the entries below shows that maps of that
    // kind are not collected, and not merely that the file was missing.
    ASSERT_TRUE(WriteFileBytes(dir / "show/bump.jpg", "bump"));
    ASSERT_TRUE(WriteFileBytes(dir / "show/other/Wood.JPG", "other jpg"));
    // There is no maps folder. The file is found beside the model despite the different case, and
    // the entry name keeps the model's folder and spelling, with the backslash turned into a
    // slash.
    ASSERT_TRUE(WriteFileBytes(dir / "show/other/deck.3ds", mvrtest::Make3ds({"maps\\wood.jpg"})));

    ExportResourceRegistry registry;
    registry.basePath = (dir / "show").string();
    EXPECT_EQ(RegisterGeometry(registry, "stage.3ds", "object.3ds"), "stage.3ds");
    // Found by name beside the model, packed under the name the model uses.
    EXPECT_EQ(RegisterGeometry(registry, "other/deck.3ds", "object.3ds"), "deck.3ds");
    // The same file under another spelling is packed once.
    EXPECT_EQ(RegisterGeometry(registry, (dir / "show/./stage.3ds").string(), "object.3ds"), "stage.3ds");
    EXPECT_EQ(RegisterGeometry(registry, "stage.3ds", "object.3ds"), "stage.3ds");
    EXPECT_EQ(EntryNames(registry), (std::vector<std::string>{"stage.3ds", "Wood.jpg", "deck.3ds", "maps/wood.jpg"}));
    EXPECT_EQ(registry.entries[1].sourcePath, Canonical(dir / "show/Wood.jpg"));
    EXPECT_EQ(registry.entries[3].sourcePath, Canonical(dir / "show/other/Wood.JPG"));
}

TEST(MvrExportResources, SameFileNameFromTwoFolders) {
    TempDir dir;
    // Neither file parses as a 3DS model, so no companions disturb the entry counts below.
    ASSERT_TRUE(WriteFileBytes(dir / "a/truss.3ds", "not a 3ds"));
    ASSERT_TRUE(WriteFileBytes(dir / "b/truss.3ds", "not a 3ds either"));
    ExportResourceRegistry registry;
    EXPECT_EQ(RegisterGeometry(registry, (dir / "a/truss.3ds").string(), "truss.3ds"), "truss.3ds");
    // The number goes before the extension, so the file type stays recognisable.
    EXPECT_EQ(RegisterGeometry(registry, (dir / "b/truss.3ds").string(), "truss.3ds"), "truss_2.3ds");
    EXPECT_EQ(RegisterGeometry(registry, (dir / "a/truss.3ds").string(), "truss.3ds"), "truss.3ds");
    EXPECT_EQ(registry.entries.size(), 2u);
    // A missing model is still registered (the validator reports it), without companions.
    EXPECT_EQ(RegisterGeometry(registry, (dir / "c/gone.glb").string(), "object.3ds"), "gone.glb");
    // An empty path registers nothing, so only gone.glb raises the count from 2 to 3.
    EXPECT_EQ(RegisterGeometry(registry, "", "object.3ds"), "");
    EXPECT_EQ(registry.entries.size(), 3u);
}

TEST(MvrExportResources, GltfUrisAreDecodedAndListedOnce) {
    TempDir dir;
    // Mixes an embedded data uri, a space before the colon, a repeat in other case, an escaped
    // space and a file that does not exist.
    ASSERT_TRUE(WriteFileBytes(dir / "m/scene.gltf", R"({"buffers":[{"uri":"data:application/octet-stream;base64,AAAA"},
        {"uri" : "parts.bin"}],"images":[{"uri":"tex/a.png"},{"uri":"TEX/A.png"},{"uri":"my%20tex.png"},
        {"uri":"missing.png"}]})"));
    ASSERT_TRUE(WriteFileBytes(dir / "m/parts.bin", "bin"));
    ASSERT_TRUE(WriteFileBytes(dir / "m/tex/a.png", "png"));
    ASSERT_TRUE(WriteFileBytes(dir / "m/my tex.png", "png"));
    // The collector skips the data uri and the repeat, but leaves escapes undecoded and does not
    // look at the disk, so missing.png is listed.
    EXPECT_EQ(CollectGltfExternalUris((dir / "m/scene.gltf").string()),
              (std::vector<std::string>{"parts.bin", "tex/a.png", "my%20tex.png", "missing.png"}));
    ExportResourceRegistry registry;
    RegisterGeometry(registry, (dir / "m/scene.gltf").string(), "object.glb");
    // Registration does the rest: it decodes "my%20tex.png" to find and name the file, and drops
    // missing.png.
    EXPECT_EQ(EntryNames(registry), (std::vector<std::string>{"scene.gltf", "parts.bin", "tex/a.png", "my tex.png"}));
    EXPECT_EQ(registry.entries[3].sourcePath, Canonical(dir / "m/my tex.png"));
}

TEST(MvrExportResources, BinaryGltfIsSearchedInFull) {
    TempDir dir;
    std::string binary(64, '\0');
    // If the search ran on into the binary chunk, this quote would look like the start of a text.
    binary[10] = '"';  // a stray quote inside the binary data
    const std::string glb = MakeGlb(R"({"images":[{"uri":"tex/a.png"}],"buffers":[{"byteLength":64}]})", binary);
    ASSERT_TRUE(WriteFileBytes(dir / "m/prop.glb", glb));
    ASSERT_TRUE(WriteFileBytes(dir / "m/tex/a.png", "png"));
    EXPECT_EQ(CollectGltfExternalUris((dir / "m/prop.glb").string()), std::vector<std::string>{"tex/a.png"});

    // A JSON chunk length past the end of the file: no companions.
    ASSERT_TRUE(WriteFileBytes(dir / "m/bad.glb", MakeGlb(R"({"images":[{"uri":"tex/a.png"}]})", "", 1u << 30)));
    EXPECT_TRUE(CollectGltfExternalUris((dir / "m/bad.glb").string()).empty());
    ExportResourceRegistry registry;
    // Unreadable contents cost the model its companions, not its own entry.
    EXPECT_EQ(RegisterGeometry(registry, (dir / "m/bad.glb").string(), "object.glb"), "bad.glb");
    EXPECT_EQ(registry.entries.size(), 1u);

    EXPECT_TRUE(CollectGltfExternalUris((dir / "m/none.glb").string()).empty());
    // A folder by a model's name is no model: nothing is read from it.
    std::filesystem::create_directories(dir / "m/folder.gltf");
    EXPECT_TRUE(CollectGltfExternalUris((dir / "m/folder.gltf").string()).empty());
    ASSERT_TRUE(WriteFileBytes(dir / "m/empty.gltf", ""));
    EXPECT_TRUE(CollectGltfExternalUris((dir / "m/empty.gltf").string()).empty());
    // An unterminated value and keys that are not followed by a text.
    ASSERT_TRUE(WriteFileBytes(dir / "m/odd.gltf", R"({"uri": 5, "uri":"", "uri" "x", "uri":"open)"));
    EXPECT_TRUE(CollectGltfExternalUris((dir / "m/odd.gltf").string()).empty());
}

TEST(MvrExportResources, CompanionsOutsideTheModelFolderAreRefused) {
    TempDir dir;
    // Two levels above the models folder, so "../../secret.txt" leads to a real file and the
    // refusal cannot be put down to a missing one.
    ASSERT_TRUE(WriteFileBytes(dir / "secret.txt", "secret"));
    ASSERT_TRUE(WriteFileBytes(dir / "show/models/a.3ds", mvrtest::Make3ds({"../../secret.txt", "/etc/hostname"})));
    ASSERT_TRUE(WriteFileBytes(dir / "show/models/b.gltf",
                               R"({"images":[{"uri":"../../secret.txt"},{"uri":"/etc/hostname"},)"
                               R"({"uri":"%2E%2E/%2E%2E/secret.txt"},{"uri":"file:///etc/hostname"},)"
                               R"({"uri":"link/secret.txt"}]})"));
    fs::create_directories(dir / "show/models");
    // The link sits inside the model folder but leads out of it. "link/secret.txt" looks harmless
    // as text, so the check has to use the resolved path.
    fs::create_directory_symlink(dir.path(), dir / "show/models/link");

    mvrtest::ExportLogCapture log;
    ExportResourceRegistry registry;
    RegisterGeometry(registry, (dir / "show/models/a.3ds").string(), "object.3ds");
    RegisterGeometry(registry, (dir / "show/models/b.gltf").string(), "object.glb");
    EXPECT_EQ(EntryNames(registry), (std::vector<std::string>{"a.3ds", "b.gltf"}));
    const std::vector<std::string> warnings = log.At(Logger::WARN);
    // Two refusals from a.3ds and five from b.gltf: the relative, absolute, percent-encoded, file:
    // and symlinked references.
    ASSERT_EQ(warnings.size(), 7u);
    EXPECT_EQ(warnings[0], "MVR export skipped companion '../../secret.txt' of model '" +
                               Canonical(dir / "show/models/a.3ds") +
                               "': only files inside the model's folder are packed");
}

TEST(MvrExportResources, Damaged3dsFilesGiveNoTextures) {
    TempDir dir;
    const std::string good = mvrtest::Make3ds({"Wood.jpg"});
    // The lambda writes the file before its path is passed on. This control case shows that the
    // undamaged model does yield its texture, which gives the empty results below their meaning.
    EXPECT_EQ(Read3dsTextureNames([&] {
                  WriteFileBytes(dir / "good.3ds", good);
                  return (dir / "good.3ds").string();
              }()),
              std::vector<std::string>{"Wood.jpg"});

    // The main chunk claims more bytes than the file has.
    std::string longer = good;
    // Bytes 2 to 5 hold the main chunk's length, low byte first. Setting the lower three makes it
    // 0x00FFFFFF, about 16 million bytes.
    longer[2] = static_cast<char>(0xFF);
    longer[3] = static_cast<char>(0xFF);
    longer[4] = static_cast<char>(0xFF);
    ASSERT_TRUE(WriteFileBytes(dir / "long.3ds", longer));
    EXPECT_TRUE(Read3dsTextureNames((dir / "long.3ds").string()).empty());
    // Cut in the middle: the inner chunks run past their container.
    ASSERT_TRUE(WriteFileBytes(dir / "cut.3ds", good.substr(0, good.size() - 5)));
    EXPECT_TRUE(Read3dsTextureNames((dir / "cut.3ds").string()).empty());
    // A chunk of length 0 inside the editor data must not loop.
    std::string zero = mvrtest::Chunk3ds(0x4D4D, mvrtest::Chunk3ds(0x3D3D, std::string("\xFF\xAF\x00\x00\x00\x00", 6)));
    ASSERT_TRUE(WriteFileBytes(dir / "zero.3ds", zero));
    EXPECT_TRUE(Read3dsTextureNames((dir / "zero.3ds").string()).empty());
    ASSERT_TRUE(WriteFileBytes(dir / "other.3ds", "GIF89a not a model"));
    EXPECT_TRUE(Read3dsTextureNames((dir / "other.3ds").string()).empty());
    EXPECT_TRUE(Read3dsTextureNames((dir / "missing.3ds").string()).empty());
}

TEST(MvrExportResources, GdtfRegistrationRecordsTheObject) {
    TempDir dir;
    // The two dots are part of the file name and must not be taken for a parent folder.
    ASSERT_TRUE(WriteFileBytes(dir / "lib/Spot..v2.gdtf", "gdtf"));
    ExportResourceRegistry registry;
    registry.basePath = (dir / "lib").string();
    GdtfSpecByUuid specs;
    // Refers to registry and specs without copying them, so both must outlive it; the checks below
    // read the originals.
    GdtfRegistration registration{registry, specs};
    EXPECT_EQ(RegisterGdtf(registration, "u1", "Spot..v2.gdtf"), "Spot..v2.gdtf");
    EXPECT_EQ(RegisterGdtf(registration, "u2", (dir / "lib/Spot..v2.gdtf").string()), "Spot..v2.gdtf");
    // The optional last argument sets the entry name, here with folders. The file does not exist,
    // yet it is registered.
    EXPECT_EQ(RegisterGdtf(registration, "u3", (dir / "lib/box.gdtf").string(), "Corvalume/truss_types/box.gdtf"),
              "Corvalume/truss_types/box.gdtf");
    EXPECT_EQ(RegisterGdtf(registration, "u4", ""), "");
    // Without an object uuid the file still becomes an entry, but specs gets no record. With the
    // empty path above adding nothing, three entries remain.
    EXPECT_EQ(RegisterGdtf(registration, "", (dir / "lib/other.gdtf").string()), "other.gdtf");
    EXPECT_EQ(specs, (GdtfSpecByUuid{
                         {"u1", "Spot..v2.gdtf"}, {"u2", "Spot..v2.gdtf"}, {"u3", "Corvalume/truss_types/box.gdtf"}}));
    EXPECT_EQ(registry.entries.size(), 3u);
    EXPECT_EQ(registry.entries[0].sourcePath, Canonical(dir / "lib/Spot..v2.gdtf"));
}

TEST(MvrExportResources, SourceKeys) {
    EXPECT_EQ(ResolveResourceSourcePath("/base/show", "models/x.glb"), "/base/show/models/x.glb");
    EXPECT_EQ(ResolveResourceSourcePath("/base/show", "/abs/x.glb"), "/abs/x.glb");
    // Dots are collapsed in the text alone; none of these folders has to exist.
    EXPECT_EQ(ResolveResourceSourcePath("/base/show", "./a/../x.glb"), "/base/show/x.glb");
    // A Windows drive path with a separator is absolute; a bare "C:" is not.
    EXPECT_EQ(ResolveResourceSourcePath("/base", "C:\\lib\\x.glb").rfind("/base", 0), std::string::npos);
    EXPECT_EQ(ResolveResourceSourcePath("/base", "C:x.glb"), "/base/C:x.glb");
    // "%2E" becomes a dot, while "%zz" (no hex digits) and "%4" (cut short) are kept as they are.
    EXPECT_EQ(PercentDecode("my%20tex%2Epng%zz%4"), "my tex.png%zz%4");
}

}  // namespace
