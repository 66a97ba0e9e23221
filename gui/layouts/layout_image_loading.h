#pragma once
// Loading a layout image: the file check of the layout model (regular file,
// size, declared picture size), then decoding the checked bytes.

#include <string>

#include <wx/image.h>
#include <wx/string.h>

// Loads the image at the path into `image`; on a refusal false with the
// reason in `error`.
bool ValidateLayoutImageFile(const std::string& pathUtf8, wxImage& image, wxString& error);
