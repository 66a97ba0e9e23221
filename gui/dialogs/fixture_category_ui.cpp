/*
 * Turns UTF-8 messages into modal information boxes over the given window and forwards refresh
 * requests to the callback supplied at construction.
 */
#include "gui/dialogs/fixture_category_ui.h"

#include <utility>

#include <wx/msgdlg.h>
#include <wx/string.h>

WxFixtureCategoryUi::WxFixtureCategoryUi(wxWindow* parent, std::function<void()> refreshAll)
    : parent_(parent), refreshAll_(std::move(refreshAll)) {}

void WxFixtureCategoryUi::ShowInformation(const std::string& message, const std::string& title) {
    wxMessageBox(wxString::FromUTF8(message.c_str()), wxString::FromUTF8(title.c_str()), wxOK | wxICON_INFORMATION,
                 parent_);
}

void WxFixtureCategoryUi::RefreshAll() {
    // Calling an empty std::function throws, so without a callback the refresh does nothing.
    if (refreshAll_) {
        refreshAll_();
    }
}
