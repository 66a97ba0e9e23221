/*
 * Decodes a layout image from the very bytes the file check returned, so what is decoded is what
 * was checked, and reports a refusal as text instead of a message box.
 */
#include "gui/layouts/layout_image_loading.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include "core/layouts/layout_image_file.h"

bool ValidateLayoutImageFile(const std::string& pathUtf8, wxImage& image, wxString& error) {
    layouts::LayoutImageFileCheck check = layouts::CheckLayoutImageFile(pathUtf8);
    if (!check.ok) {
        error = wxString::FromUTF8(check.error);
        return false;
    }
    wxMemoryInputStream stream(check.bytes.data(), check.bytes.size());
    wxImage loaded;
    {
        // The decoders report damaged files through the framework log, which
        // would open a message box.
        wxLogNull quiet;
        if (!loaded.LoadFile(stream, wxBITMAP_TYPE_ANY) || !loaded.IsOk() || loaded.GetWidth() < 1 ||
            loaded.GetHeight() < 1 || loaded.GetWidth() > layouts::kMaxLayoutImageSide ||
            loaded.GetHeight() > layouts::kMaxLayoutImageSide) {
            error = wxString::FromUTF8("Failed to load the selected image.");
            return false;
        }
    }
    // The caller's image is replaced only here, so after a refusal it still holds what it had
    // before.
    image = std::move(loaded);
    error.clear();
    return true;
}
