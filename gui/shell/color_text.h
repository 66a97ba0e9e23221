#pragma once
// Colour texts in the windows: the colours of the scene's "#RRGGBB" texts
// (read by core/scene/key_color) as the framework's colours, and back.

#include <optional>
#include <string>

#include <wx/colour.h>

#include "core/scene/key_color.h"

namespace gui {

// The framework's opaque colour of the three channels.
wxColour ToWxColour(const core::RgbBytes& rgb);

// The colour of a colour text as the windows read it: "#" and six
// characters read as one hexadecimal number (`core::kStreamHexColor`); any
// other text as the framework reads it (its colour names, "#RGB",
// "rgb(r, g, b)"). Nothing for the empty text or one that is no colour. A
// text with bytes outside ASCII is left to the framework, which counts its
// characters where the colour reader counts bytes.
std::optional<wxColour> ColourFromText(const std::string& text);

// "#RRGGBB" (upper case) of a colour; its alpha is not written.
std::string ColourText(const wxColour& colour);

}  // namespace gui
