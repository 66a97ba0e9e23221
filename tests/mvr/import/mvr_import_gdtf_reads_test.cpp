// How an import touches its GDTF files: a large rig on one type reads and
// hashes that file once, and loading the package's GDTF files on worker
// threads gives the same scene and the same log and console lines, in the
// same order, as loading them one by one on the importing thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gdtf/gdtf_cache.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::FixtureElement;
using mvrtest::GdtfArchive;
using mvrtest::ImportRecord;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

class ImportGdtfReads : public ImportTest {
protected:
    void SetUp() override { GdtfCache::Instance().Clear(); }
    void TearDown() override { GdtfCache::Instance().Clear(); }
};

std::string FixtureUuid(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "e0000000-0000-4000-8000-%012d", i);
    return text;
}

TEST_F(ImportGdtfReads, ThousandFixturesOnOneTypeHashTheirFileOnce) {
    constexpr int kFixtures = 1000;
    // Modes asked for in several spellings, so that the name, the digits
    // and the default rule of the mode resolution all take part.
    const char* const kRequested[] = {"basic", "16", "", "Unknown 99"};
    const char* const kResolved[] = {"Basic", "Extended 16ch", "Standard", "Standard"};
    std::string children;
    for (int i = 0; i < kFixtures; ++i)
        children +=
            FixtureElement(FixtureUuid(i), "Spot " + std::to_string(i),
                           "<GDTFSpec>Spot.gdtf</GDTFSpec><GDTFMode>" + std::string(kRequested[i % 4]) + "</GDTFMode>");
    const auto mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)),
                 {{"Spot.gdtf",
                   GdtfArchive("Test Spot", {{"Basic", 7}, {"Extended 16ch", 16}, {"Standard", 3}}, "12.5", "400")}});

    const uint64_t before = GdtfContentHashCount();
    ASSERT_TRUE(Import(mvr));
    EXPECT_EQ(GdtfContentHashCount() - before, 1u);

    const MvrScene& scene = Scene();
    ASSERT_EQ(scene.fixtures.size(), static_cast<std::size_t>(kFixtures));
    for (int i = 0; i < kFixtures; ++i) {
        const Fixture& fixture = scene.fixtures.at(FixtureUuid(i));
        ASSERT_EQ(fixture.gdtfMode, kResolved[i % 4]) << fixture.name;
        ASSERT_EQ(fixture.typeName, "Test Spot");
        ASSERT_FLOAT_EQ(fixture.weightKg, 12.5f);
        ASSERT_FLOAT_EQ(fixture.powerConsumptionW, 400.0f);
    }

    // A second import of the same file extracts it into a new folder: that
    // copy is read once more, and only once.
    const uint64_t second = GdtfContentHashCount();
    ASSERT_TRUE(Import(mvr));
    EXPECT_EQ(GdtfContentHashCount() - second, 1u);
}

class ParallelGdtfLoading : public ImportGdtfReads {
protected:
    void TearDown() override {
        SetGdtfParallelLoading(true);
        ImportGdtfReads::TearDown();
    }

    ImportRecord ImportOnce(const std::filesystem::path& file, bool parallel) {
        GdtfCache::Instance().Clear();
        SetGdtfParallelLoading(parallel);
        return RecordImport(file);
    }

    void ExpectSameImports(const std::filesystem::path& file) {
        SCOPED_TRACE(file.string());
        const ImportRecord serial = ImportOnce(file, false);
        const ImportRecord parallel = ImportOnce(file, true);
        mvrtest::ExpectSameRecords(parallel, serial);
    }
};

TEST_F(ParallelGdtfLoading, CorpusShowFilesImportAsWithOneThread) {
    int found = 0;
    for (const char* relative : mvrtest::kCorpusShowFiles) {
        const std::optional<std::filesystem::path> file = testsupport::CorpusFile(relative);
        if (!file)
            continue;
        ++found;
        ExpectSameImports(*file);
    }
    if (found == 0)
        GTEST_SKIP() << "corpus not available";
}

// GDTF files whose loads write console lines (offsets that are no numbers)
// or fail, named by the fixtures in another order than the package lists
// them: the lines and failures come where the one-thread import has them.
TEST_F(ParallelGdtfLoading, LinesAndFailuresOfLoadsKeepTheirPlace) {
    const auto typeWithBadOffset = [](const std::string& name, const std::string& word) {
        const std::string xml = "<?xml version=\"1.0\"?><GDTF><FixtureType Name=\"" + name +
                                "\"><DMXModes><DMXMode Name=\"Mode\"><DMXChannels><DMXChannel Offset=\"1 " + word +
                                " 2\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel></DMXChannels></DMXMode>"
                                "</DMXModes></FixtureType></GDTF>";
        return testsupport::BuildRawZip({{"description.xml", xml, true}});
    };
    std::string children;
    const char* const kOrder[] = {"Late.gdtf", "Broken.gdtf", "Early.gdtf", "Missing.gdtf", "Late.gdtf"};
    int i = 0;
    for (const char* spec : kOrder) {
        ++i;
        children += FixtureElement(FixtureUuid(i), std::string("F") + std::to_string(i),
                                   std::string("<GDTFSpec>") + spec + "</GDTFSpec><GDTFMode>Mode</GDTFMode>");
    }
    const auto mvr = WriteMvr(SceneXml(LayerXml("Rig", children)),
                              {{"Early.gdtf", typeWithBadOffset("Early", "early")},
                               {"Broken.gdtf", testsupport::BuildRawZip({{"readme.txt", "no description", true}})},
                               {"Late.gdtf", typeWithBadOffset("Late", "late")}});
    ExpectSameImports(mvr);

    // The lines themselves, in the order the fixtures name the files.
    const ImportRecord parallel = ImportOnce(mvr, true);
    std::vector<std::string> offsets;
    for (const std::string& line : parallel.console) {
        if (line.rfind("GDTF: invalid DMX channel offset", 0) == 0)
            offsets.push_back(line);
    }
    EXPECT_EQ(offsets, (std::vector<std::string>{"GDTF: invalid DMX channel offset 'late'",
                                                 "GDTF: invalid DMX channel offset 'early'"}));
    EXPECT_EQ(parallel.scene.fixtures.at(FixtureUuid(1)).typeName, "Late");
    EXPECT_EQ(parallel.scene.fixtures.at(FixtureUuid(2)).typeName, "");
}

}  // namespace
