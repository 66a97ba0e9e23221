/*
 * Asks the file system through error codes, so that a failed look-up becomes false or an empty
 * result; PathExists raises an exception only on request.
 */
#include "core/base/file_utils.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace core {

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool PathExists(const fs::path& path, const char* failureWhat) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        // Other errors, such as a denied permission, leave it unknown whether the path exists, so
        // only they may throw.
        const bool absent = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
        if (!absent && failureWhat) {
            throw fs::filesystem_error(failureWhat, path, ec);
        }
        return false;
    }
    return fs::exists(status);
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    // Tested before opening, because opening a pipe can block until a writer appears.
    if (!IsRegularFile(path)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        // A read error of the file buffer.
        return std::nullopt;
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace core
