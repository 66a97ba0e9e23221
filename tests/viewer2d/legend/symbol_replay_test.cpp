/*
 * Replays recorded canvas commands into a backend that writes down the calls it receives, and
 * checks which calls arrive, in which pass and with which coordinates. Each test builds a
 * CommandBuffer, sends it through Replay with an optional snapshot, placement and affine, and
 * reads the returned RecordingBackend. Commands are drawn group by group, outlines before fills,
 * and symbol instances are looked up by id in the snapshot and replayed recursively up to a fixed
 * nesting bound. The last test covers the conversion of float colours to bytes.
 */
#include "viewer2d/legend/symbol_replay.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "command_buffer_builder.h"

namespace {

using testsupport::CommandBufferBuilder;
using viewer2d::BackendPoint;

// Records every call as one line of text, and the pass it was made in.
class RecordingBackend final : public viewer2d::IViewer2DCommandBackend {
public:
    // The draw methods fill this struct by position, so a change in the order of its members has
    // to be repeated in each of them.
    struct Call {
        std::string kind;  // "line", "polyline", "polygon", "circle"
        bool strokePass = false;
        bool fillPass = false;
        std::vector<BackendPoint> points;
        double radius = 0.0;
        double width = 0.0;
        std::optional<CanvasColor> fill;
    };

    // The pass flags are state that the next draw calls copy into their records. The counter shows
    // group boundaries that the list of calls alone cannot.
    void SetPasses(bool stroke, bool fill) override {
        stroke_ = stroke;
        fill_ = fill;
        ++passChanges;
    }
    // The stroke colour is left unnamed here and in the other draw methods, because no test looks
    // at it.
    void DrawLine(BackendPoint start, BackendPoint end, const CanvasColor&, double width) override {
        calls.push_back({"line", stroke_, fill_, {start, end}, 0.0, width, std::nullopt});
    }
    void DrawPolyline(const std::vector<BackendPoint>& points, const CanvasColor&, double width) override {
        calls.push_back({"polyline", stroke_, fill_, points, 0.0, width, std::nullopt});
    }
    void DrawPolygon(const std::vector<BackendPoint>& points, const CanvasColor&,
                     const std::optional<CanvasColor>& fill, double width) override {
        calls.push_back({"polygon", stroke_, fill_, points, 0.0, width, fill});
    }
    void DrawCircle(BackendPoint centre, double radius, const CanvasColor&, const std::optional<CanvasColor>& fill,
                    double width) override {
        calls.push_back({"circle", stroke_, fill_, {centre}, radius, width, fill});
    }

    // "S:" or "F:" and the kind of every call.
    std::vector<std::string> Trace() const {
        std::vector<std::string> out;
        for (const Call& call : calls) {
            out.push_back(std::string(call.strokePass ? "S:" : "F:") + call.kind);
        }
        return out;
    }

    std::vector<Call> calls;
    int passChanges = 0;

private:
    // Both start as true, so a call made before the first SetPasses would be recorded as belonging
    // to both passes.
    bool stroke_ = true;
    bool fill_ = true;
};

// Pixels equal symbol units, y not flipped away: top + height = 0 puts a
// symbol point (x, y) at pixel (x, -y).
const LegendReplayPlacement kUnit{0.0, 0.0, 1.0, 0.0, 0.0, 0.0};

const CanvasColor kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Takes the list by value so that the buffers can be moved into the map. The ids should be
// distinct, because emplace keeps the first entry for an id and drops later ones.
SymbolSnapshot SnapshotOf(std::vector<std::pair<std::uint32_t, CommandBuffer>> symbols) {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    for (auto& [id, buffer] : symbols) {
        SymbolDefinition definition;
        definition.id = id;
        definition.buffer = std::move(buffer);
        map->emplace(id, std::move(definition));
    }
    return map;
}

// The defaults leave out everything but the buffer: no symbols, unit placement and the default
// affine. The backend is returned by value, so a test can inspect it after the replay has ended.
RecordingBackend Replay(const CommandBuffer& buffer, const SymbolSnapshot& snapshot = {},
                        const LegendReplayPlacement& placement = kUnit, const Affine2D& affine = {}) {
    RecordingBackend backend;
    ReplayCommandBuffer(buffer, affine, snapshot, backend, placement);
    return backend;
}

TEST(SymbolReplayTest, GroupsFollowSourceKeysAndSavesAndDrawOutlinesFirst) {
    struct Case {
        const char* name;
        CommandBuffer buffer;
        std::vector<std::string> trace;
    };
    // Flat x, y pairs: the points (0, 0), (1, 0) and (0, 1).
    const std::vector<float> triangle{0, 0, 1, 0, 0, 1};
    std::vector<Case> cases;
    // Coming back to key A opens a new group instead of joining the first one. Merging them would
    // draw the last polygon below the one of B and change what covers what.
    cases.push_back({"keys A, B, A make three groups",
                     CommandBufferBuilder()
                         .Source("A")
                         .Polygon(triangle, {}, kRed)
                         .Source("B")
                         .Polygon(triangle, {}, kRed)
                         .Source("A")
                         .Polygon(triangle, {}, kRed)
                         .Buffer(),
                     {"S:polygon", "F:polygon", "S:polygon", "F:polygon", "S:polygon", "F:polygon"}});
    // All three outlines come before the first fill, in command order. The line has nothing to
    // fill and is missing from the second half.
    cases.push_back({"one key is one group: outlines before fills",
                     CommandBufferBuilder()
                         .Source("A")
                         .Polygon(triangle, {}, kRed)
                         .Circle(0, 0, 1, {}, kRed)
                         .Line(0, 0, 1, 1)
                         .Buffer(),
                     {"S:polygon", "S:circle", "S:line", "F:polygon", "F:circle"}});
    // The trace would look the same without a split, so the check after the loop counts the pass
    // changes: two groups with two passes each give 4.
    cases.push_back({"a save between two lines of one key splits them",
                     CommandBufferBuilder().Source("A").Line(0, 0, 1, 1).Save().Line(0, 0, 1, 1).Buffer(),
                     {"S:line", "S:line"}});
    // Three numbers hold one whole point and the polygon has two, too few for either figure. Five
    // numbers still hold two whole points, so that polyline is the one that is drawn.
    cases.push_back({"texts and too short figures draw nothing",
                     CommandBufferBuilder()
                         .Text(0, 0, "t", {})
                         .Polyline({0, 0, 1})
                         .Polygon({0, 0, 1, 1}, {}, kRed)
                         .Polyline({0, 0, 1, 1, 5})
                         .Buffer(),
                     {"S:polyline"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Replay(c.buffer).Trace(), c.trace);
    }
    // The two groups of the save case flush with one outline and one fill pass each.
    EXPECT_EQ(Replay(cases[2].buffer).passChanges, 4);
}

TEST(SymbolReplayTest, MissingFlagsAndKeysTakePartInBothPasses) {
    // Filled by hand rather than by the builder, so that the source and flag lists stay empty
    // while there are three commands.
    CommandBuffer buffer;
    buffer.commands = {PolygonCommand{{0, 0, 1, 0, 0, 1}, {}, kRed, true}, LineCommand{0, 0, 1, 1, {}},
                       RectangleCommand{0, 0, 1, 1, {}, kRed, false}};
    // The rectangle arrives as a polygon. It carries a fill colour, but its last member is false,
    // so just the first polygon appears in the fill pass.
    const RecordingBackend backend = Replay(buffer);
    EXPECT_EQ(backend.Trace(), (std::vector<std::string>{"S:polygon", "S:line", "S:polygon", "F:polygon"}));
    // The fill colour goes only with the fill pass.
    EXPECT_FALSE(backend.calls[0].fill.has_value());
    ASSERT_TRUE(backend.calls[3].fill.has_value());
    EXPECT_EQ(*backend.calls[3].fill, kRed);
    // A flag that is off keeps the command out of that pass.
    buffer.flags = {{false, true}, {true, false}, {true, false}};
    EXPECT_EQ(Replay(buffer).Trace(), (std::vector<std::string>{"S:line", "S:polygon", "F:polygon"}));
}

TEST(SymbolReplayTest, PointsMapThroughAffineTransformAndPlacement) {
    // Affine x2 plus (1, 0), transform scale 3 plus (0, 1), placement: minX
    // 1, minY 0, 10 pixels per unit, left 5, box top 100, height 50.
    const CommandBuffer buffer =
        CommandBufferBuilder().Transform(3.0f, 0.0f, 1.0f).Line(1, 2, 0, 0, CanvasStroke{kRed, 0.5f}).Buffer();
    const LegendReplayPlacement placement{1.0, 0.0, 10.0, 5.0, 100.0, 50.0};
    // The two steps do not commute, so the numbers fix their order: with the buffer's transform
    // first, (1, 2) would become (3, 7) and then (7, 14) instead of (9, 13).
    const RecordingBackend backend = Replay(buffer, {}, placement, Affine2D{2, 0, 0, 2, 1, 0});
    ASSERT_EQ(backend.calls.size(), 1u);
    const auto& line = backend.calls[0];
    // (1, 2) -> affine (3, 4) -> transform (9, 13) -> pixels (85, 150 - 130).
    EXPECT_DOUBLE_EQ(line.points[0].x, 85.0);
    EXPECT_DOUBLE_EQ(line.points[0].y, 20.0);
    // (0, 0) -> (1, 0) -> (3, 1) -> (25, 140).
    EXPECT_DOUBLE_EQ(line.points[1].x, 25.0);
    EXPECT_DOUBLE_EQ(line.points[1].y, 140.0);
    // Widths follow only the placement scale.
    EXPECT_DOUBLE_EQ(line.width, 5.0);
}

// A circle stays a circle under uneven scaling. For the affine with 3 and 1 on its diagonal the
// columns have the lengths 3 and 1, the mean is 2, and radius 2 becomes 4. The second row
// multiplies that by 2 and 1.5 to get 12.
TEST(SymbolReplayTest, CircleRadiusFollowsTheMeanColumnLength) {
    const CommandBuffer buffer = CommandBufferBuilder().Circle(0, 0, 2, {}, std::nullopt).Buffer();
    struct Case {
        Affine2D affine;
        float transformScale;
        double placementScale;
        double radius;
    };
    const std::vector<Case> cases{
        {{3, 0, 0, 1, 0, 0}, 1.0f, 1.0, 4.0},
        {{3, 0, 0, 1, 0, 0}, 2.0f, 1.5, 12.0},
        {{0, 1, -1, 0, 0, 0}, 1.0f, 1.0, 2.0},  // a rotation keeps the radius
    };
    for (const Case& c : cases) {
        CommandBuffer scaled = CommandBufferBuilder().Transform(c.transformScale, 0, 0).Buffer();
        // Commands, sources and flags are parallel lists, so the circle is appended to all three.
        // It goes after the transform, which affects the commands that follow it.
        scaled.commands.push_back(buffer.commands[0]);
        scaled.sources.push_back(buffer.sources[0]);
        scaled.flags.push_back(buffer.flags[0]);
        LegendReplayPlacement placement = kUnit;
        placement.scale = c.placementScale;
        const RecordingBackend backend = Replay(scaled, {}, placement, c.affine);
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_DOUBLE_EQ(backend.calls[0].radius, c.radius);
    }
}

// Offsets add up along the nesting: 5 in y from the outer instance and 10 in x from the inner one
// move the leaf's start to (10, 5).
TEST(SymbolReplayTest, InstancesComposeTheirPlacementAndIgnoreTheCallersTransform) {
    const CommandBuffer leaf = CommandBufferBuilder().Line(0, 0, 1, 0).Buffer();
    const CommandBuffer middle = CommandBufferBuilder().Symbol(2, Affine2D{1, 0, 0, 1, 10, 0}).Buffer();
    const SymbolSnapshot snapshot = SnapshotOf({{1, middle}, {2, leaf}});
    // The transform would enlarge and shift the line if instances took it over. Id 99 is not in
    // the snapshot, so that instance is skipped and the rest is still drawn.
    const CommandBuffer top = CommandBufferBuilder()
                                  .Transform(100.0f, 7.0f, 7.0f)
                                  .Symbol(1, Affine2D{1, 0, 0, 1, 0, 5})
                                  .Symbol(99, Affine2D{})
                                  .Buffer();
    const RecordingBackend backend = Replay(top, snapshot);
    ASSERT_EQ(backend.calls.size(), 1u);
    // kUnit maps (x, y) to (x, -y).
    EXPECT_DOUBLE_EQ(backend.calls[0].points[0].x, 10.0);
    EXPECT_DOUBLE_EQ(backend.calls[0].points[0].y, -5.0);
    EXPECT_DOUBLE_EQ(backend.calls[0].points[1].x, 11.0);
    // Without a snapshot the instances draw nothing.
    EXPECT_TRUE(Replay(top).calls.empty());
}

// Without a bound the replay of these symbols would recurse until the stack is exhausted.
TEST(SymbolReplayTest, SelfPlacingSymbolsStopAtTheNestingBound) {
    // Symbol 1 draws a line and places itself; symbol 2 and 3 place each other.
    const CommandBuffer self = CommandBufferBuilder().Line(0, 0, 1, 0).Symbol(1, Affine2D{}).Buffer();
    const CommandBuffer two = CommandBufferBuilder().Line(0, 0, 1, 0).Symbol(3, Affine2D{}).Buffer();
    const CommandBuffer three = CommandBufferBuilder().Symbol(2, Affine2D{}).Buffer();
    const SymbolSnapshot snapshot = SnapshotOf({{1, self}, {2, two}, {3, three}});
    const CommandBuffer top = CommandBufferBuilder().Symbol(1, Affine2D{}).Buffer();
    // Each level of symbol 1 adds one line, so the number of lines equals the number of levels
    // entered. The top buffer draws none itself.
    EXPECT_EQ(Replay(top, snapshot).calls.size(), static_cast<std::size_t>(kMaxLegendSymbolNesting));
    const CommandBuffer other = CommandBufferBuilder().Symbol(2, Affine2D{}).Buffer();
    // Symbols 2 and 3 take turns and just symbol 2 has a line, so every second level draws.
    EXPECT_EQ(Replay(other, snapshot).calls.size(), static_cast<std::size_t>(kMaxLegendSymbolNesting / 2));
}

// Values are clamped to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and then
// 127, 0.999 gives 254.745 and then 254. NaN has to become 0 explicitly, because converting it to
// an integer is undefined in C++.
TEST(SymbolReplayTest, ColoursClampAndTruncate) {
    EXPECT_EQ(CanvasColorToRgba8({1.2f, 0.5f, -0.3f, 1.0f}), (std::array<std::uint8_t, 4>{255, 127, 0, 255}));
    EXPECT_EQ(CanvasColorToRgba8({0.0f, 1.0f, 0.999f, std::nanf("")}), (std::array<std::uint8_t, 4>{0, 255, 254, 0}));
}

}  // namespace
