/*
 * Wraps a rich-text editor with a tool row and two flags. Colour is handled apart from the other
 * formatting: ApplyDefaultStyle paints the text in an ink that suits the editor's background, and
 * GetRichText turns a copy back to black before it is written as XML. The tool buttons act on the
 * editor directly, while both size buttons and the spin control end in ApplyFontSize.
 * StoreLayoutTextEdit is separate from the dialog and works on plain values, so it needs no
 * window.
 */
#include "gui/layouts/dialogs/layout_text_dialog.h"
#include "gui/shell/dialog_screen_fit.h"

#include <algorithm>
#include <filesystem>

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "core/base/wx_string_adapter.h"
#include "core/config/project_utils.h"
#include "gui/shell/layouttextutils.h"
#include "gui/shell/shell_log.h"
#include "gui/shell/wx_utf8.h"

namespace {
// These limits bind the spin control and StepFontSize; ApplyFontSize takes its size as given.
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 72;
}  // namespace

LayoutTextDialog::LayoutTextDialog(wxWindow* parent, const wxString& richText, const wxString& plainText,
                                   bool solidBackground, bool drawFrame)
    : wxDialog(parent, wxID_ANY, "Edit Text", wxDefaultPosition, wxSize(640, 420),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
    // Done before the load below, as a rich-text buffer reads and writes XML only through a
    // registered handler.
    EnsureRichTextXmlHandler();
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* tools = new wxBoxSizer(wxHORIZONTAL);
    // The actions look up editor_ when clicked, not now, so they can be bound before the editor is
    // created further down.
    AddToolButton(tools, "bold", "Bold", [this] { editor_->ApplyBoldToSelection(); });
    AddToolButton(tools, "italic", "Italic", [this] { editor_->ApplyItalicToSelection(); });
    AddToolButton(tools, "a-arrow-down", "Decrease font size", [this] { StepFontSize(-1); });
    AddToolButton(tools, "a-arrow-up", "Increase font size", [this] { StepFontSize(+1); });
    sizeSpin_ = new wxSpinCtrl(this, wxID_ANY, "12", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, kMinFontSize,
                               kMaxFontSize, 12);
    // 64 pixels wide where the theme's arrows leave room for the digits.
    sizeSpin_->SetMinSize(wxSize(std::max(64, sizeSpin_->GetBestSize().GetWidth()), -1));
    tools->Add(sizeSpin_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    AddToolButton(tools, "text-align-start", "Align start",
                  [this] { editor_->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_LEFT); });
    AddToolButton(tools, "text-align-center", "Align center",
                  [this] { editor_->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_CENTRE); });
    AddToolButton(tools, "text-align-end", "Align end",
                  [this] { editor_->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_RIGHT); });
    AddToolButton(tools, "text-align-justify", "Justify",
                  [this] { editor_->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_JUSTIFIED); });
    top->Add(tools, 0, wxEXPAND | wxALL, 8);

    auto* flags = new wxBoxSizer(wxHORIZONTAL);
    solidBackground_ = new wxCheckBox(this, wxID_ANY, "Solid background");
    solidBackground_->SetValue(solidBackground);
    flags->Add(solidBackground_, 0, wxRIGHT, 12);
    drawFrame_ = new wxCheckBox(this, wxID_ANY, "Show outline");
    drawFrame_->SetValue(drawFrame);
    flags->Add(drawFrame_, 0);
    top->Add(flags, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);

    editor_ = new wxRichTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxRE_MULTILINE | wxRE_CENTRE_CARET);
    editor_->SetMinSize(wxSize(580, 280));
    top->Add(editor_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    buttons->Add(new wxButton(this, wxID_OK, "Ok"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    sizeSpin_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { ApplyFontSize(sizeSpin_->GetValue()); });

    // Set before the text arrives, so that plain text put in by SetValue takes this style from the
    // start.
    ApplyDefaultStyle();
    bool loaded = false;
    if (!richText.empty()) {
        loaded = LoadRichTextBufferFromString(editor_->GetBuffer(), richText);
    }
    if (loaded) {
        // The buffer was filled behind the control's back, so the control has to be told to lay
        // out its content.
        editor_->LayoutContent();
    } else {
        editor_->SetValue(plainText);
    }
    // Needed a second time because loaded rich text brings its own colours: black text from
    // storage would be hard to read on a dark editor.
    ApplyDefaultStyle();
    Layout();
    gui::KeepDialogOnScreen(*this);
}

wxBitmapBundle LayoutTextDialog::LoadToolbarIcon(const std::string& name) {
    const wxSize size(16, 16);
    const std::filesystem::path path = ProjectUtils::GetResourcesPath() / "icons" / "outline" / (name + ".svg");
    std::error_code error;
    // With an empty resources path the icon path would be relative and looked up in the working
    // directory, hence the extra test. The error_code overload turns a file system error into "no
    // such file" instead of an exception.
    if (!ProjectUtils::GetResourcesPath().empty() && std::filesystem::is_regular_file(path, error)) {
        wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(PathToWxString(path), size);
        // An SVG that cannot be parsed gives an invalid bundle and falls through to the
        // missing-image picture.
        if (bundle.IsOk()) {
            return bundle;
        }
    }
    return wxArtProvider::GetBitmapBundle(wxART_MISSING_IMAGE, wxART_TOOLBAR, size);
}

void LayoutTextDialog::AddToolButton(wxSizer* row, const std::string& icon, const wxString& tooltip,
                                     std::function<void()> action) {
    // At least 22 x 22: the theme's button padding comes on top, or the
    // icon would be cut down to a sliver.
    auto* button =
        new wxBitmapButton(this, wxID_ANY, LoadToolbarIcon(icon), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    button->SetMinSize(
        wxSize(std::max(22, button->GetBestSize().GetWidth()), std::max(22, button->GetBestSize().GetHeight())));
    button->SetToolTip(tooltip);
    // The window name is the icon's name, which lets a button be found without relying on its
    // tooltip.
    button->SetName(wxString::FromUTF8(icon));
    button->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
    row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
}

void LayoutTextDialog::StepFontSize(int step) {
    // At 72 a step of +1 gives 73 and is held at 72; at 6 a step of -1 stays at 6.
    const int size = std::clamp(sizeSpin_->GetValue() + step, kMinFontSize, kMaxFontSize);
    sizeSpin_->SetValue(size);
    // Setting the spin control from code sends no wxEVT_SPINCTRL, so the size has to be applied
    // here.
    ApplyFontSize(size);
}

void LayoutTextDialog::ApplyFontSize(int size) {
    // Only the font size is set in this attribute, so bold, italic, face and colour of the text
    // stay as they are.
    wxRichTextAttr attr;
    attr.SetFontSize(size);
    if (editor_->HasSelection()) {
        editor_->SetStyleEx(editor_->GetSelectionRange(), attr,
                            wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE |
                                wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
        // With a selection the default style is left alone, so only the selected characters
        // change.
        return;
    }
    const long end = editor_->GetLastPosition();
    if (end > 0) {
        editor_->SetStyleEx(wxRichTextRange(0, end), attr,
                            wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
    // Starts from the current default style, so that the ink chosen by ApplyDefaultStyle is kept
    // for the text typed next.
    wxRichTextAttr typing = editor_->GetDefaultStyleEx();
    typing.SetFontSize(size);
    editor_->SetDefaultStyle(typing);
}

void LayoutTextDialog::ApplyDefaultStyle() {
    const wxColour background = editor_->GetBackgroundColour();
    // A dark grey of 40, 40, 40 has a luminance of about 0.16 and gets white ink; 240, 240, 240
    // has about 0.94 and gets black. An invalid background colour counts as light.
    const wxColour ink = background.IsOk() && background.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK;
    wxRichTextAttr style = editor_->GetDefaultStyleEx();
    style.SetTextColour(ink);
    editor_->SetDefaultStyle(style);
    // The control and its buffer each hold a default style and the basic style sits beneath both,
    // so all three get the ink.
    editor_->GetBuffer().SetDefaultStyle(style);
    editor_->SetBasicStyle(style);
    const long end = editor_->GetLastPosition();
    if (end > 0) {
        wxRichTextAttr colour;
        colour.SetTextColour(ink);
        // Applied without the undo flag, unlike a size change, so Undo does not bring back the
        // former colour.
        editor_->SetStyleEx(wxRichTextRange(0, end), colour, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
}

wxString LayoutTextDialog::GetRichText() const {
    if (!editor_) {
        return {};
    }
    // The recolouring is done on a copy, so the editor keeps its ink on screen.
    wxRichTextBuffer copy(editor_->GetBuffer());
    wxRichTextAttr black;
    black.SetTextColour(*wxBLACK);
    const long end = copy.GetOwnRange().GetEnd();
    if (end > 0) {
        copy.SetStyle(wxRichTextRange(0, end), black, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
    // The basic and default styles carry the ink too, possibly white, so blackening the characters
    // alone would still let it into the XML.
    wxRichTextAttr basic = copy.GetBasicStyle();
    basic.SetTextColour(*wxBLACK);
    copy.SetBasicStyle(basic);
    wxRichTextAttr typing = copy.GetDefaultStyle();
    typing.SetTextColour(*wxBLACK);
    copy.SetDefaultStyle(typing);
    return SaveRichTextBufferToString(copy);
}

wxString LayoutTextDialog::GetPlainText() const { return editor_ ? editor_->GetValue() : wxString(); }

bool LayoutTextDialog::GetSolidBackground() const { return solidBackground_ ? solidBackground_->GetValue() : true; }

bool LayoutTextDialog::GetDrawFrame() const { return drawFrame_ ? drawFrame_->GetValue() : true; }

void StoreLayoutTextEdit(layouts::LayoutTextDefinition& element, const wxString& richText, const wxString& plainText,
                         bool solidBackground, bool drawFrame) {
    // When both texts are empty the else branch runs: it writes empty over empty and logs no
    // warning.
    if (richText.empty() && !element.richText.empty()) {
        shell_log::Warn(
            "LayoutViewerPanel::OnEditText received empty rich text, preserving previous rich text to avoid losing "
            "formatting.");
    } else {
        element.richText = WxToUtf8(richText);
    }
    element.text = WxToUtf8(plainText);
    element.solidBackground = solidBackground;
    element.drawFrame = drawFrame;
}
