/*
 * Chains the file dialog and the image check and hands back a selection only when both succeed, so
 * a caller never gets a path without its decoded picture.
 */
#include "gui/layouts/dialogs/layout_image_prompt.h"

#include <wx/msgdlg.h>

#include "gui/layouts/layout_image_loading.h"
#include "gui/shell/file_chooser.h"

std::optional<LayoutImageSelection> PromptForLayoutImage(wxWindow* parent, const wxString& title) {
    file_chooser::FileRequest request;
    request.title = title;
    request.wildcard = "Image files (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif";
    request.mustExist = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    if (!chosen) {
        return std::nullopt;
    }
    LayoutImageSelection selection;
    wxString error;
    if (!ValidateLayoutImageFile(*chosen, selection.image, error)) {
        wxMessageBox(error, "Invalid image", wxOK | wxICON_WARNING, parent);
        return std::nullopt;
    }
    selection.path = *chosen;
    const int height = selection.image.GetHeight();
    // Both sizes are cast before dividing, as integer division would drop the fraction: 1920 x
    // 1080 gives about 1.78, not 1.
    selection.aspectRatio =
        height > 0 ? static_cast<float>(selection.image.GetWidth()) / static_cast<float>(height) : 1.0f;
    return selection;
}
