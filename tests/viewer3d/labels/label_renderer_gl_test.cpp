// Labels over frames drawn into a framebuffer object: 2D fixture and support
// labels recorded as "Text" commands in plan metres (sizes, baselines,
// units, wrapping, the count limit, switches and the trace), and the boxed
// 3D label of the hovered fixture read back as pixels.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/base/path_utils.h"
#include "gl_test_fixture.h"
#include "mvr/import/mvr_importer.h"
#include "test_support.h"
#include "tests/viewer3d/resources/resource_test_tree.h"
#include "tests/viewer3d/picking/label_pick_test_scene.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer3d/labels/label_renderer.h"
#include "viewer3d/renderer/viewer3d_controller.h"

namespace {

using labeltest::AddFixture;
using labeltest::Box;
using labeltest::ConfigGuard;

// A top plan of 400 x 300 pixels at zoom 1 (25 pixels a metre).
void TopPlan() {
    // 16 m across 400 pixels and 12 m across 300 pixels both give 25 pixels a metre, the scale
    // that DrawLabels2D is told with zoom 1. The two must agree, or sizes in metres and in pixels
    // drift apart.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -6, 6, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Both lists run in step: sources[i] names the item that texts[i] was drawn for.
struct Recorded {
    std::vector<TextCommand> texts;
    std::vector<std::string> sources;
};

// Draws one frame of labels into a command buffer and keeps only the text commands. The capture
// target is set back to null before returning, because the canvas is local and the controller
// would otherwise keep a dangling pointer.
Recorded Record(Viewer3DController& controller, Viewer2DView view = Viewer2DView::Top) {
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    controller.SetCaptureTarget(&canvas, view, false, false);
    controller.DrawLabels2D(400, 300, view, 1.0f);
    controller.SetCaptureTarget(nullptr, view, false, false);
    Recorded out;
    for (std::size_t i = 0; i < buffer.commands.size(); ++i) {
        if (const auto* text = std::get_if<TextCommand>(&buffer.commands[i])) {
            out.texts.push_back(*text);
            out.sources.push_back(buffer.sources[i]);
        }
    }
    return out;
}

// Needs the full source string, so "label:fx-1" does not also pick up "support-label" entries. The
// drawing order is kept, and the tests rely on it to check lines from top to bottom.
std::vector<TextCommand> WithSource(const Recorded& recorded, const std::string& source) {
    std::vector<TextCommand> out;
    for (std::size_t i = 0; i < recorded.texts.size(); ++i) {
        if (recorded.sources[i] == source)
            out.push_back(recorded.texts[i]);
    }
    return out;
}

TEST(LabelRendererGl, FixtureAndSupportLabelsRecordInPlanMetres) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    AddFixture("fx-1", "Spot 1", 5, "2.101");
    Support support;
    support.uuid = "sp-1";
    // Scene positions are millimetres: this support stands at 1.5 m and -3.25 m in the plan, the
    // numbers checked further down.
    support.transform.o = {1500, -3250, 0};
    support.capacityKg = 500;
    support.loadKg = 212.5f;
    ConfigManager::Get().GetScene().supports[support.uuid] = support;
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    // The renderer has to exist before the font is asked for. A negative font handle means that no
    // usable font was found, and the test is skipped, not failed.
    controller.EnsureLabelRenderer();
    if (controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    ASSERT_NE(controller.GetFixtureBounds().count("fx-1"), 0u);
    EXPECT_FLOAT_EQ(controller.GetFixtureBounds().at("fx-1").maxY, 0.1f);
    gl.Clear(1, 1, 1);
    TopPlan();

    std::vector<std::string> trace;
    controller.SetLabelTraceSink([&](const std::string& line) { trace.push_back(line); });
    // The switch is reset before the variable is set and again after it is removed, so the setting
    // holds for this one recording. The value is empty on purpose: being set is enough to turn the
    // trace on.
    LabelRenderer::ResetTraceSwitch();
    setenv("CORVALUME_TRACE_LABELS", "", 1);
    const Recorded recorded = Record(controller);
    unsetenv("CORVALUME_TRACE_LABELS");
    LabelRenderer::ResetTraceSwitch();

    const std::vector<TextCommand> lines = WithSource(recorded, "label:fx-1");
    ASSERT_EQ(lines.size(), 3u);
    struct Expected {
        const char* text;
        float baseline, size, ascent;
        const char* family;
    };
    // Sizes are in metres, and the ascent is about 0.797 of the size on every line: 0.095688 /
    // 0.12, 0.063792 / 0.08 and 0.127584 / 0.16. Baselines fall as y points up in the plan, so
    // each line lies below the one before.
    const Expected expected[] = {{"Spot 1", -0.235688f, 0.12f, 0.095688f, "sans"},
                                 {"ID: 5", -0.367792f, 0.08f, 0.063792f, "sans"},
                                 {"2.101", -0.562784f, 0.16f, 0.127584f, "sans-bold"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const TextCommand& line = lines[i];
        EXPECT_EQ(line.text, expected[i].text);
        EXPECT_NEAR(line.x, 0.0f, 1e-5f);
        EXPECT_NEAR(line.y, expected[i].baseline, 1e-5f) << line.text;
        EXPECT_NEAR(line.style.fontSize, expected[i].size, 1e-5f);
        EXPECT_NEAR(line.style.ascent, expected[i].ascent, 1e-5f);
        EXPECT_NEAR(line.style.lineHeight, expected[i].size, 1e-5f);
        EXPECT_NEAR(line.style.lineGap, 0.08f, 1e-5f);
        EXPECT_NEAR(line.style.outlineWidth, 0.02f, 1e-5f);
        EXPECT_EQ(line.style.fontFamily, expected[i].family);
        EXPECT_EQ(line.style.hAlign, 1);
        // The value 0 is the one that the trace prints as "Baseline", so y is where the letters
        // stand and not the top of the line.
        EXPECT_EQ(line.style.vAlign, 0);
    }
    ASSERT_EQ(trace.size(), 3u) << "fixture lines only";
    for (const std::string& line : trace)
        EXPECT_EQ(line.rfind("[label-capture] fixture=fx-1 source=label:fx-1", 0), 0u);
    // x is 0.5 m times the sine of 180 degrees in float: zero within 1e-7.
    const std::string head = "[label-capture] fixture=fx-1 source=label:fx-1 text=\"Spot 1\" x=";
    const std::string tail = " baseline=-0.235688 size=0.12 vAlign=Baseline";
    EXPECT_EQ(trace[0].rfind(head, 0), 0u) << trace[0];
    ASSERT_GT(trace[0].size(), head.size() + tail.size());
    EXPECT_EQ(trace[0].substr(trace[0].size() - tail.size()), tail);
    // The number between head and tail is read on its own, since its last digits depend on float
    // rounding. The conversion stops at the blank before "baseline".
    EXPECT_NEAR(std::stod(trace[0].substr(head.size())), 0.0, 1e-7);

    const std::vector<TextCommand> supportLines = WithSource(recorded, "support-label:sp-1");
    ASSERT_EQ(supportLines.size(), 4u);
    const float h = 1.5f, v = -3.25f;
    // Offsets from the support at (1.5, -3.25): the name is 0.32 m above and the position 0.32 m
    // below, both with hAlign 1. The two load lines stand 0.32 m to the right with hAlign 0, at y
    // = -3.13 and -3.33.
    const std::array<std::array<float, 2>, 4> at = {
        {{h, v + 0.32f}, {h, v - 0.32f}, {h + 0.32f, v + 0.12f}, {h + 0.32f, v - 0.08f}}};
    const char* texts[] = {"sp-1", "X: 1.50 m, Y: -3.25 m", "Capacity: 500.0 kg", "Load: 212.5 kg"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(supportLines[i].text, texts[i]);
        EXPECT_NEAR(supportLines[i].x, at[i][0], 1e-5f);
        EXPECT_NEAR(supportLines[i].y, at[i][1], 1e-5f);
        EXPECT_NEAR(supportLines[i].style.fontSize, 0.12f, 1e-5f);
        EXPECT_EQ(supportLines[i].style.hAlign, i < 2 ? 1 : 0);
    }

    // The units are read while drawing, so the same controller shows the change without an update.
    // 1.5 m / 0.3048 is 4.92 ft, and 500 kg x 2.20462 is 1102.3 lb.
    ConfigManager::Get().SetValue("ui_distance_unit_system", "imperial");
    ConfigManager::Get().SetValue("ui_weight_unit_system", "imperial");
    const std::vector<TextCommand> imperial = WithSource(Record(controller), "support-label:sp-1");
    ASSERT_EQ(imperial.size(), 4u);
    EXPECT_EQ(imperial[1].text, "X: 4.92 ft, Y: -10.66 ft");
    EXPECT_EQ(imperial[2].text, "Capacity: 1102.3 lb");

    // Labels are drawn on screen too.
    EXPECT_GT(gl.ReadPixels().CountOffColor({255, 255, 255, 255}), 100u);
}

TEST(LabelRendererGl, NamesWrapAndSwitchesAndOverridesDecideTheLines) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    // The last argument, the address, is empty here, so this fixture gets no third kind of line.
    // The other one has an address and shows it below its id.
    AddFixture("fx-4", "Front Wash Left 1", 1, "");
    AddFixture("fx-5", "One two three four five", 2, "1.1", {3000, 0, 0});
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    controller.EnsureLabelRenderer();
    if (controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    TopPlan();
    const auto texts = [](const std::vector<TextCommand>& lines) {
        std::vector<std::string> out;
        for (const TextCommand& line : lines)
            out.push_back(line.text);
        return out;
    };
    Recorded recorded = Record(controller);
    EXPECT_EQ(texts(WithSource(recorded, "label:fx-4")), (std::vector<std::string>{"Front Wash", "Left 1", "ID: 1"}));
    // Names break only between words. "three four" still fits on one line, while "One two three"
    // does not.
    EXPECT_EQ(texts(WithSource(recorded, "label:fx-5")),
              (std::vector<std::string>{"One two", "three four", "five", "ID: 2", "1.1"}));

    // An override hides the id of one fixture in the top view only.
    ConfigManager::Get().SetValue("label_fixture_overrides", R"({"fx-5":{"showLabelId":[false,null,null]}})");
    recorded = Record(controller);
    EXPECT_EQ(texts(WithSource(recorded, "label:fx-5")),
              (std::vector<std::string>{"One two", "three four", "five", "1.1"}));
    EXPECT_EQ(WithSource(Record(controller, Viewer2DView::Front), "label:fx-5").size(), 5u);

    // With all three switches off a fixture must leave no text command at all, not an empty one.
    for (const char* key : {"label_show_name_top", "label_show_id_top", "label_show_dmx_top"}) {
        ConfigManager::Get().SetFloat(key, 0.0f);
    }
    recorded = Record(controller);
    EXPECT_TRUE(WithSource(recorded, "label:fx-4").empty());
    EXPECT_TRUE(WithSource(recorded, "label:fx-5").empty());
}

TEST(LabelRendererGl, TheLimitKeepsTheLargestProjectedBoxes) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    for (int i = 0; i < 300; ++i)
        AddFixture("f" + std::to_string(i), "F", i, "");
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    controller.EnsureLabelRenderer();
    if (controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    for (int i = 0; i < 300; ++i) {
        const float x = -7.0f + static_cast<float>(i % 30) * 0.5f, y = -5.0f + static_cast<float>(i / 30);
        // The half side grows with the index, so a higher number always means a larger box: number
        // 0 is 0.06 m or 1.5 pixels wide, number 299 is 0.359 m or about 9 pixels. Boxes stay
        // smaller than the 0.5 m spacing of the grid.
        const float s = 0.03f + static_cast<float>(i) * 0.0005f;  // 1.5 px and more
        // The bounds are overwritten after the update, and recording does not update again, so
        // these sizes are the ones that the limit ranks.
        controller.GetFixtureBoundsCache()["f" + std::to_string(i)] = Box(x - s, y - s, -s, x + s, y + s, s);
    }
    TopPlan();
    const auto labelled = [&]() {
        std::set<int> ids;
        for (const std::string& source : Record(controller).sources) {
            // "label:f" is seven characters long, so the number starts at index 7. A fixture with
            // several lines counts once because the ids go into a set.
            if (source.rfind("label:f", 0) == 0)
                ids.insert(std::stoi(source.substr(7)));
        }
        return ids;
    };
    const std::set<int> kept = labelled();
    // No limit is set in this test, so the default of 250 applies. Numbers 50 to 299 remain, the
    // 250 largest boxes.
    ASSERT_EQ(kept.size(), 250u);
    EXPECT_EQ(*kept.begin(), 50);
    EXPECT_EQ(*kept.rbegin(), 299);

    // The setting is rounded to a whole number: 0.4 becomes 0, which means no limit, and 1.5
    // becomes 2, which keeps the two largest.
    ConfigManager::Get().SetValue("label_max_fixtures", "0.4");
    EXPECT_EQ(labelled().size(), 300u);
    ConfigManager::Get().SetValue("label_max_fixtures", "1.5");
    EXPECT_EQ(labelled(), (std::set<int>{298, 299}));
}

// The festival rig's top plan, fitted into windows of two sizes: the label
// blocks drawn never overlap, crowded ones are left out, and a selected
// fixture's block shows even where it was crowded out.
TEST(LabelRendererGl, FestivalPlanLabelsDoNotOverlap) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 1366, 768);
    ConfigGuard guard;
    resourcetest::ResourceTree tree;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(festival), false, false));
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    controller.EnsureLabelRenderer();
    if (controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    // The union of all fixture boxes, from which the fitted view is worked out below.
    BoundingBox rig;
    for (const auto& [uuid, box] : controller.GetFixtureBounds())
        rig.Add(box);
    ASSERT_FALSE(rig.IsEmpty());
    const std::size_t fixtures = ConfigManager::Get().GetScene().fixtures.size();
    ASSERT_GT(fixtures, 100u);

    // Compares each pair once and returns the names instead of a count, so a failure tells which
    // blocks collide.
    const auto overlaps = [](const std::vector<LabelRenderer::PlacedLabel>& placed) {
        std::vector<std::string> pairs;
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                if (viewer2d::LabelBoxesOverlap(placed[i].box, placed[j].box))
                    pairs.push_back(placed[i].uuid + " / " + placed[j].uuid);
        return pairs;
    };
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1366, 768}, Size{640, 480}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // The whole rig in the window, as a fitted plan shows it.
        const float dx = std::max(rig.maxX - rig.minX, 1.0f);
        const float dy = std::max(rig.maxY - rig.minY, 1.0f);
        // The tighter direction decides, and 0.9 leaves a margin around the rig. If the width
        // decides, 20 m in 640 pixels give 0.9 x 640 / 500 = 1.152, and half the window is 640 /
        // (50 x 1.152), about 11.1 m, for the 10 m needed.
        const float zoom = 0.9f * std::min(size.width / (25.0f * dx), size.height / (25.0f * dy));
        const float halfW = size.width / (50.0f * zoom);
        const float halfH = size.height / (50.0f * zoom);
        const float cx = (rig.minX + rig.maxX) / 2, cy = (rig.minY + rig.maxY) / 2;
        // The framebuffer keeps its first size, so the smaller window uses only a part of it. The
        // viewport must match the width and height passed to DrawLabels2D.
        glViewport(0, 0, size.width, size.height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(cx - halfW, cx + halfW, cy - halfH, cy + halfH, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        controller.SetSelectedUuids({});
        controller.DrawLabels2D(size.width, size.height, Viewer2DView::Top, zoom);
        // Taken as a copy, because the next DrawLabels2D fills the renderer's list anew while this
        // result is still of interest. The later result can be a reference, since no drawing
        // follows before its last use.
        const std::vector<LabelRenderer::PlacedLabel> placed = controller.GetLabelRenderer()->GetPlacedLabels();
        std::printf("%d x %d at zoom %.3f: %zu of %zu fixture labels placed\n", size.width, size.height, zoom,
                    placed.size(), fixtures);
        EXPECT_GT(placed.size(), fixtures / 10);
        EXPECT_EQ(overlaps(placed), std::vector<std::string>{});
        if (size.width == 640) {
            // At this size the rig is crowded: some blocks make way.
            ASSERT_LT(placed.size(), fixtures);
        }
        // If every label found room there is no crowded-out fixture to select, and the rest of
        // this pass does not apply.
        if (placed.size() == fixtures)
            continue;
        // A fixture crowded out shows its label once it is selected.
        std::set<std::string> shown;
        for (const auto& label : placed)
            shown.insert(label.uuid);
        std::string left;
        for (const auto& [uuid, fixture] : ConfigManager::Get().GetScene().fixtures)
            if (!shown.count(uuid)) {
                left = uuid;
                break;
            }
        ASSERT_FALSE(left.empty());
        // Selecting must give the label a place without breaking the first rule: the blocks around
        // it still may not overlap.
        controller.SetSelectedUuids({left});
        controller.DrawLabels2D(size.width, size.height, Viewer2DView::Top, zoom);
        const std::vector<LabelRenderer::PlacedLabel>& again = controller.GetLabelRenderer()->GetPlacedLabels();
        EXPECT_TRUE(std::any_of(again.begin(), again.end(), [&](const auto& label) { return label.uuid == left; }));
        EXPECT_EQ(overlaps(again), std::vector<std::string>{});
        controller.SetSelectedUuids({});
    }
}

// The label box of the hovered fixture on a white 400 x 300 frame.
class HoverLabelGl : public ::testing::Test {
protected:
    // Looks from 10 m above straight down at the origin. With 45 degrees the plane z = 0 shows
    // 8.28 m over 300 pixels, about 36 pixels a metre, so fixtures at (-2, 1.5) and (2, -1.5) fall
    // into opposite quarters of the frame.
    void Camera() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 400.0 / 300.0, 0.5, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 10, 0, 0, 0, 0, 1, 0);
    }
};

TEST_F(HoverLabelGl, OnlyTheHoveredFixtureGetsItsBoxedLabel) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    ConfigGuard guard;
    console_sink::ScopedHandler quiet([](const std::string&) {});
    AddFixture("a", "Left fixture", 4, "1.001", {-2000, 1500, 0});
    AddFixture("b", "Right", 12, "", {2000, -1500, 0});
    Viewer3DController controller;
    controller.UpdateResourcesIfDirty();
    controller.EnsureLabelRenderer();
    LabelTextLayer* layer = controller.GetLabelTextLayer();
    if (!layer || controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    const testsupport::Rgba white{255, 255, 255, 255};

    // Clears the frame and sets the camera on each call, so every image depends only on the
    // hovered id and the settings in force.
    const auto draw = [&](const std::string& hovered) {
        gl.Clear(1, 1, 1);
        Camera();
        controller.SetHoveredUuid(hovered);
        controller.DrawFixtureLabels(400, 300);
        return gl.ReadPixels();
    };
    EXPECT_EQ(draw("").CountOffColor(white), 0u) << "no hovered item";

    // Where the box of "b" lies: its centre projected, the text box measured.
    Camera();
    // The matrices are read back from GL, so the projected point uses the very camera that the
    // labels are drawn with.
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    double wx = 0, wy = 0, wz = 0;
    gluProject(2.0, -1.5, 0.0, mv, pr, vp, &wx, &wy, &wz);
    // GL counts window rows from the bottom and the text layer from the top, hence 300 minus the
    // row. Both are cut to whole pixels, as the direct drawing further down needs exactly the same
    // place.
    const int x = static_cast<int>(wx), y = 300 - static_cast<int>(wy);
    // Measuring uses the layer's current font, size and alignment, so these have to be set before
    // the bounds are asked for.
    layer->FontFaceId(controller.GetLabelFont());
    layer->FontSize(18.0f);
    layer->TextAlign(LabelHAlign::Center, LabelVAlign::Middle);
    const std::string text = "Right\nID: 12";
    LabelTextBounds first, second;
    layer->TextBounds(0, 0, "Right", &first);
    layer->TextBounds(0, 0, "ID: 12", &second);
    // The wider of the two lines is the wrapping width, so measuring adds no line break of its
    // own.
    const float width = std::max(first.maxX - first.minX, second.maxX - second.minX);
    const LabelTextBounds box = layer->TextBoxBounds(static_cast<float>(x), static_cast<float>(y), width, text);

    const testsupport::RgbaImage image = draw("b");
    // Turns a row counted from the top into one counted from the bottom, as the image stores it:
    // row 0 becomes 299.
    const auto pixel = [&](float px, float py) { return image.At(static_cast<int>(px), 299 - static_cast<int>(py)); };
    const float midY = (box.minY + box.maxY) / 2.0f;
    for (const float px : {box.minX - 2.0f, box.minX - 3.0f}) {
        // These probes lie left of the text but still inside the box, so they read the plain grey
        // of the background without any letter.
        const testsupport::Rgba p = pixel(px, midY);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], 102, 2) << px;
    }
    EXPECT_EQ(pixel(box.minX - 6.0f, midY), white) << "the box ends 4 px past the text";
    EXPECT_EQ(pixel(box.maxX + 6.0f, midY), white);
    EXPECT_NE(pixel(box.maxX + 3.0f, midY), white);
    // Nothing of the label near "a" (upper left quarter).
    std::size_t nearA = 0;
    // Image rows start at the bottom, so rows 150 to 299 and columns 0 to 199 are the upper left
    // quarter.
    for (int row = 150; row < 300; ++row) {
        for (int col = 0; col < 200; ++col)
            nearA += image.At(col, row) != white;
    }
    EXPECT_EQ(nearA, 0u);

    // The name switched off: the single line "ID: 12", as a text box drawn
    // directly at the same place.
    ConfigManager::Get().SetFloat("label_show_name", 0.0f);
    const testsupport::RgbaImage idOnly = draw("b");
    gl.Clear(1, 1, 1);
    Camera();
    DrawLabelTextBox(layer, controller.GetLabelFont(), "ID: 12", x, y, 18.0f, 300.0f, true, true, {1, 1, 1, 1});
    // No pixel may differ, so the hover label and a direct text box at this point are the same
    // drawing.
    EXPECT_EQ(idOnly.ShareDifferentFrom(gl.ReadPixels(), 0), 0.0);
    // The name is switched on again, so the empty frames that follow can only come from the layer
    // and from the size.
    ConfigManager::Get().SetFloat("label_show_name", 1.0f);

    // Hidden by its layer, or culled by size: no label.
    ConfigManager::Get().SetHiddenLayers({"No Layer"});
    EXPECT_EQ(draw("b").CountOffColor(white), 0u);
    ConfigManager::Get().SetHiddenLayers({});
    // The label pass culls by the box's projected size (under 2 px here).
    controller.GetFixtureBoundsCache()["b"] = Box(2.0f, -1.5f, 0.0f, 2.0005f, -1.4995f, 0.0005f);
    EXPECT_EQ(draw("b").CountOffColor(white), 0u);
}

TEST_F(HoverLabelGl, CarriageReturnsBreakLines) {
    CORVALUME_GL_CONTEXT_OR_SKIP(gl, 400, 300);
    Viewer3DController controller;
    controller.EnsureLabelRenderer();
    if (controller.GetLabelFont() < 0)
        GTEST_SKIP() << "no label font";
    // Draws the text box directly, without scene or hovering, always at the same place, so two
    // frames differ only through the text.
    const auto draw = [&](const std::string& text) {
        gl.Clear(1, 1, 1);
        DrawLabelTextBox(controller.GetLabelTextLayer(), controller.GetLabelFont(), text, 150, 120, 18.0f, 300.0f, true,
                         true, {1, 1, 1, 1});
        return gl.ReadPixels();
    };
    const testsupport::RgbaImage lf = draw("Truss A\nh = 5.8 m");
    // Makes sure that the reference frame holds a visible label. Two blank frames would pass the
    // equality checks below.
    EXPECT_GT(lf.CountOffColor({255, 255, 255, 255}), 500u);
    // A carriage return followed by a line feed counts as one break. If each counted, an empty
    // line would appear and the frames would differ.
    EXPECT_EQ(draw("Truss A\r\nh = 5.8 m").ShareDifferentFrom(lf, 0), 0.0);
    EXPECT_EQ(draw("Truss A\rh = 5.8 m").ShareDifferentFrom(lf, 0), 0.0);
    // The counter-check: with a blank in place of the break the picture has to change, which shows
    // that the frames above really have two lines.
    EXPECT_GT(draw("Truss A h = 5.8 m").ShareDifferentFrom(lf, 0), 0.0);
}

}  // namespace
