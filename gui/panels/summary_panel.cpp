/*
 * Counts the scene's items of one kind and lists them in a table, with a toggle and a colour
 * swatch per row for fixtures and plain count and type columns for the other kinds. A request or a
 * scene notice sets the kind and the caption; the rows follow when refresh_ calls RebuildRows,
 * which counts afresh from the view config's scene. SetColumnLayout has to run before rows are
 * compared or filled, because the two layouts use different column indices. User edits go the
 * other way: they are written to a config, shown in the list and then announced through the scene
 * notice.
 */
#include "gui/panels/summary_panel.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/panes/summary_counts.h"
#include "gui/panels/pane_support.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/list_cells.h"

namespace {

// Not an owning pointer: the panel belongs to its parent window, and its destructor clears this if
// it still names that panel.
SummaryPanel* gSummaryPanel = nullptr;

constexpr const char* kHiddenTypeTooltip = "Fixture type hidden: not rendered in 2D/3D viewers.";

// What the views show of the fixtures changed (hidden types, type colours):
// the main 2D and 3D viewers redraw through the scene notice.
void RefreshMainViewers(const void* origin) { scene_views::Notify(scene_views::kFixturesChanged, origin); }

}  // namespace

// Both configs are kept as plain pointers and have to outlive the panel. Null is allowed and
// resolved at each use by ViewConfig and ProjectConfig.
SummaryPanel::SummaryPanel(wxWindow* parent, ConfigManager* viewConfig, ConfigManager* projectConfig)
    : wxPanel(parent, wxID_ANY), viewConfig_(viewConfig), projectConfig_(projectConfig),
      refresh_(
          this, [this] { RebuildRows(); }, "Summary") {
    sizer_ = new wxBoxSizer(wxVERTICAL);
    list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES);
    store_ = new ColorfulDataViewListStore();
    list_->AssociateModel(store_);
    store_->DecRef();  // the list keeps the only reference
    sizer_->Add(list_, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer_);
    BindTableEvents();
    // countLayout_ starts out true as well, but the list has no columns yet, so the early return
    // in SetColumnLayout does not apply and the first layout is built.
    SetColumnLayout(true);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            AutoSizeColumns();
        }
        // Without Skip the event would stop here and other show handlers of the window would not
        // run.
        event.Skip();
    });
    // The list has no settled width during construction, so the columns are measured once more
    // after the current event has been handled.
    CallAfter([this] { AutoSizeColumns(); });
}

SummaryPanel::~SummaryPanel() {
    // Another panel may have been registered in the meantime; its registration must survive the
    // end of this one.
    if (gSummaryPanel == this) {
        SetInstance(nullptr);
    }
}

SummaryPanel* SummaryPanel::Instance() { return gSummaryPanel; }

void SummaryPanel::SetInstance(SummaryPanel* panel) { gSummaryPanel = panel; }

ConfigManager& SummaryPanel::ViewConfig() const {
    return viewConfig_ ? *viewConfig_ : ConfigManagerGuiConfigServices::Instance().GetConfigManager();
}

// With both pointers null this ends at the process-wide manager, so counts, colour changes and
// undo steps then share one object.
ConfigManager& SummaryPanel::ProjectConfig() const { return projectConfig_ ? *projectConfig_ : ViewConfig(); }

// Called for the first list and again by SetColumnLayout for a replacement, since the handlers are
// bound to the window object and go away with it. An event bound elsewhere on list_ would be lost
// on such a switch.
void SummaryPanel::BindTableEvents() {
    list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        AutoSizeColumns();
        event.Skip();
    });
    list_->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &SummaryPanel::OnVisibleToggled, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &SummaryPanel::OnItemActivated, this);
    list_->Bind(wxEVT_MOTION, &SummaryPanel::OnMouseMotion, this);
    list_->Bind(wxEVT_LEAVE_WINDOW, &SummaryPanel::OnMouseLeave, this);
}

// A text set here lasts until the next SetKind, which finds a different caption on the pane and
// puts the kind's name back.
void SummaryPanel::SetCaption(const std::string& text) {
    SetPaneCaption(text.empty() ? wxString("Summary") : "Summary - " + gui::FromUtf8(text));
}

void SummaryPanel::SetPaneCaption(const wxString& caption) {
    wxAuiManager* manager = wxAuiManager::GetManager(this);
    if (!manager) {
        return;
    }
    wxAuiPaneInfo& pane = manager->GetPane(this);
    // For a window it does not manage, wxAuiManager hands out a shared invalid pane rather than
    // null, so this check keeps the caption from being written into that one.
    if (!pane.IsOk()) {
        return;
    }
    // The pane's own caption is compared, not one remembered here: loading
    // a docking perspective puts back the caption it was saved with.
    if (pane.caption != caption) {
        // The new caption shows only after Update, which lays out the whole frame again; that is
        // why an equal caption is skipped.
        pane.Caption(caption);
        manager->Update();
    }
}

void SummaryPanel::ShowSummary(SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Fixture:
        ShowFixtureSummary();
        break;
    case SceneItemKind::Truss:
        ShowTrussSummary();
        break;
    case SceneItemKind::Support:
        ShowHoistSummary();
        break;
    case SceneItemKind::SceneObject:
        ShowObjectSummary();
        break;
    }
}

void SummaryPanel::ShowFixtureSummary() { RequestSummary("ShowFixtureSummary", SceneItemKind::Fixture); }

void SummaryPanel::ShowHoistSummary() { RequestSummary("ShowHoistSummary", SceneItemKind::Support); }

void SummaryPanel::ShowTrussSummary() { RequestSummary("ShowTrussSummary", SceneItemKind::Truss); }

void SummaryPanel::ShowObjectSummary() { RequestSummary("ShowObjectSummary", SceneItemKind::SceneObject); }

// The kind is stored before the rebuild is requested, so a rebuild reads the latest one whenever
// it runs. Asking for trusses and then hoists in one turn fills hoist rows only.
void SummaryPanel::RequestSummary(const char* call, SceneItemKind kind) {
    calls.Record(call);
    SetKind(kind);
    refresh_.Request();
}

void SummaryPanel::SetKind(SceneItemKind kind) {
    // The captions of the four kinds are made once: an undo asks for the
    // summary on every step, mostly of the kind already named.
    static const wxString kCaptions[] = {"Summary - Fixtures", "Summary - Trusses", "Summary - Hoists",
                                         "Summary - Objects"};
    switch (kind) {
    case SceneItemKind::Fixture:
        SetPaneCaption(kCaptions[0]);
        break;
    case SceneItemKind::Truss:
        SetPaneCaption(kCaptions[1]);
        break;
    case SceneItemKind::Support:
        SetPaneCaption(kCaptions[2]);
        break;
    case SceneItemKind::SceneObject:
        SetPaneCaption(kCaptions[3]);
        break;
    }
    // From here until RebuildRows has run, the table can still hold the rows of the earlier kind.
    // Code that reads cells therefore goes by countLayout_, which describes the columns really
    // there, and not by requestedKind_.
    requestedKind_ = kind;
}

void SummaryPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    bool rebuild = notice.Has(scene_views::kSceneReplaced | scene_views::kViewSettingsChanged);
    if (notice.Has(scene_views::kActivePageChanged) && followsTablePage_) {
        if (const std::optional<SceneItemKind> page = scene_views::ActiveTableKind()) {
            // The comparison has to come before SetKind, which overwrites requestedKind_. A notice
            // for the page already shown renews the caption but does not by itself cause a
            // rebuild.
            rebuild = rebuild || *page != requestedKind_;
            SetKind(*page);
        }
    }
    // Judged by the kind as it stands after a possible page switch; a notice about items of other
    // kinds alone leaves the rows as they are.
    rebuild = rebuild || notice.Has(scene_views::ItemsOf(requestedKind_));
    if (rebuild) {
        refresh_.RebuildNowOrWhenShown();
    }
}

// The callback given to refresh_. Fixtures get the four-column layout, the other three kinds share
// FillCountRows and differ only in the counting function.
void SummaryPanel::RebuildRows() {
    if (!list_ || !store_) {
        return;
    }
    switch (requestedKind_) {
    case SceneItemKind::Fixture:
        FillTypeRows();
        break;
    case SceneItemKind::Support:
        FillCountRows(CountHoistTypes(ViewConfig().GetScene()));
        break;
    case SceneItemKind::Truss:
        FillCountRows(CountTrussModels(ViewConfig().GetScene()));
        break;
    case SceneItemKind::SceneObject:
        FillCountRows(CountSceneObjectNames(ViewConfig().GetScene()));
        break;
    }
}

void SummaryPanel::FillTypeRows() {
    ConfigManager& config = ViewConfig();
    const std::vector<FixtureTypeSummaryRow> rows =
        SummarizeFixtureTypes(config.GetScene(), config.GetHiddenFixtureTypes());
    // Has to precede the comparison below: a layout switch empties both the store and
    // shownColours_, so no cell is read with an index that belongs to the other layout.
    SetColumnLayout(false);
    // Rows that show this already stay (the list keeps its scroll position
    // when the pane's own tick comes back through the notice).
    bool same = store_->GetItemCount() == rows.size() && shownColours_.size() == rows.size();
    for (unsigned int index = 0; same && index < rows.size(); ++index) {
        const FixtureTypeSummaryRow& row = rows[index];
        // Order matters too, as row n is compared with entry n. The colour is checked against
        // shownColours_ because its cell holds a swatch and not the colour text.
        same = RowType(index) == row.typeName &&
               store_->GetCellText(index, kFixtureCount) == std::to_string(row.count) &&
               list_->GetToggleValue(index, kVisible) == row.visible && shownColours_[index] == row.color;
    }
    if (!same) {
        // Holds back painting until the end of the block, so the list is not drawn between the old
        // rows and the new widths.
        wxWindowUpdateLocker freeze(list_);
        std::vector<wxVector<wxVariant>> values;
        values.reserve(rows.size());
        shownColours_.clear();
        for (const FixtureTypeSummaryRow& row : rows) {
            wxVector<wxVariant> cells;
            cells.push_back(wxVariant(row.visible));
            cells.push_back(wxVariant(wxString::Format("%d", row.count)));
            cells.push_back(wxVariant(gui::FromUtf8(row.typeName)));
            cells.push_back(side_panes::SwatchCell(row.color));
            values.push_back(std::move(cells));
            // Must stay parallel to the rows by index; the next comparison and OnItemActivated
            // rely on it.
            shownColours_.push_back(row.color);
        }
        store_->ReplaceRows(std::move(values), 0);
        // The Type column shows its longest name whole.
        AutoSizeColumns();
    }
    // The red text is a row attribute and no part of the cells compared above, so it is brought up
    // to date for kept rows as well as for new ones.
    ApplyHiddenTypeMarks();
}

void SummaryPanel::FillCountRows(const std::map<std::string, int>& counts) {
    if (!store_) {
        return;
    }
    // Comes first for the same reason as in FillTypeRows: column 1 is the type here but the count
    // in the fixture layout.
    SetColumnLayout(true);
    bool same = store_->GetItemCount() == counts.size();
    unsigned int index = 0;
    // The map's key order is the row order, which makes row n comparable with the n-th entry. Rows
    // "2 A, 1 B" stay for the counts A=2, B=1; with B=2 the loop stops at row 1 and all rows are
    // replaced.
    for (auto it = counts.begin(); same && it != counts.end(); ++it, ++index) {
        same = store_->GetCellText(index, kCount) == std::to_string(it->second) &&
               store_->GetCellText(index, kType) == it->first;
    }
    if (same) {
        return;
    }
    wxWindowUpdateLocker freeze(list_);
    std::vector<wxVector<wxVariant>> values;
    values.reserve(counts.size());
    for (const auto& [key, count] : counts) {
        wxVector<wxVariant> cells;
        cells.push_back(wxVariant(wxString::Format("%d", count)));
        cells.push_back(wxVariant(gui::FromUtf8(key)));
        values.push_back(std::move(cells));
    }
    store_->ReplaceRows(std::move(values), 0);
    AutoSizeColumns();
}

void SummaryPanel::SetColumnLayout(bool countLayout) {
    if (!list_ || (countLayout == countLayout_ && list_->GetColumnCount() > 0)) {
        return;
    }
    // The rows go before the columns, as each holds exactly the two or four values of the old
    // layout.
    store_->Clear();
    shownColours_.clear();
    if (!list_->ClearColumns() || list_->GetColumnCount() > 0) {
        // A list that keeps its columns is replaced by a new one over the
        // same store.
        const long style = list_->GetWindowStyleFlag();
        wxDataViewListCtrl* old = list_;
        list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
        // The old list holds the store's only reference, so an extra one bridges the handover. The
        // count goes from one to two here, to three with AssociateModel, back to two with DecRef,
        // and to one when the old list is gone.
        store_->IncRef();
        // Appending a column to the list also registers it with the store; entries left from the
        // old layout would push the new ones to later indices.
        store_->ClearColumns();
        list_->AssociateModel(store_);
        store_->DecRef();
        sizer_->Replace(old, list_);
        old->Destroy();
        BindTableEvents();
        Layout();
    }
    // The order of the appended columns has to match CountColumn and FixtureColumn, whose values
    // are used as indices throughout.
    if (countLayout) {
        list_->AppendTextColumn("Count", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT,
                                wxDATAVIEW_COL_RESIZABLE);
        list_->AppendTextColumn("Type", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT,
                                wxDATAVIEW_COL_RESIZABLE);
    } else {
        list_->AppendToggleColumn("Visible", wxDATAVIEW_CELL_ACTIVATABLE, wxCOL_WIDTH_DEFAULT, wxALIGN_CENTER,
                                  wxDATAVIEW_COL_RESIZABLE);
        list_->AppendTextColumn("Count", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT,
                                wxDATAVIEW_COL_RESIZABLE);
        list_->AppendTextColumn("Type", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT,
                                wxDATAVIEW_COL_RESIZABLE);
        list_->AppendIconTextColumn("Color", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_DEFAULT, wxALIGN_CENTER,
                                    wxDATAVIEW_COL_RESIZABLE);
    }
    countLayout_ = countLayout;
    ++columnBuilds_;
    // UpdateTooltipAt returns early in the count layout and would not take away a hint that
    // belonged to a fixture row.
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
    AutoSizeColumns();
}

// The type name is in column 1 of the count layout and in column 2 of the fixture layout.
std::string SummaryPanel::RowType(unsigned int row) const {
    return store_->GetCellText(row, countLayout_ ? static_cast<unsigned int>(kType) : kFixtureType);
}

void SummaryPanel::ApplyHiddenTypeMarks() {
    if (countLayout_ || !store_) {
        return;
    }
    const std::unordered_set<std::string> hidden = ViewConfig().GetHiddenFixtureTypes();
    for (unsigned int row = 0; row < store_->GetItemCount(); ++row) {
        wxDataViewItemAttr& attr = store_->RowAttr(row);
        // Built anew so that an old red falls away once a type is visible again. Only the
        // background is carried over; another attribute, such as bold, would have to be copied
        // here to survive.
        wxDataViewItemAttr fresh;
        if (attr.HasBackgroundColour()) {
            fresh.SetBackgroundColour(attr.GetBackgroundColour());
        }
        if (hidden.count(RowType(row))) {
            fresh.SetColour(*wxRED);
        }
        // Comparing whether a text colour is present is enough, since red is the one text colour
        // set here.
        const bool changed = attr.HasColour() != fresh.HasColour();
        attr = fresh;
        if (changed) {
            store_->NotifyRowChanged(row);
        }
    }
    list_->Refresh();
}

void SummaryPanel::OnVisibleToggled(wxDataViewEvent& event) {
    // The list raises this event for value changes in other columns too, so only the Visible
    // column passes.
    if (countLayout_ || !list_ || event.GetColumn() != static_cast<int>(kVisible) || !event.GetItem().IsOk()) {
        return;
    }
    const int row = list_->ItemToRow(event.GetItem());
    if (row < 0 || row >= list_->GetItemCount()) {
        return;
    }
    // The control has stored the new state before the event arrives, so the box is read and not
    // flipped.
    const bool visible = list_->GetToggleValue(static_cast<unsigned int>(row), kVisible);
    const std::string type = RowType(static_cast<unsigned int>(row));
    ConfigManager& config = ViewConfig();
    // The whole set is edited and written back, so hidden types that have no row in the present
    // scene stay hidden.
    std::unordered_set<std::string> hidden = config.GetHiddenFixtureTypes();
    if (visible) {
        hidden.erase(type);
    } else {
        hidden.insert(type);
    }
    config.SetHiddenFixtureTypes(hidden);
    ApplyHiddenTypeMarks();
    RefreshMainViewers(this);
}

void SummaryPanel::OnItemActivated(wxDataViewEvent& event) {
    if (countLayout_ || !list_ || event.GetColumn() != static_cast<int>(kColor) || !event.GetItem().IsOk()) {
        return;
    }
    const int row = list_->ItemToRow(event.GetItem());
    if (row < 0 || row >= list_->GetItemCount()) {
        return;
    }
    const std::string type = RowType(static_cast<unsigned int>(row));
    ConfigManager& project = ProjectConfig();
    const std::optional<std::string> chosen =
        side_panes::AskColour(this, FirstFixtureTypeColor(project.GetScene(), type));
    if (!chosen) {
        return;
    }
    // Has to come before the colour is changed, or undo would restore the new colour. A cancelled
    // choice has returned above and leaves no undo step.
    project.PushUndoState("change fixture type color in project from summary");
    SetFixtureTypeColor(project.GetScene(), type, *chosen);
    // A pending rebuild may even switch to the count layout, which has no Color column; hence the
    // check of countLayout_ afterwards.
    refresh_.Flush();
    // A rebuild asked for meanwhile may have moved the rows: find the
    // type's row again.
    if (!countLayout_) {
        for (unsigned int index = 0; index < store_->GetItemCount(); ++index) {
            if (RowType(index) == type) {
                side_panes::ReplaceSwatch(list_, index, kColor, *chosen);
                // Keeps the remembered colour equal to the swatch; otherwise the next FillTypeRows
                // would take the row for changed and replace all rows.
                if (index < shownColours_.size())
                    shownColours_[index] = *chosen;
                break;
            }
        }
    }
    RefreshMainViewers(this);
}

void SummaryPanel::OnMouseMotion(wxMouseEvent& event) {
    // The pointer itself, in the list's client coordinates (the event's
    // position may be measured from the rows' scrolled area, GTK).
    UpdateTooltipAt(list_->ScreenToClient(wxGetMousePosition()));
    event.Skip();
}

void SummaryPanel::OnMouseLeave(wxMouseEvent& event) {
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
    event.Skip();
}

void SummaryPanel::UpdateTooltipAt(const wxPoint& point) {
    // Done before list_ is used, because a pending rebuild can change the rows under the pointer
    // or replace the list itself.
    refresh_.Flush();
    if (countLayout_ || !list_) {
        return;
    }
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    list_cells::CellAt(*list_, point, item, column);
    if (item.IsOk()) {
        const int row = list_->ItemToRow(item);
        if (row >= 0 && !list_->GetToggleValue(static_cast<unsigned int>(row), kVisible)) {
            text = kHiddenTypeTooltip;
        }
    }
    // This runs on every mouse move, so the tooltip is touched only when its text changes.
    if (text != tooltip_) {
        SetTooltipText(text);
    }
}

// Writes the list's tooltip and tooltip_ together; setting one without the other would defeat the
// comparisons that decide whether an update is needed.
void SummaryPanel::SetTooltipText(const std::string& text) {
    list_->SetToolTip(gui::FromUtf8(text));
    tooltip_ = text;
}

// Columns other than Type get a fixed width from their title plus padding. Type takes the
// remaining width, but never less than 120 or than its longest text, so a long name can make the
// list scroll sideways.
void SummaryPanel::AutoSizeColumns() {
    if (!list_ || list_->GetColumnCount() == 0) {
        return;
    }
    const int clientWidth = std::max(0, list_->GetClientSize().GetWidth());
    auto measure = [this](const char* text) { return list_->GetTextExtent(text).GetWidth(); };
    auto fix = [this](unsigned int index, int width) { side_panes::FitColumn(list_->GetColumn(index), width, width); };
    // While columns are still being appended there can be fewer than the layout names; the count
    // checks keep GetColumn from being asked for an index that does not exist.
    if (countLayout_ && list_->GetColumnCount() >= 2) {
        const int countWidth = measure("Count") + 20;
        fix(kCount, countWidth);
        // With a title 40 pixels wide, Count gets 60; a client width of 400 then leaves 400 - 60 -
        // 8 = 332 for Type. At a width of 150 only 82 would be left, which is raised to 120.
        side_panes::FitColumn(
            list_->GetColumn(kType), 120,
            std::max({120, clientWidth - countWidth - 8, list_cells::TextWidth(*list_, *store_, kType)}));
    } else if (!countLayout_ && list_->GetColumnCount() >= 4) {
        const int visibleWidth = measure("Visible") + 30;
        const int countWidth = measure("Count") + 20;
        const int colorWidth = std::max(measure("Color") + 24, 60);
        fix(kVisible, visibleWidth);
        fix(kFixtureCount, countWidth);
        fix(kColor, colorWidth);
        // With titles of 50, 40 and 35 pixels, Visible gets 80, Count 60 and Color 60 (35 + 24 =
        // 59 is below its minimum). A client width of 500 leaves 500 - 60 - 60 - 80 - 8 = 292 for
        // Type.
        side_panes::FitColumn(list_->GetColumn(kFixtureType), 120,
                              std::max({120, clientWidth - colorWidth - countWidth - visibleWidth - 8,
                                        list_cells::TextWidth(*list_, *store_, kFixtureType)}));
    }
}
