// DMX mode names against the modes of a GDTF file, and the conflict prompt
// seam.

#include <gtest/gtest.h>

#include "core/base/path_utils.h"
#include "mvr/import/mvr_gdtf_conflicts.h"
#include "mvr_fixture_test_support.h"

namespace {

using mvrtest::GdtfArchive;

TEST(ExtractModeDigits, KeepsDigitsWithoutLeadingZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"16ch", "16"}, {"Mode 012", "12"}, {"00", "0"}, {"Standard", ""}, {"", ""}, {"1 - 16 bit", "116"},
    };
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(ExtractModeDigits(text), digits) << text;
}

TEST(ResolveGdtfMode, NameDigitsFootprintDefaultAndFirst) {
    testsupport::TempDir dir;
    const std::string three = PathToUtf8String(dir.path() / "three.gdtf");
    ASSERT_TRUE(testsupport::WriteFileBytes(
        three, GdtfArchive("Three", {{"Basic", 7}, {"Extended 16ch", 16}, {"Standard", 3}})));
    const std::string numbered = PathToUtf8String(dir.path() / "numbered.gdtf");
    ASSERT_TRUE(testsupport::WriteFileBytes(numbered, GdtfArchive("Numbered", {{"Mode 1", 2}, {"Mode 2", 4}})));
    const std::string broken = PathToUtf8String(dir.path() / "broken.gdtf");
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "no archive at all"));

    struct Case {
        std::string path;
        std::string requested;
        std::optional<int> count;
        std::string expected;
    };
    const Case cases[] = {
        {three, "extended 16CH ", std::nullopt, "Extended 16ch"},  // same name, any case and blanks
        {three, "16", std::nullopt, "Extended 16ch"},              // same digits
        {three, "", std::nullopt, "Standard"},                     // the default mode
        {three, "99ch", 7, "Basic"},                               // the footprint
        {three, "99ch", 42, "Standard"},                           // no footprint matches
        {three, "Standard", 7, "Standard"},                        // the name wins over the footprint
        {numbered, "mode 3", std::nullopt, "Mode 1"},              // nothing matches: the first mode
        {numbered, "MODE 2", 2, "Mode 2"},
        {broken, "Whatever It Said", 7, "Whatever It Said"},  // unreadable: the request as it is
        {PathToUtf8String(dir.path() / "missing.gdtf"), " as written ", std::nullopt, " as written "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveGdtfMode(c.path, c.requested, c.count), c.expected)
            << c.path << " '" << c.requested << "' " << c.count.value_or(-1);
}

TEST(PromptGdtfConflicts, NoRowsAskNothingAndNoPromptKeepsThePackage) {
    int calls = 0;
    const std::vector<GdtfConflict> rows = {{"Spot", "spot.gdtf", "/lib/spot.gdtf"}};
    {
        ScopedGdtfConflictPrompt prompt([&](const std::vector<GdtfConflict>& asked) {
            ++calls;
            EXPECT_EQ(asked, rows);
            return SelectGdtfConflictSide(asked, false);
        });
        EXPECT_TRUE(PromptGdtfConflicts({}).empty());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(PromptGdtfConflicts(rows), (GdtfConflictSelection{{"Spot", "/lib/spot.gdtf"}}));
        EXPECT_EQ(calls, 1);
    }
    // Without a prompt (a program without windows) the question is answered
    // as a cancelled dialog.
    ASSERT_FALSE(HasGdtfConflictPrompt());
    EXPECT_TRUE(PromptGdtfConflicts(rows).empty());
}

}  // namespace
