#pragma once
// The open-file and colour choosers of the table editors and dialogs, which
// tests replace: by default the platform's dialogs.

#include <functional>
#include <optional>
#include <string>

#include <wx/colour.h>

class wxWindow;

namespace choosers {

struct OpenFileRequest {
    std::string message;
    std::string folder;
    std::string wildcard;
};

using OpenFileChooser = std::function<std::optional<std::string>(wxWindow* parent, const OpenFileRequest& request)>;
using ColourChooser = std::function<std::optional<wxColour>(wxWindow* parent, const wxColour& initial)>;

// An empty function brings the platform's dialog back.
void SetOpenFileChooser(OpenFileChooser chooser);
void SetColourChooser(ColourChooser chooser);

// One existing file (UTF-8 path), or nothing when cancelled.
std::optional<std::string> ChooseOpenFile(wxWindow* parent, const OpenFileRequest& request);
// A colour from the full chooser, or nothing when cancelled.
std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial);

}  // namespace choosers
