// The legend rows of a scene: one per fixture type in byte order, with the
// count, the footprint and the colour the type's fixtures share, and the
// colour texts the rows accept.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/gdtf/gdtf_cache.h"
#include "core/scene/key_color.h"
#include "core/scene/scene_types.h"
#include "gdtf_test_archives.h"
#include "core/layouts/layout_types.h"
#include "viewer2d/legend/legend_items.h"
#include "viewer2d/legend/legend_lookup.h"
#include "test_support.h"

namespace {

using namespace viewer2d;

// A GDTF with the modes "12ch" and "16ch", one slot per channel.
std::string TwoModeGdtf(const std::filesystem::path& path) {
    // Builds one mode whose channels have the offsets 1 to slots, one offset each, so "12ch" has a
    // footprint of 12. Each channel has its own attribute name and refers to the geometry "Body",
    // which the content below declares.
    auto mode = [](const std::string& name, int slots) {
        std::string channels;
        for (int i = 1; i <= slots; ++i) {
            const std::string attribute = "Attr" + std::to_string(i);
            channels += "<DMXChannel Offset=\"" + std::to_string(i) +
                        "\" Geometry=\"Body\"><LogicalChannel Attribute=\"" + attribute +
                        "\"><ChannelFunction Attribute=\"" + attribute +
                        "\" DMXFrom=\"0/1\"/></LogicalChannel></DMXChannel>";
        }
        return "<DMXMode Name=\"" + name + "\" Geometry=\"Body\"><DMXChannels>" + channels + "</DMXChannels></DMXMode>";
    };
    const std::string content = "<Geometries><Geometry Name=\"Body\"/></Geometries><DMXModes>" + mode("12ch", 12) +
                                mode("16ch", 16) + "</DMXModes>";
    // An ASSERT cannot be used here because it returns without a value, and this function returns
    // a string. A failed write is therefore reported, and the caller still gets the name.
    EXPECT_TRUE(
        gdtftest::WriteZip(path, {{"description.xml", gdtftest::GdtfDescription("Name=\"Spot\"", content), true}}));
    // Only the file name is returned, so a fixture that uses it as its reference depends on the
    // scene's base path to find the file.
    return path.filename().string();
}

// Gives each test a scene of its own, based in a temporary folder that holds Spot.gdtf with its
// two modes. The GDTF cache is shared by the whole process and outlives a test, so it is cleared
// both before and after.
class LegendItems : public ::testing::Test {
protected:
    void SetUp() override {
        GdtfCache::Instance().Clear();
        scene.basePath = dir.path().string();
        gdtf = TwoModeGdtf(dir.path() / "Spot.gdtf");
    }
    void TearDown() override { GdtfCache::Instance().Clear(); }

    // Adds a fixture under its uuid; a uuid used twice would change the first fixture and not add
    // a second. The default spec is a marker replaced by the Spot.gdtf of the test folder, which
    // leaves the empty string free to mean a fixture without any reference.
    Fixture& Add(const std::string& uuid, const std::string& type, const std::string& mode,
                 const std::string& color = "", const std::string& spec = "use-gdtf") {
        Fixture& f = scene.fixtures[uuid];
        f.uuid = uuid;
        f.typeName = type;
        f.gdtfSpec = spec == "use-gdtf" ? gdtf : spec;
        f.gdtfMode = mode;
        f.color = color;
        return f;
    }
    // Finds a row by type name, or null if there is none. The pointer goes into the vector passed
    // in, so that vector has to outlive it.
    const SharedLayoutLegendItem* Row(const std::vector<SharedLayoutLegendItem>& items, const std::string& type) {
        for (const SharedLayoutLegendItem& item : items) {
            if (item.typeName == type) {
                return &item;
            }
        }
        return nullptr;
    }

    testsupport::TempDir dir;
    MvrScene scene;
    std::string gdtf;
};

// Each type has two fixtures that agree or differ in one respect, and a row shows a channel count
// or colour only where its fixtures do not contradict each other.
TEST_F(LegendItems, OneRowPerTypeWithWhatItsFixturesShare) {
    // Footprints: disagreeing, one unknown beside a known one, agreeing.
    Add("a1", "Mixed", "12ch");
    Add("a2", "Mixed", "16ch");
    // The file is missing, so this footprint is unknown. Unknown does not count as disagreement:
    // the 16 of the second fixture becomes the row's value.
    Add("b1", "HalfKnown", "No such mode", "", "missing.gdtf");
    Add("b2", "HalfKnown", "16ch");
    // Colours: disagreeing; invalid beside valid; one colour in two spellings.
    Add("c1", "Red", "12ch", "#FF0000");
    // Two valid but different colours leave the row without one. The channel count is judged
    // separately and stays 12.
    Add("c2", "Red", "12ch", "#00FF00");
    // A text that is no colour is passed over, so the other fixture's blue stands alone and
    // appears as "#0000FF".
    Add("d1", "Blue", "12ch", "not a colour");
    Add("d2", "Blue", "12ch", " #0000ff ");
    Add("e1", "Same", "16ch", "#00aa00");
    // Spellings are compared after normalising: both texts become "#00AA00" and so agree.
    Add("e2", "Same", "16ch", "00AA00");
    // No type name and no GDTF.
    Add("f1", "", "", "", "");
    Add("f2", "", "", "", "");

    const std::vector<SharedLayoutLegendItem> items = BuildSharedLayoutLegendItems(scene);
    std::vector<std::string> order;
    for (const SharedLayoutLegendItem& item : items) {
        order.push_back(item.typeName);
    }
    // The rows are sorted, not kept in the order of adding, and the type with neither name nor
    // file appears as "Unknown".
    EXPECT_EQ(order, (std::vector<std::string>{"Blue", "HalfKnown", "Mixed", "Red", "Same", "Unknown"}));

    struct Expect {
        const char* type;
        int count;
        std::optional<int> channels;
        std::optional<std::string> color;
    } expected[] = {
        {"Mixed", 2, std::nullopt, std::nullopt},
        {"HalfKnown", 2, 16, std::nullopt},
        {"Red", 2, 12, std::nullopt},
        {"Blue", 2, 12, std::string("#0000FF")},
        {"Same", 2, 16, std::string("#00AA00")},
        {"Unknown", 2, std::nullopt, std::nullopt},
    };
    for (const Expect& e : expected) {
        const SharedLayoutLegendItem* row = Row(items, e.type);
        // Stops here if the row is missing, because the checks that follow dereference the
        // pointer.
        ASSERT_TRUE(row) << e.type;
        EXPECT_EQ(row->count, e.count) << e.type;
        EXPECT_EQ(row->channelCount, e.channels) << e.type;
        EXPECT_EQ(row->colorHex, e.color) << e.type;
        EXPECT_FALSE(row->modelKey.empty()) << e.type;
    }
    // The key names the file found below the scene's folder.
    EXPECT_NE(Row(items, "Mixed")->modelKey.find("Spot.gdtf"), std::string::npos);
}

// The spec here defaults to Spot.gdtf, and the row takes that name with its extension.
TEST_F(LegendItems, TypeWithoutNameTakesTheGdtfFileName) {
    Add("a", "", "12ch");
    const std::vector<SharedLayoutLegendItem> items = BuildSharedLayoutLegendItems(scene);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].typeName, "Spot.gdtf");
    EXPECT_EQ(items[0].channelCount, 12);
}

TEST_F(LegendItems, EmptySceneGivesTheSingleNoFixturesRow) {
    const std::vector<SharedLayoutLegendItem> items = BuildSharedLayoutLegendItems(scene);
    // An empty scene still gives one row, with count 0 and an empty model key, whereas the rows of
    // the fixtures above all have a key.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].typeName, "No fixtures");
    EXPECT_EQ(items[0].count, 0);
    EXPECT_FALSE(items[0].channelCount);
    EXPECT_TRUE(items[0].modelKey.empty());
    EXPECT_FALSE(items[0].colorHex);
}

TEST_F(LegendItems, GdtfKeyFallsBackToTheReferenceThenTheTypeName) {
    struct Case {
        std::string type;
        std::string spec;
        std::string key;
    } cases[] = {
        {"Spot", "missing/Other.gdtf", "missing\\Other.gdtf"},
        {"Spot", "  \"missing/Other.gdtf\"  ", "missing\\Other.gdtf"},
        {"Spot", "", "Spot"},
        {"", "", "unknown"},
    };
    // None of these files exist. The key is then the reference itself, with outer spaces and
    // quotes removed and slashes turned into backslashes; without a reference it is the type name,
    // and without that the word "unknown".
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.typeName = c.type;
        fixture.gdtfSpec = c.spec;
        EXPECT_EQ(ResolveLegendModelKey(fixture, scene), c.key) << c.spec;
    }
    // Found below the scene's folder: the path of the file.
    Fixture found;
    found.gdtfSpec = gdtf;
    const std::string key = ResolveLegendModelKey(found, scene);
    EXPECT_NE(key.find("Spot.gdtf"), std::string::npos) << key;
    // The bare reference would pass the check above as well, so this one makes sure that the key
    // is a path and not just the name.
    EXPECT_NE(key, "Spot.gdtf") << key;
}

TEST_F(LegendItems, ChannelsComeFromTheFoundFileWhenTheReferenceNamesNone) {
    // The reference names a folder the scene does not have; the file lies
    // elsewhere below the scene's folder under the same name.
    std::filesystem::create_directories(dir.path() / "types");
    // The file is only written here; its returned name is not needed, because the fixture below
    // refers to it through another folder.
    TwoModeGdtf(dir.path() / "types" / "Moved.gdtf");
    Add("a", "Moved", "16ch", "", "elsewhere/Moved.gdtf");
    const std::vector<SharedLayoutLegendItem> items = BuildSharedLayoutLegendItems(scene);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].channelCount, 16);
    // The key has to name the folder where the file was found, not the "elsewhere" of the
    // reference.
    EXPECT_NE(items[0].modelKey.find("types"), std::string::npos) << items[0].modelKey;
}

// A legend's rows in its own order: the types its settings name first, then
// the rest of the scene's; hidden types left out.
TEST(LegendRowOrder, SettingsOrderVisibilityNamesAndSymbolFlags) {
    const auto item = [](const std::string& type, int count) {
        SharedLayoutLegendItem i;
        i.typeName = type;
        i.count = count;
        i.modelKey = type + ".gdtf";
        return i;
    };
    // The counts 1, 2 and 3 differ, so a count shows which type a row belongs to, and they add up
    // to 6 for the check on the total below.
    const std::vector<SharedLayoutLegendItem> scene = {item("K", 1), item("L", 2), item("M", 3)};
    // The defaults describe a visible entry without a custom name or side symbol, so each case
    // spells out only what it is about.
    const auto setting = [](const std::string& type, bool visible = true, const std::string& name = "",
                            bool side = false) {
        layouts::LayoutLegendItemSettings s;
        s.typeName = type;
        s.visible = visible;
        s.customName = name;
        s.showSideSymbol = side;
        return s;
    };
    struct Case {
        const char* what;
        std::vector<layouts::LayoutLegendItemSettings> settings;
        std::vector<std::string> shown;  // display names in order
    } cases[] = {
        {"named types first", {setting("L"), setting("K")}, {"L", "K", "M"}},
        {"a type named twice is listed once, where first named, as last set",
         {setting("L", true, "first"), setting("K"), setting("L", true, "last")},
         {"last", "K", "M"}},
        {"hidden", {setting("M", false)}, {"K", "L"}},
        {"a hidden entry after a shown one hides", {setting("K"), setting("K", false)}, {"L", "M"}},
        {"unknown types in the settings are ignored", {setting("Z"), setting("M")}, {"M", "K", "L"}},
        {"custom name", {setting("K", true, "Key light")}, {"Key light", "L", "M"}},
    };
    for (const Case& c : cases) {
        // The settings are passed by pointer, and null, as used further down, means that there are
        // none.
        const std::vector<LegendRow> rows = OrderLegendRows(scene, &c.settings);
        std::vector<std::string> shown;
        int total = 0;
        for (const LegendRow& row : rows) {
            shown.push_back(row.displayName);
            total += row.count;
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        // Catches a type listed twice: a second row for "L" would make 1 + 2 + 2 + 3 = 8. The
        // total may be lower, because hidden types drop out.
        EXPECT_LE(total, 6) << c.what;
    }

    // Without settings every row has the default flags; a setting's flags
    // are copied.
    for (const LegendRow& row : OrderLegendRows(scene, nullptr)) {
        EXPECT_TRUE(row.showBottomSymbol && row.showFrontSymbol && !row.showSideSymbol) << row.typeName;
        // Without a custom name the type name is displayed.
        EXPECT_EQ(row.displayName, row.typeName);
    }
    const std::vector<layouts::LayoutLegendItemSettings> side = {setting("L", true, "", true)};
    const std::vector<LegendRow> rows = OrderLegendRows(scene, &side);
    ASSERT_EQ(rows.size(), 3u);
    // "L" comes first because the settings name it, and it carries the side flag set there. The
    // row after it is not in the settings and keeps the default, without a side symbol.
    EXPECT_TRUE(rows[0].showSideSymbol);
    EXPECT_EQ(rows[0].typeName, "L");
    EXPECT_EQ(rows[0].modelKey, "L.gdtf");
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_FALSE(rows[1].showSideSymbol);
}

// The rule by which the legend rows read the fixtures' colours.
TEST(NormalizeHexColor, SixHexDigitsInAnySpellingBecomeUpperCase) {
    // White space is dropped wherever it stands, even between digits, and one leading "#" is
    // optional. What is left must be exactly six hex digits: the three-digit short form is not
    // expanded, seven digits are refused, and so is a second "#".
    struct Case {
        const char* text;
        std::optional<std::string> result;
    } cases[] = {
        {"ff00aa", "#FF00AA"}, {"#FF00AA", "#FF00AA"},   {" # ff 00 a a ", "#FF00AA"}, {"\t#00ff00\n", "#00FF00"},
        {"abc", std::nullopt}, {"#abc", std::nullopt},   {"ff00aa0", std::nullopt},    {"#", std::nullopt},
        {"", std::nullopt},    {"ff00ag", std::nullopt}, {"##ff00aa", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes in the message make leading and trailing white space in a failing text
        // visible.
        EXPECT_EQ(core::NormalizeHexColor(c.text, core::kTypedHexColor), c.result) << "'" << c.text << "'";
    }
}

}  // namespace
