#pragma once
// Framework texts to the UTF-8 byte strings of the core.

#include <string>

#include <wx/string.h>

// The UTF-8 bytes of the text; the local 8-bit form only when no UTF-8 form
// can be produced.
std::string WxToUtf8(const wxString& text);

// The text of UTF-8 bytes; every byte that starts no valid sequence (a stray
// continuation byte, an overlong or surrogate form, a cut sequence) shows as
// U+FFFD, the rest as it stands.
wxString WxFromUtf8Lossy(const std::string& bytes);

namespace gui {

// The text of UTF-8 bytes, embedded NULs included; empty when the bytes are
// no valid UTF-8 (the framework's strict conversion; see WxFromUtf8Lossy).
wxString FromUtf8(const std::string& text);

}  // namespace gui
