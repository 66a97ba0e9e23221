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
