/*
 * Turns a recorded command buffer into PDF operator text, packs text with zlib and puts bytes on
 * disk, each as a separate step that can be measured alone. The Put helpers and BareOperators
 * append to a string owned by the caller and never clear it, so a caller that reuses one must
 * empty it first. Coordinates and lengths are multiplied by the caller's scale on the way out,
 * while colour components are written as they are.
 */
#pragma once
// What the PDF benchmarks' bare baselines share: a temporary output file of
// the run, numbers written with three fixed decimals by std::to_chars, the
// drawing operators of a command buffer without state tracking or batching,
// one compress2 call and one file write.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "viewer2d/canvas/command_buffer.h"

namespace bench {

// The process id keeps runs going on at the same time apart, while within one run the same name
// gives the same path.
inline std::filesystem::path PdfOutputPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".pdf");
}

// std::to_chars ignores the locale, so the decimal sign is a point, as PDF needs; 1.5 becomes
// 1.500.
inline void PutFixed3(std::string& out, double v) {
    char buffer[64];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 3).ptr);
}

// The operator text brings its own leading space and line end: 10 and 20 at scale 0.5 with " m"
// give "5.000 10.000 m".
inline void PutPoint(std::string& out, double x, double y, double scale, const char* op) {
    PutFixed3(out, x * scale);
    out += ' ';
    PutFixed3(out, y * scale);
    out += op;
}

inline void PutRgb(std::string& out, const CanvasColor& c, const char* op) {
    PutFixed3(out, c[0]);
    out += ' ';
    PutFixed3(out, c[1]);
    out += ' ';
    PutFixed3(out, c[2]);
    out += op;
}

// The list holds x and y in turn: the first pair starts the path and later pairs extend it with
// lines. A last value without a partner is dropped, and h closes the path back to its start.
inline void PutPoints(std::string& out, const std::vector<float>& points, double scale, bool close) {
    for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
        PutPoint(out, points[p], points[p + 1], scale, p == 0 ? " m\n" : " l\n");
    }
    if (close) {
        out += "h\n";
    }
}

// Every drawing operator of the buffer, without state tracking or batching.
inline void BareOperators(std::string& out, const CommandBuffer& buffer, double scale) {
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* line = std::get_if<LineCommand>(&command)) {
            PutRgb(out, line->stroke.color, " RG\n");
            PutPoint(out, line->x0, line->y0, scale, " m\n");
            PutPoint(out, line->x1, line->y1, scale, " l\nS\n");
        } else if (const auto* polyline = std::get_if<PolylineCommand>(&command)) {
            PutRgb(out, polyline->stroke.color, " RG\n");
            PutPoints(out, polyline->points, scale, false);
            out += "S\n";
        } else if (const auto* polygon = std::get_if<PolygonCommand>(&command)) {
            if (polygon->hasFill) {
                PutRgb(out, polygon->fill, " rg\n");
            }
            PutPoints(out, polygon->points, scale, true);
            // B fills and strokes the path, S only strokes it.
            out += polygon->hasFill ? "B\n" : "S\n";
        } else if (const auto* rect = std::get_if<RectangleCommand>(&command)) {
            PutPoint(out, rect->x, rect->y, scale, " ");
            // PutPoint serves for the size as well, since width and height need the same scaling
            // as a position.
            PutPoint(out, rect->width, rect->height, scale, " re\nS\n");
        } else if (const auto* circle = std::get_if<CircleCommand>(&command)) {
            PutPoint(out, circle->cx, circle->cy, scale, " m\n");
            PutFixed3(out, circle->radius * scale);
            out += " 0 0 1 0 0 c\nS\n";
        } else if (const auto* text = std::get_if<TextCommand>(&command)) {
            out += "BT\n/F1 ";
            PutFixed3(out, text->style.fontSize * scale);
            out += " Tf\n";
            PutPoint(out, text->x, text->y, scale, " Td\n(");
            out += text->text;
            out += ") Tj\nET\n";
        } else if (const auto* symbol = std::get_if<SymbolInstanceCommand>(&command)) {
            out += "q\n";
            PutPoint(out, symbol->placement.tx, symbol->placement.ty, scale, " cm\n/S Do\nQ\n");
        }
    }
}

// One compress2 call at level 1.
inline std::string Deflate(std::string_view data) {
    // compressBound gives the worst-case size for this input, so the buffer is large enough;
    // compress2 then replaces the length with the bytes it wrote, and the string is cut to that.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string deflated(length, '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 1);
    deflated.resize(length);
    return deflated;
}

// One fwrite into a file opened once.
inline void WriteOnce(const std::filesystem::path& path, std::string_view data) {
    // Mode wb empties an existing file, so repeated writes to one path don't make it grow.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }
}

}  // namespace bench
