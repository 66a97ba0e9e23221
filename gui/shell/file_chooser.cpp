/*
 * Asks the user for a path to open or save and finishes the answer before the caller gets it.
 * ChooseFile picks the starting folder from the settings, has ShowDialog ask, stores the folder of
 * the answer, and for a save may append the default extension. ShowDialog hides whether an
 * installed chooser or a wxFileDialog answered, so the folder memory and the extension rule apply
 * to both. The chooser is one object for the whole process, replaced through SetFileChooser.
 */
#include "gui/shell/file_chooser.h"

#include <filesystem>
#include <system_error>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"

namespace file_chooser {

namespace {

FileChooser& CurrentChooser() {
    static FileChooser chooser;
    return chooser;
}

// Requests with the same title and no folderKind share one remembered folder.
std::string FolderKindOf(const FileRequest& request) {
    return request.folderKind.empty() ? std::string(request.title.utf8_str()) : request.folderKind;
}

std::optional<std::string> ShowDialog(wxWindow* parent, const FileRequest& request) {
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

}  // namespace

void SetFileChooser(FileChooser chooser) { CurrentChooser() = std::move(chooser); }

std::optional<std::string> ChooseFile(wxWindow* parent, const FileRequest& given) {
    FileRequest request = given;
    ConfigManager& settings = ConfigManager::Get();
    const std::string kind = FolderKindOf(request);
    std::error_code ec;
    // An empty defaultDir falls back to the remembered folder even when preferDefaultDir is set.
    if (!request.preferDefaultDir || request.defaultDir.empty()) {
        const std::string remembered = settings.RememberedFolder(kind);
        // A remembered folder that is gone leaves defaultDir as given; the error_code overload
        // reports failures without throwing.
        if (!remembered.empty() && std::filesystem::is_directory(PathFromUtf8(remembered), ec)) {
            request.defaultDir = remembered;
        }
    }
    std::optional<std::string> chosen = ShowDialog(parent, request);
    if (chosen && chosen->find_first_not_of(" \t\r\n") != std::string::npos) {
        const std::filesystem::path folder = PathFromUtf8(*chosen).parent_path();
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
            settings.RememberFolder(kind, PathToUtf8String(folder));
        }
    }
    if (!chosen || !request.save || request.defaultExtension.empty() ||
        chosen->find_first_not_of(" \t\r\n") == std::string::npos) {
        return chosen;
    }
    // A name the user chose as it stands (an existing file, whose overwrite
    // the dialog confirmed) is kept.
    const std::filesystem::path path = PathFromUtf8(*chosen);
    // Anything after the last dot counts as an extension, so "plan.v2" is returned unchanged,
    // while "plan" goes on to become "plan.csv" with a ".csv" default.
    if (path.has_extension() || !path.has_filename() || std::filesystem::exists(path, ec)) {
        return chosen;
    }
    std::string withExtension = *chosen + request.defaultExtension;
    // The dialog asked about the name as typed; the file written has
    // another name, so ask again when that one exists.
    if (request.overwritePrompt && std::filesystem::exists(PathFromUtf8(withExtension), ec)) {
        const wxString name = wxString::FromUTF8(PathToUtf8String(PathFromUtf8(withExtension).filename()));
        if (wxMessageBox(name + " already exists.\nDo you want to replace it?", request.title,
                         wxYES_NO | wxICON_WARNING, parent) != wxYES) {
            // A refusal looks like Cancel to the caller, although the folder has already been
            // remembered.
            return std::nullopt;
        }
    }
    return withExtension;
}

}  // namespace file_chooser
