// Recording 2D drawings: every command kind with its flags and source, the
// buffer's life across frames, and the extent of what was recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer2d/canvas/command_buffer.h"

namespace {

// Checks the recording side of 2D drawing: calls made on an ICanvas2D become entries in a
// CommandBuffer that the caller owns, and the tests read that buffer directly. Its commands,
// sources and flags run in parallel, so index i in each describes the same recorded call. The
// tests draw first and then pick commands out by index with std::get, which throws if another kind
// sits there. Stroke fixes the colour, so strokes differ only in width, which decides both the
// stroke flag and the padding of the bounds.
CanvasStroke Stroke(float width) {
    CanvasStroke stroke;
    stroke.color = {0.2f, 0.4f, 0.6f, 1.0f};
    stroke.width = width;
    return stroke;
}

TEST(CommandBuffer, RecordsEveryKindWithItsFlagsAndArgumentsUnchanged) {
    CommandBuffer buffer;
    EXPECT_TRUE(buffer.commands.empty());
    // The name a command gets as its source while no key has been set; the loop below expects it
    // for all ten commands.
    EXPECT_EQ(buffer.currentSource, "unknown");

    const CanvasFill red{{1.0f, 0.0f, 0.0f, 0.5f}};
    std::unique_ptr<ICanvas2D> canvas = CreateRecordingCanvas(buffer);
    canvas->DrawLine(0, 0, 1, 1, Stroke(0.0f));
    canvas->DrawPolyline({0, 0, 1, 0, 1, 1}, Stroke(2.0f));
    // A negative width counts as no stroke, just as zero does, so this command is expected with
    // the flags false and true. The three floats are one full point and a lone x.
    canvas->DrawPolygon({0, 0, 1}, Stroke(-1.0f), red);  // odd point list kept as given
    // The negative width stays -3 in the command; the recorder does not turn it into a positive
    // width with a moved corner.
    canvas->DrawRectangle(1, 2, -3, 4, Stroke(1.0f), red);
    canvas->DrawCircle(5, 6, 1, Stroke(1.0f), std::nullopt);
    TextStyle style;
    style.fontFamily = "sans-bold";
    style.hAlign = 2;
    canvas->DrawText(7, 8, "A\nB", style);
    canvas->Save();
    canvas->Restore();
    canvas->SetTransform(Transform2D{2.0f, 3.0f, 4.0f});
    // The six values are positional: the third, -1, is read back below as c and the sixth, 6, as
    // ty.
    canvas->SymbolInstance(7u, Affine2D{0, 1, -1, 0, 5, 6});

    struct Expected {
        const char* kind;
        bool stroke;
        bool fill;
    };
    // Listed in the order of the calls above. Line is drawn with width 0 and so has no stroke
    // flag, while Polyline has width 2 and gets one; Circle was given no fill, so only its stroke
    // flag is set.
    const std::vector<Expected> expected = {{"Line", false, false},      {"Polyline", true, false},
                                            {"Polygon", false, true},    {"Rectangle", true, true},
                                            {"Circle", true, false},     {"Text", false, false},
                                            {"Save", false, false},      {"Restore", false, false},
                                            {"Transform", false, false}, {"SymbolInstance", false, false}};
    // These must stop the test on failure, because the loop indexes all three vectors up to the
    // expected size.
    ASSERT_EQ(buffer.commands.size(), expected.size());
    ASSERT_EQ(buffer.sources.size(), expected.size());
    ASSERT_EQ(buffer.flags.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(CommandKindName(buffer.commands[i]), expected[i].kind) << i;
        // The pair holds the stroke flag first and the fill flag second.
        EXPECT_EQ(buffer.flags[i], std::make_pair(expected[i].stroke, expected[i].fill)) << expected[i].kind;
        EXPECT_EQ(buffer.sources[i], "unknown") << expected[i].kind;
    }

    const auto& polygon = std::get<PolygonCommand>(buffer.commands[2]);
    EXPECT_EQ(polygon.points, (std::vector<float>{0, 0, 1}));
    EXPECT_TRUE(polygon.hasFill);
    EXPECT_EQ(polygon.fill, red.color);
    const auto& rect = std::get<RectangleCommand>(buffer.commands[3]);
    EXPECT_EQ(rect.width, -3.0f);
    const auto& circle = std::get<CircleCommand>(buffer.commands[4]);
    EXPECT_FALSE(circle.hasFill);
    // Without a fill the colour stays opaque black, so a reader has to ask hasFill and cannot tell
    // a missing fill from the colour.
    EXPECT_EQ(circle.fill, (CanvasColor{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(circle.stroke.color, Stroke(1.0f).color);
    const auto& text = std::get<TextCommand>(buffer.commands[5]);
    EXPECT_EQ(text.text, "A\nB");
    EXPECT_EQ(text.style.fontFamily, "sans-bold");
    EXPECT_EQ(text.style.hAlign, 2);
    EXPECT_EQ(std::get<TransformCommand>(buffer.commands[8]).transform.offsetY, 4.0f);
    const auto& instance = std::get<SymbolInstanceCommand>(buffer.commands[9]);
    EXPECT_EQ(instance.symbolId, 7u);
    EXPECT_EQ(instance.placement.c, -1.0f);
    EXPECT_EQ(instance.placement.ty, 6.0f);
}

// A key stays in force for the commands after it until another call changes it, so each of the
// four lines shows the state left by the calls before it.
TEST(CommandBuffer, SourceKeysFollowObjectsAndEmptyKeysReadUnknown) {
    CommandBuffer buffer;
    auto canvas = CreateRecordingCanvas(buffer);
    canvas->SetSourceKey("label:1");
    canvas->DrawLine(0, 0, 1, 0, Stroke(1));
    // An empty key does not keep "label:1"; it puts the source back to "unknown".
    canvas->SetSourceKey("");
    canvas->DrawLine(0, 0, 1, 0, Stroke(1));
    canvas->BeginObject("A");
    canvas->DrawLine(0, 0, 1, 0, Stroke(1));
    // Ending the object does not bring back the key from before it, which is why the fourth line
    // still reads "A".
    canvas->EndObject("A");
    canvas->DrawLine(0, 0, 1, 0, Stroke(1));
    EXPECT_EQ(buffer.sources, (std::vector<std::string>{"label:1", "unknown", "A", "A"}));
    EXPECT_EQ(buffer.commands.size(), 4u);  // objects record no command
}

TEST(CommandBuffer, FramesClearTheBufferAndTheCanvasLeavesItBehind) {
    CommandBuffer buffer;
    {
        auto canvas = CreateRecordingCanvas(buffer);
        canvas->SetSourceKey("truss");
        canvas->DrawCircle(0, 0, 1, Stroke(1), std::nullopt);
    }
    // A new canvas appends; the buffer survived the old one.
    auto canvas = CreateRecordingCanvas(buffer);
    ASSERT_EQ(buffer.commands.size(), 1u);
    // Ending a frame keeps what was recorded so that it can be read; it is the next BeginFrame
    // that empties the buffer and resets the source key.
    canvas->EndFrame();
    EXPECT_EQ(buffer.commands.size(), 1u);
    canvas->BeginFrame();
    EXPECT_TRUE(buffer.commands.empty());
    EXPECT_TRUE(buffer.sources.empty());
    EXPECT_TRUE(buffer.flags.empty());
    EXPECT_EQ(buffer.currentSource, "unknown");

    canvas->SetSourceKey("x");
    canvas->Save();
    // The copy has its own commands and sources: clearing the original leaves the Save and its key
    // "x" in place here.
    CommandBuffer copy = buffer;
    buffer.Clear();
    EXPECT_EQ(copy.commands.size(), 1u);
    EXPECT_EQ(copy.sources.front(), "x");
    EXPECT_EQ(buffer.currentSource, "unknown");
}

TEST(CommandBuffer, AFrameRecordedAgainHoldsOnlyItsOwnKeysAndPoints) {
    // The second frame takes over the storage of the first: nothing of the
    // first may show through, whether the new frame is shorter or longer.
    CommandBuffer buffer;
    RecordingCanvas canvas(buffer);
    // Longer than the text that common std::string implementations hold inside the object, so it
    // has heap storage whose old characters could show through if it were reused wrongly.
    const std::string longKey = "Martin Professional@MAC Viper AirFX_part12";
    canvas.BeginFrame();
    canvas.SetSourceKey(longKey);
    // Eight floats and a fill, at the index where the next frame records six floats and no fill; a
    // leftover point or fill flag would be seen there.
    canvas.DrawPolygon({0, 0, 4, 0, 4, 4, 0, 4}, Stroke(1), CanvasFill{{1, 0, 0, 1}});
    canvas.DrawPolygon({1, 1, 2, 1, 2, 2}, Stroke(1), std::nullopt);
    canvas.SetSourceKey("k");
    canvas.DrawLine(0, 0, 1, 1, Stroke(1));
    canvas.EndFrame();

    canvas.BeginFrame();
    // Drawn before any key is set in this frame, so its source must be "unknown" and not the "k"
    // that was current when the last frame ended.
    canvas.DrawPolygon({9, 9, 8, 9, 8, 8}, Stroke(2), std::nullopt);
    canvas.SetSourceKey("short");
    canvas.DrawLine(5, 5, 6, 6, Stroke(1));
    canvas.EndFrame();
    ASSERT_EQ(buffer.commands.size(), 2u);
    EXPECT_EQ(buffer.sources, (std::vector<std::string>{"unknown", "short"}));
    EXPECT_EQ(std::get<PolygonCommand>(buffer.commands[0]).points, (std::vector<float>{9, 9, 8, 9, 8, 8}));
    EXPECT_FALSE(std::get<PolygonCommand>(buffer.commands[0]).hasFill);
    EXPECT_EQ(buffer.flags.size(), 2u);

    // Now the longer case: four commands after a frame of two, with more points per polygon than
    // the frame before had.
    canvas.BeginFrame();
    for (int i = 0; i < 4; ++i) {
        // The index goes into both the key and the first x, so entries that were swapped or shared
        // between commands would not match.
        canvas.SetSourceKey(longKey + std::to_string(i));
        canvas.DrawPolygon({float(i), 0, 1, 1, 0, 1, 2, 2}, Stroke(1), std::nullopt);
    }
    ASSERT_EQ(buffer.commands.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer.sources[i], longKey + std::to_string(i));
        EXPECT_EQ(std::get<PolygonCommand>(buffer.commands[i]).points,
                  (std::vector<float>{float(i), 0, 1, 1, 0, 1, 2, 2}));
    }
}

// The extent is taken from the drawn geometry and grown by half the stroke width on each side: a
// width of 0.2 moves the line's 0 to -0.1 and its 1 to 1.1.
TEST(CommandBufferBounds, PadsByHalfTheStrokeWidthAndIgnoresTexts) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*draw)(ICanvas2D&);
        std::array<float, 4> expected;
    };
    const std::vector<Case> cases = {
        {"wide line", [](ICanvas2D& c) { c.DrawLine(0, 0, 1, 0, Stroke(0.2f)); }, {-0.1f, -0.1f, 1.1f, 0.1f}},
        {"hairline", [](ICanvas2D& c) { c.DrawLine(0, 0, 1, 2, Stroke(0.0f)); }, {0, 0, 1, 2}},
        {"texts only",
         [](ICanvas2D& c) {
             // Neither a text nor a symbol instance adds to the extent, and a buffer with nothing
             // that does gives four zeros, although the text lies at 5, 5.
             c.DrawText(5, 5, "far", TextStyle{});
             c.SymbolInstance(1, Affine2D{});
         },
         {0, 0, 0, 0}},
        {"polygon",
         [](ICanvas2D& c) {
             c.DrawPolygon({0, 0, 2, 0, 2, 1}, Stroke(1.0f), std::nullopt);
         },
         {-0.5f, -0.5f, 2.5f, 1.5f}},
        {"rectangle", [](ICanvas2D& c) { c.DrawRectangle(1, 1, 2, 3, Stroke(0.0f), std::nullopt); }, {1, 1, 3, 4}},
        {"circle", [](ICanvas2D& c) { c.DrawCircle(0, 0, 1, Stroke(2.0f), std::nullopt); }, {-2, -2, 2, 2}},
        {"transform not applied",
         [](ICanvas2D& c) {
             // The bounds stay in the coordinates passed to the draw calls; the scale of 10 and
             // the offsets of 5 leave -1 to 1 as it is.
             c.SetTransform(Transform2D{10.0f, 5.0f, 5.0f});
             c.DrawPolyline({-1, -1, 1, 1}, Stroke(0.0f));
         },
         {-1, -1, 1, 1}},
    };
    for (const Case& c : cases) {
        CommandBuffer buffer;
        auto canvas = CreateRecordingCanvas(buffer);
        c.draw(*canvas);
        const auto bounds = CommandBufferBounds(buffer);
        for (int i = 0; i < 4; ++i) {
            // The order is minimum x, minimum y, maximum x, maximum y. The tolerance is needed
            // because values such as 1.1 have no exact float form.
            EXPECT_NEAR(bounds[i], c.expected[i], 1e-6f) << c.name << " " << i;
        }
    }
}

}  // namespace
