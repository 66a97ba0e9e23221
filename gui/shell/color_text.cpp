/*
 * Converts between colour texts and wxColour, trying the scene's own hexadecimal reader before
 * wxWidgets' parser.
 */
#include "gui/shell/color_text.h"

#include <algorithm>

#include "gui/shell/wx_utf8.h"

namespace gui {

wxColour ToWxColour(const core::RgbBytes& rgb) { return wxColour(rgb[0], rgb[1], rgb[2]); }

std::optional<wxColour> ColourFromText(const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // "#FF8000" ends here as 255, 128, 0; a text this reader refuses, such as "red", falls
        // through to wxColour::Set.
        if (const std::optional<core::RgbBytes> rgb = core::ParseHexColor(text, core::kStreamHexColor)) {
            return ToWxColour(*rgb);
        }
    }
    wxColour colour;
    // Empty text is refused before Set is asked.
    if (text.empty() || !colour.Set(FromUtf8(text)) || !colour.IsOk()) {
        return std::nullopt;
    }
    return colour;
}

std::string ColourText(const wxColour& colour) {
    return core::FormatHexColor({colour.Red(), colour.Green(), colour.Blue()});
}

}  // namespace gui
