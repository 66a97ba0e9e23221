#include "gui/shell/layouttextutils.h"

#include <wx/font.h>

namespace {
const char* const kCandidateFaceNames[] = {"Arial", "Liberation Sans", "DejaVu Sans"};
}  // namespace

wxString GetDefaultFontFaceName() {
    static bool computed = false;
    static wxString cached;
    if (!computed) {
        for (const char* candidate : kCandidateFaceNames) {
            const wxString face = wxString::FromUTF8(candidate);
            const wxFont font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, face);
            if (font.IsOk() && font.GetFaceName().IsSameAs(face, false)) {
                cached = font.GetFaceName();
                break;
            }
        }
        computed = true;
    }
    return cached;
}
