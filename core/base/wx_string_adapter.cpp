/*
 * Passes through UTF-8 in both directions, leaving the path side of each conversion to the shared
 * path helpers.
 */
#include "core/base/wx_string_adapter.h"

#include "core/base/path_utils.h"

wxString PathToWxString(const std::filesystem::path& path) { return wxString::FromUTF8(PathToUtf8String(path)); }

std::filesystem::path WxStringToPath(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return PathFromUtf8(std::string(utf8.data(), utf8.length()));
}
