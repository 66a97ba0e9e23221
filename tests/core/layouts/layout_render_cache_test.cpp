// What makes a layout element image render again: the scene signature, the
// 2D view definition hash, the content keys of event tables, texts and
// images, the revalidation and invalidation of the cache records, and the
// element rules without a window (ellipsis, font sizes, image frames, the
// selection after a delete, the hidden-layer scope).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/layouts/layout_element_boxes.h"
#include "core/layouts/layout_render_cache.h"
#include "core/scene/scene_types.h"
#include "test_support.h"

namespace {

using namespace layouts;

// Covers the rules that decide when a layout element's image is drawn again, and the text, size
// and selection rules beside them. The hash tests change a copy and compare its value with the one
// before. The fixture tests play the canvas: Revalidate marks entries stale, RenderStale gives the
// stale ones a new texture number and clears needsRender, and the next Revalidate shows what is
// left to do. Rendering between two checks keeps marks from the first from being mistaken for
// marks from the second. SmallScene supplies the signature test with one item of each kind.
MvrScene SmallScene() {
    MvrScene scene;
    Fixture fixture;
    fixture.uuid = "f1";
    fixture.name = "Spot 1";
    fixture.typeName = "Spot";
    fixture.layer = "Lights";
    fixture.gdtfSpec = "spot.gdtf";
    fixture.gdtfMode = "Standard";
    fixture.color = "#FF0000";
    fixture.address = "1.1";
    scene.fixtures.emplace(fixture.uuid, fixture);
    Truss truss;
    truss.uuid = "t1";
    truss.symbolFile = "truss.svg";
    scene.trusses.emplace(truss.uuid, truss);
    Support support;
    support.uuid = "s1";
    scene.supports.emplace(support.uuid, support);
    SceneObject object;
    object.uuid = "o1";
    object.geometries.push_back({"box.glb", Matrix{}});
    scene.sceneObjects.emplace(object.uuid, object);
    return scene;
}

TEST(LayoutSceneSignature, FollowsWhatAPlanShows) {
    struct Case {
        const char* what;
        std::function<void(MvrScene&)> change;
        bool changes;
    };
    // The last three rows, DMX address, focus and weight, must leave the signature alone, or
    // editing them would redraw the plans for nothing. The rows before them must move it.
    const std::vector<Case> cases = {
        {"fixture matrix", [](MvrScene& s) { s.fixtures["f1"].transform.o[0] = 1000.0f; }, true},
        {"fixture name", [](MvrScene& s) { s.fixtures["f1"].name = "Spot 2"; }, true},
        {"fixture layer", [](MvrScene& s) { s.fixtures["f1"].layer = "Other"; }, true},
        {"fixture type name", [](MvrScene& s) { s.fixtures["f1"].typeName = "Wash"; }, true},
        {"fixture GDTF spec", [](MvrScene& s) { s.fixtures["f1"].gdtfSpec = "wash.gdtf"; }, true},
        {"fixture mode", [](MvrScene& s) { s.fixtures["f1"].gdtfMode = "Extended"; }, true},
        {"fixture colour", [](MvrScene& s) { s.fixtures["f1"].color = "#00FF00"; }, true},
        {"truss symbol file", [](MvrScene& s) { s.trusses["t1"].symbolFile = "other.svg"; }, true},
        {"support hoist function", [](MvrScene& s) { s.supports["s1"].hoistFunction = "Audio"; }, true},
        {"object geometry list",
         [](MvrScene& s) {
             s.sceneObjects["o1"].geometries.push_back({"b.glb", {}});
         },
         true},
        {"object geometry matrix", [](MvrScene& s) { s.sceneObjects["o1"].geometries[0].transform.u[1] = 0.5f; }, true},
        {"another fixture", [](MvrScene& s) { s.fixtures["f2"] = s.fixtures["f1"]; }, true},
        {"DMX address", [](MvrScene& s) { s.fixtures["f1"].address = "2.101"; }, false},
        {"focus", [](MvrScene& s) { s.fixtures["f1"].focus = "centre"; }, false},
        {"weight", [](MvrScene& s) { s.fixtures["f1"].weightKg = 20.0f; }, false},
    };
    const MvrScene base = SmallScene();
    const std::uint64_t before = ComputeSceneContentSignature(base);
    // A scene built afresh gives the same value, so the signature depends on content and not on
    // memory addresses or an earlier call.
    EXPECT_EQ(before, ComputeSceneContentSignature(SmallScene()));
    for (const Case& c : cases) {
        MvrScene changed = base;
        c.change(changed);
        EXPECT_EQ(ComputeSceneContentSignature(changed) != before, c.changes) << c.what;
    }
    // Four empty maps still give a value, and not that of a scene with one item.
    const MvrScene empty;
    EXPECT_EQ(ComputeSceneContentSignature(empty), ComputeSceneContentSignature(MvrScene{}));
    EXPECT_NE(ComputeSceneContentSignature(empty), before);
}

TEST(LayoutViewDefinitionHash, CameraOptionsHiddenListsAndViewportButNotTheOutline) {
    struct Case {
        const char* what;
        std::function<void(Layout2DViewDefinition&)> change;
        bool changes;
    };
    // The frame may move or resize without a new hash, while the camera's own viewport counts. The
    // -0 row sets a value that compares equal to 0 but has another sign bit, so hashing the raw
    // bytes would report a change.
    const std::vector<Case> cases = {
        {"drawFrame", [](Layout2DViewDefinition& v) { v.drawFrame = !v.drawFrame; }, false},
        {"zIndex", [](Layout2DViewDefinition& v) { v.zIndex = 9; }, false},
        {"frame",
         [](Layout2DViewDefinition& v) {
             v.frame = {10, 10, 300, 200};
         },
         false},
        {"-0 offset", [](Layout2DViewDefinition& v) { v.camera.offsetPixelsX = -0.0f; }, false},
        {"offset", [](Layout2DViewDefinition& v) { v.camera.offsetPixelsY = 3.0f; }, true},
        {"camera zoom", [](Layout2DViewDefinition& v) { v.camera.zoom = 2.0f; }, true},
        {"view", [](Layout2DViewDefinition& v) { v.camera.view = 1; }, true},
        {"viewport width", [](Layout2DViewDefinition& v) { v.camera.viewportWidth = 300; }, true},
        {"viewport height", [](Layout2DViewDefinition& v) { v.camera.viewportHeight = 300; }, true},
        {"dark mode", [](Layout2DViewDefinition& v) { v.renderOptions.darkMode = false; }, true},
        {"bottom view set false",
         [](Layout2DViewDefinition& v) { v.renderOptions.forceBottomViewForTopFixtures = false; }, true},
        {"label size", [](Layout2DViewDefinition& v) { v.renderOptions.labelFontSizeId = 5.0f; }, true},
        {"ruler colour", [](Layout2DViewDefinition& v) { v.renderOptions.rulerColorB[2] = 1.0f; }, true},
        {"one hidden layer", [](Layout2DViewDefinition& v) { v.hiddenLayers.push_back("Truss"); }, true},
        {"one hidden type", [](Layout2DViewDefinition& v) { v.hiddenFixtureTypes.push_back("Spot"); }, true},
    };
    Layout2DViewDefinition base;
    base.id = 3;
    base.frame = {0, 0, 200, 100};
    const std::uint64_t before = ComputeViewDefinitionHash(base);
    for (const Case& c : cases) {
        Layout2DViewDefinition changed = base;
        c.change(changed);
        EXPECT_EQ(ComputeViewDefinitionHash(changed) != before, c.changes) << c.what;
    }
    // A hidden layer moved to the fixture types is another definition.
    Layout2DViewDefinition layer = base;
    layer.hiddenLayers = {"A"};
    Layout2DViewDefinition type = base;
    type.hiddenFixtureTypes = {"A"};
    // Both definitions hold the single name A, so a hash over the names alone could not tell them
    // apart. The list a name stands in has to take part.
    EXPECT_NE(ComputeViewDefinitionHash(layer), ComputeViewDefinitionHash(type));
}

TEST(LayoutHashPrimitives, FnvAndCombine) {
    // With no bytes to mix in, FNV-1a returns its starting value.
    EXPECT_EQ(HashStringValue(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(HashStringValue("a"), 0xaf63dc4c8601ec8cULL);  // the published FNV-1a-64 of "a"
    // The two zeros are equal as numbers and must hash alike, while 1 and -1 check that the sign
    // is not simply dropped.
    EXPECT_EQ(HashFloatValue(-0.0f), HashFloatValue(0.0f));
    EXPECT_NE(HashFloatValue(1.0f), HashFloatValue(-1.0f));
    EXPECT_EQ(HashBoolValue(true), HashBytes("\x01", 1));
    // A seed of 0 adds nothing of its own, which leaves the value 5 and the constant.
    EXPECT_EQ(CombineHash(0, 5), 5 + 0x9e3779b9ULL);
    Matrix negative;
    negative.o = {-0.0f, 0.0f, -0.0f};
    EXPECT_EQ(HashMatrixForSignature(negative), HashMatrixForSignature(Matrix{}));
}

TEST(LayoutContentKeys, EventTableTextAndImage) {
    LayoutEventTableDefinition table;
    table.venue = "Hall";
    LayoutEventTableDefinition moved = table;
    // Place and size are not part of the key, so this copy keeps it, while a change in a field
    // such as mail gives another.
    moved.frame = {50, 50, 100, 100};
    EXPECT_EQ(ComputeEventTableContentKey(table), ComputeEventTableContentKey(moved));
    LayoutEventTableDefinition mailed = table;
    mailed.mail = "a@b";
    EXPECT_NE(ComputeEventTableContentKey(table), ComputeEventTableContentKey(mailed));

    LayoutTextDefinition solid;
    solid.text = "Notes";
    LayoutTextDefinition transparent = solid;
    transparent.solidBackground = false;
    LayoutTextDefinition outlined = solid;
    // The outline stays out of the text key, as it does out of the view hash, while the background
    // counts.
    outlined.drawFrame = !solid.drawFrame;
    LayoutTextDefinition rich = solid;
    rich.richText = "<p>Notes</p>";
    LayoutTextDefinition richOtherPlain = rich;
    richOtherPlain.text = "Other";
    EXPECT_NE(ComputeTextContentKey(solid), ComputeTextContentKey(transparent));
    EXPECT_EQ(ComputeTextContentKey(solid), ComputeTextContentKey(outlined));
    EXPECT_NE(ComputeTextContentKey(solid), ComputeTextContentKey(rich));
    // With rich text the plain text takes no part.
    EXPECT_EQ(ComputeTextContentKey(rich), ComputeTextContentKey(richOtherPlain));
}

TEST(LayoutContentKeys, AnImageKeyNoticesTheFileOnDisk) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "logo.png";
    LayoutImageDefinition image;
    image.imagePath = file.string();
    image.aspectRatio = 2.0f;
    // The file does not exist yet. A missing file must still give a steady key, or the image would
    // look changed at the next check.
    const std::uint64_t missing = ComputeImageContentKey(image);
    EXPECT_EQ(missing, ComputeImageContentKey(image));

    // The temporary stream closes at the end of the statement, so the three bytes are written out
    // before the key is computed.
    std::ofstream(file, std::ios::binary) << "abc";
    const std::uint64_t created = ComputeImageContentKey(image);
    EXPECT_NE(created, missing);

    // The same size, a new write time.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    const std::uint64_t touched = ComputeImageContentKey(image);
    EXPECT_NE(touched, created);

    // The same time, a new size.
    const auto time = std::filesystem::last_write_time(file);
    std::ofstream(file, std::ios::binary) << "abcdef";
    // Writing moved the time, so it is set back. Only the size, 3 against 6 bytes, is left to tell
    // the files apart.
    std::filesystem::last_write_time(file, time);
    EXPECT_NE(ComputeImageContentKey(image), touched);

    LayoutImageDefinition negativeZero = image;
    negativeZero.aspectRatio = -0.0f;
    LayoutImageDefinition zero = image;
    zero.aspectRatio = 0.0f;
    EXPECT_EQ(ComputeImageContentKey(negativeZero), ComputeImageContentKey(zero));

    // A path under a file is an error of the file system: a missing file.
    LayoutImageDefinition under = image;
    // The path goes through logo.png, which is a file and not a folder. The call must not throw,
    // and asking twice must give the same key.
    under.imagePath = (file / "inner.png").string();
    EXPECT_EQ(ComputeImageContentKey(under), ComputeImageContentKey(under));
}

// A measurer of one pixel per byte, with a wider multi-byte character.
class BytesMeasurer : public BoxTextMeasurer {
public:
    // Two units a byte: "..." is 6 wide, the two-byte "é" 4 and the three-byte euro sign 6. The
    // font plays no part, so the expected strings follow from byte counts alone.
    BoxTextExtent Measure(const std::string& utf8, const BoxFont&) override {
        ++calls;
        return {static_cast<double>(utf8.size()) * 2.0, 1.0};
    }
    BoxLineMetrics Metrics(const BoxFont&) override { return {1.0, 1.0}; }
    int calls = 0;
};

TEST(LayoutEventTableText, FitWithEllipsis) {
    struct Case {
        std::string text;
        int maxWidth;
        std::string expected;
    };
    // At a limit of 5 or 6 the ellipsis leaves no room for a letter and a single dot is expected;
    // at 0 or below, nothing. Three "é" measure 12, over 11; the ellipsis leaves 5, which holds
    // one of them at 4. In the last row "a" takes 2 and the euro sign would need 6 more, so it
    // goes. Its literal is split because "bc" would be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"Venue", 0, ""},
        {"Venue", -3, ""},
        {"Venue", 10, "Venue"},
        {"Venue", 6, "."},  // the ellipsis (6) does not fit below 6
        {"Venue", 5, "."},
        {"Venue", 8, "V..."},  // 2 + 6
        {"Venue", 9, "V..."},
        {"", 4, ""},
        // "é" is two bytes: never half of it.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 11, "\xC3\xA9..."},
        {"a\xE2\x82\xAC"
         "bc",
         11, "a..."},
    };
    for (const Case& c : cases) {
        BytesMeasurer measurer;
        const std::string fitted = FitTextWithEllipsis(measurer, c.text, c.maxWidth, BoxFont{});
        EXPECT_EQ(fitted, c.expected) << c.text << " in " << c.maxWidth;
        // Picks out the shortened texts: a whole text or a single dot does not end in "..." after
        // a kept character.
        if (fitted.size() > 3 && fitted.substr(fitted.size() - 3) == "...")
            EXPECT_LE(measurer.Width(fitted, BoxFont{}), c.maxWidth) << c.text;
    }
}

TEST(LayoutEventTableText, FontSizesAndLabels) {
    struct Case {
        int frameHeight;
        int pixelHeight;
        double scale;
        int font;
        int title;
    };
    // The row height is (height - 12) / 7 and the font (row - 2) * 7 / 15 times the scale, with
    // row - 2 held between 6 and 14. For 80 that is 68 / 7 = 9.71, then 7.71, then 3.6, rounded to
    // 4. For 400 the base of 53.4 is held at 14, and 14 * 7 / 15 * 2 = 13.07 gives 13.
    const std::vector<Case> cases = {
        {80, 80, 1.0, 4, 5},      // row 68 / 7, base about 7.71
        {8, 8, 1.0, 3, 4},        // a negative row: base 6
        {400, 400, 2.0, 13, 14},  // base held at 14
        {0, 160, 1.0, 7, 8},      // no frame height: the pixel height
        {80, 80, 0.01, 1, 2},     // never below 1
    };
    for (const Case& c : cases) {
        const EventTableFontSizes sizes =
            ComputeEventTableFontSizes(c.frameHeight, c.pixelHeight, LayoutBoxTarget::Screen(c.scale));
        EXPECT_EQ(sizes.font, c.font) << c.frameHeight << " at " << c.scale;
        EXPECT_EQ(sizes.title, c.title) << c.frameHeight << " at " << c.scale;
    }
    EXPECT_NEAR(ComputeEventTableFontSizes(80, 80, LayoutBoxTarget::Screen(1.0)).rowHeightPoints, 68.0 / 7.0, 1e-12);
    // The print takes the same rule 1.45 times larger at the block scale,
    // unrounded, its title 1.1 times that or one point more.
    const EventTableFontSizes print = ComputeEventTableFontSizes(80, 80, LayoutBoxTarget::Print(2.0));
    // (68 / 7 - 2) * 7 / 15 is 3.6, and times 1.45 and 2 it is 10.44. The title is then the larger
    // of 11.484 and 11.44, so the factor wins here.
    const double printFont = (68.0 / 7.0 - 2.0) * 7.0 / 15.0 * 1.45 * 2.0;
    EXPECT_NEAR(print.font, printFont, 1e-9);
    EXPECT_NEAR(print.title, std::max(printFont * 1.1, printFont + 1.0), 1e-9);
    const std::vector<std::string> labels(kEventTableLabels.begin(), kEventTableLabels.end());
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Venue:", "Location:", "Date:", "Stage:", "Version:", "Design:", "Mail:"}));
    LayoutEventTableDefinition table;
    table.venue = "v";
    table.mail = "m";
    // Field 0 goes with "Venue:" and field 6 with "Mail:", so the values must keep the order of
    // the labels above.
    EXPECT_EQ(*EventTableFields(table)[0], "v");
    EXPECT_EQ(*EventTableFields(table)[6], "m");
}

TEST(LayoutImageFrame, FollowsThePictureAspect) {
    struct Case {
        LayoutFrame frame;
        float aspect;
        LayoutFrame expected;
    };
    // The width leads: 200 / 4 is 50, and 200 / 20 is 10, raised to 24. With no width the height
    // leads: 100 * 0.5 = 50. With neither, the width starts at 24, so a ratio of 0.5 gives a
    // height of 24 / 0.5 = 48. The corner stays where it is.
    const std::vector<Case> cases = {
        {{5, 6, 200, 90}, 4.0f, {5, 6, 200, 50}}, {{0, 0, 200, 90}, 20.0f, {0, 0, 200, 24}},  // never below 24
        {{0, 0, 0, 100}, 0.5f, {0, 0, 50, 100}},                                           // no width: the height kept
        {{0, 0, 0, 0}, 4.0f, {0, 0, 24, 24}},                                              // 24 / 4 = 6 raised to 24
        {{0, 0, 0, 0}, 0.5f, {0, 0, 24, 48}},     {{1, 2, 30, 40}, 0.0f, {1, 2, 30, 40}},  // unknown ratio: unchanged
        {{1, 2, 30, 40}, -1.0f, {1, 2, 30, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitImageFrameToAspect(c.frame, c.aspect), c.expected) << c.aspect;
    EXPECT_FLOAT_EQ(PictureAspectRatio(400, 100), 4.0f);
    // A picture without height has no ratio, so 1 is expected instead of a division by zero.
    EXPECT_FLOAT_EQ(PictureAspectRatio(24, 0), 1.0f);
}

TEST(LayoutDeleteSelection, NextElementByKind) {
    LayoutDefinition layout;
    layout.textViews.push_back({});
    layout.textViews.back().id = 4;
    layout.imageViews.push_back({});
    layout.imageViews.back().id = 5;
    layout.eventTables.push_back({});
    layout.eventTables.back().id = 3;
    struct Case {
        int deletedKind;
        LayoutSelection expected;
    };
    // The layout still holds elements 3, 4 and 5, so a row shows which kind is tried first. For a
    // table, text or image the deleted kind is not the first choice though one is left: after a
    // text, table 3 is picked while text 4 is still there.
    const std::vector<Case> cases = {
        {kLayoutElementEventTable, {kLayoutElementText, 4}},  {kLayoutElementText, {kLayoutElementEventTable, 3}},
        {kLayoutElementImage, {kLayoutElementEventTable, 3}}, {kLayoutElement2DView, {kLayoutElementImage, 5}},
        {kLayoutElementLegend, {kLayoutElementText, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstElementInOrder(layout, DeleteSelectionOrder(c.deletedKind)), c.expected) << c.deletedKind;
    // With nothing left to select the default selection comes back.
    EXPECT_EQ(FirstElementInOrder(LayoutDefinition{}, DeleteSelectionOrder(kLayoutElementText)), LayoutSelection{});
}

// A page of one 2D view, one legend, one event table, one text and one
// image, A4 landscape at zoom 1 in a window of 1000 x 700.
class LayoutCacheRevalidation : public ::testing::Test {
protected:
    // The ids run from 1 to 5 over the kinds, and the tests look entries up by them. The frames
    // lie inside the 842 x 595 page, which itself fits the window at zoom 1.
    void SetUp() override {
        layout.view2dViews.push_back({});
        layout.view2dViews.back().id = 1;
        layout.view2dViews.back().frame = {10, 10, 200, 100};
        layout.legendViews.push_back({});
        layout.legendViews.back().id = 2;
        layout.legendViews.back().frame = {220, 10, 100, 100};
        layout.eventTables.push_back({});
        layout.eventTables.back().id = 3;
        layout.eventTables.back().frame = {10, 200, 200, 80};
        layout.textViews.push_back({});
        layout.textViews.back().id = 4;
        layout.textViews.back().frame = {300, 200, 100, 40};
        layout.imageViews.push_back({});
        layout.imageViews.back().id = 5;
        layout.imageViews.back().frame = {420, 200, 60, 60};
        placement.pageWidth = 842;
        placement.pageHeight = 595;
        placement.zoom = 1.0;
        placement.clientWidth = 1000;
        placement.clientHeight = 700;
    }

    // Renders every stale entry as the canvas's rebuild would.
    void RenderStale() {
        auto render = [&](ElementImageCacheEntry& entry, const LayoutFrame& frame) {
            // Fresh entries are skipped, so the tests can read the number of redraws from
            // state.rendered.
            if (!entry.stale)
                return;
            // Counts up from 1, so no number repeats and 0 stays free to mean no texture.
            entry.texture = ++nextTexture;
            MarkEntryRendered(state, entry, ComputeRenderPixelSize(frame, placement.zoom), placement.zoom, 0);
        };
        for (const auto& v : layout.view2dViews) {
            render(state.views[v.id], v.frame);
            // MarkEntryRendered is not given the definition, so the hash is recorded here. Without
            // it the next check would have an old hash to compare with and would mark the view
            // again.
            state.views[v.id].renderedDefinitionHash = ComputeViewDefinitionHash(v);
        }
        for (const auto& e : layout.legendViews)
            render(state.legends[e.id], e.frame);
        for (const auto& e : layout.eventTables)
            render(state.eventTables[e.id], e.frame);
        for (const auto& e : layout.textViews)
            render(state.texts[e.id], e.frame);
        for (const auto& e : layout.imageViews)
            render(state.images[e.id], e.frame);
        state.needsRender = false;
    }

    // A value asks for the scene check, and nullopt for a pass without one that still looks at the
    // elements.
    void Revalidate(std::optional<std::uint64_t> signature) {
        // The callback notes the texture number at the moment of release, so the entry has to keep
        // it until the call is made.
        RevalidateElementCaches(state, layout, placement, signature,
                                [&](ElementImageCacheEntry& entry) { released.push_back(entry.texture); });
    }

    std::vector<ElementImageCacheEntry*> AllEntries() {
        return {&state.views[1], &state.legends[2], &state.eventTables[3], &state.texts[4], &state.images[5]};
    }

    LayoutDefinition layout;
    PagePlacement placement;
    LayoutRenderCacheState state;
    std::vector<std::uint32_t> released;
    std::uint32_t nextTexture = 0;
};

TEST_F(LayoutCacheRevalidation, FirstCheckIsASceneChangeAndNothingChangedRendersNothing) {
    // No signature is stored yet, so the first one counts as a change whatever its value.
    Revalidate(42u);
    EXPECT_TRUE(state.needsRender);
    EXPECT_TRUE(state.sceneSignatureSet);
    EXPECT_EQ(state.sceneSignature, 42u);
    // -1 means that this view holds no capture of a scene revision.
    EXPECT_EQ(state.views[1].captureSceneRevision, -1);
    RenderStale();
    EXPECT_EQ(state.rendered, 5u);

    Revalidate(42u);
    EXPECT_FALSE(state.HasPendingWork());
    RenderStale();
    EXPECT_EQ(state.rendered, 5u);

    // Without the scene check the stored signature stays, even when the
    // scene would have changed.
    Revalidate(std::nullopt);
    EXPECT_EQ(state.sceneSignature, 42u);
    EXPECT_FALSE(state.HasPendingWork());

    // A changed scene: the views and legends only.
    Revalidate(43u);
    EXPECT_TRUE(state.needsRender);
    EXPECT_TRUE(state.views[1].stale);
    EXPECT_TRUE(state.legends[2].stale);
    // A scene change leaves tables, texts and images alone, as their content keys do not depend on
    // the scene.
    EXPECT_FALSE(state.eventTables[3].stale);
    EXPECT_FALSE(state.texts[4].stale);
    EXPECT_FALSE(state.images[5].stale);
}

TEST_F(LayoutCacheRevalidation, AZoomMarksEveryVisibleEntryAndKeepsTheOldTextures) {
    Revalidate(1u);
    RenderStale();
    // The scene signature stays 1, so the zoom alone makes the entries stale.
    placement.zoom = 1.5;
    Revalidate(1u);
    EXPECT_TRUE(state.needsRender);
    for (ElementImageCacheEntry* entry : AllEntries()) {
        EXPECT_TRUE(entry->stale);
        EXPECT_NE(entry->texture, 0u);
        // Still drawable: its size matches the frame at its own zoom.
        EXPECT_EQ(entry->renderedZoom, 1.0);
    }
    // A stale texture is not released, so there is something to draw until the new image is ready.
    EXPECT_TRUE(released.empty());
    RenderStale();
    EXPECT_EQ(state.rendered, 10u);
}

TEST_F(LayoutCacheRevalidation, AFrameWithoutAreaDropsItsTexture) {
    Revalidate(1u);
    RenderStale();
    // Read before the check, which sets the number in the entry to 0.
    const std::uint32_t texture = state.texts[4].texture;
    layout.textViews[0].frame.width = 0;
    Revalidate(std::nullopt);
    EXPECT_EQ(released, std::vector<std::uint32_t>{texture});
    EXPECT_EQ(state.texts[4].texture, 0u);
    EXPECT_EQ(state.texts[4].textureWidth, 0);
    EXPECT_EQ(state.texts[4].textureHeight, 0);
    EXPECT_EQ(state.texts[4].renderedZoom, 0.0);
    EXPECT_FALSE(state.images[5].stale);
}

TEST_F(LayoutCacheRevalidation, AChangedViewDefinitionMarksOnlyThatView) {
    Revalidate(1u);
    RenderStale();
    // The signature stays 1, so only the hash of the view's definition can reveal the change, and
    // the legend stays fresh.
    layout.view2dViews[0].hiddenLayers.push_back("Truss");
    Revalidate(1u);
    EXPECT_TRUE(state.views[1].stale);
    EXPECT_FALSE(state.legends[2].stale);
    // Stores the new hash, so that the outline change below is judged on its own.
    RenderStale();
    layout.view2dViews[0].drawFrame = !layout.view2dViews[0].drawFrame;
    Revalidate(1u);
    EXPECT_FALSE(state.views[1].stale);
}

TEST_F(LayoutCacheRevalidation, InvalidationTouchesViewsAndLegendsOnly) {
    Revalidate(1u);
    RenderStale();
    // The values set here differ from what the invalidation must leave behind, so the assertions
    // below cannot pass merely because a field kept its default.
    state.views[1].captureSceneRevision = static_cast<int>(state.sceneRevision);
    state.views[1].captureRequested = true;
    state.legends[2].holdsLegendImage = true;
    state.captureInFlight = true;
    state.legendDataDirty = false;
    const std::uint32_t revision = state.sceneRevision;

    InvalidateSceneCaches(state);
    EXPECT_EQ(state.sceneRevision, revision + 1);
    EXPECT_FALSE(state.captureInFlight);
    EXPECT_TRUE(state.legendDataDirty);
    EXPECT_TRUE(state.needsRender);
    // The capture taken at the old revision no longer counts, and the open request is dropped with
    // it.
    EXPECT_EQ(state.views[1].captureSceneRevision, -1);
    EXPECT_FALSE(state.views[1].captureRequested);
    EXPECT_TRUE(state.views[1].stale);
    EXPECT_TRUE(state.legends[2].stale);
    EXPECT_FALSE(state.legends[2].holdsLegendImage);
    for (ElementImageCacheEntry* entry : {&state.eventTables[3], &state.texts[4], &state.images[5]}) {
        EXPECT_FALSE(entry->stale);
        EXPECT_NE(entry->texture, 0u);
    }
    RenderStale();
    // Five redraws from the start, then the view and the legend: 5 + 2 = 7.
    EXPECT_EQ(state.rendered, 7u);

    // With no views and no legends it still bumps the revision.
    LayoutRenderCacheState empty;
    InvalidateSceneCaches(empty);
    EXPECT_EQ(empty.sceneRevision, 1u);
    EXPECT_TRUE(empty.needsRender);
}

TEST(LayoutHiddenLayerScope, ShowsEveryLayerAndRestores) {
    using LayerSet = ScopedHiddenLayerOverride::LayerSet;
    LayerSet store = {"Truss", "Audio"};
    std::vector<LayerSet> writes;
    auto get = [&] { return store; };
    // Records the write as well as storing it, since the final store alone would not show a
    // needless write.
    auto set = [&](const LayerSet& layers) {
        writes.push_back(layers);
        store = layers;
    };
    try {
        // The scope clears the hidden layers on entry. Its destructor runs while the exception
        // unwinds, before the handler, and puts the two names back, which makes two writes in all.
        ScopedHiddenLayerOverride scope(get, set);
        EXPECT_TRUE(store.empty());
        throw std::runtime_error("capture failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(store, (LayerSet{"Truss", "Audio"}));
    EXPECT_EQ(writes.size(), 2u);

    store.clear();
    writes.clear();
    { ScopedHiddenLayerOverride scope(get, set); }
    // Nothing was hidden, so there is nothing to clear or restore and the setter is not called at
    // all.
    EXPECT_TRUE(writes.empty());
}

}  // namespace
