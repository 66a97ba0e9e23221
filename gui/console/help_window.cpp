/*
 * Shows the help file in a two-language HTML dialog and fills the About box. ShowHelpWindow reads
 * the file, splits the text by language and runs the dialog from CreateHelpDialog modally; picking
 * a language there converts that part's Markdown again through ShowHelpPage. The About path is
 * separate: BuildAboutInfo gathers the data and ShowAboutBox hands it to wxWidgets. No state is
 * kept between calls.
 */
#include "gui/console/help_window.h"

#include <filesystem>
#include <system_error>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/iconbndl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/console/markdown_help.h"
#include "core/config/project_utils.h"
#include "core/base/wx_string_adapter.h"
#include "gui/shell/wx_utf8.h"

void ShowHelpPage(wxHtmlWindow* html, const std::string& markdown) {
    if (!html) {
        return;
    }
    html->SetPage(wxString::FromUTF8(WrapHelpHtml(MarkdownToHtml(markdown))));
}

wxDialog* CreateHelpDialog(wxWindow* parent, const HelpLanguageTexts& texts) {
    const wxSize parentSize = parent ? parent->GetSize() : wxSize(0, 0);
    // Without a parent the size passed in is 0 x 0, so the minimum of 900 x 700 applies.
    const HelpWindowSize size = ComputeHelpWindowSize(parentSize.GetWidth(), parentSize.GetHeight());
    auto* dialog = new wxDialog(parent, wxID_ANY, "Corvalume Help", wxDefaultPosition, wxSize(size.width, size.height),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(dialog, wxID_ANY, "Language:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    wxArrayString languages;
    languages.Add("English");
    // The escapes spell the UTF-8 bytes of the letter ñ, so the label does not depend on the
    // encoding of the source file.
    languages.Add(wxString::FromUTF8("Espa\xC3\xB1ol"));
    auto* choice = new wxChoice(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, languages);
    choice->SetSelection(0);
    row->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* html =
        new wxHtmlWindow(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO, "htmlWindow");
    sizer->Add(html, 1, wxEXPAND | wxALL, 5);
    dialog->SetSizer(sizer);
    dialog->SetSize(wxSize(size.width, size.height));

    // The window has no button, so the dialog's own Escape handling finds
    // nothing to press: Escape closes it here, wherever the focus is inside.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
            dialog->Close();
            return;
        }
        // Without Skip the other keys would end here and not reach the focused control.
        event.Skip();
    });

    ShowHelpPage(html, texts.english);
    // The handler keeps its own copy of the texts, because the object behind the reference may be
    // gone when a choice is made; the two controls are children of the dialog and live as long as
    // it does. Index 1 is the second language added above.
    choice->Bind(wxEVT_CHOICE, [html, choice, texts](wxCommandEvent&) {
        ShowHelpPage(html, choice->GetSelection() == 1 ? texts.spanish : texts.english);
    });
    return dialog;
}

void ShowHelpWindow(wxWindow* parent) {
    const std::filesystem::path path = ProjectUtils::GetExecutableDir() / "help.md";
    std::error_code ec;
    // With an error code this check does not throw; a query that fails counts as not found.
    if (!std::filesystem::exists(path, ec)) {
        wxMessageBox("help.md file not found", "Corvalume Help", wxOK | wxICON_ERROR, parent);
        return;
    }
    // A help file that cannot be read (a folder, a read error) shows an
    // empty page.
    std::string text;
    if (std::filesystem::is_regular_file(path, ec)) {
        try {
            text = WxToUtf8(ReadTextFile(PathToWxString(path)));
        } catch (const std::exception&) {
            text.clear();
        }
    }
    wxDialog* dialog = CreateHelpDialog(parent, SplitHelpLanguages(text));
    dialog->ShowModal();
    // The end of ShowModal only hides the dialog, so it has to be destroyed explicitly.
    dialog->Destroy();
}

wxAboutDialogInfo BuildAboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("Corvalume");
    info.SetVersion("1.0.0");
    info.SetDescription(
        "MVR viewer/editor with integrated 2D/3D workflows, MVR import/export, and Create from text tools.\n"
        "\n"
        "This application makes use of the following open-source libraries:\n"
        "  - wxWidgets\n"
        "  - tinyxml2\n"
        "  - nlohmann-json\n"
        "  - OpenGL-based 3D rendering");
    wxIconBundle bundle;
    // These paths are relative to the working directory, not to the executable. Each file that
    // exists is added to the bundle; with none of them the info gets no icon.
    for (const char* candidate :
         {"resources/Corvalume.ico", "../resources/Corvalume.ico", "../../resources/Corvalume.ico"}) {
        if (wxFileName::FileExists(candidate)) {
            bundle.AddIcon(candidate, wxBITMAP_TYPE_ICO);
        }
    }
    if (!bundle.IsEmpty()) {
        const wxIcon icon = bundle.GetIcon(wxSize(256, 256), wxIconBundle::FALLBACK_SYSTEM);
        if (icon.IsOk()) {
            info.SetIcon(icon);
        }
    }
    return info;
}

void ShowAboutBox(wxWindow* parent) { wxAboutBox(BuildAboutInfo(), parent); }
