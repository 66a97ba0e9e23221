#pragma once
// A layout text element as lines of formatted runs: what the layout editor
// draws and the layout PDF writes. Plain data, no window.

#include <string>
#include <vector>

// One stretch of text in one font.
struct LayoutTextRun {
    std::string text;   // UTF-8
    int fontSize = 12;  // points
    bool bold = false;
    bool italic = false;
};

// A text element ready to draw.
struct LayoutTextExportData {
    // The element frame times the scale factors, rounded.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int zIndex = 0;
    bool drawBackground = true;  // draw the white background
    bool drawBorder = true;      // draw the black border
    // 0 left (also unset), 1 centre, 2 right, 3 justified.
    int alignment = 0;
    // Of the first character (12, plain when there is none).
    int fontSize = 12;
    bool bold = false;
    bool italic = false;
    std::vector<std::vector<LayoutTextRun>> lines;
    // The lines are already broken to the frame and cut to what fits (see
    // WrapTextElementLines): every one is drawn as it stands.
    bool linesFinal = false;
};
