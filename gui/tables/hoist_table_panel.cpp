#include "gui/tables/hoist_table_panel.h"

#include <algorithm>
#include <set>

#include <wx/msgdlg.h>
#include <wx/wupdlock.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "core/tables/fixture_table_rows.h"
#include "core/tables/hoist_table_edit.h"
#include "core/tables/thru_range.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/store_row_source.h"
#include "gui/tables/table_asker.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using namespace hoist_table;

HoistTablePanel* gHoistTablePanel = nullptr;

const std::vector<int> kColumnWidths = {70, 150, 120, 120, 130, 150, 110, 100, 120, 80,
                                        80, 80,  80,  80,  80,  110, 110, 100, 100};

using gui::FromUtf8;

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::vector<std::string> BuildDummyPresetChoices() {
    std::vector<std::string> choices{""};
    for (const DummyHoistProfile& profile : LoadDummyHoistProfiles()) {
        choices.push_back(profile.displayName);
    }
    return choices;
}

HoistTablePanel::HoistTablePanel(wxWindow* parent, IGuiConfigServices* services)
    : SceneTablePanel(parent, services, SceneItemKind::Support) {
    BindContextMenuEdit();
    SetupColumns();
    ReloadData();
}

HoistTablePanel::~HoistTablePanel() {
    if (gHoistTablePanel == this) {
        SetInstance(nullptr);
    }
}

HoistTablePanel* HoistTablePanel::Instance() { return gHoistTablePanel; }

void HoistTablePanel::SetInstance(HoistTablePanel* panel) { RegisterTablePanel(gHoistTablePanel, panel, SceneItemKind::Support); }

void HoistTablePanel::SetupColumns() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildHoistColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                         ConfigManagerSceneAdapter::WeightUnits(config));
    // Every cell is text (the running number too: the renderers take
    // strings).
    AppendTextColumns(columnNames_, kColumnWidths);
}

void HoistTablePanel::RewriteHeaders() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildHoistColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                         ConfigManagerSceneAdapter::WeightUnits(config));
    SetColumnTitles(columnNames_);
}

void HoistTablePanel::ReloadData() {
    SelectionEventBlocker blocker(*this);
    RewriteHeaders();
    const ConfigManager& config = GetServices().GetConfigManager();
    const UnitSystem distance = ConfigManagerSceneAdapter::DistanceUnits(config);
    const UnitSystem weight = ConfigManagerSceneAdapter::WeightUnits(config);

    rowUuids_.clear();
    rowGdtfPaths_.clear();
    shownRows_.clear();
    selectionOrder_.clear();

    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    std::vector<Support*> supports;
    supports.reserve(scene.supports.size());
    for (auto& entry : scene.supports) {
        supports.push_back(&entry.second);
    }
    SortHoistRows(supports);

    const std::vector<DummyHoistProfile> profiles = LoadDummyHoistProfiles();
    shownRows_.reserve(supports.size());
    rowUuids_.reserve(supports.size());
    int hoistId = 1;
    for (Support* support : supports) {
        NormalizeSupportSources(*support);
        HoistRowTexts row = FormatHoistRow(scene, *support, hoistId++, distance, weight, profiles);
        rowUuids_.push_back(support->uuid);
        shownRows_.push_back(std::move(row));
    }
    {
        wxWindowUpdateLocker freeze(table_);
        // One reset of the view; it asks for the cells it shows.
        store_->ReplaceTextRowsFrom(shownRows_, 0);
        // Red loads need no notice per row: the reset repaints every row.
        for (unsigned int row = 0; row < shownRows_.size(); ++row) {
            if (shownRows_[row].capacityStatus != 0) {
                store_->SetCellTextColour(row, kLoad, *wxRED, false);
            }
        }
    }
    SortRowsLikeControl();
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
}

scene_views::SceneChanges HoistTablePanel::ReloadChanges() const {
    // The loads, motors and weights come from the fixtures and trusses too.
    return SceneTablePanel::ReloadChanges() | scene_views::kFixturesChanged | scene_views::kTrussesChanged;
}

void HoistTablePanel::ApplyEdits(bool /*logToConsole*/) {
    ReleaseFocusFrom(table_);
    ConfigManager& config = GetServices().GetConfigManager();
    ConfigManagerSceneAdapter adapter(config);
    StoreRowSource<HoistRowTexts> source(*store_, shownRows_);
    std::set<std::string> positions;
    const bool changed = HoistTableEditService::ApplyRows(adapter, source, rowUuids_, &positions);
    // What the rows show now is what they showed.
    TakeWrittenTextsAsShown(*store_, shownRows_);
    if (!changed) {
        return;
    }
    // Recalculated loads are hoists too: the one notice covers them, and the
    // table reloads on it.
    PromptRecalculateHoistLoads(config, this, positions, false);
    NotifyChanged(scene_views::kSupportsChanged);
}

void HoistTablePanel::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, kPosX);
}

void HoistTablePanel::DeleteSelected(bool pushUndo) {
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    DeleteSelectedRows(pushUndo, "delete support", [&scene](const std::string& uuid) { scene.supports.erase(uuid); });
}

void HoistTablePanel::ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) {
    // The shown texts carry each row's capacity status: they move with it.
    shownRows_ = ReorderByPreviousIndex(shownRows_, previousIndexOfRow);
}

void HoistTablePanel::UpdateHoverTooltip(const wxPoint& position) {
    if (IsTextEditingFocused(wxWindow::FindFocus())) {
        return;
    }
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    table_->HitTest(position, item, column);
    if (item.IsOk() && column && column->GetModelColumn() == static_cast<unsigned int>(kLoad)) {
        const int row = table_->ItemToRow(item);
        const wxDataViewItemAttr* attr = row >= 0 ? store_->FindCellAttr(row, kLoad) : nullptr;
        if (attr && attr->HasColour() && attr->GetColour() == *wxRED &&
            static_cast<size_t>(row) < shownRows_.size()) {
            text = HoistCapacityStatusText(shownRows_[row].capacityStatus);
        }
    }
    if (text != tooltip_) {
        SetTooltipText(text);
    }
}

void HoistTablePanel::SetTooltipText(const std::string& text) {
    const wxString tip = FromUtf8(text);
    table_->SetToolTip(tip);
    for (wxWindow* child : table_->GetChildren()) {
        child->SetToolTip(tip);
    }
    tooltip_ = text;
}

void HoistTablePanel::OnPointerLeft() {
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
}

void HoistTablePanel::EditColumn(int clickedRow, int column) {
    if (clickedRow < 0 || static_cast<unsigned int>(clickedRow) >= store_->GetItemCount() || column < 0 ||
        column >= kColumnCount) {
        return;
    }
    wxWindowUpdateLocker freeze(table_);
    const EditTargets edit = CollectEditTargets(clickedRow);
    const std::vector<int>& targets = edit.rows;
    const std::string current = store_->GetCellText(clickedRow, column);
    const std::string& title = columnNames_[column];
    ITableAsker& asker = table_asker::Get();
    MvrScene& scene = GetServices().GetProjectSession().GetScene();

    std::vector<std::pair<int, std::string>> writes;  // row, text
    if (column == kFunction) {
        std::vector<std::string> choices(HoistFunctionNames.begin(), HoistFunctionNames.end());
        choices.push_back("Other...");
        const auto known = std::find(choices.begin(), choices.end() - 1, current);
        const auto pick = asker.ChooseOne(this, "Select function", "Function", choices,
                                          static_cast<int>(known - choices.begin()));
        if (!pick || *pick < 0 || *pick >= static_cast<int>(choices.size())) return;
        std::string value = choices[*pick];
        if (*pick == static_cast<int>(choices.size()) - 1) {
            const auto typed = asker.EnterText(this, "Enter function", "Function", current);
            if (!typed) return;
            value = Trim(*typed);
            if (value.empty()) return;
        }
        for (int row : targets) writes.emplace_back(row, value);
    } else if (column == kDummyPreset) {
        const std::vector<std::string> choices = BuildDummyPresetChoices();
        const auto pick = asker.ChooseOne(this, "Select dummy preset", "Dummy Preset", choices, 0);
        if (!pick || *pick < 0 || *pick >= static_cast<int>(choices.size())) return;
        for (int row : targets) {
            const auto it = static_cast<size_t>(row) < rowUuids_.size() ? scene.supports.find(rowUuids_[row])
                                                                        : scene.supports.end();
            if (it != scene.supports.end() && it->second.motorFixtureUuid.empty()) {
                writes.emplace_back(row, choices[*pick]);
            }
        }
        if (writes.empty()) {
            asker.Message(this, "Dummy Preset",
                          "Dummy preset can only be assigned when there is no linked motor fixture.",
                          wxICON_INFORMATION);
            return;
        }
    } else if (column == kDataSource) {
        const std::vector<std::string> choices{"Inherited", "Manual"};
        const auto pick = asker.ChooseOne(this, "Select data source", "Data Source", choices, 0);
        if (!pick || *pick < 0 || *pick >= 2) return;
        for (int row : targets) writes.emplace_back(row, choices[*pick]);
    } else if (column == kLayer) {
        const auto value = AskLayerName(asker);
        if (!value) return;
        for (int row : targets) writes.emplace_back(row, *value);
    } else if (!AskValueEdit(asker, clickedRow, targets, column, title, IsNumericColumn(column),
                             [column](double value) { return FormatHoistNumericCell(column, value); }, writes)) {
        return;
    }

    WriteCellTexts(writes, column);
    ReorderRowData(edit.allUuids, edit.uuids);
    // The write-back's notice reloads the table (a new data source shows
    // the values it resolves to) and brings the viewers up to date.
    ApplyEdits(false);
}
