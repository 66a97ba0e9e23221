/*
 * Lets the user put together a rider text by typing, from a file or from a built-in example, and
 * hands it on when Create is pressed. The importer works on byte strings and the editor on
 * wxString; DecodeRiderText and ReadEditorText convert between them. Applying the filter replaces
 * the editor's text but remembers what it was made from, so GetImportText can return the fuller
 * text. That result is meaningful once OnCreate has set acceptedText and ended the dialog with
 * wxID_OK.
 */
#include "gui/rider/rider_text_dialog.h"

#include <exception>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/strconv.h>
#include <wx/textctrl.h>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/console/console_sink.h"
#include "gui/shell/file_chooser.h"
#include "gui/seams/rider_text_importer.h"

namespace {

constexpr const char* kExampleSourceName = "Example text";

void AppendConsole(const wxString& line) { console_sink::Append(std::string(line.ToUTF8())); }

void ShowError(const wxString& message) { wxMessageBox(message, "Error", wxOK | wxICON_ERROR, nullptr); }

}  // namespace

// FromUTF8 returns an empty string for bytes that are not valid UTF-8, so an empty result from
// non-empty input means failure. ISO 8859-1 gives a character for every single byte and serves as
// the fallback: a lone byte 0xE9 is no valid UTF-8 and becomes "é".
wxString DecodeRiderText(const std::string& bytes) {
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty()) {
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    }
    return text;
}

// The TRUSS and MOTOR lines under RIGGING name the headings further up, so renaming a heading such
// as LX1 means changing those lines too. The static string keeps the returned reference valid
// after the call.
const std::string& RiderExampleText() {
    static const std::string text = "LX1 \n"
                                    "8 Blinder 2\n"
                                    "8 Spiider\n"
                                    "6 Megapointe\n"
                                    "\n"
                                    "LX2 \n"
                                    "6 Megapointe\n"
                                    "6 Mac Viper Profile\n"
                                    "6 Spiider\n"
                                    "4 Q-7\n"
                                    "\n"
                                    "LX3\n"
                                    "6 Spiider\n"
                                    "6 Megapointe\n"
                                    "6 Mac Viper Profile\n"
                                    "4 Q-7\n"
                                    "\n"
                                    "LX4 \n"
                                    "3 Quantum Wash\n"
                                    "3 Quantum Spot\n"
                                    "3 Quantum Wash\n"
                                    "\n"
                                    "SIDES\n"
                                    "8 Quantum Wash\n"
                                    "\n"
                                    "FLOOR\n"
                                    "4 Tour Hazer 2\n"
                                    "\n"
                                    "SCREEN\n"
                                    "1 Screen 8x5m\n"
                                    "\n"
                                    "RIGGING\n"
                                    "1 TRUSS 40X40 14 m LX1 (-2.0, 10.5) [0.6] *(Position and margin override)*\n"
                                    "1 TRUSS 40X40 12 m LX2 [0.8]\n"
                                    "1 TRUSS 40X40 12 m LX3 [1]\n"
                                    "1 TRUSS 40X40 12 m LX4\n"
                                    "1 TRUSS 40X40 6 m SIDES (1, 4) \n"
                                    "1 TRUSS 40X40 10 m SCREEN\n"
                                    "1 PIPE 12 m BACKDROP *(Pipe as scene object)*\n"
                                    "4 MOTOR 500Kg FOR LX1 *(Auto-distribute across LX1 target)*\n"
                                    "2 MOTOR 1000Kg FOR LX2\n"
                                    "2 MOTOR 1000Kg FOR LX3\n"
                                    "2 MOTOR 1000Kg FOR LX4\n"
                                    "4 MOTOR 1000Kg FOR SIDES\n"
                                    "4 MOTOR 1000Kg FOR SCREEN\n";
    return text;
}

// clang-format off
wxBEGIN_EVENT_TABLE(RiderTextDialog, wxDialog)
    EVT_BUTTON(RiderTextDialog::ID_LoadRider, RiderTextDialog::OnLoadRider)
    EVT_BUTTON(RiderTextDialog::ID_UseExample, RiderTextDialog::OnUseExample)
    EVT_BUTTON(RiderTextDialog::ID_ApplyFilter, RiderTextDialog::OnApplyFilter)
    EVT_BUTTON(RiderTextDialog::ID_Create, RiderTextDialog::OnCreate)
wxEND_EVENT_TABLE()
    // clang-format on

    RiderTextDialog::RiderTextDialog(wxWindow* parent, const wxString& initialText, const wxString& source)
    : wxDialog(parent, wxID_ANY, "Create scene from text", wxDefaultPosition, wxSize(720, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      sourceName(source) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* sourceRow = new wxBoxSizer(wxHORIZONTAL);
    statusLabel = new wxStaticText(this, wxID_ANY, "");
    sourceRow->Add(statusLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    sourceRow->Add(new wxButton(this, ID_LoadRider, "Load rider..."), 0, wxLEFT, 8);
    sourceRow->Add(new wxButton(this, ID_UseExample, "Use example"), 0, wxLEFT, 8);
    top->Add(sourceRow, 0, wxEXPAND | wxALL, 8);

    textCtrl =
        new wxTextCtrl(this, wxID_ANY, initialText, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_RICH2);
    textCtrl->SetMinSize(wxSize(680, 360));
    top->Add(textCtrl, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    buttonRow->Add(new wxButton(this, ID_ApplyFilter, "Apply filter"), 0, wxRIGHT, 8);
    buttonRow->Add(new wxButton(this, ID_Create, "Create"), 0, wxRIGHT, 8);
    // Needs no entry in the event table: wxDialog itself ends the dialog for wxID_CANCEL, and
    // acceptedText is left alone.
    buttonRow->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 8);

    SetSizer(top);
    // Comes after SetSizer, because ShowSource also calls Layout, which works on the dialog's
    // sizer.
    ShowSource();
    CentreOnParent(wxBOTH);
}

// Only a loaded file yields a name, and without its extension: "tour.pdf" gives "tour", while the
// example text gives an empty string.
wxString RiderTextDialog::GetSourceName() const {
    if (!sourceIsFile) {
        return {};
    }
    return wxFileName(sourceName).GetName();
}

// An empty editor counts as read and gives true with an empty text; false means there is no
// control. Callers therefore test both the result and the text.
bool RiderTextDialog::ReadEditorText(std::string& text) const {
    if (!textCtrl) {
        return false;
    }
    const wxString value = textCtrl->GetValue();
    const wxScopedCharBuffer utf8 = value.ToUTF8();
    // No bytes from a non-empty value means the conversion failed. The second condition keeps an
    // empty editor out of the fallback.
    if (utf8.length() > 0 || value.empty()) {
        text.assign(utf8.data(), utf8.length());
    } else {
        // Text that has no UTF-8 form (a lone surrogate) goes out in the
        // system locale's encoding.
        const wxScopedCharBuffer local = value.mb_str(*wxConvCurrent);
        text.assign(local.data(), local.length());
    }
    return true;
}

void RiderTextDialog::ShowSource() {
    statusLabel->SetLabel(sourceName.empty() ? wxString("No source loaded.") : "Loaded: " + sourceName);
    Layout();
}

void RiderTextDialog::OnCreate(wxCommandEvent&) {
    std::string text;
    if (!ReadEditorText(text) || text.empty()) {
        ShowError("Rider text is empty.");
        return;
    }
    // Stored before EndModal, so the caller finds it as soon as ShowModal returns.
    acceptedText = std::move(text);
    EndModal(wxID_OK);
}

void RiderTextDialog::OnApplyFilter(wxCommandEvent&) {
    std::string text;
    if (!ReadEditorText(text) || text.empty()) {
        ShowError("Rider text is empty.");
        return;
    }
    const std::string filtered = GetRiderTextImporter().FilterText(text);
    // Up to the decoding check below nothing has been changed, so an empty or undecodable result
    // leaves the editor and both remembered texts as they were.
    if (filtered.empty()) {
        wxMessageBox("No fixture lines were detected with the current parser rules after filtering.", "Apply filter",
                     wxOK | wxICON_INFORMATION, nullptr);
        return;
    }
    const wxString decoded = DecodeRiderText(filtered);
    if (decoded.empty()) {
        ShowError("Filtered text could not be decoded.");
        return;
    }
    // Filtering the filter's own result gives it again: the rider before
    // the first filter stays the import's source.
    if (filteredText.empty() || text != filteredText)
        unfilteredText = text;
    // ChangeValue sends no text event, unlike SetValue. The text is then read back from the
    // control instead of being copied from the filter's result, because the control may alter it,
    // for example its line ends, and later comparisons need the editor's exact bytes.
    textCtrl->ChangeValue(decoded);
    // An empty filteredText makes GetImportText fall back to the accepted text.
    if (!ReadEditorText(filteredText))
        filteredText.clear();
}

// Returns the text from before the filter only if the accepted one is still the filter's result.
// Rider A filtered to B and accepted gives A. If B is edited to C, C is returned; if C is then
// filtered to D and accepted, the result is C, since OnApplyFilter took C as the new source.
const std::string& RiderTextDialog::GetImportText() const {
    if (!unfilteredText.empty() && !filteredText.empty() && acceptedText == filteredText)
        return unfilteredText;
    return acceptedText;
}

void RiderTextDialog::OnUseExample(wxCommandEvent&) {
    textCtrl->ChangeValue(wxString::FromUTF8(RiderExampleText()));
    sourceName = kExampleSourceName;
    // Keeps GetSourceName from offering the example's label as a file name.
    sourceIsFile = false;
    ShowSource();
}

// The editor, the source name and the label change only at the end, after the file has been read
// and decoded. Each earlier return, whether by cancelling or by an error, leaves the previous text
// and its label together.
void RiderTextDialog::OnLoadRider(wxCommandEvent&) {
    file_chooser::FileRequest request;
    request.title = "Import Rider";
    request.defaultDir = ProjectUtils::GetDefaultLibraryPath("misc");
    request.wildcard = "Rider files (*.txt;*.pdf)|*.txt;*.pdf";
    request.mustExist = true;
    const std::optional<std::string> chosen = file_chooser::ChooseFile(this, request);
    if (!chosen) {
        return;
    }
    const wxString fileName = wxString::FromUTF8(PathToUtf8String(PathFromUtf8(*chosen).filename()));
    std::string text;
    // The loader's exceptions are caught here, since one that left the handler would run into the
    // wxWidgets event loop. The details go to the console, while the message box stays general.
    try {
        text = GetRiderTextImporter().LoadRiderText(*chosen);
    } catch (const std::exception& error) {
        AppendConsole("Rider import exception: " + wxString::FromUTF8(error.what()));
        ShowError("Unexpected error while loading rider file.");
        return;
    } catch (...) {
        AppendConsole("Rider import exception: unknown error.");
        ShowError("Unexpected unknown error while loading rider file.");
        return;
    }
    // A loader that finishes without an exception can still deliver nothing; this case gets its
    // own message with the file's name.
    if (text.empty()) {
        AppendConsole("Rider import: no visible text extracted from " + fileName);
        ShowError("Failed to import rider.\n\n" +
                  wxString::FromUTF8(NoRiderTextMessage(std::string(fileName.ToUTF8()))));
        return;
    }
    const wxString decoded = DecodeRiderText(text);
    if (decoded.empty()) {
        AppendConsole("Rider import: extracted text could not be decoded for " + fileName);
        ShowError("Loaded rider text could not be decoded.");
        return;
    }
    sourceName = fileName;
    sourceIsFile = true;
    ShowSource();
    textCtrl->ChangeValue(decoded);
}
