// Where a fixture's GDTF is written when its symbol views are applied: in
// place inside the scene folder, else as a copy there (every fixture that
// named the original repointed), and the type's copy in the writable
// library, never a same-named file of another type.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <tinyxml2.h>

#include "core/config/config_manager.h"
#include "core/config/project_utils.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/symbol_store/fixture_gdtf_locations.h"
#include "core/symbol_store/symbol_apply.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_gdtf_archive.h"
#include "gdtf_test_archives.h"
#include "raw_zip_writer.h"
#include "symbol_view_samples.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The type name is what tells two files of the same name apart in these tests. The one model is
// called Main, and extra goes in after the closed Models section, so callers can add further
// sections such as DMXModes.
std::string TypeGdtf(const std::string& typeName, const std::string& extra = {}) {
    return gdtftest::GdtfDescription("Name=\"" + typeName + "\"",
                                     "<Models><Model Name=\"Main\" File=\"main\"/></Models>" + extra);
}

// The archive holds a description and a mesh but no SVG entry, so a symbol view found in it later
// was put there by an apply.
bool WriteType(const fs::path& path, const std::string& typeName) {
    return gdtftest::WriteZip(path,
                              {{"description.xml", TypeGdtf(typeName), true}, {"models/3ds/main.3ds", "mesh", true}});
}

// No error holder is passed, since the callers only ask whether a top view can be read. A false
// result covers a missing file as well as a file without the view.
bool HasTopView(const fs::path& path) {
    SvgSymbol symbol;
    return LoadCorvalumeSvgSymbolFromGdtf(path.string(), SymbolViewKind::Top, symbol, nullptr);
}

// Member order matters here: the temporary folders are declared before the environment guards,
// which take their paths, so they are built first and outlive the guards on the way down.
class SymbolApply : public ::testing::Test {
protected:
    // Both environment variables are set in the initialiser list, so they and the executable
    // folder are in place before the ConfigManager is made and before the library path is asked
    // for. Building the manager earlier would let it see the real user's environment.
    SymbolApply()
        : homeEnv_("HOME", home_.path().string()), libraryEnv_("CORVALUME_LIBRARY_PATH", library_.path().string()) {
        ProjectUtils::SetExecutableDirForTesting(exeDir_.path());
        config_ = std::make_unique<ConfigManager>();
        fs::create_directories(sceneDir());
        config_->GetScene().basePath = sceneDir().string();
        libraryFixtures_ = ProjectUtils::GetWritableLibraryPath("fixtures");
    }
    // The manager goes first, while the folders and variables it was made under still stand; the
    // members are torn down only after this body has run.
    ~SymbolApply() override {
        config_.reset();
        ProjectUtils::SetExecutableDirForTesting({});
    }

    fs::path sceneDir() const { return work_ / "scene"; }
    // The fixture is made in the scene's own map, and the reference returned is to that element,
    // so later changes by an apply show through it. A second call with the same uuid overwrites
    // the three fields.
    Fixture& AddFixture(const std::string& uuid, const std::string& typeName, const std::string& reference) {
        Fixture& fixture = config_->GetScene().fixtures[uuid];
        fixture.uuid = uuid;
        fixture.typeName = typeName;
        fixture.gdtfSpec = reference;
        return fixture;
    }
    // The same four sample views are used for each apply, so two calls differ only in the fixture
    // and in the files on disk. A test that passes no report sees only the return value and the
    // error text.
    bool Apply(const std::string& uuid, std::string& error, SymbolApplyReport* report = nullptr) {
        return ApplySymbolViewsToFixtureGdtf(*config_, symboltest::FourViews(), uuid, error, {true, true}, report);
    }

    testsupport::TempDir home_;
    testsupport::TempDir library_;
    testsupport::TempDir exeDir_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv homeEnv_;
    testsupport::ScopedEnv libraryEnv_;
    std::unique_ptr<ConfigManager> config_;
    std::string libraryFixtures_;
};

// A and B name the same outside file and C another, so the test shows that repointing follows the
// file reference and reaches beyond the fixture that was selected.
TEST_F(SymbolApply, AFileOutsideTheSceneIsCopiedAndEveryFixtureRepointed) {
    const fs::path outside = work_ / "elsewhere" / "x.gdtf";
    fs::create_directories(outside.parent_path());
    ASSERT_TRUE(WriteType(outside, "Spot"));
    const std::string original = testsupport::ReadFileBytes(outside);
    AddFixture("A", "Spot", outside.string());
    AddFixture("B", "Spot", outside.string());
    AddFixture("C", "Wash", "other.gdtf");
    // Adding fixtures is put behind a saved state, so the dirty flag checked below can only come
    // from the apply.
    config_->MarkSaved();
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    EXPECT_EQ(testsupport::ReadFileBytes(outside), original);
    EXPECT_EQ(config_->GetScene().fixtures["A"].gdtfSpec, "fixtures/x.gdtf");
    EXPECT_EQ(config_->GetScene().fixtures["B"].gdtfSpec, "fixtures/x.gdtf");
    EXPECT_EQ(config_->GetScene().fixtures["C"].gdtfSpec, "other.gdtf");
    EXPECT_TRUE(config_->IsDirty());
    EXPECT_TRUE(HasTopView(sceneDir() / "fixtures" / "x.gdtf"));
}

TEST_F(SymbolApply, AFileInsideTheSceneIsWrittenInPlace) {
    fs::create_directories(sceneDir() / "gdtf");
    ASSERT_TRUE(WriteType(sceneDir() / "gdtf" / "x.gdtf", "Spot"));
    AddFixture("A", "Spot", "gdtf/x.gdtf");
    config_->MarkSaved();
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    EXPECT_TRUE(HasTopView(sceneDir() / "gdtf" / "x.gdtf"));
    EXPECT_EQ(config_->GetScene().fixtures["A"].gdtfSpec, "gdtf/x.gdtf");
    // The reference stays as it was and only the archive's content changes, so the project has
    // nothing new to save. No fixtures folder appears either, because no copy was needed.
    EXPECT_FALSE(config_->IsDirty());
    EXPECT_FALSE(fs::exists(sceneDir() / "fixtures"));
}

// A maker's views of single parts keep their names, bytes and offsets; ours
// go beside them, read first, and a second apply writes over ours only.
TEST_F(SymbolApply, AMakersPartViewsStayAndOursGoBesideThem) {
    fs::create_directories(sceneDir() / "gdtf");
    const fs::path path = sceneDir() / "gdtf" / "head.gdtf";
    const std::string baseSvg = "<svg viewBox=\"0 0 100 100\"><polygon points=\"0,0 9,0 9,9\" fill=\"#ccc\"/></svg>";
    ASSERT_TRUE(gdtftest::WriteZip(
        path,
        {{"description.xml",
          gdtftest::GdtfDescription("Name=\"Head\"", "<Models><Model Name=\"Base\" File=\"base\" SVGOffsetX=\"3\"/>"
                                                     "<Model Name=\"Yoke\" File=\"yoke\"/></Models>"),
          true},
         {"models/svg/base.svg", baseSvg, true},
         {"models/svg/yoke.svg", baseSvg, true}}));
    AddFixture("A", "Head", "gdtf/head.gdtf");
    // The second round starts from a file that already holds our entries. It must find the maker's
    // bytes as they were and replace ours without moving to other names.
    for (int round = 0; round < 2; ++round) {
        std::string error;
        ASSERT_TRUE(Apply("A", error)) << error;
        GdtfArchiveEntryReader archive(path.string());
        std::string bytes;
        ASSERT_TRUE(archive.ReadFile("models/svg/base.svg", bytes, 1 << 20));
        EXPECT_EQ(bytes, baseSvg);
        for (const char* entry : {"corvalume/symbols/base.svg", "corvalume/symbols/base_side.svg",
                                  "corvalume/symbols/base_front.svg", "corvalume/symbols/base_bottom.svg"}) {
            EXPECT_TRUE(archive.HasFile(entry)) << entry;
        }
        // Neither the maker's side folder nor a side offset in the description may appear: the
        // Base model has only its SVGOffsetX of 3, and views written in the maker's layout would
        // change how that model reads.
        EXPECT_FALSE(archive.HasFile("models/svg_side/base.svg"));
        std::string description;
        ASSERT_TRUE(archive.ReadFile("description.xml", description, 1 << 20));
        EXPECT_NE(description.find("SVGOffsetX=\"3\""), std::string::npos);
        EXPECT_EQ(description.find("SVGSideOffsetX"), std::string::npos);
        SvgSymbol symbol;
        ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path.string(), SymbolViewKind::Side, symbol));
        // The loader falls back to a top view when a side view is missing, so the entry path is
        // checked as well as the success.
        EXPECT_EQ(symbol.path, "corvalume/symbols/base_side.svg");
        FixtureSymbolInspection inspection;
        ASSERT_TRUE(
            InspectFixtureSymbolViews(config_->GetScene().fixtures["A"], config_->GetScene(), inspection, error));
        // Straight after an apply the inspection has to be satisfied, or the fixture would go on
        // being reported as due for an update.
        EXPECT_FALSE(inspection.needsUpdate);
    }
}

// The outside file and the one already in the scene share the name x.gdtf but describe Spot and
// Wash, so the copy has to take another name instead of replacing the Wash file.
TEST_F(SymbolApply, AnotherTypesFileInTheSceneFixturesFolderKeepsItsPlace) {
    const fs::path outside = work_ / "x.gdtf";
    ASSERT_TRUE(WriteType(outside, "Spot"));
    fs::create_directories(sceneDir() / "fixtures");
    const fs::path theirs = sceneDir() / "fixtures" / "x.gdtf";
    ASSERT_TRUE(WriteType(theirs, "Wash"));
    const std::string theirBytes = testsupport::ReadFileBytes(theirs);
    AddFixture("A", "Spot", outside.string());
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    EXPECT_EQ(testsupport::ReadFileBytes(theirs), theirBytes);
    const std::string reference = config_->GetScene().fixtures["A"].gdtfSpec;
    EXPECT_NE(reference, "fixtures/x.gdtf");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The new file name itself is left open; only its folder is fixed.
    EXPECT_EQ(reference.rfind("fixtures/", 0), 0u) << reference;
    EXPECT_TRUE(HasTopView(sceneDir() / reference));
}

TEST_F(SymbolApply, TheLibraryCopyIsWrittenOnlyForTheSameType) {
    // With an empty folder the library path below would be the bare name x.gdtf, and the test
    // would write into the working directory.
    ASSERT_FALSE(libraryFixtures_.empty());
    fs::create_directories(sceneDir() / "fixtures");
    ASSERT_TRUE(WriteType(sceneDir() / "fixtures" / "x.gdtf", "Spot"));
    const fs::path libraryCopy = fs::path(libraryFixtures_) / "x.gdtf";
    ASSERT_TRUE(WriteType(libraryCopy, "Wash"));
    const std::string libraryBytes = testsupport::ReadFileBytes(libraryCopy);
    AddFixture("A", "Spot", "fixtures/x.gdtf");
    // A file of the right name is there, but it describes Wash, so the lookup for a Spot fixture
    // answers with an empty path. The apply that follows still succeeds on the scene file alone.
    EXPECT_EQ(ResolveLibraryGdtfPath(config_->GetScene().fixtures["A"],
                                     ResolveSceneGdtfPath(config_->GetScene().fixtures["A"], config_->GetScene())),
              "");
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    EXPECT_EQ(testsupport::ReadFileBytes(libraryCopy), libraryBytes);

    // The same type's copy is written too.
    ASSERT_TRUE(WriteType(libraryCopy, "Spot"));
    SymbolApplyReport report;
    ASSERT_TRUE(Apply("A", error, &report)) << error;
    EXPECT_EQ(report.writtenLibraryPath, libraryCopy.string());
    EXPECT_TRUE(HasTopView(libraryCopy));
}

TEST_F(SymbolApply, AFailedLibraryWriteIsReportedAfterTheSceneCopy) {
    fs::create_directories(sceneDir() / "fixtures");
    ASSERT_TRUE(WriteType(sceneDir() / "fixtures" / "x.gdtf", "Spot"));
    // The library copy of the type holds a damaged entry.
    const fs::path libraryCopy = fs::path(libraryFixtures_) / "x.gdtf";
    // Only the mesh entry gets a wrong checksum. The description stays readable and says Spot, so
    // the library copy is still chosen for writing and the failure comes while its entries are
    // carried over.
    testsupport::RawZipEntry damaged{"models/3ds/main.3ds", "mesh"};
    damaged.badCrc = true;
    ASSERT_TRUE(testsupport::WriteRawZip(libraryCopy, {{"description.xml", TypeGdtf("Spot")}, damaged}));
    const std::string libraryBytes = testsupport::ReadFileBytes(libraryCopy);
    AddFixture("A", "Spot", "fixtures/x.gdtf");
    std::string error;
    SymbolApplyReport report;
    // The apply counts as done once the scene file is written; the trouble with the library goes
    // into the report and does not turn the result to false. A caller that skips the report would
    // not learn of it here.
    ASSERT_TRUE(Apply("A", error, &report)) << error;
    EXPECT_NE(report.libraryError.find("models/3ds/main.3ds"), std::string::npos) << report.libraryError;
    // The bytes match those from before, so a rewrite that fails leaves nothing half written in
    // the library.
    EXPECT_EQ(testsupport::ReadFileBytes(libraryCopy), libraryBytes);
    EXPECT_TRUE(HasTopView(sceneDir() / "fixtures" / "x.gdtf"));
}

// The first three cases stop at different steps: no uuid at all, a uuid the scene does not have,
// and a fixture whose file is in neither the scene nor the library.
TEST_F(SymbolApply, RefusedApplies) {
    AddFixture("A", "Spot", "missing.gdtf");
    struct Case {
        std::string uuid;
        std::string error;
    };
    for (const Case& c : {Case{"", "No fixture was selected for this symbol preview."},
                          Case{"nope", "Could not resolve the selected fixture in the scene."},
                          Case{"A", "Could not resolve fixture GDTF path in scene or fixtures library."}}) {
        std::string error;
        EXPECT_FALSE(Apply(c.uuid, error));
        EXPECT_EQ(error, c.error);
    }
    fs::create_directories(sceneDir() / "fixtures");
    ASSERT_TRUE(WriteType(sceneDir() / "fixtures" / "y.gdtf", "Spot"));
    // This fixture and its file both resolve, so the refusal below can only come from the views,
    // of which there is one, left at its defaults.
    AddFixture("B", "Spot", "fixtures/y.gdtf");
    std::string error;
    EXPECT_FALSE(ApplySymbolViewsToFixtureGdtf(*config_, {TracedSymbolView{}}, "B", error, {true, true}));
    EXPECT_EQ(error, "No valid symbol views were available to apply to the fixture.");
}

TEST_F(SymbolApply, AFailingLibraryUpdateLeavesTheLibraryFile) {
    fs::create_directories(sceneDir() / "fixtures");
    const fs::path scenePath = sceneDir() / "fixtures" / "x.gdtf";
    // The mesh alone is 256 KiB, four times the limit set below, so the copy cannot be finished
    // under it.
    ASSERT_TRUE(gdtftest::WriteZip(scenePath, {{"description.xml", TypeGdtf("Spot"), false},
                                               {"models/3ds/main.3ds", std::string(256 * 1024, 'z'), false}}));
    const fs::path libraryCopy = fs::path(libraryFixtures_) / "x.gdtf";
    ASSERT_TRUE(WriteType(libraryCopy, "Spot"));
    const std::string libraryBytes = testsupport::ReadFileBytes(libraryCopy);
    const Fixture& fixture = AddFixture("A", "Spot", "fixtures/x.gdtf");
    // Files may not grow beyond 64 KiB for the copy: it fails part-way.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. While it
    // is ignored, the write fails with an error that the code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool updated = UpdateFixtureLibraryGdtf(fixture, config_->GetScene(), error);
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the checks, which read files and may print.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(updated);
    EXPECT_EQ(error, "Could not update fixture in the fixtures library.");
    EXPECT_EQ(testsupport::ReadFileBytes(libraryCopy), libraryBytes);
    // Without the limit the copy goes through.
    EXPECT_TRUE(UpdateFixtureLibraryGdtf(fixture, config_->GetScene(), error));
    // This update takes over the scene file byte for byte, mesh and all, where before the library
    // held a different archive of the same type.
    EXPECT_EQ(testsupport::ReadFileBytes(libraryCopy), testsupport::ReadFileBytes(scenePath));
}

// Comparing the paths as text would go wrong twice: scene2 begins with scene, and
// scene/../scene2/x.gdtf begins with the folder it leaves. Only the folders are created, so the
// answer may not depend on the file being there.
TEST(FixtureGdtfLocations, InsideTheFolderByComponents) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "scene" / "sub");
    fs::create_directories(dir / "scene2");
    struct Case {
        std::string file;
        std::string folder;
        bool inside;
    };
    for (const Case& c : {Case{"scene/sub/x.gdtf", "scene", true}, Case{"scene2/x.gdtf", "scene", false},
                          Case{"scene/../scene2/x.gdtf", "scene", false}, Case{"scene/x.gdtf", "scene/", true},
                          Case{"x.gdtf", "", false}}) {
        // An empty folder is passed on as it is. Joined to the temporary folder it would name that
        // folder, which does contain x.gdtf, and the last case would no longer test an empty
        // folder.
        EXPECT_EQ(IsPathInsideFolder((dir / c.file).string(), c.folder.empty() ? "" : (dir / c.folder).string()),
                  c.inside)
            << c.file << " in " << c.folder;
    }
}

// Two documents are compared by their printed text, as each is a separate tree of nodes. The text
// is copied into the result before the printer that owns it goes away.
std::string Printed(const tinyxml2::XMLDocument& document) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

// What was loaded of a type before its views were written (the archive
// unpacked, its description parsed, its models read) serves the rewritten
// file, which the views leave with the same models: nothing is unpacked
// again, the content before is not kept beside it, and the entry reads as a
// fresh load of the new file does.
TEST_F(SymbolApply, TheTypeLoadedBeforeServesTheRewrittenFileAsAFreshLoadWould) {
    // The cache is one instance for the whole process, so it is emptied at the start for the count
    // of entries below to mean anything, and again at the end so that later tests find nothing of
    // this one.
    GdtfCache& cache = GdtfCache::Instance();
    cache.Clear();
    fs::create_directories(sceneDir() / "gdtf");
    const fs::path path = sceneDir() / "gdtf" / "x.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(
        path,
        {{"description.xml", TypeGdtf("Spot", "<DMXModes>" + gdtftest::DmxModeXml("Basic", 3) + "</DMXModes>"), true},
         {"models/3ds/main.3ds", "mesh", true}}));
    AddFixture("A", "Spot", "gdtf/x.gdtf");
    // The lock is held while raw pointers to cache entries are in use. It is recursive, so calls
    // on this thread that take it again do not block.
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    std::string folder;
    {
        GdtfCacheEntry* before = GetOrLoadGdtf(path.string());
        ASSERT_NE(before, nullptr);
        folder = before->extractionFolder;
        // One triangle is put in by hand. An entry loaded anew would come without it, so finding
        // it after the apply shows that the loaded models were carried over. The pointer ends with
        // this block; only the folder name is kept.
        before->meshCache["main.3ds"].vertices = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    }
    std::string error;
    ASSERT_TRUE(Apply("A", error)) << error;
    ASSERT_TRUE(HasTopView(path));

    bool hit = false;
    GdtfCacheEntry* carried = GetOrLoadGdtf(path.string(), nullptr, &hit);
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(hit);
    EXPECT_EQ(carried->extractionFolder, folder);
    EXPECT_EQ(carried->meshCache.count("main.3ds"), 1u);
    // One entry for one path: the rewritten content took the place of the old instead of being
    // added next to it.
    EXPECT_EQ(cache.entries.size(), 1u);
    // A copy under another name has a key of its own and is loaded afresh.
    const fs::path copy = work_ / "fresh" / "y.gdtf";
    fs::create_directories(copy.parent_path());
    fs::copy_file(path, copy);
    GdtfCacheEntry* fresh = GetOrLoadGdtf(copy.string(), nullptr, &hit);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(hit);
    // The archive was built without this attribute, so its presence proves that the apply changed
    // the description. Without this check the next line could pass on two unchanged documents.
    EXPECT_NE(Printed(*fresh->document).find("SVGOffsetX"), std::string::npos);
    EXPECT_EQ(Printed(*carried->document), Printed(*fresh->document));
    EXPECT_EQ(carried->fixtureTypeName, fresh->fixtureTypeName);
    EXPECT_EQ(carried->modeNames, fresh->modeNames);
    EXPECT_EQ(carried->channelCountByMode, fresh->channelCountByMode);
    cache.Clear();
}

}  // namespace
