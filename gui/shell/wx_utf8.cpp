/*
 * Converts between wxString and UTF-8 byte strings. Text to bytes falls back to the C library's
 * encoding when the UTF-8 buffer comes out empty. Bytes to text has a strict form and a lossy one,
 * which tries the strict conversion first and decodes by hand only when that yields nothing.
 */
#include "gui/shell/wx_utf8.h"

std::string WxToUtf8(const wxString& text) {
    if (text.empty()) {
        return {};
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() > 0) {
        return std::string(utf8.data(), utf8.length());
    }
    const wxScopedCharBuffer local = text.mb_str(wxConvLibc);
    return std::string(local.data(), local.length());
}

namespace gui {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace gui

wxString WxFromUtf8Lossy(const std::string& bytes) {
    wxString valid = wxString::FromUTF8(bytes.data(), bytes.size());
    // An empty result means failure only when there were bytes to convert.
    if (!valid.empty() || bytes.empty()) {
        return valid;
    }
    wxString text;
    text.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        int length = 0;
        char32_t code = 0;
        // The smallest code point that needs this length: E0 80 80 decodes to 0, below 0x800, and
        // is refused as overlong.
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        // The bound is tested before the loop, so b[i + k] stays inside the string; length is
        // still 0 for an impossible lead byte.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                code = (code << 6) | (b[i + k] & 0x3F);
            }
        }
        if (ok && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
            ok = false;
        }
        if (ok) {
            text += wxUniChar(static_cast<wxUint32>(code));
            i += static_cast<std::size_t>(length);
        } else {
            text += wxUniChar(0xFFFD);
            // One byte is skipped, not the whole length, so that E2 41 gives U+FFFD and then "A".
            ++i;
        }
    }
    return text;
}
