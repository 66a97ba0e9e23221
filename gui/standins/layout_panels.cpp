/*
 * Shows the names of the layouts collection and posts EVT_LAYOUT_SELECTED when the user picks one
 * other than the last reported. That remembered name links the two paths: a pick stores it, and a
 * reload uses it to find the row to select again.
 */
#include "gui/standins/layout_panels.h"

#include <wx/sizer.h>

#include "core/layouts/layout_collection.h"

namespace {
LayoutPanel* gLayoutPanel = nullptr;
}  // namespace

LayoutPanel::LayoutPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    list_ = new wxListBox(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND);
    SetSizer(sizer);
    list_->Bind(wxEVT_LISTBOX, &LayoutPanel::OnPick, this);
}
LayoutPanel::~LayoutPanel() {
    if (gLayoutPanel == this) {
        gLayoutPanel = nullptr;
    }
}
LayoutPanel* LayoutPanel::Instance() { return gLayoutPanel; }
void LayoutPanel::SetInstance(LayoutPanel* panel) { gLayoutPanel = panel; }
void LayoutPanel::ReloadLayouts() {
    calls.Record("ReloadLayouts");
    list_->Clear();
    int keep = wxNOT_FOUND;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == reported_) {
            // The count before Append is the index the new row will get.
            keep = static_cast<int>(list_->GetCount());
        }
        list_->Append(wxString::FromUTF8(layout.name));
    }
    if (keep != wxNOT_FOUND) {
        // SetSelection sends no wxEVT_LISTBOX, so a reload doesn't run OnPick.
        list_->SetSelection(keep);
    }
}

void LayoutPanel::OnPick(wxCommandEvent& event) {
    const int row = event.GetSelection();
    if (row == wxNOT_FOUND) {
        return;
    }
    const std::string name = list_->GetString(static_cast<unsigned>(row)).ToUTF8().data();
    if (name == reported_) {
        return;
    }
    reported_ = name;
    auto* picked = new wxCommandEvent(EVT_LAYOUT_SELECTED, GetId());
    picked->SetEventObject(this);
    picked->SetString(wxString::FromUTF8(name));
    // QueueEvent takes ownership of the heap event and delivers it later, after OnPick has
    // returned.
    QueueEvent(picked);
}
