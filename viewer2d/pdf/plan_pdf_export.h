#pragma once
// The 2D plan as a one-page vector PDF: the recorded frame is fitted onto
// the page inside the margins, every fixture symbol it places is written
// once as a form object and invoked by name, and the file is written in one
// pass. Runs on a print worker thread: it reads only its arguments (the
// symbol snapshot is shared and immutable), the font files and the logger.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/pdf/pdf_content.h"
#include "viewer2d/pdf/pdf_fonts.h"
#include "viewer2d/pdf/pdf_writer.h"
#include "viewer2d/viewer2d_types.h"

class Logger;

// The smallest text on a plan page (points): labels of a large venue on A4
// grow to it.
inline constexpr double kPlanMinTextSize = 6.0;

// Where the world rectangle a view shows lands on a page of the given size
// inside the margin: one uniform scale (the limiting side fills the usable
// area), centred along the other side. Nothing when the view has no size,
// the zoom is not finite or not above 0, the visible extent collapses, or
// the page leaves no usable area.
std::optional<PdfPagePlacement> FitViewToPage(const Viewer2DViewState& view, double pageWidth, double pageHeight,
                                              double margin);

// The world rectangle a view shows (minX, minY, maxX, maxY in metres);
// nothing when the view has no size, the zoom is unusable or the extent
// collapses.
std::optional<std::array<double, 4>> ViewWorldRect(const Viewer2DViewState& view);

// How the plan print frames its capture so that the plan fills the page.
struct PlanPrintFrame {
    bool landscape = true;
    // The capture's size in pixels: the printable area's proportions.
    int width = 0;
    int height = 0;
    // The capture's camera (the viewer's units: 25 pixels a metre at zoom 1).
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float zoom = 1.0f;
};

// The part of the plan a print shows: the drawn extent (minX, minY, maxX,
// maxY in metres) as far as the view shows it, the whole view when the two
// do not meet or there is no extent, widened by `pad` of its size on every
// side. The page is landscape when that part is at least as wide as high,
// unless `landscape` says otherwise (the user's stored choice); the capture
// has the proportions of the page inside its margin, its longer side
// `longSide` pixels, and a camera that fills it with the part. Nothing when
// neither the view nor the extent gives a part or the page has no room.
std::optional<PlanPrintFrame> FramePlanForPrint(const std::optional<std::array<float, 4>>& extent,
                                                const Viewer2DViewState& view, std::optional<bool> landscape,
                                                double portraitWidth, double portraitHeight, double margin,
                                                int longSide, double pad = 0.03);

// "S" followed by the id in decimal.
std::string MakeSymbolResourceName(std::uint32_t id);
// "X" followed by the bytes of the name, each byte that is no ASCII letter or
// digit replaced by "_"; "XObj" for an empty name.
std::string MakePdfResourceName(const std::string& name);

// Adds one symbol drawing as a form object (no texts, no nested forms) and
// returns its number. The bounding box is the bounds (minX, minY, maxX,
// maxY) times the placement's scale, widened by 0.25 on every side.
std::size_t WriteSymbolFormXObject(PdfWriteContext& context, const PdfPagePlacement& placement, double strokeFactor,
                                   const CommandBuffer& commands, const std::array<float, 4>& bounds);

// The file-name part is missing: nothing at all, or a path that ends in a
// folder separator (or names "." or "..").
bool PdfPathHasNoFileName(const std::filesystem::path& path);
// Null when the path has no parent folder or the parent is a folder;
// `missing` when it does not exist or is no folder; `unverifiable` when
// asking the file system fails otherwise.
const char* CheckPdfParentFolder(const std::filesystem::path& path, const char* missing, const char* unverifiable);

// The messages of the input checks, in the order they are made.
inline constexpr const char* kPlanNothingToExport = "Nothing to export";
inline constexpr const char* kPlanNoOutputFile = "No output file was provided for the PDF plan.";
inline constexpr const char* kPlanFolderMissing = "The selected folder does not exist.";
inline constexpr const char* kPlanFolderUnverifiable = "Unable to verify the selected folder for the PDF plan.";
inline constexpr const char* kPlanViewportNotReady = "The 2D viewport is not ready for export.";
inline constexpr const char* kPlanInvalidZoom = "Invalid zoom value provided for export.";
inline constexpr const char* kPlanNoDrawingSpace = "The selected paper size and margins leave no space for drawing.";
inline constexpr const char* kPlanInvalidViewport = "Viewport dimensions are invalid for export.";

// Checks the inputs (nothing is created or touched when one fails), then
// writes the plan to `path`. Every failure comes back in the result; nothing
// is thrown.
PdfExportResult ExportPlanToPdf(const CommandBuffer& buffer, const Viewer2DViewState& view,
                                const PdfExportOptions& options, const std::filesystem::path& path,
                                const SymbolSnapshot& symbols);
// The same with the font candidates and the logger of the font fallback line
// given.
PdfExportResult ExportPlanToPdf(const CommandBuffer& buffer, const Viewer2DViewState& view,
                                const PdfExportOptions& options, const std::filesystem::path& path,
                                const SymbolSnapshot& symbols, const std::vector<PdfFontCandidate>& fontCandidates,
                                Logger& logger);
