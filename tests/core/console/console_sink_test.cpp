#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console_sink.h"

TEST(ConsoleSink, ScopedHandlerRecordsAndRestores) {
    EXPECT_FALSE(console_sink::HasHandler());
    console_sink::Append("dropped without a handler");
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    {
        console_sink::ScopedHandler a([&](const std::string& l) { outer.push_back(l); });
        console_sink::Append("one");
        {
            console_sink::ScopedHandler b([&](const std::string& l) { inner.push_back(l); });
            console_sink::Append("two");
        }
        console_sink::Append("three");
    }
    EXPECT_FALSE(console_sink::HasHandler());
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"two"}));
}
