#pragma once
// Conversions between file-system paths and the GUI framework's strings.
// Kept apart from the other path helpers so that only code that already
// speaks wxString includes the framework's string header.

#include <filesystem>

#include <wx/string.h>

// The path as a framework string, without loss for non-ASCII names.
wxString PathToWxString(const std::filesystem::path& path);

// The path named by a framework string.
std::filesystem::path WxStringToPath(const wxString& text);
