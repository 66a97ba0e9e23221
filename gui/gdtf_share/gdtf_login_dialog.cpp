/*
 * Builds the login form and hands its two texts back as UTF-8. The constructor converts the given
 * strings to wxString and fills the fields with them; the getters read the live controls, so they
 * must be called before the dialog is destroyed. Typed text stays in the fields after Cancel too,
 * so only the dialog's result tells whether the user confirmed it.
 */
#include "gui/gdtf_share/gdtf_login_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/shell/wx_utf8.h"

GdtfLoginDialog::GdtfLoginDialog(wxWindow* parent, const std::string& username, const std::string& password,
                                 const std::string& siteAddress)
    : wxDialog(parent, wxID_ANY, "GDTF Share Login") {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* helpRow = new wxBoxSizer(wxHORIZONTAL);
    helpRow->AddStretchSpacer();
    helpButton_ = new wxButton(this, wxID_ANY, "?", wxDefaultPosition, wxSize(22, 22), wxBU_EXACTFIT);
    // Equal minimum and maximum sizes keep the sizer from shrinking or stretching the 22 by 22
    // button.
    helpButton_->SetMinSize(wxSize(22, 22));
    helpButton_->SetMaxSize(wxSize(22, 22));
    helpButton_->SetToolTip("You must be registered at " + wxString::FromUTF8(siteAddress) +
                            " to download GDTF files.");
    helpRow->Add(helpButton_, 0);
    top->Add(helpRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* grid = new wxFlexGridSizer(2, 5, 5);
    // Spare width goes to column 1, the fields; the labels in column 0 keep their natural width.
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Username:"), 0, wxALIGN_CENTER_VERTICAL);
    usernameField_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(username), wxDefaultPosition, wxSize(250, -1), 0,
                                    wxDefaultValidator, "username");
    grid->Add(usernameField_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Password:"), 0, wxALIGN_CENTER_VERTICAL);
    passwordField_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(password), wxDefaultPosition, wxSize(250, -1),
                                    wxTE_PASSWORD, wxDefaultValidator, "password");
    grid->Add(passwordField_, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    // wxWidgets can return a null sizer here, so it is tested before it is added.
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Typing starts where something is missing: the name, else the password.
    (username.empty() ? usernameField_ : passwordField_)->SetFocus();
}

std::string GdtfLoginDialog::GetUsername() const { return WxToUtf8(usernameField_->GetValue()); }

std::string GdtfLoginDialog::GetPassword() const { return WxToUtf8(passwordField_->GetValue()); }
