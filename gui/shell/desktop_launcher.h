#pragma once
// Asking the desktop to open a folder in its file manager: "xdg-open", found
// in PATH, is started with the folder as its one argument of an argument
// vector, never through a shell, so no character of the path is taken as
// shell syntax.

#include <string>

namespace desktop_launcher {

// False when no "xdg-open" is in PATH or it could not be started.
bool OpenFolder(const std::string& folderUtf8);

// The "xdg-open" that OpenFolder starts, or empty when PATH has none.
std::string FindOpener();

}  // namespace desktop_launcher
