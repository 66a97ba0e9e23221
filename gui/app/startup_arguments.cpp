/*
 * Scans the arguments in order, tests each one with LowerFileExtension and resolves the first
 * match to an absolute path. The start folder comes in as a parameter because MyApp::OnInit has
 * already moved the working directory to the executable's folder by then, so a relative name would
 * otherwise resolve there.
 */
#include "gui/app/startup_arguments.h"

#include <filesystem>
#include <system_error>

#include <wx/string.h>

#include "core/base/path_utils.h"
#include "gui/shell/wx_utf8.h"

std::string LowerFileExtension(const std::string& path) {
    // Cutting to the last component first keeps dots in folder names out of the search:
    // "/tour.v2/show" has no extension, "/tour.v2/Show.MVR" gives ".mvr".
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") {
        return {};
    }
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

std::optional<std::string> FindStartupProjectArgument(int argc, const wchar_t* const* argv,
                                                      const std::string& startupFolder) {
    if (argc < 2 || !argv) {
        return std::nullopt;
    }
    std::string found;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? WxToUtf8(wxString(argv[i])) : std::string();
        if (argument.empty()) {
            continue;
        }
        const std::string extension = LowerFileExtension(argument);
        if (extension == ".cvlm" || extension == ".mvr") {
            found = argument;
            break;
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    std::filesystem::path path = PathFromUtf8(found);
    if (!path.is_absolute() && !startupFolder.empty()) {
        path = PathFromUtf8(startupFolder) / path;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) {
        const std::string text = PathToUtf8String(absolute);
        if (!text.empty()) {
            return text;
        }
    }
    // When resolving fails or gives an empty text, the argument goes back as typed, so the caller
    // still learns which file was named.
    return found;
}
