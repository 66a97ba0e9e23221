/*
 * Each chooser call first looks in its own slot and returns the installed function's answer
 * unchanged; with an empty slot it shows a modal wxWidgets dialog. The slots are shared by the
 * whole process, so an installed function stays in force for later calls until it is replaced.
 */
#include "gui/shell/choosers.h"

#include <wx/colordlg.h>
#include <wx/filedlg.h>

namespace choosers {
namespace {

// Being local to the function, the slot is built on first use, whichever caller comes first.
OpenFileChooser& FileSlot() {
    static OpenFileChooser slot;
    return slot;
}

ColourChooser& ColourSlot() {
    static ColourChooser slot;
    return slot;
}

}  // namespace

void SetOpenFileChooser(OpenFileChooser chooser) { FileSlot() = std::move(chooser); }
void SetColourChooser(ColourChooser chooser) { ColourSlot() = std::move(chooser); }

std::optional<std::string> ChooseOpenFile(wxWindow* parent, const OpenFileRequest& request) {
    if (FileSlot()) {
        return FileSlot()(parent, request);
    }
    // The empty fourth argument means no file name is proposed.
    wxFileDialog dialog(parent, wxString::FromUTF8(request.message), wxString::FromUTF8(request.folder), wxString(),
                        wxString::FromUTF8(request.wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return std::string(dialog.GetPath().ToUTF8());
}

std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial) {
    if (ColourSlot()) {
        return ColourSlot()(parent, initial);
    }
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(initial);
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return dialog.GetColourData().GetColour();
}

}  // namespace choosers
