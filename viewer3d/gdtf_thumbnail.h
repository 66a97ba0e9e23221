#pragma once
// The thumbnail of a GDTF file as the fixture edit dialog shows it: the first
// candidate image that decodes, scaled to fit 220 by 220 pixels and centred
// on white.

#include <string>

#include <wx/image.h>

inline constexpr int kGdtfThumbnailSide = 220;

// True when a candidate decoded; `image` is then the 220 by 220 picture.
bool LoadGdtfThumbnail(const std::string& path, wxImage& image);

// The picture fitted into the square (enlarged or reduced, aspect kept),
// pasted centred without alpha blending on white.
wxImage FitThumbnailImage(const wxImage& source);
