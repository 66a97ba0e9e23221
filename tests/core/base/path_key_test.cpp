/*
 * Checks, table by table, how reference texts become comparison keys, native paths and cleaned
 * names. The key uses backslashes with "." and ".." folded away, while the native form only turns
 * backslashes into slashes, and both spellings must lead to the same key. File names are compared
 * by the last path component, with letter case ignored only in the extension.
 */
#include "core/base/path_key.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PathKeyTest, KeyAndNativeFormsOfReferences) {
    struct Case {
        std::string text;
        std::string key;
        std::string native;
        bool absolute;
    };
    const std::vector<Case> cases{
        {"fixtures/Spot.gdtf", "fixtures\\Spot.gdtf", "fixtures/Spot.gdtf", false},
        {"fixtures\\Spot.gdtf", "fixtures\\Spot.gdtf", "fixtures/Spot.gdtf", false},
        {"/home/a/../b/Spot.gdtf", "\\home\\b\\Spot.gdtf", "/home/a/../b/Spot.gdtf", true},
        {"\\home\\b\\Spot.gdtf", "\\home\\b\\Spot.gdtf", "/home/b/Spot.gdtf", true},
        {"C:\\Rigs\\Spot.gdtf", "C:\\Rigs\\Spot.gdtf", "C:/Rigs/Spot.gdtf", false},
        {".\\a\\..\\b.gdtf", "b.gdtf", "./a/../b.gdtf", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PathKey(c.text), c.key);
        EXPECT_EQ(NativePath(c.text), c.native);
        // A rooted \home\b\Spot.gdtf counts as absolute because its native form begins with a
        // slash; the drive path C:\Rigs\Spot.gdtf does not.
        EXPECT_EQ(IsNativeAbsolutePath(c.text), c.absolute);
        // The key of the native form is the key of the text.
        EXPECT_EQ(PathKey(NativePath(c.text)), c.key);
    }
}

TEST(PathKeyTest, CleaningOfReferenceTexts) {
    EXPECT_EQ(TrimAndUnquote("  \"fixtures/Spot%20Beam.gdtf\" \t"), "fixtures/Spot%20Beam.gdtf");
    // A quote without its partner is part of the text and stays.
    EXPECT_EQ(TrimAndUnquote("\"half"), "\"half");
    // "%2" without its 0 is kept, and the space made from the last %20 is not trimmed.
    EXPECT_EQ(ReplacePercent20WithSpace("Spot%20Beam%2.gdtf%20"), "Spot Beam%2.gdtf ");
}

TEST(PathKeyTest, FileNamesMatchExactlyOrByExtensionCase) {
    struct Case {
        std::string entry;
        std::string wanted;
        bool matches;
    };
    const std::vector<Case> cases{
        {"/x/Spot.GDTF", "Spot.GDTF", true},      {"/x/spot.gdtf", "Spot.GDTF", false},
        {"/x/Spot.GDTF", "Spot.gdtf", true},      {"/x/Spot.gdtf", "Spot.GdTf", true},
        {"/x/Spot", "Spot.gdtf", false},          {"/x/Spot Beam.gdtf", "Spot Beam.gdtf", true},
        {"/x/Spot.gdtf.bak", "Spot.gdtf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + " / " + c.wanted);
        EXPECT_EQ(FileNameMatches(c.entry, c.wanted), c.matches);
    }
}

}  // namespace
