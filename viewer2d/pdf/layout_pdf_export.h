#pragma once
// A printable layout page as a one-page PDF: the 2D views fitted into their
// frames (their fixture symbols written once per view as form objects), the
// legends, event tables and texts drawn as operators, and the images as
// image objects, all in stacking order. The records are built on the GUI
// thread by the layout print and read here on the print worker thread; the
// symbol snapshots are shared and immutable, nothing else is shared.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/layouts/layout_legend_boxes.h"
#include "core/layouts/layout_text_export.h"
#include "core/layouts/layout_types.h"
#include "core/layouts/legend_rows.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/pdf/pdf_fonts.h"
#include "viewer2d/pdf/pdf_writer.h"
#include "viewer2d/viewer2d_types.h"

class Logger;

// The smallest text inside a 2D view's frame (points): labels and rulers
// of a small frame grow to it, and fewer labels find room.
inline constexpr double kLayoutViewMinTextSize = 5.0;

// An element frame on the print page: x, y, width, height in whole points,
// origin at the top-left corner, y growing downwards.
using LayoutExportFrame = std::array<std::int32_t, 4>;

// A layout frame scaled onto the print page: each of x, y, width and height
// times sx or sy, rounded to the nearest integer, halves away from zero.
LayoutExportFrame ScaleLayoutExportFrame(const layouts::LayoutFrame& frame, double sx, double sy);

// One 2D view element.
struct LayoutViewExportData {
    CommandBuffer commands;     // the frame recorded for the view
    Viewer2DViewState view;     // pan, zoom, pixel size and view kind of the capture
    LayoutExportFrame frame{};  // on the print page
    std::int32_t zIndex = 0;    // stacking key
    bool drawFrame = false;     // a black border around the frame
    SymbolSnapshot symbols;     // the recording renderer's symbols, may be empty
};

// One legend element.
struct LayoutLegendExportData {
    LayoutExportFrame frame{};
    std::vector<LegendRow> rows;  // in print order
    std::int32_t zIndex = 0;
    bool showChannelColumn = false;
    SymbolSnapshot symbols;  // symbols of the legend's fixture types, may be empty
    // Each row's name broken into lines as the page canvas broke it (one per
    // row); empty: the block breaks the names itself.
    std::vector<layouts::LegendTypeLines> typeLines;
};

// One event-table element.
struct LayoutEventTableExportData {
    LayoutExportFrame frame{};
    // venue, location, date, stage, version, design, mail (UTF-8)
    std::array<std::string, 7> texts;
    std::int32_t zIndex = 0;
};

// One image element that could be loaded.
struct LayoutImageExportData {
    LayoutExportFrame frame{};
    std::int32_t zIndex = 0;
    std::int32_t pixelWidth = 0;
    std::int32_t pixelHeight = 0;
    // 3 bytes per pixel (red, green, blue), rows top to bottom.
    std::vector<std::uint8_t> rgb;
};

// The messages of the input checks, in the order they are made.
inline constexpr const char* kLayoutEmpty = "The selected layout is empty.";
inline constexpr const char* kLayoutNoOutputFile = "No output file was provided for the PDF layout.";
inline constexpr const char* kLayoutFolderMissing = "The selected folder does not exist.";
inline constexpr const char* kLayoutFolderUnverifiable = "Unable to verify the selected folder for the PDF layout.";
inline constexpr const char* kLayoutNoDrawingSpace = "The selected paper size leaves no space for drawing.";
inline constexpr const char* kLayoutViewNotCaptured = "Unable to capture one or more layout views.";
inline constexpr const char* kLayoutViewportNotReady = "The 2D viewport is not ready for layout export.";
inline constexpr const char* kLayoutInvalidZoom = "Invalid zoom value provided for layout export.";
inline constexpr const char* kLayoutInvalidFrame = "Layout frame dimensions are invalid for export.";
inline constexpr const char* kLayoutInvalidView = "Layout view dimensions are invalid for export.";

namespace viewer2d {

// The export records of one printable layout page, kind by kind, each list
// in the page's order (which breaks ties of the stacking order).
struct LayoutPdfPage {
    std::vector<LayoutViewExportData> views;
    std::vector<LayoutLegendExportData> legends;
    std::vector<LayoutEventTableExportData> eventTables;
    std::vector<LayoutTextExportData> texts;
    std::vector<LayoutImageExportData> images;

    bool Empty() const {
        return views.empty() && legends.empty() && eventTables.empty() && texts.empty() && images.empty();
    }
};

}  // namespace viewer2d

// Checks the inputs (nothing is written when one fails), then writes the
// page to `path`. Of the options it reads pageWidth, pageHeight, scaleX,
// scaleY, compress and precision. Every failure comes back in the result;
// nothing is thrown.
PdfExportResult ExportLayoutToPdf(const viewer2d::LayoutPdfPage& page, const PdfExportOptions& options,
                                  const std::filesystem::path& path);
// The same with the font candidates and the logger (font fallback, skipped
// images) given.
PdfExportResult ExportLayoutToPdf(const viewer2d::LayoutPdfPage& page, const PdfExportOptions& options,
                                  const std::filesystem::path& path,
                                  const std::vector<PdfFontCandidate>& fontCandidates, Logger& logger);

// ---- the pieces of the export ------------------------------------------------

struct SvgSymbol;

// "S" followed by MakePdfResourceName of "V<view index>_<symbol id>":
// view 0 and symbol 12 give "SXV0_12".
std::string MakeLayoutViewSymbolName(std::size_t viewIndex, std::uint32_t symbolId);

// A GDTF outline as a form object: points (x, y) written at (x * scale,
// (height - y) * scale), filled with `fill` and stroked black at
// `strokeWidth`; returns the object's number.
std::size_t WriteOutlineSymbolForm(PdfWriteContext& context, const SvgSymbol& outline, double scale, double strokeWidth,
                                   const std::array<double, 3>& fill);

// The image as a DeviceRGB image object of 8 bits per component; 0 (and
// nothing added) for a record without size or whose buffer does not hold
// exactly width x height x 3 bytes, which is logged on `logger`.
std::size_t WriteImageXObject(PdfWriteContext& context, const LayoutImageExportData& image, const std::string& name,
                              Logger& logger);
