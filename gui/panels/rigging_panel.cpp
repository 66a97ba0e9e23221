/*
 * Shows one row per rigging position with its item counts and weights, of which only the extra
 * weight can be edited. RebuildRows derives all rows from the scene and the stored extra weights,
 * and refresh_ decides when it runs. An edit goes from OnValueChanged to ApplyExtraWeightText on a
 * later turn, which stores it and sends a notice that brings the rows up to date. rowPositions_
 * runs parallel to the rows and turns a row index back into a position. The red text set during a
 * rebuild later decides which cells have a tooltip.
 */
#include "gui/panels/rigging_panel.h"

#include <algorithm>
#include <optional>

#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/panes/rigging_rows.h"
#include "core/scene/rigging.h"
#include "gui/panels/pane_support.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/list_cells.h"

namespace {

// Not owned: SetInstance fills it, and the registered pane's destructor clears it.
RiggingPanel* gRiggingPanel = nullptr;

// One switch for the whole process, created on first use. It is empty until SetAcceleratorSwitch
// supplies one, so callers test it before calling it.
RiggingPanel::AcceleratorSwitch& AcceleratorSlot() {
    static RiggingPanel::AcceleratorSwitch accelerators;
    return accelerators;
}

ConfigManager& Config() { return ConfigManagerGuiConfigServices::Instance().GetConfigManager(); }

// Read from the settings on every call, so a changed unit takes effect at the next rebuild or edit
// without being cached here.
UnitSystem WeightUnits() { return IsImperialUnits(Config().GetValue("ui_weight_unit_system")); }

// The header of a column in the weight unit.
std::string ColumnTitle(unsigned int column, const std::string& unit) {
    // Only the weight columns carry the unit: with "kg" the truss column reads "Truss Weight
    // (kg)", while "Trusses" stays a plain count.
    switch (column) {
    case RiggingPanel::kPosition:
        return "Position";
    case RiggingPanel::kFixtures:
        return "Fixtures";
    case RiggingPanel::kTrusses:
        return "Trusses";
    case RiggingPanel::kHoists:
        return "Hoists";
    case RiggingPanel::kFixtureWeight:
        return "Fixture Weight (" + unit + ")";
    case RiggingPanel::kTrussWeight:
        return "Truss Weight (" + unit + ")";
    case RiggingPanel::kHoistWeight:
        return "Hoists Weight (" + unit + ")";
    case RiggingPanel::kExtraWeight:
        return "Extra Weight (" + unit + ")";
    case RiggingPanel::kTotalWeight:
        return "Total Weight (" + unit + ")";
    case RiggingPanel::kRoundedWeight:
        return "Rounded Total Weight +5% (" + unit + ")";
    default:
        return {};
    }
}

// Covers exactly the columns RebuildRows can mark red. A new kind of mark there needs a text here,
// or its red cells show no tooltip.
const char* TooltipOfColumn(unsigned int column) {
    switch (column) {
    case RiggingPanel::kFixtureWeight:
        return "Fixture weight includes zero or missing values in this position.";
    case RiggingPanel::kTrussWeight:
        return "Truss weight includes zero or missing values in this position.";
    case RiggingPanel::kHoistWeight:
        return "Hoist weight includes zero or missing values in this position.";
    case RiggingPanel::kExtraWeight:
        return "Extra weight was auto-calculated and must be validated by the user.";
    case RiggingPanel::kTotalWeight:
    case RiggingPanel::kRoundedWeight:
        return "Total weight includes values that need attention (missing weights or pending validation).";
    default:
        return "";
    }
}

wxVariant TextCell(const std::string& text) { return wxVariant(gui::FromUtf8(text)); }

}  // namespace

RiggingPanel::RiggingPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), refresh_(
                                     this, [this] { RebuildRows(); }, "Rigging") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    list_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxDV_SINGLE | wxDV_VERT_RULES | wxDV_ROW_LINES);
    store_ = new ColorfulDataViewListStore();
    list_->AssociateModel(store_);
    store_->DecRef();  // the list keeps the only reference
    const std::string unit = WeightUnitLabel(WeightUnits());
    // Columns are appended in the order of their constants, so a constant serves both as the view
    // index for GetColumn and as the model index in the store. Only the extra weight opens an
    // editor.
    for (unsigned int column = 0; column < kColumnCount; ++column) {
        wxDataViewColumn* added = list_->AppendTextColumn(
            gui::FromUtf8(ColumnTitle(column, unit)),
            column == kExtraWeight ? wxDATAVIEW_CELL_EDITABLE : wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE,
            column == kPosition ? wxALIGN_LEFT : wxALIGN_RIGHT, wxDATAVIEW_COL_RESIZABLE);
        // Also the lower bound RebuildRows applies when it fits the widths.
        added->SetMinWidth(50);
    }
    sizer->Add(list_, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);

    list_->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &RiggingPanel::OnValueChanged, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &RiggingPanel::OnItemActivated, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &RiggingPanel::OnItemContextMenu, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, &RiggingPanel::OnEditingStarted, this);
    list_->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE, &RiggingPanel::OnEditingDone, this);
    BindTooltipTracking();
    // The list makes its inner windows after construction.
    CallAfter([this] { BindTooltipTracking(); });
}

// Ends what the pane has open outside itself: its event handlers on the list, suspended
// accelerators and its registration.
RiggingPanel::~RiggingPanel() {
    // An edit still open ends while the list goes, after this part of the
    // pane is gone: the list's events no longer reach it.
    if (list_) {
        list_->Unbind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, &RiggingPanel::OnValueChanged, this);
        list_->Unbind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED, &RiggingPanel::OnEditingStarted, this);
        list_->Unbind(wxEVT_DATAVIEW_ITEM_EDITING_DONE, &RiggingPanel::OnEditingDone, this);
        BindTooltipTracking(false);
    }
    // With the editing-done handler unbound above, an edit still open could no longer switch the
    // accelerators back on, so it is done here.
    if (acceleratorsSuspended_ && AcceleratorSlot()) {
        AcceleratorSlot()(true);
    }
    // Another pane may have been registered since; its entry is left alone.
    if (gRiggingPanel == this) {
        SetInstance(nullptr);
    }
}

RiggingPanel* RiggingPanel::Instance() { return gRiggingPanel; }

void RiggingPanel::SetInstance(RiggingPanel* panel) { gRiggingPanel = panel; }

void RiggingPanel::SetAcceleratorSwitch(AcceleratorSwitch accelerators) { AcceleratorSlot() = std::move(accelerators); }

// Starts at kFixtureWeight because the columns before it have no unit in their title, which relies
// on the weight columns being the last ones. Titles that are already right are not set again.
void RiggingPanel::RetitleColumns() {
    if (list_->GetColumnCount() < kColumnCount) {
        return;
    }
    const std::string unit = WeightUnitLabel(WeightUnits());
    for (unsigned int column = kFixtureWeight; column < kColumnCount; ++column) {
        const wxString title = gui::FromUtf8(ColumnTitle(column, unit));
        if (list_->GetColumn(column)->GetTitle() != title) {
            list_->GetColumn(column)->SetTitle(title);
        }
    }
}

// Only requests the rebuild: several calls within one turn end in a single rebuild on the next
// turn, and the rows are unchanged when this returns unless someone flushes.
void RiggingPanel::RefreshData() {
    calls.Record("RefreshData");
    refresh_.Request();
}

// Unlike RefreshData this rebuilds at once when the pane is shown. Notices about other kinds of
// change are ignored.
void RiggingPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    if (notice.Has(scene_views::kFixturesChanged | scene_views::kTrussesChanged | scene_views::kSupportsChanged |
                   scene_views::kSceneReplaced | scene_views::kViewSettingsChanged)) {
        refresh_.RebuildNowOrWhenShown();
    }
}

// Replaces every row rather than patching single ones, so a row index taken before a rebuild may
// mean another position afterwards. Code that waits across a turn must hold the position name
// instead.
void RiggingPanel::RebuildRows() {
    if (!list_ || !store_) {
        return;
    }
    RetitleColumns();
    ConfigManager& config = Config();
    const UnitSystem units = WeightUnits();
    const std::vector<PositionWeightRow> rows = BuildPositionWeightRows(
        config.GetScene(), ParsePositionExtraWeights(config.GetValue(kRiggingExtraWeightsSetting)));

    // Holds back painting until the function returns, so the rows are not drawn half filled or
    // before their marks are set.
    wxWindowUpdateLocker freeze(list_);
    rowPositions_.clear();
    rowPositions_.reserve(rows.size());
    // Weights stay in kilograms up to this point; the unit only affects the text of the cell.
    auto weight = [units](float kg) { return TextCell(FormatWeight(kg, units, UnitPrecision::Standard)); };
    std::vector<wxVector<wxVariant>> values;
    values.reserve(rows.size());
    for (const PositionWeightRow& row : rows) {
        // Cells are pushed in the order of the column constants. A column added or moved must
        // change here, in ColumnTitle and in the constants together.
        wxVector<wxVariant> cells;
        cells.reserve(kColumnCount);
        cells.push_back(TextCell(row.shownName));
        cells.push_back(TextCell(std::to_string(row.fixtureCount)));
        cells.push_back(TextCell(std::to_string(row.trussCount)));
        cells.push_back(TextCell(std::to_string(row.hoistCount)));
        cells.push_back(weight(row.fixtureKg));
        cells.push_back(weight(row.trussKg));
        cells.push_back(weight(row.hoistKg));
        cells.push_back(weight(row.extraKg));
        cells.push_back(weight(row.TotalKg()));
        cells.push_back(weight(row.RoundedTotalKg()));
        values.push_back(std::move(cells));
        // Stored for every row in the same pass as its cells, which keeps index n of both lists on
        // the same position. It is row.position, not the shown name, that identifies the row in an
        // edit.
        rowPositions_.push_back(row.position);
    }
    store_->ReplaceRows(std::move(values), 0);
    // The marks address rows by index, so they can only be set once the new rows are in the store.
    for (unsigned int index = 0; index < rows.size(); ++index) {
        const PositionWeightRow& row = rows[index];
        // Each entry pairs a condition with the column it turns red; both total columns share one
        // condition. UpdateTooltipAt looks for this same red, so another colour here would silence
        // the tooltips.
        const std::pair<bool, unsigned int> marks[] = {
            {row.fixtureWeightMissing, kFixtureWeight}, {row.trussWeightMissing, kTrussWeight},
            {row.hoistWeightMissing, kHoistWeight},     {row.extraAutoUnvalidated, kExtraWeight},
            {row.NeedsAttention(), kTotalWeight},       {row.NeedsAttention(), kRoundedWeight}};
        for (const auto& [red, column] : marks) {
            if (red) {
                store_->SetCellTextColour(index, column, *wxRED);
            }
        }
    }
    // Each column as wide as its header and its widest text, measured here
    // whether or not the pane is shown.
    for (unsigned int column = 0; column < list_->GetColumnCount(); ++column) {
        wxDataViewColumn* shown = list_->GetColumn(column);
        // With a minimum of 50, a text width of 32 gives 50 and one of 120 gives 120.
        const int width =
            std::max(shown->GetMinWidth(), list_cells::TextWidth(*list_, *store_, shown->GetModelColumn()));
        if (shown->GetWidth() != width) {
            shown->SetWidth(width);
        }
    }
    list_->Refresh();
}

void RiggingPanel::OnValueChanged(wxDataViewEvent& event) {
    if (!list_ || event.GetColumn() != static_cast<int>(kExtraWeight) || !event.GetItem().IsOk()) {
        return;
    }
    const int row = list_->ItemToRow(event.GetItem());
    // With three positions, rows 0 to 2 pass and -1 or 3 is dropped.
    if (row < 0 || static_cast<std::size_t>(row) >= rowPositions_.size()) {
        return;
    }
    const std::string position = rowPositions_[static_cast<std::size_t>(row)];
    const std::string text = store_->GetCellText(static_cast<unsigned int>(row), kExtraWeight);
    // The position and text are copied now because the row may have moved by the next turn.
    // Waiting also keeps the prompt and the rebuild out of the list's own event handling.
    CallAfter([this, position, text] { ApplyExtraWeightText(position, text); });
}

// Takes the text in the shown weight unit and stores kilograms. All three outcomes lead to a
// rebuild, so the cell ends up with the formatted stored value and not with what was typed.
void RiggingPanel::ApplyExtraWeightText(const std::string& position, const std::string& text) {
    const std::optional<double> kg = ParseWeight(text, WeightUnits());
    // Text that is no weight is discarded: the rebuild puts the stored value back in the cell.
    if (!kg) {
        RefreshData();
        return;
    }
    ConfigManager& config = Config();
    const std::optional<std::string> stored = config.GetValue(kRiggingExtraWeightsSetting);
    const std::string edited = ApplyExtraWeightEdit(stored, position, static_cast<float>(*kg));
    // The parsed weights are compared, not the setting's text, so a mere difference in how the
    // same values are written does not count as an edit.
    if (ParsePositionExtraWeights(stored) == ParsePositionExtraWeights(edited)) {
        // An edit left as it was changes nothing in the project.
        RefreshData();
        return;
    }
    // Must come before the notice, since the rebuild it triggers reads this setting and would
    // otherwise show the old weight.
    config.SetValue(kRiggingExtraWeightsSetting, edited);
    PromptRecalculateHoistLoads(config, this, {position}, true);
    // The weights hung at the position changed (the rows follow).
    scene_views::Notify(scene_views::kSupportsChanged, this);
}

// Shared by activation and the context menu. The editor opens only if the position still has a row
// on the next turn.
void RiggingPanel::StartExtraWeightEdit(const wxDataViewItem& item) {
    if (!list_ || !item.IsOk()) {
        return;
    }
    const int row = list_->ItemToRow(item);
    if (row < 0 || static_cast<std::size_t>(row) >= rowPositions_.size()) {
        return;
    }
    // On the next turn: the toolkit's own handling of the click that asked
    // for the edit would otherwise end it at once.
    CallAfter([this, position = rowPositions_[static_cast<std::size_t>(row)]] {
        // Pending changes are applied before the editor opens, so they cannot replace the rows
        // beneath it later. The position is then looked up afresh: if it moved from row 2 to row
        // 4, row 4 is edited.
        refresh_.Flush();
        const auto at = std::find(rowPositions_.begin(), rowPositions_.end(), position);
        if (list_ && at != rowPositions_.end()) {
            list_->EditItem(list_->RowToItem(static_cast<int>(at - rowPositions_.begin())),
                            list_->GetColumn(kExtraWeight));
        }
    });
}

void RiggingPanel::OnItemActivated(wxDataViewEvent& event) {
    if (list_ && list_cells::EventColumn(*list_, event) == static_cast<int>(kExtraWeight)) {
        StartExtraWeightEdit(event.GetItem());
    }
    event.Skip();
}

void RiggingPanel::OnItemContextMenu(wxDataViewEvent& event) {
    if (list_ && list_cells::EventColumn(*list_, event) == static_cast<int>(kExtraWeight)) {
        StartExtraWeightEdit(event.GetItem());
    }
    event.Skip();
}

// Turns the accelerators off while the extra weight is typed. The flag records that this pane did
// so, which pairs each switch-off with one switch-on even if the event arrives twice.
void RiggingPanel::OnEditingStarted(wxDataViewEvent& event) {
    if (event.GetColumn() == static_cast<int>(kExtraWeight) && !acceleratorsSuspended_ && AcceleratorSlot()) {
        AcceleratorSlot()(false);
        acceleratorsSuspended_ = true;
    }
    event.Skip();
}

void RiggingPanel::OnEditingDone(wxDataViewEvent& event) {
    // Without a recorded suspension nothing is switched on, for instance when no switch was set as
    // the edit began.
    if (event.GetColumn() == static_cast<int>(kExtraWeight) && acceleratorsSuspended_) {
        if (AcceleratorSlot()) {
            AcceleratorSlot()(true);
        }
        acceleratorsSuspended_ = false;
    }
    event.Skip();
}

// Can be called repeatedly, as the constructor does: once at once and once when the inner windows
// exist. The children are included because mouse events do not travel up to the parent window.
void RiggingPanel::BindTooltipTracking(bool bind) {
    if (!list_) {
        return;
    }
    std::vector<wxWindow*> windows{list_};
    for (wxWindow* child : list_->GetChildren()) {
        windows.push_back(child);
    }
    for (wxWindow* window : windows) {
        // Unbinding first keeps a window that was already tracked from getting the handlers twice.
        // With `bind` false this is all that happens.
        window->Unbind(wxEVT_MOTION, &RiggingPanel::OnMouseMotion, this);
        window->Unbind(wxEVT_LEAVE_WINDOW, &RiggingPanel::OnMouseLeave, this);
        if (bind) {
            window->Bind(wxEVT_MOTION, &RiggingPanel::OnMouseMotion, this);
            window->Bind(wxEVT_LEAVE_WINDOW, &RiggingPanel::OnMouseLeave, this);
        }
    }
}

void RiggingPanel::OnMouseMotion(wxMouseEvent& event) {
    // The pointer itself, in the coordinates the list's hit test takes: the
    // event's position may be relative to the rows' own area below the
    // header (GTK), which would name the row above the pointer or none.
    UpdateTooltipAt(list_->ScreenToClient(wxGetMousePosition()));
    event.Skip();
}

// Moving between the list and its inner windows can also raise this; the next motion event sets
// the tooltip again.
void RiggingPanel::OnMouseLeave(wxMouseEvent& event) {
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
    event.Skip();
}

// Flushes first so that the hit test and the colours refer to current rows. The text stays empty
// over a blank area or an unmarked cell, which clears an earlier tooltip.
void RiggingPanel::UpdateTooltipAt(const wxPoint& point) {
    refresh_.Flush();
    if (!list_ || !store_) {
        return;
    }
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    list_cells::CellAt(*list_, point, item, column);
    if (item.IsOk() && column) {
        const int row = list_->ItemToRow(item);
        const unsigned int modelColumn = column->GetModelColumn();
        const wxDataViewItemAttr* attr =
            row >= 0 ? store_->FindCellAttr(static_cast<unsigned int>(row), modelColumn) : nullptr;
        if (attr && attr->HasColour() && attr->GetColour() == *wxRED) {
            text = TooltipOfColumn(modelColumn);
        }
    }
    // Motion events come in quick succession, so the windows are touched only when the text
    // differs from the one shown.
    if (text != tooltip_) {
        SetTooltipText(text);
    }
}

// Sets the tip on the list and its direct children, since the pointer may be over either. tooltip_
// must follow each change, because UpdateTooltipAt and OnMouseLeave compare against it.
void RiggingPanel::SetTooltipText(const std::string& text) {
    const wxString tip = gui::FromUtf8(text);
    list_->SetToolTip(tip);
    for (wxWindow* child : list_->GetChildren()) {
        child->SetToolTip(tip);
    }
    tooltip_ = text;
}
