#pragma once
// Texts over the rendered scene in window pixels: the fixture and support
// labels of the 2D plans (drawn, and recorded as "Text" commands in plan
// metres when a capture canvas is set) and the boxed label of the hovered
// item in the 3D view (never recorded).

#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "viewer2d/labels/label_placement.h"
#include "viewer2d/labels/label_texts.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/labels/label_text_layer.h"
#include "viewer3d/picking/pick_geometry.h"
#include "viewer3d/contexts/viewer3d_contexts.h"

struct Fixture;

// One line of a 2D label block.
struct LabelLine {
    int fontId = -1;
    std::string text;        // UTF-8
    float fontSize = 0.0f;   // window pixels
    std::string fontFamily;  // "sans" or "sans-bold"
};

struct LabelViewInfo {
    std::array<double, 16> modelview{};
    std::array<double, 16> projection{};
    std::array<int, 4> viewport{0, 0, 0, 0};
    int width = 0;
    int height = 0;
};

// The OpenGL matrices and viewport with the caller's window size.
LabelViewInfo CaptureLabelViewInfo(int width, int height);
// True when a corner projected; `inFront` when one lies in depth 0..1.
bool ProjectLabelBox(const float minCorner[3], const float maxCorner[3], const LabelViewInfo& view, ScreenRect& rect,
                     bool& inFront);
bool IsScreenRectCulled(const ScreenRect& rect, const LabelViewInfo& view, float minPixels);

// One block of lines centred vertically on y, each line with an eight-way
// outline when asked.
void DrawLabelLines(LabelTextLayer* layer, const std::vector<LabelLine>& lines, int x, int y, LabelHAlign align,
                    const LabelColor& text, const LabelColor& outline, bool outlineOn);
// The window box of the block DrawLabelLines draws at (x, y), outline
// included.
viewer2d::LabelBox MeasureLabelLines(LabelTextLayer* layer, const std::vector<LabelLine>& lines, int x, int y,
                                     LabelHAlign align);
// A text box with a background and a border 4 pixels outside the text.
void DrawLabelTextBox(LabelTextLayer* layer, int font, const std::string& text, int x, int y, float fontSize,
                      float maxWidth, bool background, bool border, const LabelColor& color);

class LabelRenderer {
public:
    explicit LabelRenderer(ISelectionContext& context);

    // Fixture and support labels of the current 2D frame (zoom: 1 m is
    // 25 x zoom pixels).
    void DrawLabels2D(int width, int height, Viewer2DView view, float zoom);
    void DrawFixtureLabels3D(int width, int height);
    void DrawTrussLabels3D(int width, int height);
    void DrawSceneObjectLabels3D(int width, int height);
    void CaptureSupportLabelLine(const std::string& text, float x, float y, float size, int hAlign, float zoom);

    // The fixture label blocks the last DrawLabels2D drew, with their boxes.
    struct PlacedLabel {
        std::string uuid;
        viewer2d::LabelBox box;
    };
    const std::vector<PlacedLabel>& GetPlacedLabels() const { return placedLabels_; }

    // Whether a capture records every label block, also those the screen
    // leaves out for want of room or size (a print places its own).
    void SetRecordEveryLabel(bool every) { recordEveryLabel_ = every; }

    // Where the "[label-capture]" lines go (the log at INFO by default).
    void SetTraceSink(std::function<void(const std::string&)> sink);
    // Reads "CORVALUME_TRACE_LABELS" again at the next recorded line.
    static void ResetTraceSwitch();

private:
    void RecordFixtureBlock(const std::string& uuid, const std::vector<LabelLine>& lines, float h, float v, float zoom);
    template <typename Items, typename Text>
    void DrawHoverLabels3D(int width, int height, const std::vector<std::string>& visible, const Items& items,
                           const BoundsCache& boxes, int limit, const Text& text);

    ISelectionContext& context_;
    std::function<void(const std::string&)> traceSink_;
    std::vector<PlacedLabel> placedLabels_;
    bool recordEveryLabel_ = false;
};
