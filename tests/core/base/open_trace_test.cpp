// The moments of an opening: each kept once with its time since the start
// of the process, in the order reached, until the next opening begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/open_trace.h"

namespace {

// Leaves no moments behind for the next test.
struct FreshTrace : ::testing::Test {
    void SetUp() override { open_trace::Begin("test"); }
    void TearDown() override { open_trace::Begin("test"); }
};

TEST_F(FreshTrace, EachMomentKeepsItsFirstTimeUntilTheNextOpening) {
    EXPECT_FALSE(open_trace::MomentMs("title").has_value());
    const double before = open_trace::MillisecondsSinceProcessStart();
    open_trace::Mark("title");
    open_trace::Mark("first 3D frame", "(drawn in 12 ms)");
    const std::optional<double> title = open_trace::MomentMs("title");
    ASSERT_TRUE(title.has_value());
    EXPECT_GE(*title, before);
    EXPECT_GT(*title, 0.0);

    // Reached again: the first time stays, and the order of first arrival.
    open_trace::Mark("title");
    EXPECT_EQ(open_trace::MomentMs("title"), title);
    std::vector<std::string> names;
    for (const auto& [name, ms] : open_trace::Moments()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"title", "first 3D frame"}));
    EXPECT_LE(open_trace::Moments()[0].second, open_trace::Moments()[1].second);

    // A new opening forgets them, and keeps the moment anew.
    open_trace::Begin("another file");
    EXPECT_TRUE(open_trace::Moments().empty());
    open_trace::Mark("title");
    ASSERT_TRUE(open_trace::MomentMs("title").has_value());
    EXPECT_GE(*open_trace::MomentMs("title"), *title);
}

TEST(OpenTraceClock, CountsFromTheStartOfTheProcessAndNeverGoesBack) {
    const double first = open_trace::MillisecondsSinceProcessStart();
    const double second = open_trace::MillisecondsSinceProcessStart();
    EXPECT_GT(first, 0.0);
    EXPECT_GE(second, first);
    // A test program has run for a while, but not for hours.
    EXPECT_LT(first, 3.6e6);
}

}  // namespace
