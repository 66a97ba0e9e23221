#pragma once
// The picture of a layout image element: an open-file dialog for PNG, JPEG,
// BMP and GIF files, then the one image check (regular file, size, declared
// pixels, before anything is decoded) and the decoding of the checked bytes.

#include <optional>
#include <string>

#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

struct LayoutImageSelection {
    std::string path;  // UTF-8, as chosen
    wxImage image;
    // Width / height; 1 for an image without height.
    float aspectRatio = 1.0f;
};

// Nothing when the user cancels or the file is refused (the reason shown in
// an "Invalid image" box).
std::optional<LayoutImageSelection> PromptForLayoutImage(wxWindow* parent, const wxString& title);
