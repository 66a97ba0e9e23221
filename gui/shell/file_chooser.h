#pragma once
// The open and save dialogs of the windows' commands, behind one replaceable
// function, so the commands can be driven without real dialogs: tests answer
// with a path (or Cancel) and see what was asked.

#include <functional>
#include <optional>
#include <string>

#include <wx/string.h>

class wxWindow;

namespace file_chooser {

// One open or save dialog.
struct FileRequest {
    wxString title;
    std::string defaultDir;   // UTF-8
    std::string defaultFile;  // UTF-8
    wxString wildcard;
    bool save = false;
    bool overwritePrompt = false;  // save dialogs: ask before replacing the chosen file
    bool mustExist = false;        // open dialogs
    // Save dialogs: appended (".csv", ".pdf", ...) to a chosen file name that
    // has no extension and names no existing file. When the name with the
    // extension exists and the dialog asks before overwriting, the user is
    // asked again about it.
    std::string defaultExtension;
    // Each kind of dialog opens in the folder its last chosen file lay in
    // (kept in the user's settings); `defaultDir` serves until then. The
    // kind is the title unless one is given here.
    std::string folderKind;
    // The given folder wins over the remembered one (Save As of a project
    // that has a file opens next to that file).
    bool preferDefaultDir = false;
};
// The chosen path (UTF-8), or nothing on Cancel.
using FileChooser = std::function<std::optional<std::string>(wxWindow* parent, const FileRequest& request)>;
// Replaces the file dialog (an empty function restores it).
void SetFileChooser(FileChooser chooser);
// The dialog (or the chooser put in its place), then the default extension.
std::optional<std::string> ChooseFile(wxWindow* parent, const FileRequest& request);

}  // namespace file_chooser
