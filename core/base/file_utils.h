#pragma once
// Small questions to the file system and the whole-file read that the file
// readers share. Each answers for one path at the moment it is asked.

#include <filesystem>
#include <optional>
#include <string>

namespace core {

// Whether a regular file is at the path, links followed; false for anything
// else and on any failure. Never throws.
bool IsRegularFile(const std::filesystem::path& path);

// Whether anything is on disk by that name, links followed. The path's
// absence (also below a file: no such entry, not a folder) gives false. Any
// other failure gives false when `failureWhat` is null, and otherwise throws
// std::filesystem::filesystem_error with `failureWhat` as its message.
bool PathExists(const std::filesystem::path& path, const char* failureWhat = nullptr);
// The message with which the standard library's own throwing test
// (`std::filesystem::exists(path)`) fails.
inline constexpr const char* kStatusFailure = "status";

// The bytes of the regular file at the path (links followed), read whole;
// nothing when no regular file is there (a folder, a pipe, a device, no
// entry) or it cannot be opened or read to its end. Never throws.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace core
