/*
 * Searches PATH entry by entry for an executable opener and starts it without waiting for it to
 * finish.
 */
#include "gui/shell/desktop_launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <wx/log.h>
#include <wx/utils.h>

namespace desktop_launcher {

std::string FindOpener() {
    const char* path = std::getenv("PATH");
    if (!path) {
        return {};
    }
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a further colon the length is npos, which takes the whole rest. "/usr/bin::/opt"
        // yields "/usr/bin", "" and "/opt" in turn.
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry is the current folder, as the shell reads PATH.
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? std::string(".") : std::string(folder)) / "xdg-open";
        std::error_code ec;
        // The error code turns an unreadable folder into a non-match instead of an exception.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

bool OpenFolder(const std::string& folderUtf8) {
    const std::string opener = FindOpener();
    if (opener.empty()) {
        return false;
    }
    const char* argv[] = {opener.c_str(), folderUtf8.c_str(), nullptr};
    wxLogNull quiet;
    // An asynchronous start returns a positive process id, so true says nothing about whether the
    // folder was shown.
    return wxExecute(argv, wxEXEC_ASYNC) > 0;
}

}  // namespace desktop_launcher
