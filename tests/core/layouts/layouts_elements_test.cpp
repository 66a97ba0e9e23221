// Element readers of the layout document: list reading, the 2D view with
// its legacy form, legends, event tables, texts and images.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/layouts/layout_document.h"
#include "core/layouts/layout_elements.h"
#include "test_support.h"

using namespace layouts;
using nlohmann::json;

namespace {

// Reads one layout "A" whose body is the given members; fails the test when
// the layout is not accepted.
LayoutDefinition ReadA(const std::string& members, LayoutTemplateParseReport* report = nullptr) {
    // The members text is spliced in right after the name and its comma, so it must be at least
    // one valid JSON member with no trailing comma. Malformed text makes json::parse throw, which
    // fails the test before any layout is read.
    std::vector<LayoutDefinition> layouts;
    // EXPECT is used because the fatal ASSERT macros cannot be used in a function that returns a
    // value. The run therefore goes on after a failure here.
    EXPECT_TRUE(
        ParseLayoutTemplateDocument(json::parse(R"({"layouts":[{"name":"A",)" + members + "}]}"), layouts, report));
    EXPECT_EQ(layouts.size(), 1u);
    // Calling front() on an empty vector is undefined, so a refused document yields a default
    // layout instead.
    return layouts.empty() ? LayoutDefinition{} : layouts.front();
}

// Ids come back in stored order, so one comparison checks order, count and merging together.
std::vector<std::int32_t> TextIds(const LayoutDefinition& layout) {
    std::vector<std::int32_t> ids;
    for (const auto& t : layout.textViews)
        ids.push_back(t.id);
    return ids;
}

}  // namespace

TEST(LayoutsElements, RepeatedIdsKeepFirstPlaceAndLastContent) {
    // The second id 3 overwrites the content of the first but stays at index 0, so "x" becomes
    // "y". An element with no id gets 0, and a negative id is kept.
    const auto layout = ReadA(R"("textViews":[{"id":3,"text":"x"},{"id":4},{"id":3,"text":"y"},{},{"id":-5}])");
    EXPECT_EQ(TextIds(layout), (std::vector<std::int32_t>{3, 4, 0, -5}));
    EXPECT_EQ(layout.textViews[0].text, "y");
}

TEST(LayoutsElements, HeadAcceptsIntegersOnly) {
    // 2.0 and 1e3 parse as floating-point numbers, so they are refused as ids even though their
    // values are whole. All four elements fall back to id 0 and all four remain: unlike the
    // repeated 3 in the test above, a repeated 0 is not merged.
    const auto layout = ReadA(R"("textViews":[{"id":2.0},{"id":"2"},{"id":1e3},{"id":true}],
                                 "legendViews":[{"id":4,"zIndex":-3}])");
    EXPECT_EQ(TextIds(layout), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(layout.legendViews[0].zIndex, -3);

    const auto frames =
        ReadA(R"("textViews":[{"frame":{"x":-250000,"y":10,"width":300000,"height":7.5}},{"frame":[1,2]}],
                                 "legendViews":[{"frame":{"x":5000000000,"y":-5000000000,"width":-1}}])");
    // Coordinates are clamped to -200000..200000 and sizes to 0..200000. The height 7.5 is not an
    // integer and becomes 0.
    EXPECT_EQ(frames.textViews[0].frame, (LayoutFrame{-200000, 10, 200000, 0}));
    // A frame given as an array is ignored as a whole, not read by position.
    EXPECT_EQ(frames.textViews[1].frame, LayoutFrame{});
    // Integers beyond 32 bits saturate before the clamp.
    EXPECT_EQ(frames.legendViews[0].frame, (LayoutFrame{200000, -200000, 0, 0}));
}

TEST(LayoutsElements, Empty2DViewHasEveryDefault) {
    const auto layout = ReadA(R"("view2dViews":[{}])");
    ASSERT_EQ(layout.view2dViews.size(), 1u);
    const auto& v = layout.view2dViews[0];
    Layout2DViewDefinition expected;
    // This only proves that reading {} equals a default-constructed view. The literal checks below
    // pin the defaults themselves, so changing one in the struct also fails here.
    EXPECT_EQ(v, expected);
    EXPECT_TRUE(v.drawFrame);
    EXPECT_EQ(v.camera.zoom, 1.0f);
    EXPECT_EQ(v.camera.view, 0);
    EXPECT_EQ(v.renderOptions.renderMode, 2);
    EXPECT_TRUE(v.renderOptions.darkMode);
    EXPECT_EQ(v.renderOptions.gridColorG, 0.35f);
    EXPECT_EQ(v.renderOptions.labelFontSizeName, 3.0f);
    EXPECT_EQ(v.renderOptions.labelFontSizeId, 2.0f);
    EXPECT_EQ(v.renderOptions.labelFontSizeDmx, 4.0f);
    EXPECT_EQ(v.renderOptions.labelOffsetAngle[2], 180.0f);
    // The flag has three states: unset, true and false. Unset must survive writing, so the key is
    // left out rather than written as false.
    EXPECT_FALSE(v.renderOptions.forceBottomViewForTopFixtures.has_value());
    EXPECT_FALSE(Layout2DViewToJson(v)["renderOptions"].contains("forceBottomViewForTopFixtures"));
    // The count of 20 is taken with the optional flag unset. Adding or dropping a written option
    // means updating it.
    EXPECT_EQ(LayoutRenderOptionsToJson(v.renderOptions).size(), 20u);
}

TEST(LayoutsElements, CameraAndRenderOptionTypes) {
    const auto layout = ReadA(R"("view2dViews":[{
        "camera":{"zoom":0.001,"view":3,"viewportWidth":640.0,"viewportHeight":480,"offsetPixelsX":-12},
        "renderOptions":{"renderMode":9,"gridStyle":-1,"rulerColorR":[2,"x"],"showLabelId":[false,false,false,false],
                         "labelOffsetAngle":90,"showLabelDmx":[false],"darkMode":0,
                         "forceBottomViewForTopFixtures":0}},
        {"renderOptions":{"forceBottomViewForTopFixtures":false}}])");
    ASSERT_EQ(layout.view2dViews.size(), 2u);
    const auto& v = layout.view2dViews[0];
    // Zoom 0.001 is raised to the minimum 0.01, and view 3 is lowered to 2.
    EXPECT_EQ(v.camera.zoom, 0.01f);
    EXPECT_EQ(v.camera.view, 2);
    // Viewport sizes take integers only, so 640.0 is dropped and 0 stays, while the float offset
    // below accepts the integer -12.
    EXPECT_EQ(v.camera.viewportWidth, 0);
    EXPECT_EQ(v.camera.viewportHeight, 480);
    EXPECT_EQ(v.camera.offsetPixelsX, -12.0f);
    const auto& o = v.renderOptions;
    // Unlike the camera's view, renderMode and gridStyle are stored without a range check.
    EXPECT_EQ(o.renderMode, 9);
    EXPECT_EQ(o.gridStyle, -1);
    // Arrays are read slot by slot: 2 is clamped to 1, while the text and the missing third slot
    // end as 0.
    EXPECT_EQ(o.rulerColorR, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    // The fourth value is dropped. In the next check a one-item array changes only the first slot
    // and the others keep true.
    EXPECT_EQ(o.showLabelId, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(o.showLabelDmx, (std::array<bool, 3>{false, true, true}));
    // A single number in place of an array is not spread over the slots; the defaults stay.
    EXPECT_EQ(o.labelOffsetAngle, (std::array<float, 3>{180.0f, 180.0f, 180.0f}));
    // 0 is not taken as a boolean, so darkMode keeps true and the optional flag below stays unset.
    EXPECT_TRUE(o.darkMode);
    EXPECT_FALSE(o.forceBottomViewForTopFixtures.has_value());

    const auto& forced = layout.view2dViews[1].renderOptions.forceBottomViewForTopFixtures;
    ASSERT_TRUE(forced.has_value());
    EXPECT_FALSE(*forced);
}

TEST(LayoutsElements, HiddenListsDropEmptyTextsAndRepeats) {
    const auto layout = ReadA(R"("view2dViews":[{"layers":{
        "hiddenLayers":["Truss","","Truss",3,"truss"],"hiddenFixtureTypes":["Truss","Spot"]}}])");
    const auto& v = layout.view2dViews[0];
    // Matching is case-sensitive, so "truss" stays beside "Truss". Each list drops repeats on its
    // own, which is why "Truss" may also appear among the fixture types.
    EXPECT_EQ(v.hiddenLayers, (std::vector<std::string>{"Truss", "truss"}));
    EXPECT_EQ(v.hiddenFixtureTypes, (std::vector<std::string>{"Truss", "Spot"}));
}

TEST(LayoutsElements, LegacyView2DState) {
    // An empty view2dViews list does not block the legacy object. Its flat keys are spread over
    // frame, camera and render options, with the frame placed at 0, 0.
    auto layout = ReadA(R"("view2dViews":[],"view2dState":{"zoom":2,"frameWidth":400,"frameHeight":300,
                          "hiddenLayers":["A","A",""],"gridStyle":1,"view":1})");
    ASSERT_EQ(layout.view2dViews.size(), 1u);
    const auto& v = layout.view2dViews[0];
    EXPECT_EQ(v.frame, (LayoutFrame{0, 0, 400, 300}));
    EXPECT_EQ(v.camera.zoom, 2.0f);
    EXPECT_EQ(v.camera.view, 1);
    EXPECT_EQ(v.renderOptions.gridStyle, 1);
    // The legacy list is copied as written, without the filtering that the layers object gets.
    EXPECT_EQ(v.hiddenLayers, (std::vector<std::string>{"A", "A", ""}));
    EXPECT_TRUE(v.drawFrame);

    // One real view is enough for the legacy state to be ignored. The assignment also replaces the
    // vector that v refers into, so v must not be used from here on.
    layout = ReadA(R"("view2dViews":[{"camera":{"zoom":3}}],"view2dState":{"zoom":2})");
    ASSERT_EQ(layout.view2dViews.size(), 1u);
    EXPECT_EQ(layout.view2dViews[0].camera.zoom, 3.0f);

    LayoutTemplateParseReport report;
    // A legacy state that is not an object is skipped silently, with no view and no warning.
    layout = ReadA(R"("view2dState":5)", &report);
    EXPECT_TRUE(layout.view2dViews.empty());
    EXPECT_TRUE(report.warnings.empty());
}

TEST(LayoutsElements, LegendItems) {
    const auto layout = ReadA(R"("legendViews":[
        {},
        {"showChannelColumn":1,"itemSettings":[{"visible":false},{"typeName":""},5,{"typeName":"Spot"},
                                               {"typeName":"Wash","visible":"no","showSideSymbol":true,"customName":"W"},
                                               {"typeName":"Spot","visible":false}]},
        {"itemSettings":[]}])");
    ASSERT_EQ(layout.legendViews.size(), 3u);
    EXPECT_TRUE(layout.legendViews[0].showChannelColumn);
    EXPECT_TRUE(layout.legendViews[0].itemSettings.empty());
    const auto& items = layout.legendViews[1].itemSettings;
    EXPECT_TRUE(layout.legendViews[1].showChannelColumn);
    // Six entries shrink to three: those without a type name, with an empty one, or not an object
    // are dropped. A repeated "Spot" is kept as its own item, unlike repeated hidden layers.
    ASSERT_EQ(items.size(), 3u);
    // The expected items are filled by position, so reordering the struct's fields changes what
    // these lines mean.
    EXPECT_EQ(items[0], (LayoutLegendItemSettings{"Spot", true, true, true, false, ""}));
    EXPECT_EQ(items[1], (LayoutLegendItemSettings{"Wash", true, true, true, true, "W"}));
    EXPECT_EQ(items[2].typeName, "Spot");
    EXPECT_FALSE(items[2].visible);

    // An empty type name is written, and disappears on reading.
    LayoutLegendDefinition legend;
    legend.itemSettings.push_back({"", false, false, false, false, "x"});
    const json written = LayoutLegendToJson(legend);
    ASSERT_EQ(written["itemSettings"].size(), 1u);
    EXPECT_EQ(written["itemSettings"][0].size(), 6u);
    LayoutLegendDefinition read;
    ASSERT_TRUE(ReadLegendElement(written, read, {}));
    EXPECT_TRUE(read.itemSettings.empty());
}

TEST(LayoutsElements, EventTableTextAndImage) {
    const auto layout = ReadA(R"(
        "eventTables":[{"fields":{"venue":"Hall","date":5,"other":"x"}},{"fields":["Hall"]}],
        "textViews":[{},{"solidBackground":1,"drawFrame":false,"text":"t","richText":7}],
        "imageViews":[{"aspectRatio":"wide"},{"aspectRatio":0},{"aspectRatio":250},{"aspectRatio":0.5,"path":"x.png"}])");
    ASSERT_EQ(layout.eventTables.size(), 2u);
    LayoutEventTableDefinition table;
    table.venue = "Hall";
    // The input has no zIndex and the reader yields 0 for it, so the expected table sets 0
    // explicitly rather than relying on the struct's own default.
    table.zIndex = 0;
    EXPECT_EQ(layout.eventTables[0], table);
    EXPECT_EQ(layout.eventTables[1].venue, "");

    const auto& t = layout.textViews;
    EXPECT_EQ(t[0].text, "");
    EXPECT_EQ(t[0].richText, "");
    EXPECT_TRUE(t[0].solidBackground && t[0].drawFrame);
    EXPECT_TRUE(t[1].solidBackground);
    EXPECT_FALSE(t[1].drawFrame);
    EXPECT_EQ(t[1].text, "t");
    EXPECT_EQ(t[1].richText, "");

    const auto& i = layout.imageViews;
    EXPECT_EQ(i[0].aspectRatio, 1.0f);
    // Ratios are clamped to 0.01..100, so 0 becomes 0.01 and 250 becomes 100. Text is no number
    // and leaves 1.
    EXPECT_EQ(i[1].aspectRatio, 0.01f);
    EXPECT_EQ(i[2].aspectRatio, 100.0f);
    EXPECT_EQ(i[3].aspectRatio, 0.5f);
    EXPECT_EQ(i[3].imagePath, "x.png");
    EXPECT_EQ(LayoutEventTableToJson({})["fields"].size(), 7u);
}

TEST(LayoutsElements, ElementReadersRefuseNonObjects) {
    Layout2DViewDefinition view;
    LayoutLegendDefinition legend;
    LayoutEventTableDefinition table;
    LayoutTextDefinition text;
    LayoutImageDefinition image;
    // An empty array is refused as well, so only a JSON object counts as an element.
    for (const json& value : {json(5), json("x"), json::array(), json(nullptr)}) {
        EXPECT_FALSE(Read2DViewElement(value, view, {}));
        EXPECT_FALSE(ReadLegendElement(value, legend, {}));
        EXPECT_FALSE(ReadEventTableElement(value, table, {}));
        EXPECT_FALSE(ReadTextElement(value, text, {}));
        EXPECT_FALSE(ReadImageElement(value, image, {}));
    }
}

// An image path whose test fails with an error other than "not found" is
// treated like a missing file: the layout survives with the path as written.
TEST(LayoutsElements, UntestableImagePathNeverFailsTheLayout) {
    testsupport::TempDir dir;
    // The two links point at each other, so resolving a path through them fails with a loop error.
    // The first can be created because a link's target need not exist yet.
    std::filesystem::create_symlink(dir / "loop_b", dir / "loop_a");
    std::filesystem::create_symlink(dir / "loop_a", dir / "loop_b");
    const std::string loopPath = (dir.path() / "loop_a" / "image.png").string();
    // The file name has 304 characters, beyond the 255 that common file systems allow for one
    // name.
    const std::string longPath = (dir.path() / std::string(300, 'x')).string() + ".png";
    for (const std::string& path : {loopPath, longPath}) {
        SCOPED_TRACE(path);
        LayoutTemplateParseReport report;
        // dump() adds the quotes and escapes the path, so it stays valid JSON whatever characters
        // it holds.
        const auto layout = ReadA(R"("imageViews":[{"path":)" + json(path).dump() + "}]", &report);
        ASSERT_EQ(layout.imageViews.size(), 1u);
        EXPECT_EQ(layout.imageViews[0].imagePath, path);
        // The whole list is compared, so a second warning for the same image would also fail.
        EXPECT_EQ(
            report.warnings,
            std::vector<std::string>{"layout[A].imageViews[0]: Image path does not exist. Path kept as-is by policy."});
        EXPECT_TRUE(report.errors.empty());
    }
}

TEST(LayoutsElements, ExistingImagePathGivesNoWarning) {
    testsupport::TempDir dir;
    // The content is not a real image, so the absence of a warning rests on the file existing, not
    // on its format.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "logo.png", "png"));
    LayoutTemplateParseReport report;
    ReadA(R"("imageViews":[{"path":)" + json((dir / "logo.png").string()).dump() + "}]", &report);
    EXPECT_TRUE(report.warnings.empty());
}
