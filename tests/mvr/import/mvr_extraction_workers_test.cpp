// The package's files written on worker threads: the extraction gives the
// same files, the same answers about them, the same "_long" names and the
// same log lines in the same order as writing them one by one in archive
// order, also when entries are damaged, deliver more than they declare,
// reach a cap or cannot be written where they belong. The scene
// description read from the archive and parsed while the workers write
// gives the same import as reading the written file.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/gdtf/gdtf_cache.h"
#include "mvr/import/mvr_package.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

using mvrtest::FixtureElement;
using mvrtest::ImportRecord;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;
using testsupport::RawZipEntry;

// Every file and folder below `folder`: relative path to the file's bytes
// ("/" for a folder).
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    if (folder.empty() || !fs::exists(folder))
        return tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string relative = item.path().lexically_relative(folder).generic_string();
        tree[relative] = item.is_directory() ? std::string("/") : testsupport::ReadFileBytes(item.path());
    }
    return tree;
}

// What one ExtractPackage gave, with its folder written as "<scene>".
struct Extraction {
    bool ok = false;
    std::vector<std::string> log;
    std::map<std::string, std::string> tree;
    std::unordered_map<std::string, std::string> remap;
    std::vector<std::optional<bool>> answers;  // ExtractedPathExists of the probed paths
};

// Two extractions of one archive that must not be told apart: the same
// outcome, log lines, files, name remapping and answers to the probes.
void ExpectSameExtraction(const Extraction& actual, const Extraction& expected) {
    EXPECT_EQ(actual.ok, expected.ok);
    EXPECT_EQ(actual.log, expected.log);
    EXPECT_TRUE(actual.tree == expected.tree);
    EXPECT_EQ(actual.remap, expected.remap);
    EXPECT_EQ(actual.answers, expected.answers);
}

class ParallelExtraction : public ImportTest {
protected:
    void SetUp() override { GdtfCache::Instance().Clear(); }
    void TearDown() override {
        SetParallelExtraction(true);
        SetDescriptionReadAhead(DescriptionReadAhead::Beside);
        GdtfCache::Instance().Clear();
    }

    // One import with the description read ahead as `mode` says, the names
    // of extraction folders written alike.
    ImportRecord ImportReadingAhead(const fs::path& file, DescriptionReadAhead mode) {
        GdtfCache::Instance().Clear();
        SetDescriptionReadAhead(mode);
        ImportRecord record = RecordImport(file);
        mvrtest::WithFolderNamesAlike(record);
        return record;
    }

    // Into `into` below the work folder when given.
    Extraction Extract(const fs::path& archive, bool parallel, const zip_utils::ZipLimits& limits,
                       const std::function<void(const fs::path&)>& prepare, const std::vector<std::string>& probes,
                       const fs::path& into = {}) {
        // Names of one length: the log lines give the lengths of the paths.
        const fs::path folder = Work() / (!into.empty() ? into : fs::path(parallel ? "worker" : "serial"));
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (prepare)
            prepare(folder);
        SetParallelExtraction(parallel);
        ClearLines();
        MvrImporter importer;
        importer.SetExtractionLimits(limits);
        Extraction result;
        const std::string folderText = PathToUtf8String(folder);
        result.ok = importer.ExtractPackage(PathToUtf8String(archive), folderText);
        for (const auto& line : lines_)
            result.log.push_back(std::to_string(line.level) + " " + mvrtest::WithoutFolder(line.text, folderText));
        result.tree = TreeOf(folder);
        result.remap = importer.GetLongPathRemap();
        for (const std::string& probe : probes)
            result.answers.push_back(importer.ExtractedPathExists(folderText + "/" + probe));
        return result;
    }
};

TEST_F(ParallelExtraction, CorpusShowFilesGiveTheSameSceneLinesAndFiles) {
    int found = 0;
    for (const char* relative : mvrtest::kCorpusShowFiles) {
        const std::optional<fs::path> file = testsupport::CorpusFile(relative);
        if (!file)
            continue;
        ++found;
        SCOPED_TRACE(relative);
        GdtfCache::Instance().Clear();
        SetParallelExtraction(false);
        const ImportRecord serial = RecordImport(*file);
        const std::map<std::string, std::string> serialTree = TreeOf(PathFromUtf8(serial.folder));
        GdtfCache::Instance().Clear();
        SetParallelExtraction(true);
        const ImportRecord parallel = RecordImport(*file);
        mvrtest::ExpectSameRecords(parallel, serial);
        EXPECT_FALSE(serialTree.empty());
        EXPECT_TRUE(TreeOf(PathFromUtf8(parallel.folder)) == serialTree);
    }
    if (found == 0)
        GTEST_SKIP() << "corpus not available";
}

TEST_F(ParallelExtraction, OddEntriesEndAsInAWalkInOrder) {
    const std::string xml = SceneXml("");
    const std::string bomb = testsupport::RawDeflate(std::string(4000, 'z'));
    // An entry that declares 5 bytes and delivers 4,000.
    const RawZipEntry overlong{"over.bin", "short", false, false, false, 8, 0, 0x21, bomb};
    const std::vector<RawZipEntry> plain = {
        {"a.bin", std::string(3000, 'a'), true},
        {"models/b.3ds", "model", true},
        {"models/c.glb", "glb"},
        {"empty/folder/", ""},
        {"deep/er/d.gdtf", "not really a gdtf", true},
    };
    const auto with = [&](std::vector<RawZipEntry> extra, bool descriptionFirst = true) {
        std::vector<RawZipEntry> entries;
        if (descriptionFirst)
            entries.push_back({"GeneralSceneDescription.xml", xml, true});
        for (const RawZipEntry& entry : plain)
            entries.push_back(entry);
        for (RawZipEntry& entry : extra)
            entries.push_back(std::move(entry));
        return entries;
    };
    const auto blockFolder = [](const fs::path& folder) { testsupport::WriteFileBytes(folder / "blocked", "x"); };
    struct Case {
        const char* what;
        std::vector<RawZipEntry> entries;
        zip_utils::ZipLimits limits;
        std::function<void(const fs::path&)> prepare;
        bool ok;
    };
    const zip_utils::ZipLimits defaults;
    const std::vector<Case> cases = {
        {"plain files and folders", with({{"e.txt", "e"}, {"f.txt", ""}}), defaults, {}, true},
        {"damaged and unsafe entries between sound ones",
         with({{"bad.bin", "crc", false, false, true},
               {"../evil.txt", "x"},
               {"/abs.txt", "x"},
               {"after.bin", "after", true}}),
         defaults,
         {},
         true},
        {"an entry that delivers more than it declares", with({overlong, {"after.bin", "after"}}), defaults, {}, true},
        // It stops as damaged at its declared size, so it no longer reaches
        // the byte cap; a sound entry of that size does.
        {"that entry under a byte cap it would have reached",
         with({overlong, {"after.bin", "after"}, {"last/z.bin", "z"}}),
         {xml.size() + 5000, 100},
         {},
         true},
        {"a sound entry reaching the byte cap",
         with({{"big.bin", std::string(4000, 'b'), true}, {"after.bin", "after"}, {"last/z.bin", "z"}}),
         {xml.size() + 5000, 100},
         {},
         false},
        {"a folder that cannot be made", with({{"blocked/x.bin", "x"}, {"after.bin", "after"}}), defaults, blockFolder,
         true},
        {"a damaged description among the files",
         [&] {
             std::vector<RawZipEntry> entries = with({{"after.bin", "after"}, {"more/y.bin", "y"}}, false);
             entries.insert(entries.begin() + 2, {"GeneralSceneDescription.xml", xml, true, false, true});
             return entries;
         }(),
         defaults,
         {},
         false},
        {"a description that goes to \"_long\"", with({{"blocked/GeneralSceneDescription.xml", xml}}), defaults,
         blockFolder, true},
    };
    const std::vector<std::string> probes = {"a.bin",        "models",        "models/b.3ds", "models/b.3ds.glb",
                                             "empty/folder", "deep/er",       "bad.bin",      "over.bin",
                                             "after.bin",    "blocked/x.bin", "last/z.bin",   "more/y.bin"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& item = cases[i];
        SCOPED_TRACE(item.what);
        const fs::path archive = Work() / ("case" + std::to_string(i) + ".mvr");
        ASSERT_TRUE(testsupport::WriteRawZip(archive, item.entries));
        const Extraction serial = Extract(archive, false, item.limits, item.prepare, probes);
        const Extraction parallel = Extract(archive, true, item.limits, item.prepare, probes);
        EXPECT_EQ(serial.ok, item.ok);
        ExpectSameExtraction(parallel, serial);
        EXPECT_GT(serial.tree.size(), 1u);
    }
}

TEST_F(ParallelExtraction, EntryNamesLandWhereTheyDoBelowAFolderWrittenWithADot) {
    // Below a folder written plainly the targets are joined as text, below
    // one written "<work>/./dotform" component by component: the same files,
    // answers and log lines (the two folder names have one length), for
    // archives written by the workers and ones written in order (a name in
    // "_long", names that clash without case, a file where a folder goes).
    const std::string xml = SceneXml("");
    const std::vector<std::vector<RawZipEntry>> archives = {
        {{"GeneralSceneDescription.xml", xml, true},
         {"a//b.bin", "ab"},
         {"./c.bin", "c"},
         {"d\\e.bin", "de"},
         {"x/./y/../z.bin", "unsafe"},
         {"x/./y.bin", "xy"},
         {"Sub/", ""},
         {"Sub/In Side.3ds", "in", true},
         {"deep/er/", ""},
         {"/abs.bin", "abs"}},
        {{"GeneralSceneDescription.xml", xml, true}, {"_long/taken.bin", "long"}, {"c.bin", "c"}},
        {{"GeneralSceneDescription.xml", xml, true},
         {"models/One.3ds", "1"},
         {"models/two.glb", "2", true},
         {"Models/Three.3ds", "3"},
         {"models/one.3ds", "clash"}},
        {{"GeneralSceneDescription.xml", xml, true},
         {"m/a.3ds", "a"},
         {"m/b.3ds", "b"},
         {"M/b.3ds/c.3ds", "file over folder"}},
    };
    const std::vector<std::string> probes = {
        "a/b.bin",        "c.bin",  "d/e.bin",        "x/y.bin", "Sub",           "Sub/In Side.3ds", "deep/er",
        "models/One.3ds", "Models", "models/one.3ds", "m/b.3ds", "M/b.3ds/c.3ds", "x/z.bin",         "_long/taken.bin"};
    for (std::size_t i = 0; i < archives.size(); ++i) {
        SCOPED_TRACE(i);
        const fs::path archive = Work() / ("names" + std::to_string(i) + ".mvr");
        ASSERT_TRUE(testsupport::WriteRawZip(archive, archives[i]));
        const zip_utils::ZipLimits defaults;
        const Extraction plain = Extract(archive, true, defaults, {}, probes, "plainform");
        const Extraction dotted = Extract(archive, true, defaults, {}, probes, fs::path(".") / "dotform");
        EXPECT_TRUE(plain.ok);
        ExpectSameExtraction(dotted, plain);
        EXPECT_GT(plain.tree.size(), 3u);
    }
}

TEST_F(ParallelExtraction, TheDescriptionReadAheadGivesTheSameImport) {
    mvrtest::DictionaryLibrary library;
    // More pieces than are parsed ahead, two fixtures that share a uuid and
    // take the program's own data in document order, groups and kept
    // elements among them.
    const std::string shared = "c2000000-0000-4000-8000-000000000001";
    std::string many;
    for (int i = 0; i < 150; ++i) {
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "c2000000-0000-4000-8000-%012d", 100 + i);
        many += FixtureElement(i == 20 || i == 140 ? shared : uuid, "F" + std::to_string(i),
                               "<Matrix>{1,0,0}{0,1,0}{0,0,1}{" + std::to_string(i * 10) +
                                   ",0,0}</Matrix>"
                                   "<Geometries><Geometry3D fileName=\"models/m" +
                                   std::to_string(i % 3) + "\"/></Geometries>");
        if (i % 40 == 0)
            many += "<GroupObject uuid=\"c2000000-0000-4000-8000-00000000090" + std::to_string(i / 40) +
                    "\" name=\"G\"><ChildList><FocusPoint uuid=\"c2000000-0000-4000-8000-00000000080" +
                    std::to_string(i / 40) + "\" name=\"P\"/></ChildList></GroupObject>";
    }
    std::string rig = SceneXml(LayerXml("Rig", many, "c2000000-0000-4000-8000-0000000000aa"));
    rig.replace(rig.find("<Scene>"), 0,
                "<UserData><Data provider=\"Corvalume\" ver=\"1.0\"><ObjectData element=\"Fixture\" uuid=\"" + shared +
                    "\"><Children><Weight unit=\"kg\">11</Weight></Children></ObjectData><ObjectData "
                    "element=\"Fixture\" uuid=\"" +
                    shared + "\"><Children><Weight unit=\"kg\">22</Weight></Children></ObjectData></Data></UserData>");
    // A fixture late in the file that does not parse.
    std::string brokenPiece = rig;
    brokenPiece.replace(brokenPiece.find("</Fixture>", brokenPiece.find("\"F60\"")), 0, "<Name>x</Nam>");
    const std::string broken = "<GeneralSceneDescription><Scene>";
    const std::vector<RawZipEntry> models = {
        {"models/m0.3ds", "m0", true}, {"models/m1.glb", "m1"}, {"models/m2.3ds", std::string(5000, '2'), true}};
    const auto packageOf = [&](const std::string& name, const std::string& xml, bool last) {
        std::vector<RawZipEntry> entries = models;
        entries.insert(last ? entries.end() : entries.begin(), RawZipEntry{name, xml, true});
        return entries;
    };
    // The description declares its first 200 bytes and delivers them all.
    RawZipEntry overlong{"GeneralSceneDescription.xml", rig.substr(0, 200), false, false, false, 8, 0, 0x21,
                         testsupport::RawDeflate(rig)};
    struct Case {
        const char* what;
        std::vector<RawZipEntry> entries;
        bool ok;
        bool taken;  // the read ahead stands for the file
    };
    const std::vector<Case> cases = {
        {"a description after the files", packageOf("GeneralSceneDescription.xml", rig, true), true, true},
        {"a description before the files", packageOf("GeneralSceneDescription.xml", rig, false), true, true},
        {"a description in lower case", packageOf("generalscenedescription.xml", rig, true), true, true},
        {"a fixture late in the file that does not parse", packageOf("GeneralSceneDescription.xml", brokenPiece, true),
         false, false},
        {"no well-formed description", packageOf("GeneralSceneDescription.xml", broken, true), false, false},
        {"a description that delivers more than it declares",
         [&] {
             std::vector<RawZipEntry> entries = models;
             entries.push_back(overlong);
             return entries;
         }(),
         false, false},
        {"two descriptions whose names differ in case",
         [&] {
             std::vector<RawZipEntry> entries = packageOf("GeneralSceneDescription.xml", rig, true);
             entries.push_back({"generalSceneDescription.xml", SceneXml(""), true});
             return entries;
         }(),
         true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& item = cases[i];
        SCOPED_TRACE(item.what);
        const fs::path archive = Work() / ("ahead" + std::to_string(i) + ".mvr");
        ASSERT_TRUE(testsupport::WriteRawZip(archive, item.entries));
        const ImportRecord off = ImportReadingAhead(archive, DescriptionReadAhead::Off);
        const std::size_t before = DescriptionsTakenAsReadAhead();
        const ImportRecord whole = ImportReadingAhead(archive, DescriptionReadAhead::Whole);
        EXPECT_EQ(DescriptionsTakenAsReadAhead() - before, item.taken ? 1u : 0u);
        const ImportRecord waiting = ImportReadingAhead(archive, DescriptionReadAhead::WhileWaiting);
        // Read on a thread of its own, the description is read whole once
        // the files are written, so it stands wherever the whole one does.
        const std::size_t beforeBeside = DescriptionsTakenAsReadAhead();
        const ImportRecord beside = ImportReadingAhead(archive, DescriptionReadAhead::Beside);
        EXPECT_EQ(DescriptionsTakenAsReadAhead() - beforeBeside, item.taken ? 1u : 0u);
        EXPECT_EQ(off.ok, item.ok);
        mvrtest::ExpectSameRecords(whole, off);
        mvrtest::ExpectSameRecords(waiting, off);
        mvrtest::ExpectSameRecords(beside, off);
        if (item.ok) {
            EXPECT_GE(off.scene.fixtures.size(), 149u);
        }
    }
}

}  // namespace
