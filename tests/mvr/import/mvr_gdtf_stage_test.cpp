// The fixtures dictionary against the package's GDTF files: conflict rows,
// the user's choice through a scripted prompt, the silent mapping of a
// project load, and the mode resolution that follows.

#include <gtest/gtest.h>

#include <algorithm>

#include "mvr/import/mvr_gdtf_conflicts.h"
#include "mvr_fixture_test_support.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;

namespace {

using mvrtest::FixtureElement;
using mvrtest::GdtfArchive;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

// Imports a package of four fixtures and three fixture types against a user dictionary, and checks
// whether the scene ends up with the package's GDTF files or the library's. The fixture class
// writes both sides in SetUp, so that each test can pick the two import flags and a scripted
// prompt answer. ImportWith records the prompt calls and the progress messages, and the two Expect
// methods describe the two possible outcomes. Spot 1 and Spot 2 name different files that share
// the type name "Test Spot", which is what tests the one-row-per-type rule.
constexpr const char* kSpot1 = "d0000000-0000-4000-8000-000000000001";
constexpr const char* kSpot2 = "d0000000-0000-4000-8000-000000000002";
constexpr const char* kWash = "d0000000-0000-4000-8000-000000000003";
constexpr const char* kModeOnly = "d0000000-0000-4000-8000-000000000004";

class GdtfStage : public ImportTest {
protected:
    void SetUp() override {
        // Channel counts matter here: "Big 7" has the 7 channels of the package's "Basic", and
        // "Wash 8" carries the digit of "8ch". Changing either number breaks the mode expectations
        // in ExpectLibraryFiles.
        librarySpot_ =
            library_.WriteLibraryFile("LibSpot.gdtf", GdtfArchive("Library Spot", {{"Std 3", 3}, {"Big 7", 7}}));
        libraryWash_ =
            library_.WriteLibraryFile("LibWash.gdtf", GdtfArchive("Library Wash", {{"Wash Basic", 4}, {"Wash 8", 8}}));
        // The first two entries name a library file and so can conflict with the package. The
        // third has a mode but no file, so it must yield neither a row nor a mapping.
        library_.WriteUserEntries({
            {"Test Spot", {{"file", "LibSpot.gdtf"}, {"mode", "Big 7"}}},
            {"Test Wash", {{"file", "LibWash.gdtf"}, {"mode", "Wash Basic"}}},
            {"Mode Only Type", {{"mode", "Whatever"}, {"category", "Wash"}}},
        });
        // Spot 1 and the mode-only fixture request no mode, which leaves their mode to the default
        // rule or the dictionary. Spot 2 and Wash request one that exists in their own files.
        const std::string children =
            FixtureElement(kSpot1, "Spot 1", "<GDTFSpec>Spot.gdtf</GDTFSpec>") +
            FixtureElement(kSpot2, "Spot 2", "<GDTFSpec>Spot v2.gdtf</GDTFSpec><GDTFMode>Basic</GDTFMode>") +
            FixtureElement(kWash, "Wash", "<GDTFSpec>Wash.gdtf</GDTFSpec><GDTFMode>8ch</GDTFMode>") +
            FixtureElement(kModeOnly, "Odd", "<GDTFSpec>ModeOnly.gdtf</GDTFSpec>");
        mvr_ =
            WriteMvr(SceneXml(LayerXml("L", children)),
                     {{"Spot.gdtf", GdtfArchive("Test Spot", {{"Basic", 7}, {"Extended 16ch", 16}, {"Standard", 3}})},
                      {"Spot v2.gdtf", GdtfArchive("Test Spot", {{"Basic", 7}, {"Second", 2}})},
                      {"Wash.gdtf", GdtfArchive("Test Wash", {{"8ch", 8}, {"Default", 4}})},
                      {"ModeOnly.gdtf", GdtfArchive("Mode Only Type", {{"Only", 1}, {"Default", 2}})}});
    }

    // Imports with a prompt that records what it was asked and answers
    // with `answer`.
    bool ImportWith(bool promptConflicts, bool resolveDictionary,
                    std::function<GdtfConflictSelection(const std::vector<GdtfConflict>&)> answer) {
        // The prompt is a named local so that it outlives the import call below. Its lambda refers
        // to `answer` and to this object's records, which also stay alive that long.
        ScopedGdtfConflictPrompt prompt([&](const std::vector<GdtfConflict>& rows) {
            asked_.push_back(rows);
            // The number of messages so far marks the prompt's place among them: index promptAt_ -
            // 1 is the last message before the question and promptAt_ the first one after it.
            promptAt_ = reports_.size();
            return answer(rows);
        });
        return MvrImporter::ImportFromFile(
            PathToUtf8String(mvr_), promptConflicts, resolveDictionary,
            [&](const MvrImporter::ProgressState& state) { reports_.push_back(state.message); });
    }

    // The reference points into the current scene, so fetch it again after another import. An
    // unknown uuid throws instead of returning an empty fixture.
    const Fixture& At(const char* uuid) { return Scene().fixtures.at(uuid); }
    std::size_t Reported(const std::string& message) const {
        return static_cast<std::size_t>(std::count(reports_.begin(), reports_.end(), message));
    }
    // The package's copy of a fixture's file stays what it named.
    void ExpectPackageFiles() {
        EXPECT_EQ(At(kSpot1).gdtfSpec, "Spot.gdtf");
        EXPECT_EQ(At(kSpot2).gdtfSpec, "Spot v2.gdtf");
        EXPECT_EQ(At(kWash).gdtfSpec, "Wash.gdtf");
        EXPECT_EQ(At(kSpot1).typeName, "Test Spot");
        EXPECT_EQ(At(kWash).typeName, "Test Wash");
        // Modes resolved against their own files.
        EXPECT_EQ(At(kSpot1).gdtfMode, "Standard");
        // "Basic" and "8ch" are requested by the elements themselves, while Spot 1 above names no
        // mode and gets "Standard", although that is the last of the three modes in its file.
        EXPECT_EQ(At(kSpot2).gdtfMode, "Basic");
        EXPECT_EQ(At(kWash).gdtfMode, "8ch");
    }
    void ExpectLibraryFiles() {
        for (const char* uuid : {kSpot1, kSpot2, kWash}) {
            const Fixture& fixture = At(uuid);
            SCOPED_TRACE(fixture.name);
            // Relative to the scene folder, climbing out of it to the library.
            const fs::path spec = PathFromUtf8(fixture.gdtfSpec);
            EXPECT_TRUE(spec.is_relative()) << fixture.gdtfSpec;
            // The file system compares the two paths, so the ".." parts of the spec don't matter,
            // but the files must exist. The test `uuid == kWash` compares pointers, which works
            // because the loop's list holds the constants themselves.
            EXPECT_TRUE(fs::equivalent(PathFromUtf8(Scene().basePath) / spec,
                                       PathFromUtf8(uuid == kWash ? libraryWash_ : librarySpot_)))
                << fixture.gdtfSpec;
        }
        EXPECT_EQ(At(kSpot1).typeName, "Library Spot");
        EXPECT_EQ(At(kSpot2).typeName, "Library Spot");
        EXPECT_EQ(At(kWash).typeName, "Library Wash");
        EXPECT_EQ(At(kSpot1).gdtfMode, "Big 7");  // no mode: the dictionary's
        EXPECT_EQ(At(kSpot2).gdtfMode, "Big 7");  // "Basic" had 7 channels
        EXPECT_EQ(At(kWash).gdtfMode, "Wash 8");  // the digits of "8ch"
    }

    mvrtest::DictionaryLibrary library_;
    std::string librarySpot_;
    std::string libraryWash_;
    fs::path mvr_;
    // Holds one element per prompt call, each with the rows of that call, so its size tells how
    // often the user was asked.
    std::vector<std::vector<GdtfConflict>> asked_;
    std::vector<std::string> reports_;
    std::size_t promptAt_ = 0;
};

TEST_F(GdtfStage, AppChoiceTakesTheDictionaryFilesNamesAndModes) {
    // With false, SelectGdtfConflictSide picks the dictionary's side for the rows, and with true
    // the package's side.
    ASSERT_TRUE(ImportWith(true, true, [](const auto& rows) { return SelectGdtfConflictSide(rows, false); }));
    ASSERT_EQ(asked_.size(), 1u);
    std::vector<GdtfConflict> rows = asked_[0];
    // Sorted by type name so that the comparison doesn't depend on the order in which the rows are
    // handed over.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.typeName < b.typeName; });
    // One row per type, the first fixture's file; no row for the entry
    // without a file.
    EXPECT_EQ(rows, (std::vector<GdtfConflict>{{"Test Spot", "Spot.gdtf", librarySpot_},
                                               {"Test Wash", "Wash.gdtf", libraryWash_}}));
    ExpectLibraryFiles();
    EXPECT_EQ(At(kModeOnly).gdtfSpec, "ModeOnly.gdtf");
    // The entry's mode "Whatever" is not in the file, and the fixture ends on the file's own
    // "Default".
    EXPECT_EQ(At(kModeOnly).gdtfMode, "Default");

    // The dialog texts surround the question, once each.
    EXPECT_EQ(Reported("Conflict dialog:show"), 1u);
    EXPECT_EQ(Reported("Conflict dialog:hide"), 1u);
    // These two assertions guard the index accesses: a promptAt_ of 0 would wrap around at the
    // subtraction, and one equal to the size would read past the end.
    ASSERT_GE(promptAt_, 1u);
    EXPECT_EQ(reports_[promptAt_ - 1], "Conflict dialog:show");
    ASSERT_LT(promptAt_, reports_.size());
    EXPECT_EQ(reports_[promptAt_], "Conflict dialog:hide");
    EXPECT_GE(Reported("Applying GDTF conflict selection..."), 1u);
}

TEST_F(GdtfStage, MvrChoiceAndCancelKeepEveryFixturesOwnFile) {
    ASSERT_TRUE(ImportWith(true, true, [](const auto& rows) { return SelectGdtfConflictSide(rows, true); }));
    ExpectPackageFiles();

    // Both imports append to the same records, so the first one's call would otherwise be counted
    // below.
    asked_.clear();
    reports_.clear();
    // An empty selection stands for a cancelled dialog and must leave the same result as choosing
    // the package's side.
    ASSERT_TRUE(ImportWith(true, true, [](const auto&) { return GdtfConflictSelection{}; }));
    EXPECT_EQ(asked_.size(), 1u);
    ExpectPackageFiles();
}

TEST_F(GdtfStage, ProjectLoadAppliesTheDictionaryWithoutAsking) {
    // The scripted answer would pick the package's side, so finding library files afterwards shows
    // that the mapping did not come from a prompt.
    ASSERT_TRUE(ImportWith(false, true, [](const auto& rows) { return SelectGdtfConflictSide(rows, true); }));
    EXPECT_TRUE(asked_.empty());
    ExpectLibraryFiles();
    EXPECT_EQ(Reported("Conflict dialog:show"), 0u);
    EXPECT_EQ(Reported("Conflict dialog:hide"), 0u);
    EXPECT_GE(Reported("Applying dictionary GDTF mappings..."), 1u);
}

TEST_F(GdtfStage, WithoutTheDictionaryNothingIsAsked) {
    // The answer picks the dictionary's side here, the opposite of the expected result, so a
    // prompt that was wrongly consulted would show up in the files too.
    ASSERT_TRUE(ImportWith(true, false, [](const auto& rows) { return SelectGdtfConflictSide(rows, false); }));
    EXPECT_TRUE(asked_.empty());
    ExpectPackageFiles();
    EXPECT_EQ(Reported("Conflict dialog:show"), 0u);
}

TEST_F(GdtfStage, NoConflictsNoDialogTexts) {
    // Leaves the dictionary with no entry that names a file, so no type of the package has
    // anything to conflict with.
    library_.WriteUserEntries({{"Mode Only Type", {{"mode", "Whatever"}}}});
    ASSERT_TRUE(ImportWith(true, true, [](const auto& rows) { return SelectGdtfConflictSide(rows, false); }));
    EXPECT_TRUE(asked_.empty());
    ExpectPackageFiles();
    EXPECT_EQ(Reported("Conflict dialog:show"), 0u);
    EXPECT_EQ(Reported("Conflict dialog:hide"), 0u);
    EXPECT_EQ(Reported("Resolving GDTF modes..."), 2u);  // the first and the last of four
}

}  // namespace
