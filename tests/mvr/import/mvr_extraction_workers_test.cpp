// The package's files written on worker threads: the extraction gives the
// same files, the same answers about them, the same "_long" names and the
// same log lines in the same order as writing them one by one in archive
// order, also when entries are damaged, deliver more than they declare,
// reach a cap or cannot be written where they belong.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/gdtf/gdtf_cache.h"
#include "mvr/import/mvr_package.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

using mvrtest::ImportRecord;
using mvrtest::ImportTest;
using mvrtest::SceneXml;
using testsupport::RawZipEntry;

// Every file and folder below `folder`: relative path to the file's bytes
// ("/" for a folder).
std::map<std::string, std::string> TreeOf(const fs::path& folder)
{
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

class ParallelExtraction : public ImportTest {
protected:
    void SetUp() override { GdtfCache::Instance().Clear(); }
    void TearDown() override
    {
        SetParallelExtraction(true);
        GdtfCache::Instance().Clear();
    }

    Extraction Extract(const fs::path& archive, bool parallel, const zip_utils::ZipLimits& limits,
                       const std::function<void(const fs::path&)>& prepare, const std::vector<std::string>& probes)
    {
        // Names of one length: the log lines give the lengths of the paths.
        const fs::path folder = Work() / (parallel ? "worker" : "serial");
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

TEST_F(ParallelExtraction, CorpusShowFilesGiveTheSameSceneLinesAndFiles)
{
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

TEST_F(ParallelExtraction, OddEntriesEndAsInAWalkInOrder)
{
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
         defaults, {}, true},
        {"an entry that delivers more than it declares", with({overlong, {"after.bin", "after"}}), defaults, {}, true},
        {"that entry reaching the byte cap", with({overlong, {"after.bin", "after"}, {"last/z.bin", "z"}}),
         {xml.size() + 5000, 100}, {}, false},
        {"a folder that cannot be made", with({{"blocked/x.bin", "x"}, {"after.bin", "after"}}), defaults, blockFolder,
         true},
        {"a damaged description among the files",
         [&] {
             std::vector<RawZipEntry> entries = with({{"after.bin", "after"}, {"more/y.bin", "y"}}, false);
             entries.insert(entries.begin() + 2, {"GeneralSceneDescription.xml", xml, true, false, true});
             return entries;
         }(),
         defaults, {}, false},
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
        EXPECT_EQ(parallel.ok, serial.ok);
        EXPECT_EQ(parallel.log, serial.log);
        EXPECT_TRUE(parallel.tree == serial.tree);
        EXPECT_EQ(parallel.remap, serial.remap);
        EXPECT_EQ(parallel.answers, serial.answers);
        EXPECT_GT(serial.tree.size(), 1u);
    }
}

}  // namespace
