#pragma once
// Conversions between file-system paths and core texts (UTF-8). Always go
// through these instead of path::string() or the path's text constructor, so
// that non-ASCII file names pass intact whatever the process locale.

#include <filesystem>
#include <string>

// The path's text in UTF-8.
std::string PathToUtf8String(const std::filesystem::path& path);

// The path named by a UTF-8 text.
std::filesystem::path PathFromUtf8(const std::string& utf8);

// The extension with its dot in lower case (ASCII letters only); "" when
// there is none.
std::string LowerCaseExtension(const std::filesystem::path& path);
