/*
 * Turns file references into a key form for comparing or a native form for the disk, and matches
 * file names, working on the text alone. Key making first tests whether the text is already normal
 * and builds a path object only when it is not. The native form merely swaps separators, so dot
 * segments stay in it. Neither form unquotes or decodes "%20"; a caller that needs those steps
 * runs them first.
 */
#include "core/base/path_key.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"

namespace fs = std::filesystem;

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Works byte by byte, which suits UTF-8 because an ASCII byte never occurs inside a multi-byte
// character.
std::string ReplaceAll(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

// A relative path whose every component is a plain name is its own normal
// form.
bool IsPlainRelativePath(const std::string& text) {
    std::size_t start = 0;
    // The bound is <= so that a trailing separator yields a last empty component: for "a/" start
    // becomes 2, the length is 0 and the text is refused.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t length = end - start;
        if (length == 0 || (length == 1 && text[start] == '.') ||
            (length == 2 && text[start] == '.' && text[start + 1] == '.')) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string ReplacePercent20WithSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t j = 0; j < text.size();) {
        if (j + 2 < text.size() && text[j] == '%' && text[j + 1] == '2' && text[j + 2] == '0') {
            out.push_back(' ');
            j += 3;
        } else {
            out.push_back(text[j]);
            ++j;
        }
    }
    return out;
}

std::string TrimAndUnquote(const std::string& text) {
    const std::string_view trimmed = TrimAsciiWhitespace(text);
    // Needs two characters, or a lone quote would count as both the opening and the closing one.
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
        return std::string(trimmed.substr(1, trimmed.size() - 2));
    }
    return std::string(trimmed);
}

std::string NormalizePathString(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    if (IsPlainRelativePath(text)) {
        return ReplaceAll(text, '/', '\\');
    }
    // Backslashes turn first, since a POSIX path takes "\" as part of a name; "a\.\b/../c" ends as
    // "a\c".
    const fs::path normal = PathFromUtf8(ReplaceAll(text, '\\', '/')).lexically_normal();
    return ReplaceAll(PathToUtf8String(normal), '/', '\\');
}

std::string PathKey(const std::string& text) { return NormalizePathString(text); }

std::string NativePath(const std::string& text) { return ReplaceAll(text, '\\', '/'); }

bool IsNativeAbsolutePath(const std::string& text) {
    return !text.empty() && PathFromUtf8(NativePath(text)).is_absolute();
}

bool FileNameMatches(const std::string& entryPath, const std::string& wanted) {
    const fs::path entry = PathFromUtf8(entryPath);
    if (PathToUtf8String(entry.filename()) == wanted) {
        return true;
    }
    // Taking the stem drops folders, so a wanted "lib/Spot.gdtf" still matches the entry
    // "Spot.GDTF".
    const fs::path wantedPath = PathFromUtf8(wanted);
    return PathToUtf8String(wantedPath.stem()) == PathToUtf8String(entry.stem()) &&
           EqualsIgnoreAsciiCase(PathToUtf8String(wantedPath.extension()), PathToUtf8String(entry.extension()));
}
