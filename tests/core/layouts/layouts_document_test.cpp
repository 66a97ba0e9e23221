// Layout template document: golden texts, write-then-read of every element
// kind, and the warnings and errors of a read with a report.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "core/base/text_caps.h"
#include "core/layouts/layout_document.h"
#include "core/layouts/layout_document_text.h"
#include "core/layouts/layout_elements.h"

using namespace layouts;
using nlohmann::json;

namespace {

// Checks how layouts become a JSON document, how such a document is read back, and how a writer
// that keeps earlier texts stays true to the full conversion. The reading tests build small JSON
// texts, pass them through ReadDocument or ReadLayout, and compare the values together with the
// report of counts, warnings and errors. The writing tests compare against fixed texts or send a
// layout through text and back. For LayoutDocumentTextWriter the reference is WholeDump, which
// converts everything from scratch: one writer sees a list change step by step and must match it
// after every step. The last test covers the length limits on texts.
const char* const kFreshCollectionText =
    R"({"layouts":[{"name":"Layout 1","pageSetup":{"landscape":true,"pageSize":"A4"},)"
    R"("resources":{"imagePathPolicy":"preserve_original_path"}}],)"
    R"("resources":{"imagePathPolicy":"preserve_original_path"},"schemaVersion":1})";

// Holds everything one read hands back, so a test can check the values, the report and the error
// side by side.
struct ReadResult {
    bool ok = false;
    std::vector<LayoutDefinition> layouts;
    LayoutTemplateParseReport report;
    std::string error;
};

ReadResult ReadDocument(const std::string& text) {
    ReadResult result;
    // json::parse throws on malformed JSON, so the text must be well formed; what is tested is how
    // a valid value is read as a document.
    result.ok = ParseLayoutTemplateDocument(json::parse(text), result.layouts, &result.report, &result.error);
    return result;
}

// A document of one layout "name" whose body is the given JSON members.
ReadResult ReadLayout(const std::string& name, const std::string& members) {
    // The name is pasted in without escaping, so it must not hold quotes or backslashes. The comma
    // is added only when there are members: "A" with none gives {"layouts":[{"name":"A"}]}.
    return ReadDocument(R"({"layouts":[{"name":")" + name + "\"" + (members.empty() ? "" : ",") + members + "}]}");
}

// Goes through the written text and not just the JSON value, so number formatting and character
// encoding are part of what is checked.
LayoutDefinition RoundTrip(const LayoutDefinition& layout) {
    const std::string text = DumpCompactJson(LayoutTemplateDocumentToJson({layout}));
    std::vector<LayoutDefinition> read;
    EXPECT_TRUE(ParseLayoutTemplateDocument(json::parse(text), read));
    EXPECT_EQ(read.size(), 1u);
    // The checks above do not stop the function, so an empty result is handled here; front() on an
    // empty vector is undefined.
    return read.empty() ? LayoutDefinition{} : read.front();
}

// Fills every element kind with values that the reader must return unchanged. A field added to an
// element should be set here too, to something other than its default, or the write-then-read test
// cannot notice that it is lost.
LayoutDefinition MakeRichLayout() {
    LayoutDefinition layout;
    layout.name = "Bühne – Plot";
    layout.pageSize = kPageSizeA3;
    layout.landscape = false;

    Layout2DViewDefinition view;
    view.id = 3;
    view.zIndex = -2;
    // The four numbers are x, y, width and height, as the text expected in KeysComeOutSorted
    // shows.
    view.frame = {-10, 20, 300, 400};
    view.drawFrame = false;
    view.camera = {12.5f, -7.25f, 2.5f, 640, 480, 1};
    auto& o = view.renderOptions;
    o.renderMode = 9;
    o.darkMode = false;
    // The option is set to false, which is not the same as leaving it unset: false is written to
    // the document, an unset option is not.
    o.forceBottomViewForTopFixtures = false;
    o.showGrid = false;
    o.gridStyle = -1;
    // 0.1 has no exact binary form, so these colours only survive if enough digits are written.
    o.gridColorR = 0.1f;
    o.gridColorG = 0.2f;
    o.gridColorB = 0.3f;
    o.gridDrawAbove = true;
    o.showRuler = false;
    o.rulerColorR = {0.1f, 0.2f, 0.3f};
    o.rulerColorG = {0.4f, 0.5f, 0.6f};
    o.rulerColorB = {0.7f, 0.8f, 0.9f};
    o.showLabelName = {false, true, false};
    o.showLabelId = {true, false, true};
    o.showLabelDmx = {false, false, true};
    o.labelFontSizeName = 7.5f;
    o.labelFontSizeId = 0.1f;
    o.labelFontSizeDmx = 1000.0f;
    o.labelOffsetDistance = {-1000.0f, 0.0f, 3.3f};
    o.labelOffsetAngle = {-3600.0f, 45.0f, 3600.0f};
    // The two names differ only in case, and both must come back.
    view.hiddenLayers = {"Truss", "truss"};
    view.hiddenFixtureTypes = {"Spot A"};
    layout.view2dViews.push_back(view);

    LayoutLegendDefinition legend;
    legend.id = 1;
    legend.zIndex = 5;
    legend.frame = {1, 2, 3, 4};
    legend.showChannelColumn = false;
    legend.itemSettings.push_back({"Spot A", false, false, false, true, "Spots"});
    legend.itemSettings.push_back({"Wash", true, true, true, false, ""});
    // A second row for "Wash" with other settings: rows with a repeated name are kept, in order,
    // and not merged.
    legend.itemSettings.push_back({"Wash", false, true, false, false, "again"});
    layout.legendViews.push_back(legend);

    LayoutEventTableDefinition table;
    table.id = 7;
    table.zIndex = 6;
    table.frame = {5, 6, 7, 8};
    table.venue = "Hall";
    table.location = "Town";
    table.date = "1 May";
    table.stage = "Main";
    table.version = "v2";
    table.design = "Someone";
    table.mail = "a@b.c";
    layout.eventTables.push_back(table);

    LayoutTextDefinition text;
    text.id = 2;
    text.zIndex = 8;
    text.frame = {9, 10, 11, 12};
    text.text = "Hello\nworld";
    text.richText = "<b>Hello</b>";
    text.solidBackground = false;
    text.drawFrame = false;
    layout.textViews.push_back(text);

    LayoutImageDefinition image;
    image.id = 4;
    image.zIndex = 9;
    image.frame = {13, 14, 15, 16};
    image.imagePath = "logos/logo.png";
    image.aspectRatio = 4.0f / 3.0f;
    layout.imageViews.push_back(image);
    return layout;
}

}  // namespace

TEST(LayoutsDocument, FreshCollectionDocumentIsTheGoldenLine) {
    // A fixed text catches what write-then-read cannot: a key renamed in both the writer and the
    // reader would still come back unchanged, but would no longer match documents stored earlier.
    EXPECT_EQ(DumpCompactJson(LayoutTemplateDocumentToJson({MakeDefaultLayout()})), kFreshCollectionText);
}

TEST(LayoutsDocument, WriteThenReadKeepsEveryKind) {
    const LayoutDefinition layout = MakeRichLayout();
    EXPECT_EQ(RoundTrip(layout), layout);

    // Every 2D view field at its default, the option left absent.
    LayoutDefinition plain = MakeDefaultLayout();
    plain.view2dViews.emplace_back();
    plain.view2dViews[0].id = 1;
    plain.legendViews.emplace_back();
    plain.legendViews[0].id = 1;
    plain.legendViews[0].zIndex = 1;
    const LayoutDefinition read = RoundTrip(plain);
    EXPECT_EQ(read, plain);
    // The option must come back as absent. Reading a missing key as false would turn a view
    // without a choice into one with a choice.
    EXPECT_FALSE(read.view2dViews[0].renderOptions.forceBottomViewForTopFixtures.has_value());
}

TEST(LayoutsDocument, FloatsAreWrittenAsTheirExactValue) {
    Layout2DViewDefinition view;
    const json written = Layout2DViewToJson(view);
    // The float is widened to double before it is written, so the text shows the value it really
    // holds, 0.3499999940395355 and not 0.35. Narrowing that back gives the same float.
    EXPECT_EQ(written["renderOptions"]["gridColorR"].dump(), "0.3499999940395355");
    EXPECT_FALSE(written["renderOptions"].contains("forceBottomViewForTopFixtures"));
    view.renderOptions.forceBottomViewForTopFixtures = false;
    EXPECT_EQ(Layout2DViewToJson(view)["renderOptions"]["forceBottomViewForTopFixtures"], json(false));

    LayoutImageDefinition image;
    image.aspectRatio = 4.0f / 3.0f;
    // The float nearest to 4/3 is slightly larger than 4/3, and the digits from 1.33333337 on show
    // that difference.
    EXPECT_EQ(LayoutImageToJson(image)["aspectRatio"].dump(), "1.3333333730697632");
}

TEST(LayoutsDocument, KeysComeOutSorted) {
    const std::string text = DumpCompactJson(LayoutTemplateDocumentToJson({MakeRichLayout()}));
    // Keys are ordered by name, because nlohmann's default object type is a sorted map. That puts
    // height and width before x and y, whatever order they are set in.
    EXPECT_NE(text.find(R"("frame":{"height":400,"width":300,"x":-10,"y":20})"), std::string::npos);
    EXPECT_NE(
        text.find(
            R"("fields":{"date":"1 May","design":"Someone","location":"Town","mail":"a@b.c","stage":"Main","venue":"Hall","version":"v2"})"),
        std::string::npos);
    // Raw UTF-8, no escapes.
    EXPECT_NE(text.find("Bühne – Plot"), std::string::npos);
    const json image = LayoutImageToJson(MakeRichLayout().imageViews[0]);
    std::vector<std::string> keys;
    for (const auto& item : image.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"aspectRatio", "frame", "id", "path", "zIndex"}));
}

TEST(LayoutsDocument, EmptyListsAndEmptyRichTextAreLeftOut) {
    const json written = LayoutDefinitionToJson(MakeDefaultLayout());
    // Exactly three keys: a layout without elements has no empty arrays in its text.
    EXPECT_EQ(written.size(), 3u);
    EXPECT_TRUE(written.contains("name") && written.contains("pageSetup") && written.contains("resources"));
    EXPECT_FALSE(LayoutTextToJson(LayoutTextDefinition{}).contains("richText"));
}

TEST(LayoutsDocument, InvalidUtf8NeverThrows) {
    LayoutDefinition layout = MakeDefaultLayout();
    // The bytes FF and FE cannot occur anywhere in UTF-8.
    layout.name = std::string("Bad \xff\xfe name");
    std::string text;
    EXPECT_NO_THROW(text = DumpCompactJson(LayoutTemplateDocumentToJson({layout})));
    // The parser rejects malformed UTF-8, so parsing the result shows that the bad bytes were
    // replaced and not copied through.
    EXPECT_NO_THROW(json::parse(text));
    EXPECT_NO_THROW(DumpIndentedJson(LayoutTemplateDocumentToJson({layout})));
}

TEST(LayoutsDocument, DocumentShapeErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A version, when given, must be an integer of at least 1: 0 and -1 are too small, 1.0 is a
    // float and "1" a string. The remaining cases lack a layouts array or are neither an object
    // nor an array.
    const Case cases[] = {
        {R"({"schemaVersion":0,"layouts":[]})", "Invalid schemaVersion in layout template document."},
        {R"({"schemaVersion":-1,"layouts":[]})", "Invalid schemaVersion in layout template document."},
        {R"({"schemaVersion":1.0,"layouts":[]})", "Invalid schemaVersion in layout template document."},
        {R"({"schemaVersion":"1","layouts":[]})", "Invalid schemaVersion in layout template document."},
        {R"({"schemaVersion":1})", "Layout template document must contain a 'layouts' array."},
        {R"({"layouts":{}})", "Layout template document must contain a 'layouts' array."},
        {R"("x")", "Layout template document must be an object or array."},
        {R"(3)", "Layout template document must be an object or array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One layout is put in first, so a failed read that cleared or changed the list would
        // show.
        std::vector<LayoutDefinition> layouts{MakeDefaultLayout()};
        LayoutTemplateParseReport report;
        std::string error;
        EXPECT_FALSE(ParseLayoutTemplateDocument(json::parse(c.text), layouts, &report, &error));
        EXPECT_EQ(error, c.error);
        // The same message goes to both outputs, so a caller may look at either one.
        EXPECT_EQ(report.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(layouts.size(), 1u) << "the output list stays untouched";
    }
    // A higher version and a missing one are both accepted, and so is a bare array. A document
    // without layouts is a success, so here the list is emptied, in contrast to the errors above.
    for (const char* text : {R"({"schemaVersion":7,"layouts":[]})", R"({"layouts":[]})", "[]"}) {
        SCOPED_TRACE(text);
        std::vector<LayoutDefinition> layouts{MakeDefaultLayout()};
        EXPECT_TRUE(ParseLayoutTemplateDocument(json::parse(text), layouts));
        EXPECT_TRUE(layouts.empty());
    }
}

TEST(LayoutsDocument, BareArrayReadsLikeTheObjectForm) {
    const std::string entry = R"({"name":"A","pageSetup":{"pageSize":"A3","landscape":true}})";
    const auto bare = ReadDocument("[" + entry + "]");
    const auto object = ReadDocument(R"({"schemaVersion":1,"layouts":[)" + entry + "]}");
    ASSERT_TRUE(bare.ok && object.ok);
    EXPECT_EQ(bare.layouts, object.layouts);
    ASSERT_EQ(bare.layouts.size(), 1u);
    // Two reads could agree and both be wrong, so the size and orientation are also checked
    // against the entry itself.
    EXPECT_EQ(bare.layouts[0].pageSize, kPageSizeA3);
    EXPECT_TRUE(bare.layouts[0].landscape);
}

TEST(LayoutsDocument, DroppedLayoutEntriesAreReported) {
    // Five entries, of which only the first is kept; the last has a name that is not a string. The
    // read as a whole still succeeds.
    const auto r = ReadDocument(R"({"layouts":[{"name":"Layout 1"},{"name":"Layout 1"},{"name":""},5,{"name":3}]})");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.layouts.size(), 1u);
    EXPECT_EQ(r.report.layoutsRead, 1);
    // The duplicate counts as skipped along with the three faulty entries, although it is a
    // warning and they are errors. One read and four skipped add up to the five entries.
    EXPECT_EQ(r.report.layoutsSkipped, 4);
    EXPECT_EQ(r.report.warnings, std::vector<std::string>{"layouts[1]: Duplicate layout name skipped."});
    EXPECT_EQ(r.report.errors, (std::vector<std::string>{"layouts[2]: Layout name cannot be empty.",
                                                         "layouts[3]: Layout entry must be an object.",
                                                         "layouts[4]: Layout entry is missing a valid 'name'."}));
}

TEST(LayoutsDocument, PageSetupForms) {
    struct Case {
        const char* members;
        PageSize pageSize;
        bool landscape;
    };
    // Without a pageSetup object the keys on the layout itself are used. With one, only its own
    // keys count: the second case has landscape true outside it, yet reads false. "a3" is not
    // recognised and 1 is not a boolean, so the third case falls back to A4 upright. A pageSetup
    // of 5 is not an object and is passed over in favour of the outer keys.
    const Case cases[] = {
        {R"("pageSize":"A3","landscape":true)", kPageSizeA3, true},
        {R"("pageSize":"A3","landscape":true,"pageSetup":{"pageSize":"A3"})", kPageSizeA3, false},
        {R"("pageSetup":{"pageSize":"a3","landscape":1})", kPageSizeA4, false},
        {R"("pageSetup":5,"pageSize":"A4","landscape":true)", kPageSizeA4, true},
        {"", kPageSizeA4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const auto r = ReadLayout("A", c.members);
        ASSERT_EQ(r.layouts.size(), 1u);
        EXPECT_EQ(r.layouts[0].pageSize, c.pageSize);
        EXPECT_EQ(r.layouts[0].landscape, c.landscape);
    }
}

TEST(LayoutsDocument, ZIndexNumberedOnlyWhenNoEntryCarriesOne) {
    auto r = ReadLayout("A", R"("legendViews":[{}],"textViews":[{}])");
    ASSERT_EQ(r.layouts.size(), 1u);
    EXPECT_EQ(r.layouts[0].legendViews[0].zIndex, 0);
    // No element has a zIndex, so they are numbered in turn across the kinds: the legend gets 0
    // and the text 1.
    EXPECT_EQ(r.layouts[0].textViews[0].zIndex, 1);

    r = ReadLayout("A", R"("legendViews":[{}],"textViews":[{"zIndex":9}])");
    // One zIndex anywhere in the layout turns the numbering off, so the legend falls back to 0.
    EXPECT_EQ(r.layouts[0].legendViews[0].zIndex, 0);
    EXPECT_EQ(r.layouts[0].textViews[0].zIndex, 9);

    // A zIndex key of the wrong type still counts as carried.
    r = ReadLayout("A", R"("legendViews":[{}],"textViews":[{"zIndex":"top"}])");
    EXPECT_EQ(r.layouts[0].legendViews[0].zIndex, 0);
    // The word "top" cannot be used as a number, so this text gets 0. With numbering it would have
    // been 1, which shows that the mere presence of the key decides.
    EXPECT_EQ(r.layouts[0].textViews[0].zIndex, 0);

    // The legacy view is numbered with the 2D views.
    r = ReadLayout("A", R"("view2dState":{"zoom":2},"legendViews":[{}])");
    // The older single view2dState becomes an ordinary entry in the list of 2D views.
    ASSERT_EQ(r.layouts[0].view2dViews.size(), 1u);
    EXPECT_EQ(r.layouts[0].view2dViews[0].zIndex, 0);
    EXPECT_EQ(r.layouts[0].legendViews[0].zIndex, 1);
}

TEST(LayoutsDocument, ReportCountsElements) {
    const auto r = ReadDocument(
        R"({"layouts":[{"name":"A","view2dViews":[{},{}],"imageViews":[{}]},{"name":"B","textViews":[{}],"legendViews":[{}],"eventTables":[{}]}]})");
    // The counts are summed over the whole document: the two 2D views belong to layout A, the
    // legend to layout B.
    EXPECT_EQ(r.report.layoutsRead, 2);
    EXPECT_EQ(r.report.view2dCount, 2u);
    EXPECT_EQ(r.report.legendCount, 1u);
    EXPECT_EQ(r.report.eventTableCount, 1u);
    EXPECT_EQ(r.report.textCount, 1u);
    EXPECT_EQ(r.report.imageCount, 1u);
}

// Warnings recorded by a read with a report, input -> exact texts.
TEST(LayoutsDocument, WarningTexts) {
    struct Case {
        const char* name;
        const char* members;
        // The complete list in the order it is recorded; a missing, extra or reordered warning
        // fails the case.
        std::vector<std::string> warnings;
    };
    // Each message starts with the layout's name and the element's place in its list. The old
    // view2dState is the exception: its frame is reported on the layout, its camera on
    // view2dState. One field can warn twice, as [2,"x"] has the wrong length and a value above the
    // limit, while "x" itself adds nothing. A height of 7.5 and a viewport width of 640.0 also
    // pass without a word. The missing image makes the reader look at the file system, so that
    // path must not exist on the machine running the test.
    const std::vector<Case> cases = {
        {"Stage",
         R"("view2dViews":[{"camera":{"zoom":5000}}])",
         {"layout[Stage].view2dViews[0]: Clamped 'camera.zoom' to maximum value."}},
        {"A", R"("view2dViews":{})", {"layout[A]: Ignored 'view2dViews' because it is not an array."}},
        {"A",
         R"("legendViews":[5,{"id":2}])",
         {"layout[A].legendViews[0]: Skipped element because it is not a valid object."}},
        {"A",
         R"("view2dViews":[{"renderOptions":{"rulerColorR":[2,"x"]}}])",
         {"layout[A].view2dViews[0]: Expected 'rulerColorR' array size 3.",
          "layout[A].view2dViews[0]: Clamped 'rulerColorR' to maximum value."}},
        {"Stage",
         R"("view2dState":{"frameWidth":300000})",
         {"layout[Stage]: Clamped 'view2dState.frameWidth' to maximum value."}},
        {"Stage",
         R"("view2dState":{"zoom":0})",
         {"layout[Stage].view2dState: Clamped 'camera.zoom' to minimum value."}},
        {"A",
         R"("imageViews":[{"aspectRatio":0}])",
         {"layout[A].imageViews[0]: Clamped 'image.aspectRatio' to minimum value."}},
        {"A",
         R"("imageViews":[{"aspectRatio":250}])",
         {"layout[A].imageViews[0]: Clamped 'image.aspectRatio' to maximum value."}},
        {"Layout 1",
         R"("legendViews":[{"frame":{"x":-300000}}])",
         {"layout[Layout 1].legendViews[0]: Clamped 'frame.x' to minimum value."}},
        {"A",
         R"("textViews":[{"frame":{"x":-250000,"y":10,"width":300000,"height":7.5}}])",
         {"layout[A].textViews[0]: Clamped 'frame.x' to minimum value.",
          "layout[A].textViews[0]: Clamped 'frame.width' to maximum value."}},
        {"Stage",
         R"("legendViews":[{"itemSettings":{}}])",
         {"layout[Stage].legendViews[0]: Ignored legend 'itemSettings' because it is not an array."}},
        {"A",
         R"("view2dViews":[{"camera":{"zoom":0.001,"view":3,"viewportWidth":640.0}}])",
         {"layout[A].view2dViews[0]: Clamped 'camera.zoom' to minimum value.",
          "layout[A].view2dViews[0]: Clamped 'camera.view' to maximum value."}},
        {"A",
         R"("view2dViews":[{"renderOptions":{"showLabelId":[false,false,false,false],"labelOffsetAngle":90}}])",
         {"layout[A].view2dViews[0]: Expected 'showLabelId' array size 3.",
          "layout[A].view2dViews[0]: Ignored 'labelOffsetAngle' because it is not an array."}},
        {"A",
         R"("view2dViews":[{"layers":{"hiddenLayers":"x","hiddenFixtureTypes":1}}])",
         {"layout[A].view2dViews[0]: Ignored 'hiddenLayers' because it is not an array.",
          "layout[A].view2dViews[0]: Ignored 'hiddenFixtureTypes' because it is not an array."}},
        {"A",
         R"("imageViews":[{"path":"/nonexistent/definitely/missing.png"}])",
         {"layout[A].imageViews[0]: Image path does not exist. Path kept as-is by policy."}},
        // Bounds pass, missing keys and empty arrays say nothing.
        {"A",
         R"("imageViews":[{"aspectRatio":0.01},{"aspectRatio":100,"path":""}],"textViews":[],"view2dState":5)",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const auto r = ReadLayout(c.name, c.members);
        ASSERT_TRUE(r.ok);
        // A warning does not drop the layout; even the cases that ignore a whole list still give
        // one.
        ASSERT_EQ(r.layouts.size(), 1u);
        EXPECT_EQ(r.report.warnings, c.warnings);
    }
}

TEST(LayoutsDocument, ReadWithoutReportGivesTheSameValues) {
    const std::string text = R"({"layouts":[{"name":"A","view2dViews":[{"camera":{"zoom":5000}}]}]})";
    std::vector<LayoutDefinition> layouts;
    ASSERT_TRUE(ParseLayoutTemplateDocument(json::parse(text), layouts));
    // Limits apply whether or not anyone collects the warnings: a zoom of 5000 is cut to the
    // maximum of 1000.
    EXPECT_FLOAT_EQ(layouts[0].view2dViews[0].camera.zoom, 1000.0f);
}

// --- The spliced document text ---------------------------------------------------

namespace {

// The reference for the writer tests. It converts the whole list each time and keeps nothing
// between calls.
std::string WholeDump(const std::vector<LayoutDefinition>& layouts) {
    return DumpCompactJson(LayoutTemplateDocumentToJson(layouts));
}

// Equal texts, or where they part, with a little of each around it.
::testing::AssertionResult SameText(const std::string& written, const std::string& expected) {
    if (written == expected)
        return ::testing::AssertionSuccess();
    // With both ends given, mismatch stops at the end of the shorter text. If one text is the
    // start of the other, the position is the shorter one's length.
    const auto at = static_cast<std::size_t>(
        std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first - written.begin());
    // Starts 40 bytes before the difference, or at 0 when it is nearer than that, since the
    // subtraction would wrap round. A difference at byte 100 shows bytes 60 to 139. The start
    // cannot lie beyond either text, so substr does not throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "the texts part at byte " << at << " of " << written.size() << " / "
                                         << expected.size() << ":\n  written:  ..." << written.substr(from, 80)
                                         << "\n  expected: ..." << expected.substr(from, 80);
}

// Names and texts that the dump escapes, writes as raw UTF-8 or replaces.
const char* const kOddTexts[] = {
    "Quote \" and back\\slash /",
    "Tab\tline\nfeed\r\x01\x1f\x7f",
    "B\xc3\xbchne \xe2\x80\x93 \xf0\x9f\x8e\xad \xe2\x80\xa8",
    "Bad \xff\xfe bytes \xc3",
};

// Every element kind at its defaults, the 2D view's option set, extreme
// numbers, floats the dump writes apart from their == (-0.0, NaN,
// infinity, the least subnormal).
LayoutDefinition MakeExtremeLayout() {
    LayoutDefinition layout;
    layout.name = "Extremes";
    // A view left at its defaults comes first, so the extreme view below stands at index 1.
    layout.view2dViews.emplace_back();
    Layout2DViewDefinition view;
    view.id = INT32_MAX;
    view.zIndex = INT32_MIN;
    view.frame = {INT32_MIN, INT32_MAX, 0, 200000};
    // nlohmann writes infinity as null, so this value cannot be recovered from the text. The
    // layout is therefore suited to comparing written texts, not to write-then-read.
    view.camera = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(), -1, 0, 2};
    view.renderOptions.forceBottomViewForTopFixtures = true;
    // NaN is written as null as well, and it is unequal even to itself. Judged by ==, this view
    // would look changed at every write although its text stays the same.
    view.renderOptions.gridColorR = std::numeric_limits<float>::quiet_NaN();
    view.renderOptions.labelOffsetAngle = {-0.0f, 1e30f, -1e-30f};
    view.hiddenLayers = {"", kOddTexts[0], kOddTexts[3]};
    layout.view2dViews.push_back(view);
    layout.legendViews.emplace_back();
    layout.eventTables.emplace_back();
    layout.textViews.emplace_back();
    layout.imageViews.emplace_back();
    LayoutImageDefinition image;
    image.id = 2;
    image.aspectRatio = -0.0f;
    // Both the backslashes and the quotes have to be escaped in the text.
    image.imagePath = "C:\\plots\\logo \"1\".png";
    layout.imageViews.push_back(image);
    return layout;
}

// Texts in every string field of a layout and its elements.
LayoutDefinition MakeOddLayout(const char* text) {
    // Starts from the rich layout because every list there has an element, so each index 0 below
    // is valid.
    LayoutDefinition layout = MakeRichLayout();
    layout.name = text;
    layout.view2dViews[0].hiddenFixtureTypes.push_back(text);
    // The odd text fills both string fields of the row, so one row covers the name and the other
    // text.
    layout.legendViews[0].itemSettings.push_back({text, true, false, true, false, text});
    layout.eventTables[0].venue = text;
    layout.eventTables[0].mail = text;
    layout.textViews[0].text = text;
    layout.textViews[0].richText = text;
    layout.imageViews[0].imagePath = text;
    return layout;
}

// A page of 40 elements of all kinds, interleaved in drawing order.
LayoutDefinition MakeCrowdedLayout(const std::string& name) {
    LayoutDefinition layout;
    layout.name = name;
    layout.pageSize = kPageSizeA3;
    // Eight rounds of five elements make the 40. Each round takes the next five zIndex values, one
    // per kind, so round 2 uses 10 to 14 and the page covers 0 to 39 without a repeat.
    for (int i = 0; i < 8; ++i) {
        const LayoutFrame frame{i * 10, i * 7, 50 + i, 40 + i};
        Layout2DViewDefinition view;
        view.id = i + 1;
        view.zIndex = i * 5;
        view.frame = frame;
        // Thirds, like the sevenths used for the image below, mostly have no exact float, so long
        // decimals appear in the text.
        view.camera.zoom = 1.0f + static_cast<float>(i) / 3.0f;
        layout.view2dViews.push_back(view);
        LayoutLegendDefinition legend;
        legend.id = i + 1;
        legend.zIndex = i * 5 + 1;
        legend.frame = frame;
        // Switches some of the flags by remainder so that neighbouring rows differ; a row spliced
        // in from the wrong legend would change the text.
        legend.itemSettings.push_back({"Type " + std::to_string(i), i % 2 == 0, true, false, i % 3 == 0, ""});
        layout.legendViews.push_back(legend);
        LayoutEventTableDefinition table;
        table.id = i + 1;
        table.zIndex = i * 5 + 2;
        table.frame = frame;
        table.date = std::to_string(i) + " May";
        layout.eventTables.push_back(table);
        LayoutTextDefinition text;
        text.id = i + 1;
        text.zIndex = i * 5 + 3;
        text.frame = frame;
        text.text = "Text " + std::to_string(i);
        text.drawFrame = i % 2 == 1;
        layout.textViews.push_back(text);
        LayoutImageDefinition image;
        image.id = i + 1;
        image.zIndex = i * 5 + 4;
        image.frame = frame;
        image.imagePath = "images/" + std::to_string(i) + ".png";
        image.aspectRatio = 0.5f + static_cast<float>(i) / 7.0f;
        layout.imageViews.push_back(image);
    }
    return layout;
}

// The reader limits values, so the result can differ from the layouts the text was written from.
// Callers compare against a new dump of the result and not against the old text.
std::vector<LayoutDefinition> ReadBack(const std::string& text) {
    std::vector<LayoutDefinition> read;
    EXPECT_TRUE(ParseLayoutTemplateDocument(json::parse(text), read));
    return read;
}

}  // namespace

TEST(LayoutsDocumentText, AFirstWriteIsTheWholeDump) {
    std::vector<std::pair<const char*, std::vector<LayoutDefinition>>> collections = {
        {"fresh", {MakeDefaultLayout()}},
        {"no layout", {}},
        {"every field set", {MakeRichLayout()}},
        {"defaults and extremes", {MakeExtremeLayout()}},
        {"crowded pages", {MakeCrowdedLayout("One"), MakeCrowdedLayout("Two"), MakeDefaultLayout()}},
    };
    std::vector<LayoutDefinition> odd;
    // All four layouts go into one collection, so the escaped and replaced bytes also stand next
    // to each other across layout borders.
    for (const char* text : kOddTexts)
        odd.push_back(MakeOddLayout(text));
    collections.emplace_back("odd names and texts", odd);
    for (const auto& [what, layouts] : collections) {
        SCOPED_TRACE(what);
        // A new writer for each collection, so the first write has no kept texts to draw on. The
        // second write does, and must not differ.
        LayoutDocumentTextWriter writer;
        EXPECT_TRUE(SameText(writer.Write(layouts), WholeDump(layouts)));
        // Written again unchanged.
        EXPECT_TRUE(SameText(writer.Write(layouts), WholeDump(layouts)));
    }
}

// One writer through a sequence of edits: after each, the spliced text is the
// dump of the whole collection as it then stands.
TEST(LayoutsDocumentText, EveryEditGivesTheWholeDump) {
    // The steps address these layouts by index: 0 is the crowded page, 1 the rich layout, 2 the
    // extreme one and 3 the one with odd texts.
    std::vector<LayoutDefinition> layouts = {MakeCrowdedLayout("Stage"), MakeRichLayout(), MakeExtremeLayout(),
                                             MakeOddLayout(kOddTexts[1])};
    // Written down before any edit, because the undo step reads the list back from it.
    const std::string original = WholeDump(layouts);
    using Layouts = std::vector<LayoutDefinition>;
    struct Step {
        const char* what;
        std::function<void(Layouts&)> edit;
    };
    // Each step changes the list the previous one left, and there is a write after every step, so
    // the order is part of the test. The zoom goes 0.0, -0.0, 0.0 in three steps because the two
    // compare equal yet are written differently: a writer that looked for changes with == would
    // keep the old sign.
    const Step steps[] = {
        {"nothing", [](Layouts&) {}},
        {"one text moved", [](Layouts& l) { l[0].textViews[3].frame.x += 5; }},
        {"one text moved back and resized",
         [](Layouts& l) {
             // x returns to its earlier value while the width changes, so the element matches
             // neither of its two earlier texts.
             l[0].textViews[3].frame.x -= 5;
             l[0].textViews[3].frame.width = 24;
         }},
        {"a text escaped", [](Layouts& l) { l[0].textViews[4].text = kOddTexts[1]; }},
        {"a rich text appears", [](Layouts& l) { l[0].textViews[4].richText = "<i>x</i>"; }},
        {"the rich text goes", [](Layouts& l) { l[0].textViews[4].richText.clear(); }},
        {"a zoom of 0.0", [](Layouts& l) { l[0].view2dViews[2].camera.zoom = 0.0f; }},
        {"the same zoom as -0.0", [](Layouts& l) { l[0].view2dViews[2].camera.zoom = -0.0f; }},
        {"and as 0.0 again", [](Layouts& l) { l[0].view2dViews[2].camera.zoom = 0.0f; }},
        {"a label angle of -0.0", [](Layouts& l) { l[0].view2dViews[2].renderOptions.labelOffsetAngle[1] = -0.0f; }},
        {"an aspect of -0.0 made 0.0", [](Layouts& l) { l[2].imageViews[1].aspectRatio = 0.0f; }},
        {"an aspect of NaN",
         [](Layouts& l) { l[0].imageViews[0].aspectRatio = std::numeric_limits<float>::quiet_NaN(); }},
        {"the option set, then left out",
         [](Layouts& l) {
             // Both views start without the option. The first gains the key with the value false;
             // the second must go on being written without it.
             l[0].view2dViews[1].renderOptions.forceBottomViewForTopFixtures = false;
             l[0].view2dViews[5].renderOptions.forceBottomViewForTopFixtures.reset();
         }},
        {"a hidden layer", [](Layouts& l) { l[0].view2dViews[0].hiddenLayers.push_back(kOddTexts[2]); }},
        {"a legend row added",
         [](Layouts& l) {
             l[0].legendViews[6].itemSettings.push_back({"Wash", true, true, true, true, "W"});
         }},
        {"a legend's rows cleared", [](Layouts& l) { l[1].legendViews[0].itemSettings.clear(); }},
        {"an event table field", [](Layouts& l) { l[0].eventTables[7].mail = kOddTexts[0]; }},
        {"brought to front", [](Layouts& l) { l[0].legendViews[2].zIndex = l[0].MaxZIndex() + 1; }},
        {"sent to back", [](Layouts& l) { l[0].imageViews[5].zIndex = l[0].MinZIndex() - 1; }},
        {"a layout renamed", [](Layouts& l) { l[1].name = kOddTexts[2]; }},
        {"an orientation", [](Layouts& l) { l[1].landscape = !l[1].landscape; }},
        {"a page size", [](Layouts& l) { l[0].pageSize = kPageSizeA4; }},
        {"an element appended",
         [](Layouts& l) {
             // push_back accepts an element of the same vector even when it has to grow. The new
             // id keeps this step apart from the later one with a repeated id.
             l[0].textViews.push_back(l[0].textViews[0]);
             l[0].textViews.back().id = 99;
         }},
        {"an element put first",
         [](Layouts& l) { l[0].eventTables.insert(l[0].eventTables.begin(), LayoutEventTableDefinition{}); }},
        {"an element removed from the middle",
         [](Layouts& l) { l[0].legendViews.erase(l[0].legendViews.begin() + 3); }},
        {"a list reversed", [](Layouts& l) { std::reverse(l[0].imageViews.begin(), l[0].imageViews.end()); }},
        {"a list reversed and one changed",
         [](Layouts& l) {
             // Every view moves and one of them also changes, so a kept text cannot be found by
             // its position, and the changed view must not take over its old text.
             std::reverse(l[0].view2dViews.begin(), l[0].view2dViews.end());
             l[0].view2dViews[4].drawFrame = !l[0].view2dViews[4].drawFrame;
         }},
        {"a repeated id",
         [](Layouts& l) {
             // Two texts now share an id but differ in content, so the id alone does not tell
             // which kept text belongs to which.
             l[0].textViews.push_back(l[0].textViews[2]);
             l[0].textViews.back().text = "twin";
         }},
        {"two elements with their ids swapped",
         [](Layouts& l) { std::swap(l[0].textViews[0].id, l[0].textViews[1].id); }},
        {"a list emptied", [](Layouts& l) { l[0].imageViews.clear(); }},
        {"a list filled again", [](Layouts& l) { l[0].imageViews = MakeCrowdedLayout("x").imageViews; }},
        {"a layout added", [](Layouts& l) { l.push_back(MakeCrowdedLayout("Added")); }},
        {"a layout put first", [](Layouts& l) { l.insert(l.begin(), MakeDefaultLayout()); }},
        {"a layout removed", [](Layouts& l) { l.erase(l.begin() + 2); }},
        {"two layouts swapped", [](Layouts& l) { std::swap(l[0], l[1]); }},
        {"two names swapped", [](Layouts& l) { std::swap(l[1].name, l[3].name); }},
        {"the last layout changed and removed",
         [](Layouts& l) {
             // The change is made and dropped within one step, so the writer does not get to see
             // it. The last layout is the crowded one added a few steps before, which has texts to
             // change.
             l.back().textViews[0].frame.y = 3;
             l.pop_back();
         }},
        {"an undo replaces the list", [&](Layouts& l) { l = ReadBack(original); }},
        {"one default layout", [](Layouts& l) { l = {MakeDefaultLayout()}; }},
        {"no layout", [](Layouts& l) { l.clear(); }},
        {"the odd collection",
         [](Layouts& l) {
             // The step before emptied the list, so it now holds just these four layouts.
             for (const char* text : kOddTexts)
                 l.push_back(MakeOddLayout(text));
         }},
    };
    // One writer for all steps. A new one each time would have no kept texts, and the steps would
    // only repeat the test of first writes.
    LayoutDocumentTextWriter writer;
    EXPECT_TRUE(SameText(writer.Write(layouts), original));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(layouts);
        EXPECT_TRUE(SameText(writer.Write(layouts), WholeDump(layouts)));
    }
}

// Long runs of mixed edits, drawn with a fixed seed, in the orders no table
// lists: the kept texts must be matched to the right elements and layouts
// however they move.
TEST(LayoutsDocumentText, MixedEditsInAnyOrderGiveTheWholeDump) {
    // The fixed seed makes a failure repeatable with the same standard library. How a distribution
    // turns the generator's output into numbers is left to the library, so another one may run
    // through other edits.
    std::mt19937 random(20260);
    // Gives an index from 0 to count - 1. The count must not be 0, as the subtraction would wrap
    // round to a huge limit; hence the checks for empty lists below.
    auto Pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    std::vector<LayoutDefinition> layouts = {MakeCrowdedLayout("A"), MakeCrowdedLayout("B")};
    LayoutDocumentTextWriter writer;
    for (int step = 0; step < 400; ++step) {
        // There is always a layout to pick: the list starts with two and loses one only when it
        // holds four. The reference must not be used after a case that adds, removes or swaps
        // layouts.
        LayoutDefinition& layout = layouts[Pick(layouts.size())];
        auto& texts = layout.textViews;
        auto& views = layout.view2dViews;
        switch (Pick(10)) {
        case 0:
            if (!texts.empty())
                texts[Pick(texts.size())].frame.x += 5;
            break;
        case 1:
            texts.push_back(LayoutTextDefinition{});
            // Ids run from 0 to 11 while the crowded page already uses 1 to 8, so repeated ids
            // come up often, and they are left as they are.
            texts.back().id = static_cast<std::int32_t>(Pick(12));
            break;
        case 2:
            if (!texts.empty())
                texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(Pick(texts.size())));
            break;
        case 3:
            if (texts.size() > 1)
                std::swap(texts[Pick(texts.size())], texts[Pick(texts.size())]);
            break;
        case 4:
            if (!views.empty())
                views[Pick(views.size())].camera.offsetPixelsX *= -1.0f;  // 0.0 and -0.0 too
            break;
        case 5:
            if (!views.empty())
                views[Pick(views.size())].camera.offsetPixelsX = Pick(2) == 0 ? 0.0f : -0.0f;
            break;
        case 6:
            // Only the names A to D are given out, so several layouts can end up with the same
            // name and cannot be told apart by it.
            layout.name = std::string(1, static_cast<char>('A' + Pick(4)));
            break;
        case 7:
            layout.landscape = !layout.landscape;
            break;
        case 8:
            // Grows the list to four layouts, after which this case removes one and adds one in
            // turn.
            if (layouts.size() < 4)
                layouts.push_back(MakeCrowdedLayout(kOddTexts[Pick(std::size(kOddTexts))]));
            else
                layouts.erase(layouts.begin() + static_cast<std::ptrdiff_t>(Pick(layouts.size())));
            break;
        default:
            std::swap(layouts[Pick(layouts.size())], layouts[Pick(layouts.size())]);
            break;
        }
        // Stops at the first difference, since later steps build on the same writer and would fail
        // for the same reason. The step number, with the fixed seed, leads back to the edit.
        ASSERT_TRUE(SameText(writer.Write(layouts), WholeDump(layouts))) << "after step " << step;
    }
}

namespace {

// A text box keeps up to 4 MiB of its text, a name or a path 4 KiB (cut on a
// whole character); each cut text is named in the report by where it stands.
TEST(LayoutDocumentCaps, OverlongTextsAreCutWithAWarning) {
    // 4095 letters and a two-byte character make 4097 bytes. A cut at 4096 would split that
    // character, so the name ends at 4095.
    const std::string name = std::string(kMaxNameTextBytes - 1, 'n') + "\xC3\xA9";
    // Five bytes over the limit of 4194304, which gives the 4194309 in the warning. The rich text
    // below is five bytes under it and must come back whole, without a warning.
    const std::string text(kMaxNoteTextBytes + 5, 't');
    const std::string note(kMaxNoteTextBytes - 5, 'r');
    const std::string path(kMaxNameTextBytes + 1, 'p');
    // The long texts are plain letters, so they can be pasted into the JSON without escaping.
    const ReadResult read = ReadLayout(name, R"("textViews":[{"id":1,"text":")" + text + R"(","richText":")" + note +
                                                 R"("}],"imageViews":[{"id":2,"path":")" + path + R"("}])");
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.layouts.size(), 1u);
    const LayoutDefinition& layout = read.layouts.front();
    EXPECT_EQ(layout.name, name.substr(0, kMaxNameTextBytes - 1));
    ASSERT_EQ(layout.textViews.size(), 1u);
    EXPECT_EQ(layout.textViews[0].text, text.substr(0, kMaxNoteTextBytes));
    EXPECT_EQ(layout.textViews[0].richText, note);
    ASSERT_EQ(layout.imageViews.size(), 1u);
    EXPECT_EQ(layout.imageViews[0].imagePath, path.substr(0, kMaxNameTextBytes));
    // These messages give the layout's position, as in layouts[0], where the other warnings use
    // its name. The name stops at 4095 bytes and the path at 4096, because only the name has a
    // character across the limit.
    const std::vector<std::string> cuts = {
        "Layout document: the text at layouts[0].imageViews[0].path is 4097 bytes long; only its first 4096 bytes "
        "are read.",
        "Layout document: the text at layouts[0].name is 4097 bytes long; only its first 4095 bytes are read.",
        "Layout document: the text at layouts[0].textViews[0].text is 4194309 bytes long; only its first 4194304 "
        "bytes are read.",
    };
    // Each message is searched for on its own, so other warnings, such as the one for an image
    // path that does not exist, do not fail the test.
    for (const std::string& cut : cuts)
        EXPECT_NE(std::find(read.report.warnings.begin(), read.report.warnings.end(), cut), read.report.warnings.end())
            << cut;
}

}  // namespace
