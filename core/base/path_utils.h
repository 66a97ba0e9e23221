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

namespace core {

// Where the extension of a path begins.
enum class ExtensionRule {
    // The standard library's: the file name's last dot, except in a name
    // whose only dot is its first (".bashrc") and in "." and "..".
    kStandard,
    // The last dot of the text after the last "/", a leading one too.
    kLastDotOfName,
    // The last dot anywhere in the text: a dot in a folder name counts when
    // the file name has none.
    kLastDotOfPath,
};

// The extension with its dot, ASCII letters lower-cased; "" when there is
// none.
std::string LowerCaseExtension(const std::filesystem::path& path, ExtensionRule rule = ExtensionRule::kStandard);

}  // namespace core
