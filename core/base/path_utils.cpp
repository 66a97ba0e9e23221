#include "core/base/path_utils.h"
#include "core/base/text_utils.h"

std::string PathToUtf8String(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string LowerCaseExtension(const std::filesystem::path& path) { return ToLower(PathToUtf8String(path.extension())); }
