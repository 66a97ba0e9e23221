/*
 * Remembers the open project's folder and name for the whole process and derives save-dialog
 * defaults from them. SetProject replaces both together, and until it is called both are empty, so
 * the fallbacks apply.
 */
#include "gui/shell/export_place.h"

#include <filesystem>
#include <system_error>

#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "core/base/path_utils.h"

namespace export_place {

namespace {

struct ProjectPlace {
    std::string folder;
    std::string name;
};

ProjectPlace& Current() {
    static ProjectPlace place;
    return place;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // The error code makes a failed lookup count as no folder instead of throwing.
    return !path.empty() && std::filesystem::is_directory(PathFromUtf8(path), ec);
}

}  // namespace

void SetProject(const std::string& folder, const std::string& name) { Current() = ProjectPlace{folder, name}; }

std::string DefaultFolder() {
    // Checked on every call, so a project folder deleted meanwhile is passed over.
    if (IsFolder(Current().folder)) {
        return Current().folder;
    }
    const std::string documents(wxStandardPaths::Get().GetDocumentsDir().utf8_str());
    if (IsFolder(documents)) {
        return documents;
    }
    return std::string(wxGetHomeDir().utf8_str());
}

std::string DefaultFileName(const std::string& what, const std::string& extension, const std::string& fallback) {
    const std::string& name = Current().name;
    if (name.empty()) {
        return fallback;
    }
    // "show" with an empty part and ".pdf" gives "show.pdf", without a stray space.
    return what.empty() ? name + extension : name + " " + what + extension;
}

}  // namespace export_place
