/*
 * Fetches wxWidgets' standard paths, checking for an application object before each query and
 * converting the result through FromWx.
 */
#include "core/base/framework_paths.h"

#include <wx/app.h>
#include <wx/stdpaths.h>

namespace framework_paths {
namespace {

std::string FromWx(const wxString& text) {
    // The buffer may merely borrow the text's memory, so the bytes are copied out.
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace

bool HasFrameworkApp() { return wxAppConsole::GetInstance() != nullptr; }

std::string UserDataDir() {
    if (!HasFrameworkApp()) {
        return {};
    }
    return FromWx(wxStandardPaths::Get().GetUserDataDir());
}

std::string ExecutablePath() {
    if (!HasFrameworkApp()) {
        return {};
    }
    return FromWx(wxStandardPaths::Get().GetExecutablePath());
}

}  // namespace framework_paths
