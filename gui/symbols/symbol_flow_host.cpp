/*
 * Keeps two process-wide slots, the installed host and an optional replacement asker, and
 * implements the default asker with real modal dialogs. Both slots are function-local statics
 * built at first use, so a setter may run during start-up whatever the order of static
 * initialisation.
 */
#include "gui/symbols/symbol_flow_host.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "gui/symbols/fixture_symbols_flow.h"

namespace {

FixtureSymbolFlowHost& Host() {
    static FixtureSymbolFlowHost host;
    return host;
}

std::shared_ptr<FixtureSymbolAsker>& InstalledAsker() {
    static std::shared_ptr<FixtureSymbolAsker> asker;
    return asker;
}

}  // namespace

void SetFixtureSymbolFlowHost(FixtureSymbolFlowHost host) { Host() = std::move(host); }
const FixtureSymbolFlowHost& GetFixtureSymbolFlowHost() { return Host(); }

void FixtureSymbolAsker::ShowMessage(wxWindow* parent, const std::string& title, const std::string& text,
                                     SymbolMessageIcon icon) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(title),
                 wxOK | (icon == SymbolMessageIcon::Error ? wxICON_ERROR : wxICON_INFORMATION), parent);
}

int FixtureSymbolAsker::ChooseFixtureType(wxWindow* parent, const std::vector<FixtureTypeEntry>& types) {
    GenerateFixtureSymbolsDialog dialog(parent, types);
    if (dialog.ShowModal() != wxID_OK) {
        return -1;
    }
    return dialog.GetSelection();
}

std::optional<std::string> FixtureSymbolAsker::AskSvgExportPath(wxWindow* parent, const std::string& proposedName) {
    wxFileDialog dialog(parent, "Export Symbol View as SVG", wxString(), wxString::FromUTF8(proposedName),
                        "SVG files (*.svg)|*.svg", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return std::string(dialog.GetPath().ToUTF8());
}

// An installed asker wins; without one the built-in dialogs answer. The reference dangles once
// SetFixtureSymbolAsker drops the last owner of a replaced asker, so fetch it anew for each task
// rather than storing it.
FixtureSymbolAsker& GetFixtureSymbolAsker() {
    static FixtureSymbolAsker real;
    return InstalledAsker() ? *InstalledAsker() : real;
}

void SetFixtureSymbolAsker(std::shared_ptr<FixtureSymbolAsker> asker) { InstalledAsker() = std::move(asker); }
