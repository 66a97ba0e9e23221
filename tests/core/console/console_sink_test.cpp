/*
 * Checks how appended console lines reach the handler in force. A ScopedHandler takes over while
 * it lives and gives way to the previous one when its scope ends; without a handler a line is
 * dropped. A handler may take the whole line with its optional level or the bare text.
 */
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
            // The newer handler replaces the outer one instead of adding to it, so "two" reaches
            // inner alone.
            console_sink::ScopedHandler b([&](const std::string& l) { inner.push_back(l); });
            console_sink::Append("two");
        }
        console_sink::Append("three");
    }
    EXPECT_FALSE(console_sink::HasHandler());
    EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"two"}));
}

TEST(ConsoleSink, LinesCarryTheirLevelToHandlersThatAskForIt) {
    std::vector<console_sink::Line> lines;
    std::vector<std::string> texts;
    {
        console_sink::ScopedHandler record([&](const console_sink::Line& line) { lines.push_back(line); });
        console_sink::Append(Logger::WARN, "a warning");
        console_sink::Append(Logger::ERROR, "an error");
        console_sink::Append("plain");
        // A handler that sees texts only gets the text without the tag.
        console_sink::ScopedHandler textOnly([&](const std::string& text) { texts.push_back(text); });
        console_sink::Append(Logger::WARN, "a warning");
    }
    // Three, not four: the last warning went to textOnly, which had replaced record by then.
    // ASSERT stops here before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, Logger::WARN);
    EXPECT_EQ(lines[1].level, Logger::ERROR);
    EXPECT_FALSE(lines[2].level.has_value());
    const std::vector<std::string> shown = {console_sink::DisplayText(lines[0]), console_sink::DisplayText(lines[1]),
                                            console_sink::DisplayText(lines[2])};
    EXPECT_EQ(shown, (std::vector<std::string>{"[WARN] a warning", "[ERROR] an error", "plain"}));
    EXPECT_EQ(texts, std::vector<std::string>{"a warning"});
}
