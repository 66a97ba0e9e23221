/*
 * Tests how an MVR export packs its description and resource files into a ZIP, how folders are
 * extracted from and packed into archives, and how files beside a model are looked up. The cases
 * build their input in a temporary folder, call the export functions, then read the result back
 * from disk or through mvrtest::ReadZip. Where a write is expected to fail, the captured wx log is
 * checked as well. FinishExport chains preparation, validation and writing for the last test; the
 * order matters because the counts from preparation feed validation, and writing packs the same
 * registry entries.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_prepare.h"
#include "mvr/export/mvr_export_resources.h"
#include "mvr/export/mvr_export_validator.h"
#include "mvr_export_test_support.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Handed to the writer as finished text and compared byte for byte with the stored entry, so the
// writer must neither reformat nor re-encode it.
const std::string kDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\">\n"
    "    <Scene>\n        <Layers/>\n    </Scene>\n</GeneralSceneDescription>\n";

TEST(MvrArchiveWriting, DescriptionFirstThenEachExistingResourceDeflated) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "lib/spot.gdtf", "gdtf bytes"));
    std::string big(10000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The pattern repeats every 251 bytes, so it deflates well. It also runs through the
        // values 0 to 250, including zero bytes and bytes above 127, which would expose text-mode
        // or NUL-terminated copying.
        big[i] = static_cast<char>(i * 7 % 251);
    }
    ASSERT_TRUE(WriteFileBytes(dir / "lib/caf\xc3\xa9.glb", big));
    // Four entries go in and two come out: the file that isn't on disk and the entry with an empty
    // archive name are both dropped. Neither makes the call fail or logs a line. The accented name
    // checks that UTF-8 survives in both the source path and the entry name.
    const std::vector<ExportResourceEntry> entries = {
        {(dir / "lib/spot.gdtf").string(), "spot.gdtf"},
        {(dir / "lib/missing.glb").string(), "missing.glb"},
        {(dir / "lib/spot.gdtf").string(), ""},
        {(dir / "lib/caf\xc3\xa9.glb").string(), "models/caf\xc3\xa9.glb"},
    };
    const fs::path out = dir / "show.mvr";
    mvrtest::WxLogCapture log;
    ASSERT_TRUE(WriteMvrArchiveFile(out.string(), kDescription, entries));
    EXPECT_TRUE(log.lines.empty());

    const mvrtest::ZipListing zip = mvrtest::ReadZip(out);
    ASSERT_TRUE(zip.opened);
    EXPECT_EQ(zip.names,
              (std::vector<std::string>{"GeneralSceneDescription.xml", "spot.gdtf", "models/caf\xc3\xa9.glb"}));
    // Stops the test here on a wrong count, because the lines below index contents and methods
    // directly.
    ASSERT_EQ(zip.contents.size(), 3u);
    EXPECT_EQ(zip.contents[0], kDescription);
    EXPECT_EQ(zip.contents[1], "gdtf bytes");
    EXPECT_EQ(zip.contents[2], big);
    // Deflated; the GUI framework stores an entry as it is only where
    // deflating would make it larger (the ten bytes of spot.gdtf).
    EXPECT_EQ(zip.methods[0], wxZIP_METHOD_DEFLATE);
    EXPECT_EQ(zip.methods[2], wxZIP_METHOD_DEFLATE);
    // Nothing but the archive is left in the folder.
    std::vector<std::string> names;
    // Not recursive, so "lib" counts as one name. A temporary file left beside the archive would
    // appear as a third. The iteration order is unspecified, hence the sort before comparing.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"lib", "show.mvr"}));
}

TEST(MvrArchiveWriting, EmptySceneHoldsOnlyTheDescription) {
    TempDir dir;
    ASSERT_TRUE(WriteMvrArchiveFile((dir / "empty.mvr").string(), kDescription, {}));
    // With no resources the archive is still written, and the description is its single entry.
    EXPECT_EQ(mvrtest::ReadZip(dir / "empty.mvr").names, std::vector<std::string>{"GeneralSceneDescription.xml"});
}

TEST(MvrArchiveWriting, DuplicateEntryFailsAndKeepsTheOldFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.gdtf", "a"));
    ASSERT_TRUE(WriteFileBytes(dir / "b.gdtf", "b"));
    const fs::path out = dir / "show.mvr";
    // Stands in for an earlier export at the same path; a failed write has to leave these bytes
    // untouched.
    ASSERT_TRUE(WriteFileBytes(out, "previous export"));
    mvrtest::WxLogCapture log;
    // The two sources are different files, and only their archive names collide: duplicates are
    // judged by entry name, not by source path.
    EXPECT_FALSE(WriteMvrArchiveFile(out.string(), kDescription,
                                     {{(dir / "a.gdtf").string(), "x.gdtf"}, {(dir / "b.gdtf").string(), "x.gdtf"}}));
    ASSERT_EQ(log.Errors(), std::vector<std::string>{"MVR export failed: duplicate ZIP entry x.gdtf"});
    // The log records carry this fixed file and function label whichever function detected the
    // problem. Indexing lines[0] relies on the ASSERT above having found an error.
    EXPECT_EQ(log.lines[0].file, "mvr/mvrexporter");
    EXPECT_EQ(log.lines[0].function, "ExportToFile");
    EXPECT_EQ(ReadFileBytes(out), "previous export");

    // A resource named like the description is a duplicate too.
    log.lines.clear();
    // Only one resource is passed, yet it collides, because the writer adds the description entry
    // itself before any resource.
    EXPECT_FALSE(
        WriteMvrArchiveFile(out.string(), kDescription, {{(dir / "a.gdtf").string(), "GeneralSceneDescription.xml"}}));
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"MVR export failed: duplicate ZIP entry GeneralSceneDescription.xml"});
    EXPECT_EQ(ReadFileBytes(out), "previous export");
}

TEST(MvrArchiveWriting, WriteFailuresAreReported) {
    // A device that refuses every write: the stream's failure makes the
    // writing fail instead of passing for success.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "/dev/full not available";
    }
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.bin", std::string(20000, 'x')));
    mvrtest::WxLogCapture log;
    wxFileOutputStream file("/dev/full");
    // Opening the device succeeds and only writing to it fails, so the error can surface no
    // earlier than inside WriteMvrArchive.
    ASSERT_TRUE(file.IsOk());
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    // Uses the overload level that takes an open ZIP stream, which lets the test choose the device
    // underneath it.
    EXPECT_FALSE(WriteMvrArchive(zip, kDescription, {{(dir / "a.bin").string(), "a.bin"}}));
    EXPECT_FALSE(log.Errors().empty());

    // An output folder that does not exist.
    log.lines.clear();
    EXPECT_FALSE(WriteMvrArchiveFile((dir / "no/such/show.mvr").string(), kDescription, {}));
    // Exactly one error is expected, so a failed open must not be reported again by a later step.
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(MvrArchiveFolders, ExtractionSkipsUnsafeNames) {
    TempDir dir;
    const fs::path archive = dir / "in.gdtf";
    // Three of the five names lead out of the output folder: one climbs directly, one climbs after
    // first entering "models", and one is absolute. They are skipped one by one, and the call
    // still succeeds and extracts the other two.
    ASSERT_TRUE(testsupport::WriteRawZip(archive, {{"description.xml", "<GDTF/>"},
                                                   {"../evil.txt", "evil"},
                                                   {"models/../../evil2.txt", "evil"},
                                                   {(dir / "abs.txt").string(), "abs"},
                                                   {"models/gltf/part.glb", "glb", true}}));
    // Lies one level below the temporary folder, so the climbing names would land inside it, where
    // the checks can see them: out/models/../../evil2.txt resolves to evil2.txt in dir.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ASSERT_TRUE(ExtractArchiveToFolder(archive.string(), out.string()));
    EXPECT_EQ(ReadFileBytes(out / "description.xml"), "<GDTF/>");
    EXPECT_EQ(ReadFileBytes(out / "models/gltf/part.glb"), "glb");
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
    EXPECT_FALSE(fs::exists(dir / "abs.txt"));

    EXPECT_FALSE(ExtractArchiveToFolder((dir / "missing.gdtf").string(), out.string()));
}

TEST(MvrArchiveFolders, ZipDirectoryRoundTrip) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "src/description.xml", "<GDTF/>"));
    ASSERT_TRUE(WriteFileBytes(dir / "src/models/3ds/base.3ds", "3ds"));
    const fs::path target = dir / "out.gdtf";
    ASSERT_TRUE(ZipDirectory((dir / "src").string(), target.string()));
    mvrtest::ZipListing zip = mvrtest::ReadZip(target);
    std::vector<std::string> names = zip.names;
    // Entry order follows the folder traversal, which is not part of the contract, so the names
    // are sorted. The exact match also shows that names are relative to the source folder, use
    // forward slashes, and come without separate entries for directories.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"description.xml", "models/3ds/base.3ds"}));

    const fs::path back = dir / "back";
    fs::create_directories(back);
    ASSERT_TRUE(ExtractArchiveToFolder(target.string(), back.string()));
    EXPECT_EQ(ReadFileBytes(back / "models/3ds/base.3ds"), "3ds");

    // The target's parent folder is not created on demand; the call reports failure instead.
    EXPECT_FALSE(ZipDirectory((dir / "src").string(), (dir / "no/such/out.gdtf").string()));
}

TEST(MvrArchiveFolders, FilesBesideAModel) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "show/wood.png", "png"));
    ASSERT_TRUE(WriteFileBytes(dir / "show/maps/metal.png", "png"));
    ASSERT_TRUE(WriteFileBytes(dir / "secret.txt", "secret"));
    // The model file itself is never created. Only its folder matters to the lookup.
    const std::string base = (dir / "show/stage.gltf").string();
    std::string found;
    // The result carries the spelling found on disk, not the one asked for: "Wood.PNG" gives
    // wood.png.
    ASSERT_TRUE(ResolveBesideFile(base, "Wood.PNG", found));
    EXPECT_EQ(found, (dir / "show/wood.png").string());
    // Blanks around the reference are trimmed, and in the next case backslashes count as folder
    // separators.
    ASSERT_TRUE(ResolveBesideFile(base, " maps/metal.png ", found));
    EXPECT_EQ(found, (dir / "show/maps/metal.png").string());
    ASSERT_TRUE(ResolveBesideFile(base, "maps\\metal.png", found));
    EXPECT_EQ(found, (dir / "show/maps/metal.png").string());
    // Found by its last component in the model's folder, without case.
    ASSERT_TRUE(ResolveBesideFile(base, "textures\\WOOD.png", found));
    EXPECT_EQ(found, (dir / "show/wood.png").string());

    // Cleared so that the final check can prove that none of the failing calls wrote to the output
    // string.
    found.clear();
    EXPECT_FALSE(ResolveBesideFile(base, "", found));
    EXPECT_FALSE(ResolveBesideFile(base, "missing.png", found));
    // secret.txt does exist one folder up, so this and the absolute path after it fail because
    // they leave the model's folder, not because the file is absent.
    EXPECT_FALSE(ResolveBesideFile(base, "../secret.txt", found));
    EXPECT_FALSE(ResolveBesideFile(base, (dir / "secret.txt").string(), found));
    EXPECT_FALSE(ResolveBesideFile(base, "C:\\secret.txt", found));
    // A base path without a folder part gives no place to search, and the current directory is not
    // used instead.
    EXPECT_FALSE(ResolveBesideFile("stage.gltf", "wood.png", found));
    EXPECT_FALSE(ResolveBesideFile((dir / "nowhere/stage.gltf").string(), "wood.png", found));
    EXPECT_TRUE(found.empty());
}

// The steps an export runs after its elements are written: count and patch
// the entries, validate, write.
bool FinishExport(tinyxml2::XMLDocument& doc, ExportResourceRegistry& registry, const GdtfSpecByUuid& specs,
                  const fs::path& out) {
    // Lives until the function returns, so whatever preparation places there is still available
    // when the entries are packed.
    ExportScratchFolders scratch;
    const ArchiveEntryCounts counts = PrepareArchiveEntries(registry.entries, {}, scratch);
    // Returns before the output path is touched, so a rejected export leaves no file behind.
    if (!ValidateMvr16Export(doc, specs, counts)) {
        return false;
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return WriteMvrArchiveFile(out.string(), printer.CStr(), registry.entries);
}

TEST(MvrArchiveWriting, RegisteredFilesPassValidationAndArePackedOnce) {
    TempDir dir;
    // The model names its texture "Wood.jpg" while the disk holds "wood.jpg". The archive must use
    // the model's spelling, or the reference inside the 3DS file would no longer match its entry.
    ASSERT_TRUE(WriteFileBytes(dir / "show/stage.3ds", mvrtest::Make3ds({"Wood.jpg"})));
    ASSERT_TRUE(WriteFileBytes(dir / "show/wood.jpg", "jpg"));
    ExportResourceRegistry registry;
    registry.basePath = (dir / "show").string();
    const std::string entry = RegisterGeometry(registry, "stage.3ds", "object.3ds");
    // The same file again, this time by absolute path instead of relative to basePath. Both must
    // resolve to one entry, which the listing below confirms.
    RegisterGeometry(registry, (dir / "show/stage.3ds").string(), "object.3ds");

    tinyxml2::XMLDocument doc;
    const std::string xml =
        R"(<GeneralSceneDescription verMajor="1" verMinor="6" provider="Corvalume" providerVersion="1.0"><Scene><Layers><Layer uuid="5a1e0d2c-3b4a-4f6e-8d7c-9b0a1f2e3d4c"><ChildList><SceneObject uuid="o"><Geometries><Geometry3D fileName=")" +
        entry + R"("/></Geometries></SceneObject></ChildList></Layer></Layers></Scene></GeneralSceneDescription>)";
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    mvrtest::WxLogCapture log;
    ASSERT_TRUE(FinishExport(doc, registry, {}, dir / "show.mvr"));
    EXPECT_EQ(mvrtest::ReadZip(dir / "show.mvr").names,
              (std::vector<std::string>{"GeneralSceneDescription.xml", "stage.3ds", "Wood.jpg"}));

    // A resource whose entry name is the description's stops the export
    // before anything is written.
    ASSERT_TRUE(WriteFileBytes(dir / "show/GeneralSceneDescription.xml", "<x/>"));
    // Goes into the registry that already exported well, so this entry is the sole cause of the
    // failure. Validation catches the clash here, before the writer's own duplicate check could.
    RegisterResource(registry, "GeneralSceneDescription.xml", "GeneralSceneDescription.xml");
    EXPECT_FALSE(FinishExport(doc, registry, {}, dir / "second.mvr"));
    // The log has not been cleared since the first export, so this match also shows that the
    // successful run logged no error.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"MVR export validation failed: duplicate ZIP entry "
                                                     "'GeneralSceneDescription.xml'"});
    EXPECT_FALSE(fs::exists(dir / "second.mvr"));

    // A referenced model that vanished is reported, not packed empty.
    log.lines.clear();
    ExportResourceRegistry missing;
    const std::string gone = RegisterGeometry(missing, (dir / "gone.glb").string(), "object.glb");
    // Searches for the name with its closing quote but replaces only the name, so the quote stays:
    // stage.3ds" becomes gone.glb". The replacement works on a copy, leaving xml as it was.
    const std::string goneXml = std::string(xml).replace(xml.find(entry + "\""), entry.size(), gone);
    ASSERT_EQ(doc.Parse(goneXml.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_FALSE(FinishExport(doc, missing, {}, dir / "third.mvr"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"MVR export validation failed: FileName reference 'gone.glb' "
                                                     "must be present exactly once in archive"});
}

}  // namespace
