#include "gui/shell/file_chooser.h"

#include <wx/filedlg.h>

namespace file_chooser {

namespace {

FileChooser& CurrentChooser() {
    static FileChooser chooser;
    return chooser;
}

}  // namespace

void SetFileChooser(FileChooser chooser) { CurrentChooser() = std::move(chooser); }

std::optional<std::string> ChooseFile(wxWindow* parent, const FileRequest& request) {
    if (const FileChooser& chooser = CurrentChooser()) {
        return chooser(parent, request);
    }
    long style = request.save ? wxFD_SAVE : wxFD_OPEN;
    if (request.save && request.overwritePrompt) {
        style |= wxFD_OVERWRITE_PROMPT;
    }
    if (!request.save && request.mustExist) {
        style |= wxFD_FILE_MUST_EXIST;
    }
    wxFileDialog dialog(parent, request.title, wxString::FromUTF8(request.defaultDir),
                        wxString::FromUTF8(request.defaultFile), request.wildcard, style);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return std::string(dialog.GetPath().utf8_str());
}

}  // namespace file_chooser
