// The caps on texts read from files: a text over its cap is cut on a whole
// UTF-8 character and named in a note; JSON documents are held to their caps
// key by key and string by string, at any depth.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json_text_caps.h"
#include "core/base/text_caps.h"

namespace {

TEST(TextCaps, ACutEndsOnAWholeCharacter) {
    struct Case {
        std::string text;
        std::size_t cap;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"abcdef", 4, 4},
        {"abcd", 4, 4},  // within the cap
        {"", 0, 0},
        {"ab\xC3\xA9", 3, 2},  // é cut in its middle
        {"ab\xC3\xA9", 4, 4},
        {"a\xE2\x82\xAC"
         "b",
         2, 1},  // € after its first byte
        {"a\xE2\x82\xAC"
         "b",
         3, 1},  // € after its second byte
        {"a\xE2\x82\xAC"
         "b",
         4, 4},
        {"\xF0\x9F\x8E\xB5"
         "x",
         3, 0},  // a four-byte character alone
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5", 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " cap " + std::to_string(c.cap));
        EXPECT_EQ(TextCutLength(c.text, c.cap), c.kept);
        std::string text = c.text;
        const auto note = CutTextToCap(text, c.cap, "Reader", "name of X");
        EXPECT_EQ(text, c.text.substr(0, c.kept));
        if (c.kept == c.text.size()) {
            EXPECT_FALSE(note.has_value());
        } else {
            ASSERT_TRUE(note.has_value());
            EXPECT_EQ(*note, "Reader: the name of X is " + std::to_string(c.text.size()) +
                                 " bytes long; only its first " + std::to_string(c.kept) + " bytes are read.");
        }
    }
}

TEST(TextCaps, ANoteQuotesALongNameByItsBeginning) {
    EXPECT_EQ(ShortForNote(std::string(64, 'a')), std::string(64, 'a'));
    EXPECT_EQ(ShortForNote(std::string(65, 'a')), std::string(60, 'a') + "...");
    // Never inside a character: é across the 60th byte goes whole.
    EXPECT_EQ(ShortForNote(std::string(59, 'a') + "\xC3\xA9" + std::string(10, 'b')), std::string(59, 'a') + "...");
}

TEST(JsonTextCaps, KeysAndStringsAreCutToTheirCapsAtAnyDepth) {
    const std::string longKey(kMaxNameTextBytes + 10, 'k');
    const std::string note(kMaxNameTextBytes * 3, 'n');
    const std::string name = std::string(kMaxNameTextBytes - 1, 'a') + "\xC3\xA9";  // é across the cap
    nlohmann::json document = {
        {"layouts", {{{"name", name}, {"text", note}, {"tags", {note, "short"}}}}},
        {longKey, 7},
        {"plain", "kept"},
    };
    const auto notes = CutLongJsonTexts(document, "Doc", [](std::string_view key) {
        return key == "text" ? kMaxNameTextBytes * 3 : kMaxNameTextBytes;
    });
    const nlohmann::json& layout = document["layouts"][0];
    EXPECT_EQ(layout["name"], name.substr(0, kMaxNameTextBytes - 1));
    EXPECT_EQ(layout["text"], note);
    EXPECT_EQ(layout["tags"][0], note.substr(0, kMaxNameTextBytes));  // an array's elements take its key's cap
    EXPECT_EQ(layout["tags"][1], "short");
    EXPECT_EQ(document["plain"], "kept");
    EXPECT_FALSE(document.contains(longKey));
    EXPECT_EQ(document[longKey.substr(0, kMaxNameTextBytes)], 7);
    const std::vector<std::string> expected = {
        "Doc: the key of a member at the top is 4106 bytes long; only its first 4096 bytes are read.",
        "Doc: the text at layouts[0].name is 4097 bytes long; only its first 4095 bytes are read.",
        "Doc: the text at layouts[0].tags[0] is 12288 bytes long; only its first 4096 bytes are read.",
    };
    EXPECT_EQ(notes, expected);
}

TEST(JsonTextCaps, ADeepDocumentIsWalkedWithoutRecursion) {
    constexpr int kDepth = 100000;
    std::string text(kDepth, '[');
    text += "\"" + std::string(kMaxNameTextBytes + 1, 'x') + "\"";
    text += std::string(kDepth, ']');
    nlohmann::json document = nlohmann::json::parse(text);
    const auto notes = CutLongJsonTexts(document, "Deep", [](std::string_view) { return kMaxNameTextBytes; });
    ASSERT_EQ(notes.size(), 1u);
    const nlohmann::json* inner = &document;
    while (inner->is_array())
        inner = &(*inner)[0];
    EXPECT_EQ(inner->get<std::string>().size(), kMaxNameTextBytes);
}

}  // namespace
