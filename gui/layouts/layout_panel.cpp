/*
 * Keeps a one-column list in step with the layout collection and reports which layout is in use. A
 * command that changes the set of layouts asks the user, checks, pushes an undo state, changes the
 * collection, sets reported_ and calls Reload. Reload refills the rows, selects the row named by
 * reported_ and queues the event, so reported_ is both the last report and the wish for the next
 * selection. names_ mirrors the rows by index and must be refilled together with them. Changing
 * the orientation leaves the rows alone and only posts the event.
 */
#include "gui/layouts/layout_panel.h"

#include <algorithm>
#include <iterator>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/wrapsizer.h>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "gui/shell/file_chooser.h"

namespace {

// Not owned. The destructor resets it, so Instance() does not hand out a destroyed panel.
LayoutPanel* gLayoutPanel = nullptr;

// A function-local static is built on first use, so setting a picker does not depend on the order
// in which static objects start up. An empty function means the real popup.
LayoutPanel::MenuPicker& Picker() {
    static LayoutPanel::MenuPicker picker;
    return picker;
}

// The buffer from ToUTF8 is a temporary; its text is copied into the string before it goes away.
std::string Utf8(const wxString& text) { return std::string(text.ToUTF8().data()); }

// Call it right before the collection changes: it records the state that an undo returns to.
void PushUndo(const char* description) { layouts::ProcessSettingsStore().PushUndoState(description); }

constexpr const char* kTemplateWildcard = "JSON files (*.json)|*.json";

}  // namespace

LayoutPanel::LayoutPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_NO_HEADER);
    wxDataViewColumn* column = list_->AppendTextColumn("Layout", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT,
                                                       wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    column->SetMinWidth(50);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 5);
    // The buttons wrap into further rows when the pane is narrow, each at
    // its best size: a row that does not fit would squeeze the last ones
    // until their labels are cut.
    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    // The buttons are children of the panel, which destroys them; the sizer only places them.
    auto button = [&](const char* label, void (LayoutPanel::*handler)(wxCommandEvent&)) {
        auto* b = new wxButton(this, wxID_ANY, label);
        b->SetMinSize(b->GetBestSize());
        b->Bind(wxEVT_BUTTON, handler, this);
        buttons->Add(b, 0, wxALL, 5);
    };
    button("Add", &LayoutPanel::OnAddLayout);
    button("Rename", &LayoutPanel::OnRenameLayout);
    button("Delete", &LayoutPanel::OnDeleteLayout);
    button("Export template", &LayoutPanel::OnExportTemplate);
    button("Import template", &LayoutPanel::OnImportTemplate);
    sizer->Add(buttons, 0, wxEXPAND);
    SetSizer(sizer);

    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &LayoutPanel::OnSelectionChanged, this);
    // Activating a row, as by a double click, renames it. OnRenameLayout works from the selected
    // row and ignores its event, so an empty one will do.
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        wxCommandEvent event;
        OnRenameLayout(event);
    });
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &LayoutPanel::OnContextMenu, this);
    // reported_ is still empty, so this fills the list, selects the first layout and reports it.
    // The event is only queued, so a handler bound right after construction still gets it.
    Reload();
}

LayoutPanel::~LayoutPanel() {
    // Another panel may have been registered meanwhile; that one must stay.
    if (gLayoutPanel == this) {
        gLayoutPanel = nullptr;
    }
}

LayoutPanel* LayoutPanel::Instance() { return gLayoutPanel; }
void LayoutPanel::SetInstance(LayoutPanel* panel) { gLayoutPanel = panel; }
void LayoutPanel::SetMenuPicker(MenuPicker picker) { Picker() = std::move(picker); }

std::string LayoutPanel::RowName(int row) const {
    if (row < 0 || row >= list_->GetItemCount())
        return {};
    return Utf8(list_->GetTextValue(static_cast<unsigned>(row), 0));
}

// The reference points into names_ and dies with the next Reload, so callers that go on to change
// the list take a copy. The static empty string gives rows out of range something to refer to.
const std::string& LayoutPanel::NameAt(int row) const {
    static const std::string kNone;
    return row >= 0 && static_cast<std::size_t>(row) < names_.size() ? names_[static_cast<std::size_t>(row)] : kNone;
}

// Without a selection GetSelectedRow gives -1, which NameAt turns into the empty name.
std::string LayoutPanel::SelectedName() const { return NameAt(list_->GetSelectedRow()); }

// Asks the collection and not names_, because the rows can lag behind it until the next Reload.
bool LayoutPanel::HasLayout(const std::string& name) const {
    return layouts::LayoutCollection::Instance().IsLayoutNameTaken(name, std::string());
}

void LayoutPanel::PostLayoutSelected(const std::string& name) {
    if (name.empty())
        return;
    // Queued on the panel: the command event travels up to the main window
    // once the handler that posted it has returned.
    auto* event = new wxCommandEvent(EVT_LAYOUT_SELECTED, 0);
    event->SetEventObject(this);
    event->SetString(wxString::FromUTF8(name));
    QueueEvent(event);
}

void LayoutPanel::ReloadLayouts(bool reportSameRow) {
    // Recorded only here: the panel's own commands call Reload directly, so the log holds just the
    // requests from outside.
    calls.Record("ReloadLayouts");
    Reload(reportSameRow);
}

bool LayoutPanel::ListsCollection() const {
    const std::vector<layouts::LayoutDefinition>& all = layouts::LayoutCollection::Instance().GetLayouts();
    if (names_.size() != all.size())
        return false;
    // The order counts too, since a row number is used as an index into names_.
    for (std::size_t row = 0; row < all.size(); ++row) {
        if (names_[row] != all[row].name)
            return false;
    }
    return true;
}

bool LayoutPanel::ListsReportedSelected() const {
    // One question to the control about one row: asking for the selected row
    // would count and collect the whole selection first.
    const auto row = std::find(names_.begin(), names_.end(), reported_);
    return row != names_.end() &&
           list_->IsSelected(list_->RowToItem(static_cast<int>(std::distance(names_.begin(), row))));
}

void LayoutPanel::Reload(bool reportSameRow) {
    // The list may stay only if a layout has been reported, the rows match the collection and that
    // layout is still selected. If one of these fails, the rows are built anew.
    if (!reportSameRow && !reported_.empty() && ListsCollection() && ListsReportedSelected())
        return;
    // Taken before reported_ is overwritten below, to tell whether the selection ended up on
    // another layout.
    const std::string previous = reported_;
    list_->DeleteAllItems();
    names_.clear();
    int keep = wxNOT_FOUND;
    int row = 0;
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (!reported_.empty() && layout.name == reported_ && keep == wxNOT_FOUND)
            keep = row;
        wxVector<wxVariant> values;
        values.push_back(wxVariant(wxString::FromUTF8(layout.name)));
        list_->AppendItem(values);
        names_.push_back(layout.name);
        ++row;
    }
    // The remembered layout is gone or there was none: the first row takes over. With an empty
    // collection there is nothing to select, and reported_ stays as it was.
    if (keep == wxNOT_FOUND) {
        if (names_.empty())
            return;
        keep = 0;
    }
    list_->SelectRow(static_cast<unsigned>(keep));
    reported_ = NameAt(keep);
    // Example for reportSameRow false: "B" was reported and an undo removed it, so "A" in the
    // first row is selected and reported. Had "B" still been there, it would be selected again
    // without an event.
    if (HasLayout(reported_) && (reportSameRow || reported_ != previous))
        PostLayoutSelected(reported_);
}

void LayoutPanel::OnSelectionChanged(wxDataViewEvent& event) {
    // The event may carry no item; then the control is asked. If nothing is selected either, the
    // last report stands.
    const wxDataViewItem item = event.GetItem().IsOk() ? event.GetItem() : list_->GetSelection();
    const int row = item.IsOk() ? list_->ItemToRow(item) : wxNOT_FOUND;
    if (row == wxNOT_FOUND)
        return;
    const std::string name = NameAt(row);
    // Also ends a selection event for the row that was reported last, so one layout is not
    // reported twice in a row.
    if (name == reported_)
        return;
    reported_ = name;
    if (HasLayout(name))
        PostLayoutSelected(name);
}

// On Cancel `name` is left untouched. An empty text confirmed with OK still returns true, so the
// callers test for it themselves.
bool LayoutPanel::AskName(const wxString& caption, const wxString& initial, std::string& name) {
    wxTextEntryDialog dialog(this, "Enter new layout name:", caption, initial, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    name = Utf8(dialog.GetValue());
    return true;
}

void LayoutPanel::ShowError(const wxString& message, const wxString& caption) {
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

void LayoutPanel::OnAddLayout(wxCommandEvent&) {
    std::string name;
    if (!AskName("Add Layout", wxString(), name) || name.empty())
        return;
    // Checked before the undo push, so that a name already in use leaves no step behind.
    if (HasLayout(name)) {
        ShowError("Layout already exists.", "Add Layout");
        return;
    }
    layouts::LayoutDefinition layout;
    layout.name = name;
    layout.pageSize = layouts::kPageSizeA4;
    layout.landscape = true;
    PushUndo("add layout");
    if (!layouts::LayoutCollection::Instance().AddLayout(layout)) {
        ShowError("Could not add layout.", "Add Layout");
        return;
    }
    // Makes Reload select the new row. Its default argument reports the layout although reported_
    // already holds the name.
    reported_ = name;
    Reload();
}

void LayoutPanel::OnRenameLayout(wxCommandEvent&) {
    const std::string current = SelectedName();
    if (list_->GetSelectedRow() == wxNOT_FOUND)
        return;
    std::string name;
    // Confirming the unchanged name ends here, without an undo step.
    if (!AskName("Rename Layout", wxString::FromUTF8(current), name) || name.empty() || name == current)
        return;
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    // The new name must be free, leaving the layout's own name aside, and the layout must still be
    // in the collection. Both are settled before the undo push.
    if (collection.IsLayoutNameTaken(name, current) || !HasLayout(current)) {
        ShowError("Layout name is not available.", "Rename Layout");
        return;
    }
    PushUndo("rename layout");
    if (!collection.UpdateLayout(current, name)) {
        ShowError("Layout name is not available.", "Rename Layout");
        return;
    }
    // With the old name Reload would find no row and fall back to the first one.
    reported_ = name;
    Reload();
}

void LayoutPanel::OnDeleteLayout(wxCommandEvent&) {
    if (list_->GetSelectedRow() == wxNOT_FOUND)
        return;
    const std::string name = SelectedName();
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    // One layout has to remain, so the list does not become empty through this command.
    if (collection.GetLayouts().size() <= 1) {
        ShowError("Cannot delete the last layout.", "Delete Layout");
        return;
    }
    if (!HasLayout(name)) {
        ShowError("Could not delete layout.", "Delete Layout");
        return;
    }
    PushUndo("delete layout");
    if (!collection.RemoveLayout(name)) {
        ShowError("Could not delete layout.", "Delete Layout");
        return;
    }
    // Reload then takes the first remaining row. If another layout was the reported one, it stays
    // selected.
    if (reported_ == name)
        reported_.clear();
    Reload();
}

void LayoutPanel::OnExportTemplate(wxCommandEvent&) {
    if (list_->GetSelectedRow() == wxNOT_FOUND)
        return;
    const std::string name = SelectedName();
    file_chooser::FileRequest request;
    request.title = "Export layout template";
    request.defaultFile = name + ".json";
    request.wildcard = kTemplateWildcard;
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> path = file_chooser::ChooseFile(this, request);
    if (!path)
        return;
    std::string error;
    // Export only reads the collection, so there is no undo step and no Reload.
    if (!layouts::LayoutCollection::Instance().ExportTemplate(name, *path, &error)) {
        ShowError("Could not export layout template.\n" + wxString::FromUTF8(error), "Export template");
    }
}

void LayoutPanel::OnImportTemplate(wxCommandEvent&) {
    file_chooser::FileRequest request;
    request.title = "Import layout template";
    request.wildcard = kTemplateWildcard;
    request.mustExist = true;
    const std::optional<std::string> path = file_chooser::ChooseFile(this, request);
    if (!path)
        return;
    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    std::string error;
    std::string imported;
    {
        // Tried on a copy first, so a refused file leaves no undo step; the
        // open batch keeps the copy from saving.
        layouts::LayoutCollection trial = collection;
        trial.BeginBatch();
        if (!trial.ImportTemplate(*path, &imported, &error)) {
            ShowError("Could not import layout template.\n" + wxString::FromUTF8(error), "Import template");
            return;
        }
    }
    PushUndo("import layout template");
    // The file is read a second time, so this can fail even after the trial succeeded. `imported`
    // is filled again with the name that the layout got in the real collection.
    if (!collection.ImportTemplate(*path, &imported, &error)) {
        ShowError("Could not import layout template.\n" + wxString::FromUTF8(error), "Import template");
        return;
    }
    reported_ = imported;
    Reload();
}

void LayoutPanel::OnContextMenu(wxDataViewEvent& event) {
    const wxDataViewItem item = event.GetItem();
    const int row = item.IsOk() ? list_->ItemToRow(item) : wxNOT_FOUND;
    if (row == wxNOT_FOUND)
        return;
    // Selects the row under the pointer, so the selection matches the layout that the menu acts
    // on.
    list_->SelectRow(static_cast<unsigned>(row));
    const std::string name = NameAt(row);
    const layouts::LayoutDefinition* layout = nullptr;
    for (const layouts::LayoutDefinition& candidate : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (candidate.name == name) {
            layout = &candidate;
            break;
        }
    }
    if (layout == nullptr)
        return;
    // Copied before the menu opens: the popup handles events while it is up, and `layout` points
    // into the collection, which could change meanwhile. After this only `name` and this copy are
    // used.
    const bool landscape = layout->landscape;
    wxMenu menu;
    auto* orientation = new wxMenu;
    orientation->AppendRadioItem(kVerticalId, "Vertical");
    orientation->AppendRadioItem(kHorizontalId, "Horizontal");
    orientation->Check(landscape ? kHorizontalId : kVerticalId, true);
    menu.AppendSubMenu(orientation, "Orientation");
    const MenuPicker& picker = Picker();
    const int chosen = picker ? picker(*this, menu) : GetPopupMenuSelectionFromUser(menu);
    // A dismissed menu gives wxID_NONE and ends here.
    if (chosen != kVerticalId && chosen != kHorizontalId)
        return;
    // The orientation the layout has already changes nothing: it is reported
    // again, without an undo step.
    if ((chosen == kHorizontalId) == landscape) {
        PostLayoutSelected(name);
        return;
    }
    PushUndo("change layout orientation");
    // Reported only if the collection accepted the change. The rows show names alone, so no Reload
    // is needed.
    if (layouts::LayoutCollection::Instance().SetLandscape(name, chosen == kHorizontalId)) {
        PostLayoutSelected(name);
    }
}
