#pragma once
// The one drawing back end of the PDF exports: a recorded CommandBuffer
// becomes the operator text of one content stream. Geometry is grouped in
// batches of consecutive commands of one source (all strokes of a batch
// before its fills), colours, width, join and cap are written only when they
// change, circles become four Bézier arcs, texts become text objects in the
// font of their style and symbols are placed by reference to form objects.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/pdf/pdf_fonts.h"

class Logger;

// Where a recorded drawing lands on a page: X = (x - minX) * scale + offsetX.
struct PdfPagePlacement {
    double minX = 0.0;
    double minY = 0.0;
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

struct PdfRenderContext {
    bool drawTexts = true;
    // Symbol id to the resource name of its form ("S" and the id).
    const std::map<std::uint32_t, std::string>* symbolIdForms = nullptr;
    const PdfFontPair* fonts = nullptr;
    double strokeFactor = 1.0;
    // Texts smaller than this on the page (points) grow to it, with their
    // outline and line steps; 0 keeps every size.
    double minTextSize = 0.0;
    // Receives the "[label-replay]" lines; the process logger when null.
    Logger* logger = nullptr;
    // Whether texts are traced; when unset, whether "CORVALUME_TRACE_LABELS"
    // was present at the first text of the process.
    std::optional<bool> traceLabels;
};

struct PdfGraphicsStateCache {
    CanvasColor strokeColor{0.0f, 0.0f, 0.0f, 1.0f};
    CanvasColor fillColor{0.0f, 0.0f, 0.0f, 1.0f};
    double lineWidth = -1.0;
    bool strokeColorSet = false;
    bool fillColorSet = false;
    bool lineWidthSet = false;
    bool lineJoinSet = false;
    bool lineCapSet = false;
};

struct CommandBufferBounds2D {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

// The content text of the commands (with their parallel flags and source
// keys; commands beyond the shortest of the three are ignored).
std::string RenderCommandsToPdf(const CommandBuffer& buffer, const PdfPagePlacement& placement, int precision,
                                const PdfRenderContext& context);

// Extent of the measurable geometry, transforms not applied; all zeros when
// there is none.
CommandBufferBounds2D ComputeCommandBufferBounds(const CommandBuffer& buffer);

// Whether "CORVALUME_TRACE_LABELS" is set now.
bool ReadLabelTraceSwitch();
