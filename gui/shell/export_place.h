#pragma once
// Where the save dialogs of prints and exports start, and the names they
// propose: the open project's folder (else the user's documents folder, else
// the home folder; never the folder the program was started from) and names
// made from the project's name, such as "show plan.pdf". The main window
// tells this place about the open project whenever its name or file changes.

#include <string>

namespace export_place {

// The open project: the folder its file lies in (or the folder of the file
// it was imported from), empty when it has none, and its name, empty for an
// untitled project. Both UTF-8.
void SetProject(const std::string& folder, const std::string& name);

// The project's folder when it exists; else the user's documents folder
// when it exists; else the home folder. UTF-8.
std::string DefaultFolder();

// "<project> <what><extension>" for a named project, `fallback` for an
// untitled one (for example "plan", ".pdf" and "viewer2d.pdf").
std::string DefaultFileName(const std::string& what, const std::string& extension, const std::string& fallback);

}  // namespace export_place
