#pragma once
// The GDTF Share login: user name and password (masked), prefilled with the
// remembered account, a "?" button whose tooltip says where to register,
// and OK and Cancel. It only collects the two texts.

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;
class wxButton;

class GdtfLoginDialog : public wxDialog {
public:
    // Texts in UTF-8; siteAddress is the GDTF Share address the tooltip names.
    GdtfLoginDialog(wxWindow* parent, const std::string& username, const std::string& password,
                    const std::string& siteAddress);

    // The fields' texts, unchanged, in UTF-8.
    std::string GetUsername() const;
    std::string GetPassword() const;

    wxTextCtrl* GetUsernameField() const { return usernameField_; }
    wxTextCtrl* GetPasswordField() const { return passwordField_; }
    wxButton* GetHelpButton() const { return helpButton_; }

private:
    wxTextCtrl* usernameField_ = nullptr;
    wxTextCtrl* passwordField_ = nullptr;
    wxButton* helpButton_ = nullptr;
};
