/*
 * Draws the text labels of the 2D and 3D views over the scene, and in 2D also records them as text
 * on a capture canvas. World points go through the GL matrices and viewport that are current at
 * the call, so the view has to be set up before a draw method runs. The 2D pass picks the
 * fixtures, lays out and measures their text blocks, lets PlaceLabelBoxes settle the overlaps,
 * then records and draws; the supports follow without an overlap test. The 3D passes share one
 * template that labels the hovered item alone. glew.h has to be included ahead of the other GL
 * headers.
 */
#include <GL/glew.h>

#include "viewer3d/labels/label_renderer.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/scene/scene_types.h"
#include "viewer2d/labels/label_overrides.h"
#include "core/config/fixture_visibility.h"

namespace {

// -1 undecided, 0 off, 1 on: decided at the first recorded fixture line.
int gTraceSwitch = -1;

// Looks at the environment once and keeps the answer in gTraceSwitch, so a later change of the
// variable counts only after ResetTraceSwitch. Its presence is enough: a value of 0 turns the
// trace on as well.
bool TraceOn() {
    if (gTraceSwitch < 0) {
        gTraceSwitch = std::getenv("CORVALUME_TRACE_LABELS") != nullptr ? 1 : 0;
    }
    return gTraceSwitch == 1;
}

// Gives window pixels with y counted up from the bottom, which callers have to flip for the text
// layer. It fails when the point cannot be divided by its clip w (w = 0). The depth is dropped, so
// a point behind the camera still succeeds.
bool ProjectPoint(double x, double y, double z, const LabelViewInfo& view, double& wx, double& wy) {
    double wz = 0.0;
    return gluProject(x, y, z, view.modelview.data(), view.projection.data(), view.viewport.data(), &wx, &wy, &wz) ==
           GL_TRUE;
}

std::array<int, 4> CurrentViewport() {
    std::array<int, 4> viewport{0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// The classic locale keeps a point as the decimal sign whatever the user's locale is. The default
// precision leaves six significant digits: 1234.5678 becomes 1234.57.
std::string NumberText(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// One draw for all blocks of a pass.
class ScopedBatch {
public:
    // The layer may be null, and then neither end does anything. Ending the batch in the
    // destructor covers each way out of the scope.
    explicit ScopedBatch(LabelTextLayer* layer) : layer_(layer) {
        if (layer_)
            layer_->BeginBatch();
    }
    ~ScopedBatch() {
        if (layer_)
            layer_->EndBatch();
    }
    // A copy would end the same batch a second time.
    ScopedBatch(const ScopedBatch&) = delete;
    ScopedBatch& operator=(const ScopedBatch&) = delete;

private:
    LabelTextLayer* layer_;
};

const LabelColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const LabelColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// Needs a current GL context with the view's matrices loaded. Width and height are the caller's
// and are stored beside GL's own viewport; the flip of y uses the caller's height.
LabelViewInfo CaptureLabelViewInfo(int width, int height) {
    LabelViewInfo info;
    glGetDoublev(GL_MODELVIEW_MATRIX, info.modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, info.projection.data());
    glGetIntegerv(GL_VIEWPORT, info.viewport.data());
    info.width = width;
    info.height = height;
    return info;
}

bool ProjectLabelBox(const float minCorner[3], const float maxCorner[3], const LabelViewInfo& view, ScreenRect& rect,
                     bool& inFront) {
    return ProjectBoxCorners(minCorner, maxCorner, view.modelview.data(), view.projection.data(), view.viewport.data(),
                             view.height, rect, inFront, nullptr);
}

bool IsScreenRectCulled(const ScreenRect& rect, const LabelViewInfo& view, float minPixels) {
    return IsScreenRectOutside(rect, view.width, view.height, minPixels);
}

// Draws the lines as one block centred vertically on y. The first loop measures, because the top
// edge depends on the sum of all heights; the second draws downwards from there. MeasureLabelLines
// repeats this arithmetic, so a change of fonts, gaps or outline here has to be made there too, or
// the overlap test works with the wrong boxes.
void DrawLabelLines(LabelTextLayer* layer, const std::vector<LabelLine>& lines, int x, int y, LabelHAlign align,
                    const LabelColor& text, const LabelColor& outline, bool outlineOn) {
    if (!layer || lines.empty())
        return;
    const std::array<int, 4> viewport = CurrentViewport();
    layer->BeginFrame(viewport[2], viewport[3], 1.0f);
    layer->Save();
    std::vector<float> heights;
    heights.reserve(lines.size());
    float total = 0.0f;
    for (const LabelLine& line : lines) {
        layer->FontSize(line.fontSize);
        layer->FontFaceId(line.fontId);
        layer->TextAlign(align, LabelVAlign::Top);
        LabelTextBounds bounds;
        layer->TextBounds(0.0f, 0.0f, line.text, &bounds);
        heights.push_back(bounds.maxY - bounds.minY);
        total += heights.back();
    }
    // A gap of 2 between lines and none after the last: heights of 10 and 14 make 26, so with y =
    // 100 the top lies at 87. The return on an empty list above keeps size() - 1 from wrapping
    // around.
    total += 2.0f * static_cast<float>(lines.size() - 1);
    float top = static_cast<float>(y) - total / 2.0f;
    static const float kOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LabelLine& line = lines[i];
        layer->FontSize(line.fontSize);
        layer->FontFaceId(line.fontId);
        layer->TextAlign(align, LabelVAlign::Top);
        // The outline is the same text drawn eight times, shifted by one unit in each direction.
        // The text itself has to come last so that it lies on top of those copies.
        if (outlineOn) {
            layer->FillColor(outline);
            for (const auto& offset : kOffsets) {
                layer->Text(static_cast<float>(x) + offset[0], top + offset[1], line.text);
            }
        }
        layer->FillColor(text);
        layer->Text(static_cast<float>(x), top, line.text);
        top += heights[i] + 2.0f;
    }
    layer->Restore();
    layer->EndFrame();
}

// Works out the box that DrawLabelLines covers for the same arguments, without drawing. With no
// layer or no lines the box is just the point (x, y), with no margin.
viewer2d::LabelBox MeasureLabelLines(LabelTextLayer* layer, const std::vector<LabelLine>& lines, int x, int y,
                                     LabelHAlign align) {
    viewer2d::LabelBox box{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x), static_cast<float>(y)};
    if (!layer || lines.empty())
        return box;
    float total = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    for (const LabelLine& line : lines) {
        layer->FontSize(line.fontSize);
        layer->FontFaceId(line.fontId);
        layer->TextAlign(align, LabelVAlign::Top);
        LabelTextBounds bounds;
        layer->TextBounds(0.0f, 0.0f, line.text, &bounds);
        total += bounds.maxY - bounds.minY;
        left = std::min(left, bounds.minX);
        right = std::max(right, bounds.maxX);
    }
    total += 2.0f * static_cast<float>(lines.size() - 1);
    // The outline reaches one pixel beyond the glyphs on every side.
    box.minX = static_cast<float>(x) + left - 1.0f;
    box.maxX = static_cast<float>(x) + right + 1.0f;
    box.minY = static_cast<float>(y) - total / 2.0f - 1.0f;
    box.maxY = static_cast<float>(y) + total / 2.0f + 1.0f;
    return box;
}

// Draws a text that may hold line breaks, with an optional background and border around it. A
// maxWidth of zero or less sets no limit. Without a layer, with a negative font or with an empty
// text it does nothing.
void DrawLabelTextBox(LabelTextLayer* layer, int font, const std::string& text, int x, int y, float fontSize,
                      float maxWidth, bool background, bool border, const LabelColor& color) {
    if (!layer || font < 0 || text.empty())
        return;
    // Both "\r\n" and a lone "\r" become one "\n", because the measuring loop below splits at "\n"
    // only; a stray "\r" would be measured as part of a line.
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            copy += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            copy += text[i];
        }
    }
    const std::array<int, 4> viewport = CurrentViewport();
    layer->BeginFrame(viewport[2], viewport[3], 1.0f);
    layer->Save();
    layer->FontSize(fontSize);
    layer->FontFaceId(font);
    layer->TextAlign(LabelHAlign::Center, LabelVAlign::Middle);
    float widest = 0.0f;
    std::size_t start = 0;
    // The <= lets an empty last line through, and the loop still ends because start moves past the
    // size: "A\nB" gives the ranges 0 to 1 and 2 to 3, then start is 4 and the size 3.
    while (start <= copy.size()) {
        std::size_t end = copy.find('\n', start);
        if (end == std::string::npos)
            end = copy.size();
        LabelTextBounds bounds;
        layer->TextBounds(0.0f, 0.0f, std::string_view(copy).substr(start, end - start), &bounds);
        widest = std::max(widest, bounds.maxX - bounds.minX);
        start = end + 1;
    }
    // The width never exceeds what the longest line needs: with a limit of 300, a longest line of
    // 120 gives 120 and one of 500 gives 300.
    const float boxWidth = maxWidth > 0.0f && maxWidth < widest ? maxWidth : widest;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const LabelTextBounds b = layer->TextBoxBounds(fx, fy, boxWidth, copy);
    // The rectangle is the measured text with a margin of 4 on each side, hence 8 more in width
    // and height. It has to be filled before the text is drawn, or the translucent black would
    // darken the letters.
    if (background) {
        layer->BeginPath();
        layer->Rect(b.minX - 4.0f, b.minY - 4.0f, b.maxX - b.minX + 8.0f, b.maxY - b.minY + 8.0f);
        layer->FillColor({0.0f, 0.0f, 0.0f, 0.6f});
        layer->Fill();
    }
    if (border) {
        layer->BeginPath();
        layer->Rect(b.minX - 4.0f, b.minY - 4.0f, b.maxX - b.minX + 8.0f, b.maxY - b.minY + 8.0f);
        layer->StrokeColor({1.0f, 1.0f, 1.0f, 0.8f});
        layer->StrokeWidth(1.0f);
        layer->Stroke();
    }
    layer->FillColor(color);
    layer->TextBox(fx, fy, boxWidth, copy);
    layer->Restore();
    layer->EndFrame();
}

LabelRenderer::LabelRenderer(ISelectionContext& context)
    : context_(context), traceSink_([](const std::string& line) { Logger::Instance().Log(Logger::INFO, line); }) {}

// An empty function silences the trace, since RecordFixtureBlock tests the sink before it calls
// it.
void LabelRenderer::SetTraceSink(std::function<void(const std::string&)> sink) { traceSink_ = std::move(sink); }
void LabelRenderer::ResetTraceSwitch() { gTraceSwitch = -1; }

// zoom multiplies the font sizes, so the text grows with the drawing. The recording methods divide
// by it again, which makes the recorded sizes independent of the zoom on screen.
void LabelRenderer::DrawLabels2D(int width, int height, Viewer2DView view, float zoom) {
    const ConfigManager& config = ConfigManager::Get();
    const MvrScene& scene = config.GetScene();
    const UnitSystem distanceUnits = IsImperialUnits(config.GetValue("ui_distance_unit_system"));
    const UnitSystem weightUnits = IsImperialUnits(config.GetValue("ui_weight_unit_system"));
    const LabelViewInfo info = CaptureLabelViewInfo(width, height);
    const std::unordered_set<std::string> hidden = config.GetHiddenLayers();
    const LabelOverrides overrides = LoadLabelOverrides(config);
    const CullingSettings culling = ReadCullingSettings(config);
    const bool optimizations = config.GetFloat("label_optimizations_enabled") >= 0.5f;
    const int limit = GetNonNegativeIntSetting(config, "label_max_fixtures");
    const BoundsCache& boxes = context_.GetFixtureBounds();
    LabelTextLayer* layer = context_.GetLabelTextLayer();
    const int regular = context_.GetLabelFont();
    const int bold = context_.GetLabelBoldFont();
    ICanvas2D* capture = context_.GetCaptureCanvas();
    const bool dark = context_.IsDarkMode();
    const LabelColor textColor = dark ? kWhite : kBlack;
    const LabelColor outlineColor = dark ? kBlack : kWhite;
    // Lives until the method returns, so the fixture blocks and the support labels fall into the
    // same batch.
    const ScopedBatch batch(layer);
    // While this holds, the fixtures skip both the culling by bounds and the count limit, and
    // blocks that lose the overlap test are recorded too. Hidden layers and types still stay out.
    const bool recordAll = capture != nullptr && recordEveryLabel_;
    // The per-view getters clamp the view (bottom reads the side's values).
    const int viewIndex = static_cast<int>(view);

    // Points into the scene's map instead of copying, so the map must not change during the pass.
    // The order field is the position at which the fixture was collected and settles ties in area.
    struct LabelCandidate {
        const std::string* uuid;
        const Fixture* fixture;
        double area;
        std::size_t order;
    };
    std::vector<LabelCandidate> candidates;
    candidates.reserve(scene.fixtures.size());
    for (const auto& [uuid, fixture] : scene.fixtures) {
        if (!IsLayerVisibleInSet(hidden, fixture.layer) || !IsFixtureVisibleByType(config, fixture))
            continue;
        // Stays 0 when culling is off or the fixture has no cached bounds. Such fixtures come last
        // when the limit is applied; if none has an area, the first ones collected stay.
        double area = 0.0;
        const auto box = boxes.find(uuid);
        if (optimizations && culling.enabled && box != boxes.end() && !recordAll) {
            const float lo[3] = {box->second.minX, box->second.minY, box->second.minZ};
            const float hi[3] = {box->second.maxX, box->second.maxY, box->second.maxZ};
            ScreenRect rect;
            bool inFront = false;
            if (!ProjectLabelBox(lo, hi, info, rect, inFront) || !inFront ||
                IsScreenRectCulled(rect, info, culling.minPixels2D)) {
                continue;
            }
            area = std::max(0.0, rect.maxX - rect.minX) * std::max(0.0, rect.maxY - rect.minY);
        }
        candidates.push_back({&uuid, &fixture, area, candidates.size()});
    }
    // Keeps the fixtures with the largest boxes on screen; a limit of 0 means no limit. Comparing
    // the order makes the result definite, as partial_sort is not stable: areas 50, 80 and 80 with
    // a limit of 2 keep both 80s, the earlier one first. The sorted order also carries over to the
    // blocks, where earlier ones take precedence in the placement.
    if (optimizations && limit > 0 && candidates.size() > static_cast<std::size_t>(limit) && !recordAll) {
        std::partial_sort(candidates.begin(), candidates.begin() + limit, candidates.end(),
                          [](const LabelCandidate& a, const LabelCandidate& b) {
                              return a.area != b.area ? a.area > b.area : a.order < b.order;
                          });
        candidates.resize(static_cast<std::size_t>(limit));
    }

    const int planView = static_cast<int>(view);
    // Every block is laid out and measured first; the ones that would cover
    // a block placed before them are left out (the selected and hovered
    // fixtures' blocks are always placed, and first).
    struct Block {
        const std::string* uuid;
        std::vector<LabelLine> lines;
        // The world position, kept for the recording, which needs plan coordinates. The x and y
        // below are the same point in window pixels, with y counted down.
        Point3 point;
        int x, y;
    };
    std::vector<Block> blocks;
    blocks.reserve(candidates.size());
    for (const LabelCandidate& candidate : candidates) {
        const Fixture& fixture = *candidate.fixture;
        const auto found = overrides.find(*candidate.uuid);
        const LabelOverride* override = found == overrides.end() ? nullptr : &found->second;
        const bool showName = GetEffectiveLabelShowName(config, override, viewIndex);
        const bool showId = GetEffectiveLabelShowId(config, override, viewIndex);
        const bool showDmx = GetEffectiveLabelShowDmx(config, override, viewIndex);
        if (!showName && !showId && !showDmx)
            continue;
        const float nameSize = GetEffectiveLabelFontSizeName(config, override) * zoom;
        const float idSize = GetEffectiveLabelFontSizeId(config, override) * zoom;
        const float dmxSize = GetEffectiveLabelFontSizeDmx(config, override) * zoom;
        const float d = GetEffectiveLabelOffsetDistance(config, override, viewIndex);
        // The factor is pi / 180. An angle of 0 moves the label along +Y and 90 along +X: a
        // distance of 0.5 gives (0, 0.5) and (0.5, 0).
        const float a = GetEffectiveLabelOffsetAngle(config, override, viewIndex) * 0.0174532924f;
        Point3 offset{d * std::sin(a), d * std::cos(a), 0.0f};
        // Front and side show the scene upright, so the cosine part goes to Z instead of Y. In the
        // side view the sine part runs along negative Y.
        if (planView == static_cast<int>(Viewer2DView::Front))
            offset = {d * std::sin(a), 0.0f, d * std::cos(a)};
        if (planView == static_cast<int>(Viewer2DView::Side))
            offset = {0.0f, -d * std::sin(a), d * std::cos(a)};
        Point3 anchor;
        const auto box = boxes.find(*candidate.uuid);
        if (box != boxes.end()) {
            const BoundingBox& b = box->second;
            // Starts from the centre of the bounds and then moves to the edge that is uppermost in
            // the view: the highest Z for front and side, the highest Y otherwise. Bounds of 0 to
            // 2, 4 to 6 and 1 to 3 give (1, 5, 3) in front and (1, 6, 2) in plan.
            anchor = {(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f};
            if (planView == static_cast<int>(Viewer2DView::Front) || planView == static_cast<int>(Viewer2DView::Side)) {
                anchor[2] = b.maxZ;
            } else {
                anchor[1] = b.maxY;
            }
        } else {
            // Without cached bounds the fixture's own origin serves as the anchor; it is in
            // millimetres and the bounds are in metres.
            anchor = {fixture.transform.o[0] * 0.001f, fixture.transform.o[1] * 0.001f,
                      fixture.transform.o[2] * 0.001f};
        }
        const Point3 point{anchor[0] + offset[0], anchor[1] + offset[1], anchor[2] + offset[2]};
        double wx = 0.0, wy = 0.0;
        if (!ProjectPoint(point[0], point[1], point[2], info, wx, wy))
            continue;
        // GL counts y from the bottom and the text layer from the top: with a height of 800, a wy
        // of 250.7 is cut to 250 and gives 550.
        Block block{candidate.uuid, {}, point, static_cast<int>(wx), height - static_cast<int>(wy)};
        std::vector<LabelLine>& lines = block.lines;
        if (showName) {
            // A fixture without a name shows its uuid. Each piece between line breaks becomes a
            // line of its own, and empty pieces are passed over so that they add no blank line.
            const std::string wrapped = WrapLabelWords(fixture.name.empty() ? *candidate.uuid : fixture.name);
            std::size_t start = 0;
            while (start <= wrapped.size()) {
                std::size_t end = wrapped.find('\n', start);
                if (end == std::string::npos)
                    end = wrapped.size();
                if (end > start)
                    lines.push_back({regular, wrapped.substr(start, end - start), nameSize, "sans"});
                start = end + 1;
            }
        }
        if (showId)
            lines.push_back({regular, "ID: " + std::to_string(fixture.fixtureId), idSize, "sans"});
        if (showDmx && !fixture.address.empty()) {
            // A negative bold font means there is none, and the regular one is drawn. The family
            // name for the recording stays "sans-bold" either way.
            lines.push_back({bold >= 0 ? bold : regular, fixture.address, dmxSize, "sans-bold"});
        }
        // Happens when the address alone was to be shown and is empty. RecordFixtureBlock relies
        // on at least one line, as it computes size() - 1.
        if (lines.empty())
            continue;
        blocks.push_back(std::move(block));
    }

    std::vector<viewer2d::LabelBox> blockBoxes;
    std::vector<bool> kept;
    blockBoxes.reserve(blocks.size());
    kept.reserve(blocks.size());
    const std::string& hoveredUuid = context_.GetHoveredUuid();
    const std::unordered_set<std::string>& selectedUuids = context_.GetSelectedUuids();
    // blockBoxes, kept and the returned placed list all run parallel to blocks, so each block has
    // to add exactly one entry to both lists, in the same order.
    for (const Block& block : blocks) {
        blockBoxes.push_back(MeasureLabelLines(layer, block.lines, block.x, block.y, LabelHAlign::Center));
        kept.push_back(*block.uuid == hoveredUuid || selectedUuids.count(*block.uuid) != 0);
    }
    const std::vector<bool> placed = viewer2d::PlaceLabelBoxes(blockBoxes, kept);
    // Holds the boxes of the fixture labels drawn in this pass, in window pixels. Support labels
    // are not entered.
    placedLabels_.clear();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        // Recording comes ahead of the placed test below, so that recordAll also reaches the
        // blocks that are not drawn on screen.
        if (capture && (placed[i] || recordAll)) {
            const auto plan = ProjectToPlan(block.point, view);
            RecordFixtureBlock(*block.uuid, block.lines, plan[0], plan[1], zoom);
        }
        if (!placed[i])
            continue;
        placedLabels_.push_back({*block.uuid, blockBoxes[i]});
        DrawLabelLines(layer, block.lines, block.x, block.y, LabelHAlign::Center, textColor, outlineColor, true);
    }

    // Supports go through neither culling nor the limit nor the overlap test. Four texts surround
    // the projected origin: name above, position below, capacity and load to the right.
    for (const auto& [uuid, support] : scene.supports) {
        if (!IsLayerVisibleInSet(hidden, support.layer))
            continue;
        const Point3 point{support.transform.o[0] * 0.001f, support.transform.o[1] * 0.001f,
                           support.transform.o[2] * 0.001f};
        double wx = 0.0, wy = 0.0;
        if (!ProjectPoint(point[0], point[1], point[2], info, wx, wy))
            continue;
        const int x = static_cast<int>(wx);
        const int y = height - static_cast<int>(wy);
        const SupportLabelTexts texts = BuildSupportLabelTexts(support, uuid, distanceUnits, weightUnits);
        if (capture && layer) {
            const auto plan = ProjectToPlan(point, view);
            capture->SetSourceKey("support-label:" + uuid);
            // Plan coordinates grow upwards, so the signs are opposite to those on screen. The
            // distances match the pixel steps below at 25 pixels per plan unit: 8 / 25 = 0.32 and
            // 3 / 25 = 0.12. The load stands 0.2 below the capacity.
            CaptureSupportLabelLine(texts.name, plan[0], plan[1] + 0.32f, 3.0f, 1, zoom);
            CaptureSupportLabelLine(texts.position, plan[0], plan[1] - 0.32f, 3.0f, 1, zoom);
            CaptureSupportLabelLine(texts.capacity, plan[0] + 0.32f, plan[1] + 0.12f, 3.0f, 0, zoom);
            CaptureSupportLabelLine(texts.load, plan[0] + 0.32f, plan[1] - 0.08f, 3.0f, 0, zoom);
        }
        const float size = 3.0f * zoom;
        // Steps are rounded to whole pixels: at a zoom of 1.5, 8 becomes 12 and 3 becomes 5 (from
        // 4.5).
        const int step8 = static_cast<int>(std::lround(8.0f * zoom));
        const int step3 = static_cast<int>(std::lround(3.0f * zoom));
        DrawLabelLines(layer, {{bold >= 0 ? bold : regular, texts.name, size, "sans-bold"}}, x, y - step8,
                       LabelHAlign::Center, textColor, outlineColor, true);
        DrawLabelLines(layer, {{regular, texts.position, size, "sans"}}, x, y + step8, LabelHAlign::Center, textColor,
                       outlineColor, true);
        DrawLabelLines(layer, {{regular, texts.capacity, size, "sans"}, {regular, texts.load, size, "sans"}}, x + step8,
                       y - step3, LabelHAlign::Left, textColor, outlineColor, true);
    }
}

// Records one block centred on the plan point (h, v). The lines are measured at their drawn size,
// zoom included, and each measure is then converted to plan units. The lines must not be empty.
void LabelRenderer::RecordFixtureBlock(const std::string& uuid, const std::vector<LabelLine>& lines, float h, float v,
                                       float zoom) {
    LabelTextLayer* layer = context_.GetLabelTextLayer();
    ICanvas2D* capture = context_.GetCaptureCanvas();
    // Measuring needs the layer; without it nothing is drawn or recorded.
    if (!layer || !capture)
        return;
    // The size of one pixel in plan units. At a zoom of 2 it is 0.02, so a font of 3 drawn at 6
    // pixels is recorded as 0.12, the same as at any other zoom.
    const float p = 1.0f / (25.0f * zoom);
    const std::string source = kFixtureLabelSourcePrefix + uuid;
    capture->SetSourceKey(source);
    struct Measured {
        float size, height, ascent, descent;
    };
    std::vector<Measured> measured;
    measured.reserve(lines.size());
    float total = 0.0f;
    const float gap = 2.0f * p;
    for (const LabelLine& line : lines) {
        layer->FontSize(line.fontSize);
        layer->FontFaceId(line.fontId);
        layer->TextAlign(LabelHAlign::Center, LabelVAlign::Top);
        LabelTextBounds bounds;
        layer->TextBounds(0.0f, 0.0f, line.text, &bounds);
        const LabelTextMetrics metrics = layer->TextMetrics();
        // The descender's sign is turned, so that the style gets the depth below the baseline as a
        // positive number when the font metrics give it as a negative one.
        measured.push_back(
            {line.fontSize * p, (bounds.maxY - bounds.minY) * p, metrics.ascender * p, -metrics.descender * p});
        total += measured.back().height;
    }
    total += gap * static_cast<float>(lines.size() - 1);
    // Plan y grows upwards, so the block starts half its height above v, and each baseline lies
    // one ascent below the top of its line.
    float top = v + total / 2.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Measured& m = measured[i];
        const float baseline = top - m.ascent;
        TextStyle style;
        style.fontFamily = lines[i].fontFamily;
        style.fontSize = m.size;
        style.ascent = m.ascent;
        style.descent = m.descent;
        style.lineHeight = m.height;
        style.lineGap = gap;
        style.color = {0.0f, 0.0f, 0.0f, 1.0f};
        style.outlineColor = {1.0f, 1.0f, 1.0f, 1.0f};
        style.outlineWidth = 0.5f * p;
        // For hAlign, 1 is centred and 0 is left, as the support labels pair them with their drawn
        // versions. A vAlign of 0 puts y on the baseline, which is why the baseline is passed
        // below.
        style.hAlign = 1;
        style.vAlign = 0;
        context_.CaptureText(h, baseline, lines[i].text, style);
        if (TraceOn() && traceSink_) {
            traceSink_("[label-capture] fixture=" + uuid + " source=" + source + " text=\"" + lines[i].text +
                       "\" x=" + NumberText(h) + " baseline=" + NumberText(baseline) + " size=" + NumberText(m.size) +
                       " vAlign=Baseline");
        }
        // Moves down by 82 per cent of height and gap, so recorded lines stand closer together
        // than drawn ones: a height of 0.4 and a gap of 0.08 give a step of 0.3936 instead of
        // 0.48.
        if (i + 1 < lines.size())
            top -= (gap + m.height) * 0.82f;
    }
}

// Records one support text with its baseline at the plan point (x, y). The caller sets the source
// key beforehand and checks that there is a capture canvas.
void LabelRenderer::CaptureSupportLabelLine(const std::string& text, float x, float y, float size, int hAlign,
                                            float zoom) {
    LabelTextLayer* layer = context_.GetLabelTextLayer();
    if (!layer)
        return;
    const float p = 1.0f / (25.0f * zoom);
    layer->FontSize(size * zoom);
    layer->FontFaceId(context_.GetLabelFont());
    const LabelTextMetrics metrics = layer->TextMetrics();
    TextStyle style;
    style.fontFamily = "sans";
    // The same as size * zoom * p with the zoom cancelled out, since 1 / 25 = 0.04: a size of 3
    // gives 0.12. The metrics come from the zoomed font and therefore need p.
    style.fontSize = size * 0.04f;
    style.ascent = metrics.ascender * p;
    style.descent = -metrics.descender * p;
    style.lineHeight = metrics.lineHeight * p;
    style.lineGap = 2.0f * p;
    style.color = {0.0f, 0.0f, 0.0f, 1.0f};
    style.outlineColor = {1.0f, 1.0f, 1.0f, 1.0f};
    style.outlineWidth = 0.5f * p;
    style.hAlign = hAlign;
    style.vAlign = 0;
    context_.CaptureText(x, y, text, style);
}

// Serves fixtures, trusses and scene objects alike; an item type needs only a transform, and the
// text callback supplies the label. An empty label draws nothing, and a limit of 0 means no limit.
// Only the hovered uuid gets through, and only if it is in the visible list.
template <typename Items, typename Text>
void LabelRenderer::DrawHoverLabels3D(int width, int height, const std::vector<std::string>& visible,
                                      const Items& items, const BoundsCache& boxes, int limit, const Text& text) {
    const ConfigManager& config = ConfigManager::Get();
    const CullingSettings culling = ReadCullingSettings(config);
    const bool optimizations = config.GetFloat("label_optimizations_enabled") >= 0.5f;
    const LabelViewInfo info = CaptureLabelViewInfo(width, height);
    const std::string& hovered = context_.GetHoveredUuid();
    int drawn = 0;
    for (const std::string& uuid : visible) {
        const auto item = items.find(uuid);
        if (item == items.end() || uuid != hovered)
            continue;
        if (optimizations && limit > 0 && drawn >= limit)
            break;
        const auto box = boxes.find(uuid);
        double px = 0.0, py = 0.0, pz = 0.0;
        if (box != boxes.end()) {
            const BoundingBox& b = box->second;
            // Tests the bounds against this pass's matrices before any text is built. An item
            // without cached bounds skips the test and is labelled at its origin.
            if (optimizations && culling.enabled) {
                const float lo[3] = {b.minX, b.minY, b.minZ};
                const float hi[3] = {b.maxX, b.maxY, b.maxZ};
                ScreenRect rect;
                bool inFront = false;
                if (!ProjectLabelBox(lo, hi, info, rect, inFront) || !inFront ||
                    IsScreenRectCulled(rect, info, culling.minPixels3D)) {
                    continue;
                }
            }
            px = (static_cast<double>(b.minX) + b.maxX) * 0.5;
            py = (static_cast<double>(b.minY) + b.maxY) * 0.5;
            pz = (static_cast<double>(b.minZ) + b.maxZ) * 0.5;
        } else {
            const Matrix& m = item->second.transform;
            px = m.o[0] * 0.001;
            py = m.o[1] * 0.001;
            pz = m.o[2] * 0.001;
        }
        double wx = 0.0, wy = 0.0;
        if (!ProjectPoint(px, py, pz, info, wx, wy))
            continue;
        const std::string label = text(item->second);
        if (label.empty())
            continue;
        DrawLabelTextBox(context_.GetLabelTextLayer(), context_.GetLabelFont(), label, static_cast<int>(wx),
                         height - static_cast<int>(wy), 18.0f, 300.0f, true, true, kWhite);
        ++drawn;
    }
}

namespace {
// Asks the context for the visible set under the matrices now current in GL. Culling here follows
// its own setting, whereas DrawHoverLabels3D also wants the label optimizations on. The result is
// a reference handed out by the context, so callers use it within the same draw call and do not
// keep it.
const Viewer3DVisibleSet& HoverVisibleSet(ISelectionContext& context, int width, int height) {
    const ConfigManager& config = ConfigManager::Get();
    const CullingSettings culling = ReadCullingSettings(config);
    const LabelViewInfo info = CaptureLabelViewInfo(width, height);
    ViewMatrices view;
    view.viewport = info.viewport;
    view.modelview = info.modelview;
    view.projection = info.projection;
    return context.BuildVisibleSet(view, config.GetHiddenLayers(), culling.enabled, culling.minPixels3D);
}
}  // namespace

// Passes 0 as the limit, so no count setting applies to fixtures here. The three switches decide
// what the label contains.
void LabelRenderer::DrawFixtureLabels3D(int width, int height) {
    const ConfigManager& config = ConfigManager::Get();
    const bool showName = config.GetFloat("label_show_name") != 0.0f;
    const bool showId = config.GetFloat("label_show_id") != 0.0f;
    const bool showDmx = config.GetFloat("label_show_dmx") != 0.0f;
    const std::vector<std::string>& visible = HoverVisibleSet(context_, width, height).fixtures;
    DrawHoverLabels3D(
        width, height, visible, config.GetScene().fixtures, context_.GetFixtureBounds(), 0,
        [&](const Fixture& fixture) { return BuildFixtureHoverLabel(fixture, showName, showId, showDmx); });
}

void LabelRenderer::DrawTrussLabels3D(int width, int height) {
    const ConfigManager& config = ConfigManager::Get();
    const std::vector<std::string>& visible = HoverVisibleSet(context_, width, height).trusses;
    DrawHoverLabels3D(width, height, visible, config.GetScene().trusses, context_.GetTrussBounds(),
                      GetNonNegativeIntSetting(config, "label_max_trusses"), [](const Truss& truss) {
                          // The second line gives the height of the underside, taking the origin
                          // to lie at half height: an origin at 6000 mm and a truss height of 400
                          // mm give 5800.
                          return (truss.name.empty() ? truss.uuid : truss.name) +
                                 "\nh = " + FormatTrussHeightMetres(truss.transform.o[2] - truss.heightMm * 0.5f) +
                                 " m";
                      });
}

// Objects without a name are labelled by their uuid, so a hovered object with either of the two
// gets a label.
void LabelRenderer::DrawSceneObjectLabels3D(int width, int height) {
    const ConfigManager& config = ConfigManager::Get();
    const std::vector<std::string>& visible = HoverVisibleSet(context_, width, height).sceneObjects;
    DrawHoverLabels3D(width, height, visible, config.GetScene().sceneObjects, context_.GetSceneObjectBounds(),
                      GetNonNegativeIntSetting(config, "label_max_objects"),
                      [](const SceneObject& object) { return object.name.empty() ? object.uuid : object.name; });
}
