// The GDTF Share list as the search dialog reads it: the shapes of the
// reply, the keys tried per field, display texts, dates (TZ=UTC), the
// filter, and the proposed file name.

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gdtf_share/gdtf_share_list.h"
#include "test_support.h"

namespace {

// The tests feed literal replies and field texts to the list functions and compare what a search
// dialog would show. They follow a reply from its JSON wrapping through the fields of each entry
// to the date text, the filter and the file name offered for a download. Filtering returns indexes
// into the result list, so entries keep their places. Dates are shown in local time, and this
// guard fixes the zone to UTC so the expected texts hold on any machine.
class UtcZone {
public:
    // The member sets the variable before the constructor body runs, so tzset() already reads the
    // new value. Without that call the C library could go on using the zone it read earlier.
    UtcZone() : env_("TZ", "UTC") { tzset(); }
    ~UtcZone() { tzset(); }

private:
    testsupport::ScopedEnv env_;
};

TEST(GdtfShareList, ReplyShapesAreUnwrapped) {
    struct Case {
        const char* text;
        std::size_t entries;
    };
    // The array may be the reply itself or lie under list, data or fixtures, also with fixtures
    // inside data. A reply without such an array gives no entries and is no error.
    const Case cases[] = {
        {R"({"data": {"fixtures": [{"rid": 1}, {"rid": 2}]}})", 2},
        {R"([{"rid": 1}])", 1},
        {R"({"list": [{"rid": 1}, {"rid": 2}, {"rid": 3}]})", 3},
        {R"({"data": [{"rid": 1}]})", 1},
        {R"({"result": true, "fixtures": [{"rid": 1}]})", 1},
        {R"({"data": {"other": []}})", 0},
        {R"({"data": 5})", 0},
        {R"([])", 0},
        {R"("text")", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadGdtfShareList(c.text).size(), c.entries) << c.text;
}

TEST(GdtfShareList, FieldsTakeTheFirstKeyHeldAndShowOddValues) {
    const auto results = ReadGdtfShareList(R"([
        {"manufacturer": null, "brand": "Acme", "fixture": "Spot", "name": "ignored",
         "modes": [{"name": "A"}, {"name": "B"}], "rid": 123, "creator": "me", "uploader": "them",
         "revision": "r2", "version": 1.5, "rating": {"stars": 4}},
        {"brand": "Acme", "model": "Wash", "modeCount": [1, 2], "revisionId": "77", "userName": "u",
         "url": "x", "mode": 9, "rating": true},
        {"mfr": "Zed", "modes": ["Basic", {"id": 3}, null]},
        7
    ])");
    // The bare 7 still counts as an entry, with empty fields, so positions match those in the
    // reply.
    ASSERT_EQ(results.size(), 4u);
    // A key that is present with null ends the search: brand is not tried, although it holds
    // "Acme".
    EXPECT_EQ(results[0].manufacturer, "");
    EXPECT_EQ(results[0].fixture, "Spot");
    EXPECT_EQ(results[0].modes, "A, B");
    EXPECT_EQ(results[0].rid, "123");
    EXPECT_EQ(results[0].creator, "me");
    EXPECT_EQ(results[0].uploader, "them");
    EXPECT_EQ(results[0].version, "1.5");
    // An object is shown as compact JSON so that an unexpected value remains visible, while the
    // boolean rating of the second entry gives an empty text.
    EXPECT_EQ(results[0].rating, R"({"stars":4})");
    EXPECT_EQ(results[1].manufacturer, "Acme");
    EXPECT_EQ(results[1].fixture, "Wash");
    EXPECT_EQ(results[1].modes, "9");  // "mode" comes before "modeCount"
    EXPECT_EQ(results[1].rid, "77");
    EXPECT_EQ(results[1].creator, "u");
    EXPECT_EQ(results[1].url, "x");
    EXPECT_EQ(results[1].rating, "");
    EXPECT_EQ(results[2].manufacturer, "Zed");
    // Strings are taken as they are; an element without a name is shown as its JSON, which turns
    // null into the word null.
    EXPECT_EQ(results[2].modes, R"(Basic, {"id":3}, null)");
    EXPECT_EQ(results[3].fixture, "");
    EXPECT_EQ(ReadGdtfShareList(R"([{"modes": [1, 2]}])")[0].modes, "1, 2");
}

TEST(GdtfShareList, NotJsonGivesNoEntriesAndASample) {
    // Six characters of tag and 300 of filler make the 306 bytes reported. The sample stops after
    // 200.
    const std::string text = "<html>" + std::string(300, 'x');
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadGdtfShareList(text, [&](const std::string& line) { lines.push_back(line); }).empty());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Parse list: 306 bytes");
    EXPECT_EQ(lines[1], "JSON parse error");
    EXPECT_EQ(lines[2], "Sample: " + text.substr(0, 200));

    lines.clear();
    ReadGdtfShareList("[]", [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Parsed 0 entries");
}

TEST(GdtfShareList, DatesInLocalTime) {
    UtcZone utc;
    struct Case {
        const char* text;
        const char* shown;
    };
    // Large numbers count as milliseconds, so 1700000000000 gives the same date as 1700000000, but
    // 1000000000000 is still read as seconds. Leading blanks, a plus sign and trailing letters are
    // tolerated. Text that is no date and a number too large for 64 bits come back unchanged.
    const Case cases[] = {
        {"1700000000", "2023-11-14 22:13:20"},
        {"1700000000000", "2023-11-14 22:13:20"},
        {" +1700000000xyz", "2023-11-14 22:13:20"},
        {"1000000000000", "33658-09-27 01:46:40"},  // still seconds
        {"0", "1970-01-01 00:00:00"},
        {"2021-04-13T10:20:30", "2021-04-13 10:20:30"},
        {"2021-04-13", "2021-04-13 00:00:00"},
        {"soon", "soon"},
        {"99999999999999999999", "99999999999999999999"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGdtfDateText(c.text), c.shown) << c.text;
}

TEST(GdtfShareList, FilterIgnoresCaseBlanksAndHyphens) {
    std::vector<GdtfSearchResult> results(4);
    results[0].manufacturer = "ACME BEAM";
    results[0].fixture = "Spot 1";
    results[1].manufacturer = "Other";
    results[1].fixture = "Acme-Beam Wash";
    // The literal is split because a hexadecimal escape takes every hex digit that follows; B and
    // E would otherwise become part of it.
    results[2].manufacturer = "\xC3\x9C"
                              "BER";  // Ü
    results[2].fixture = "Spot";
    results[3].manufacturer = "acme\tbeam";
    struct Case {
        const char* manufacturer;
        const char* fixture;
        std::vector<int> visible;
    };
    // Both filters must match. "Acme-Beam" and "ACME BEAM" both reduce to "acmebeam", but the tab
    // in the last entry is not removed, so that one doesn't match. A filter of blanks reduces to
    // nothing and lets everything through.
    const Case cases[] = {
        {"Acme-Beam", "", {0}},
        {"", "acmebeam", {1}},
        {"   ", "", {0, 1, 2, 3}},
        {"", "spot", {0, 2}},
        {"\xC3\x9C"
         "Ber",
         "",
         {2}},  // beyond ASCII as the framework folds it in the C locale
        {"acme", "spot", {0}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterGdtfSearchResults(results, c.manufacturer, c.fixture), c.visible)
            << c.manufacturer << "|" << c.fixture;
}

TEST(GdtfShareList, ProposedFileNameIsOneSafeComponent) {
    struct Case {
        std::string name;
        std::string proposed;
    };
    // Leading dots and blanks go, and separators, colons and control characters become
    // underscores: "../x/Spot:1" loses its two dots and turns into "_x_Spot_1". If nothing is
    // left, "fixture" is used. In the last case 119 letters and a two-byte character make 121
    // bytes, so the whole character is dropped instead of being cut in half.
    const Case cases[] = {
        {"../x/Spot:1", "_x_Spot_1"},
        {"Mega TriPar", "Mega TriPar"},
        {"", "fixture"},
        {"...", "fixture"},
        {" .hidden", "hidden"},
        {"a\\b\nc\x7f", "a_b_c_"},
        {std::string(200, 'a'), std::string(120, 'a')},
        {std::string(119, 'a') + "\xC3\xBC", std::string(119, 'a')},
    };
    for (const Case& c : cases) {
        const std::string proposed = ProposeGdtfFileName(c.name);
        EXPECT_EQ(proposed, c.proposed) << c.name;
        EXPECT_EQ(proposed.find('/'), std::string::npos);
        // front() needs a name that isn't empty, which the "fixture" fallback provides.
        EXPECT_NE(proposed.front(), '.');
        EXPECT_LE(proposed.size(), 120u);
    }
}

}  // namespace
