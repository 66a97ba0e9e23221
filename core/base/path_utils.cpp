/*
 * Converts between paths and UTF-8 strings by copying bytes through char8_t text, and cuts
 * lower-cased extensions from the path or from its converted text, depending on the rule.
 */
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"

std::string PathToUtf8String(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace core {

std::string LowerCaseExtension(const std::filesystem::path& path, ExtensionRule rule) {
    if (rule == ExtensionRule::kStandard)
        return ToLower(PathToUtf8String(path.extension()));
    const std::string text = PathToUtf8String(path);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return {};
    // For "a.b/c" the dot at 1 comes before the slash at 3, so this rule gives "" where
    // kLastDotOfPath gives ".b/c".
    if (rule == ExtensionRule::kLastDotOfName) {
        const std::size_t slash = text.find_last_of('/');
        if (slash != std::string::npos && dot < slash)
            return {};
    }
    return ToLower(text.substr(dot));
}

}  // namespace core
