/*
 * Checks that TempDir makes its folder, that WriteFileBytes creates missing parents such as "a",
 * and that leaving the scope deletes everything.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(TestSupport, TempDirIsCreatedAndRemoved) {
    std::filesystem::path kept;
    {
        testsupport::TempDir dir;
        kept = dir.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "a/b.txt", "x"));
        EXPECT_EQ(testsupport::ReadFileBytes(dir / "a/b.txt"), "x");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
