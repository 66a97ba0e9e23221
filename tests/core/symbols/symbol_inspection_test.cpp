// Whether a GDTF needs this application's plan symbols: read from the
// archive, never changing it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/symbols/symbol_inspection.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// ModifiedBy is the name, a blank and a version. It is the only mark of this application in the
// cases that use it, since their Name attribute is "Own", "Maker" or "Bare" and no Editor is
// given.
constexpr const char* kOwnRevisions =
    "<Revisions><Revision Date=\"2026-01-01T00:00:00Z\" ModifiedBy=\"Corvalume 1.0.0\" Text=\"symbols\"/></Revisions>";
// Body comes first on purpose: a lookup that simply took the first model would look for body.svg,
// and the case ours_for_another_model would then pass as complete. The File value "main", not the
// Name "Main", gives the stem of the entries in kAllThree.
constexpr const char* kModels =
    "<Models><Model Name=\"Body\" File=\"body\"/><Model Name=\"Main\" File=\"main\"/></Models>";

// The cases fill this aggregate by position, so a new field belongs at the end with a default, as
// svgText has. Anywhere else it would shift the values of the existing rows.
struct InspectionCase {
    std::string name;
    std::string fixtureTypeAttributes;
    std::string fixtureTypeContent;
    // Full paths inside the archive, written in this order after description.xml.
    std::vector<std::string> symbolEntries;
    // This and needsUpdate are expected results. The third expectation, hasCorvalumeViews, has no
    // field because the test derives it from these two and the entries.
    bool writtenByCorvalume;
    bool needsUpdate;
    // What every symbol entry holds; the default reads as no symbol.
    std::string svgText = "<svg/>";
};

// A symbol this program draws: one filled outline.
constexpr const char* kDrawableSvg =
    "<svg viewBox=\"0 0 100 100\"><polygon points=\"0,0 100,0 100,100\" fill=\"#ccc\"/></svg>";
// A moving head described as parts, each with a top view of its own.
constexpr const char* kPartModels = "<Models><Model Name=\"Base\" File=\"base\"/><Model Name=\"Yoke\" File=\"yoke\"/>"
                                    "<Model Name=\"Head\" File=\"head\"/></Models>";

class SymbolInspection : public ::testing::TestWithParam<InspectionCase> {};

// Each case builds a fresh archive from its row, inspects it once and compares the flags, then
// checks that the file itself was left alone.
TEST_P(SymbolInspection, TellsWhetherTheViewsAreNeeded) {
    const InspectionCase& c = GetParam();
    testsupport::TempDir dir;
    std::vector<gdtftest::ZipEntrySpec> entries{
        {"description.xml", gdtftest::GdtfDescription(c.fixtureTypeAttributes, c.fixtureTypeContent), true}};
    for (const std::string& name : c.symbolEntries) {
        entries.push_back({name, c.svgText, true});
    }
    const fs::path path = dir / "type.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(path, entries));
    // Read before the inspection, so that the comparison at the end covers everything the call
    // might write, including a rewrite that keeps the size.
    const std::string before = testsupport::ReadFileBytes(path);
    FixtureSymbolInspection inspection;
    std::string error;
    // Fatal on failure, because the flags below mean nothing if the call did not succeed. The
    // streamed error then gives the reason.
    ASSERT_TRUE(InspectGdtfSymbolViews(path.string(), inspection, error)) << error;
    EXPECT_TRUE(inspection.gdtfFound);
    EXPECT_EQ(inspection.writtenByCorvalume, c.writtenByCorvalume);
    EXPECT_EQ(inspection.needsUpdate, c.needsUpdate);
    // Views of ours are expected when the marks are there, nothing is due and entries exist. For
    // ours_without_bottom that is true, true and three entries, so true; for no_models the empty
    // list makes it false although no update is due. A new row with our marks, no update and only
    // foreign entries would not fit this formula.
    EXPECT_EQ(inspection.hasCorvalumeViews, c.writtenByCorvalume && !c.needsUpdate && !c.symbolEntries.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

// The smallest set that counts as complete: top, side and front of the model whose File is "main".
// Leaving out one of them, as ours_without_side does, makes an update due.
const std::vector<std::string> kAllThree{"models/svg/main.svg", "models/svg_side/main.svg",
                                         "models/svg_front/main.svg"};

// Neighbouring rows differ in as little as possible, so a failure points at one rule.
// makers_own_top and makers_unreadable_top have the same entry and differ only in svgText: the
// drawable outline needs no update, the default "<svg/>" does. In ours_beside_makers_part_views no
// model is called Main, and the views under corvalume/symbols are accepted for base, the first
// model listed; the side and front are told apart there by the suffixes _side and _front instead
// of by folder.
INSTANTIATE_TEST_SUITE_P(
    Archives, SymbolInspection,
    ::testing::Values(
        // Ours, with top, side and front: the bottom view is no reason.
        InspectionCase{"ours_without_bottom", "Name=\"Own\"", std::string(kOwnRevisions) + kModels, kAllThree, true,
                       false},
        InspectionCase{"ours_without_side",
                       "Name=\"Own\"",
                       std::string(kOwnRevisions) + kModels,
                       {"models/svg/main.svg", "models/svg_front/main.svg"},
                       true,
                       true},
        // The views of another model than the one named Main do not count.
        InspectionCase{"ours_for_another_model",
                       "Name=\"Own\"",
                       std::string(kOwnRevisions) + kModels,
                       {"models/svg/body.svg", "models/svg_side/body.svg", "models/svg_front/body.svg"},
                       true,
                       true},
        InspectionCase{"ours_by_editor", "Name=\"Own\" Editor=\"Corvalume\"", kModels, kAllThree, true, false},
        // Marks are case-sensitive and need the blank.
        InspectionCase{"editor_lookalike", "Name=\"Other\" Editor=\"CorvalumeX\"", kModels, {}, false, true},
        // A maker's own symbols are never replaced while they draw the
        // fixture; views of single parts, or entries that read as nothing,
        // get views of ours beside them.
        InspectionCase{
            "makers_own_top", "Name=\"Maker\"", kModels, {"models/svg/main.svg"}, false, false, kDrawableSvg},
        InspectionCase{"makers_unreadable_top", "Name=\"Maker\"", kModels, {"models/svg/main.svg"}, false, true},
        InspectionCase{"makers_part_views",
                       "Name=\"Maker\"",
                       kPartModels,
                       {"models/svg/base.svg", "models/svg/yoke.svg", "models/svg/head.svg"},
                       false,
                       true,
                       kDrawableSvg},
        InspectionCase{"ours_beside_makers_part_views",
                       "Name=\"Maker\"",
                       std::string(kOwnRevisions) + kPartModels,
                       {"models/svg/base.svg", "models/svg/yoke.svg", "corvalume/symbols/base.svg",
                        "corvalume/symbols/base_side.svg", "corvalume/symbols/base_front.svg"},
                       true,
                       false,
                       kDrawableSvg},
        InspectionCase{"maker_without_symbols", "Name=\"Maker\"", kModels, {}, false, true},
        // No model to name the symbol files: never updated.
        InspectionCase{"no_models", "Name=\"Bare\"", kOwnRevisions, {}, true, false}),
    [](const ::testing::TestParamInfo<InspectionCase>& info) {
        // GoogleTest needs names that are unique within the suite, so two rows must not have names
        // that turn into the same text.
        return testsupport::TestNameFromText(info.param.name);
    });

// The festival's moving head carries its maker's views of its base, yoke
// and head: no symbol of the fixture, so ours are made.
TEST(SymbolInspectionFiles, TheMakersPartViewsOfACorpusTypeGetOurs) {
    // The result has to be tested before it is dereferenced. Without the corpus file the test is
    // skipped, not failed, so the suite also runs where the corpus is absent.
    const auto viper = testsupport::CorpusFile(gdtftest::kViperCorpus);
    if (!viper) {
        GTEST_SKIP() << "Viper corpus file missing";
    }
    FixtureSymbolInspection inspection;
    std::string error;
    ASSERT_TRUE(InspectGdtfSymbolViews(viper->string(), inspection, error));
    EXPECT_FALSE(inspection.writtenByCorvalume);
    // The two maker flags are separate answers: part views set makersPartViews but not makersOwn,
    // and it is the lack of a symbol for the whole fixture that leaves the update due.
    EXPECT_FALSE(inspection.makersOwn);
    EXPECT_TRUE(inspection.makersPartViews);
    EXPECT_TRUE(inspection.needsUpdate);
}

// Two kinds of bad input with different outcomes: a file that cannot be opened makes the call
// return false with a message, while a readable archive with a bad description returns true and
// reports through the flags.
TEST(SymbolInspectionFiles, UnreadableArchives) {
    testsupport::TempDir dir;
    FixtureSymbolInspection inspection;
    std::string error;
    // Nothing is ever written under this name, so the open itself fails.
    EXPECT_FALSE(InspectGdtfSymbolViews((dir / "missing.gdtf").string(), inspection, error));
    EXPECT_EQ(error, "Could not open fixture GDTF file for inspection.");
    // A description that does not parse opens but is never updated.
    const fs::path broken = dir / "broken.gdtf";
    // The text stops inside the FixtureType tag, so the archive is a proper ZIP but its
    // description is not well-formed XML.
    ASSERT_TRUE(gdtftest::WriteZip(broken, {{"description.xml", "<GDTF><FixtureType", false}}));
    error.clear();
    // Success here means only that the archive could be opened, so a caller must look at the flags
    // before acting on the result.
    EXPECT_TRUE(InspectGdtfSymbolViews(broken.string(), inspection, error));
    EXPECT_FALSE(inspection.needsUpdate);
    EXPECT_TRUE(inspection.gdtfFound);
}

// Writes a GDTF with the description and empty symbol entries and inspects it.
FixtureSymbolInspection InspectMade(const std::string& attributes, const std::string& content,
                                    const std::vector<std::string>& symbolEntries) {
    testsupport::TempDir dir;
    std::vector<gdtftest::ZipEntrySpec> entries{
        {"description.xml", gdtftest::GdtfDescription(attributes, content), true}};
    for (const std::string& name : symbolEntries) {
        // These entries draw nothing, so the audit cases depend on the marks and the entry names,
        // not on the content of a symbol.
        entries.push_back({name, "<svg/>", true});
    }
    const fs::path path = dir / "type.gdtf";
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns one. EXPECT records the failure and the function carries on, so the caller's
    // comparisons may fail as well.
    EXPECT_TRUE(gdtftest::WriteZip(path, entries));
    FixtureSymbolInspection inspection;
    std::string error;
    EXPECT_TRUE(InspectGdtfSymbolViews(path.string(), inspection, error)) << error;
    return inspection;
}

// The audit element decides first; without it the marks of this application.
struct AuditCase {
    std::string name;
    std::string fixtureTypeAttributes;
    std::string fixtureTypeContent;
    std::vector<std::string> symbolEntries;
    // Stated per row instead of derived: in audit_without_schema all three views are present and
    // still do not count as ours.
    bool hasCorvalumeViews;
    bool needsUpdate;
    // Compared as a whole string, so an empty value asserts that there is no warning.
    std::string auditWarning;
};

class SymbolInspectionAudit : public ::testing::TestWithParam<AuditCase> {};

TEST_P(SymbolInspectionAudit, ReadsTheAuditAndTheMarks) {
    const AuditCase& c = GetParam();
    const FixtureSymbolInspection inspection =
        InspectMade(c.fixtureTypeAttributes, c.fixtureTypeContent, c.symbolEntries);
    EXPECT_EQ(inspection.hasCorvalumeViews, c.hasCorvalumeViews);
    EXPECT_EQ(inspection.needsUpdate, c.needsUpdate);
    EXPECT_EQ(inspection.auditWarning, c.auditWarning);
}

// Without a File attribute the entries are matched by the model's Name, which is why the paths in
// kMainViews have a capital M where kAllThree has "main".
constexpr const char* kMainModel = "<Models><Model Name=\"Main\"/></Models>";
const std::vector<std::string> kMainViews{"models/svg/Main.svg", "models/svg_side/Main.svg",
                                          "models/svg_front/Main.svg"};

// audit_schema_1 carries neither Editor nor Revisions, so the audit element alone makes the views
// count. Without SchemaVersion the same views are not accepted, an update is due and the warning
// is set. In front_missing there are three entries too, but the third is a bottom view, which does
// not stand in for the front.
INSTANTIATE_TEST_SUITE_P(
    Audits, SymbolInspectionAudit,
    ::testing::Values(
        AuditCase{"audit_schema_1", "Name=\"A\"",
                  std::string("<CorvalumeMutationAudit SchemaVersion=\"1\"/>") + kMainModel, kMainViews, true, false,
                  ""},
        AuditCase{"audit_without_schema", "Name=\"A\"", std::string("<CorvalumeMutationAudit/>") + kMainModel,
                  kMainViews, false, true,
                  "CorvalumeMutationAudit metadata is present but SchemaVersion is missing or invalid. Using safe "
                  "fallback compatibility mode."},
        AuditCase{"editor_with_version", "Name=\"A\" Editor=\"Corvalume 1.0.0\"", kMainModel, kMainViews, true, false,
                  ""},
        AuditCase{"editor_run_on", "Name=\"A\" Editor=\"Corvalumex\"", kMainModel, {}, false, true, ""},
        AuditCase{"editor_lower_case", "Name=\"A\" Editor=\"corvalume\"", kMainModel, {}, false, true, ""},
        AuditCase{"front_missing",
                  "Name=\"A\" Editor=\"Corvalume\"",
                  kMainModel,
                  {"models/svg/Main.svg", "models/svg_side/Main.svg", "models/svg/Main_bottom.svg"},
                  false,
                  true,
                  ""}),
    [](const ::testing::TestParamInfo<AuditCase>& info) { return testsupport::TestNameFromText(info.param.name); });

TEST(SymbolInspectionFiles, AnArchiveWithoutDescriptionIsOnlyFound) {
    testsupport::TempDir dir;
    const fs::path path = dir / "bare.gdtf";
    // A valid archive whose single entry is not description.xml, so there are no marks and no
    // models to read.
    ASSERT_TRUE(gdtftest::WriteZip(path, {{"models/3ds/a.3ds", "mesh", true}}));
    FixtureSymbolInspection inspection;
    std::string error;
    ASSERT_TRUE(InspectGdtfSymbolViews(path.string(), inspection, error));
    EXPECT_TRUE(inspection.gdtfFound);
    // The flags are joined with "or", so the expectation fails as soon as one of them is set.
    EXPECT_FALSE(inspection.writtenByCorvalume || inspection.hasCorvalumeViews || inspection.needsUpdate);
}

}  // namespace
