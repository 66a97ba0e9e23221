/*
 * Turns the scene's hoists into table rows, marks the loads that need attention and applies edits
 * to a column. FillRows sorts the supports, settles their sources and formats them; MarkRows
 * colours loads by the status kept in the rows, and the tooltip looks for that red before it
 * explains the status. EditColumn first gathers the answer as pairs of row and text, and only then
 * writes the cells and applies them, so a cancelled question changes nothing.
 */
#include "gui/tables/hoist_table_panel.h"

#include <algorithm>
#include <set>

#include <wx/msgdlg.h>
#include <wx/wupdlock.h>

#include "core/config/gui_config_services.h"
#include "core/dictionaries/dummy_hoist_profiles.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/table_asker.h"
#include "mvr/import/mvr_importer.h"

namespace {

using namespace hoist_table;

// The widths stand in column order, so a new column needs its own entry at the same place.
const std::vector<int> kColumnWidths = {70, 150, 120, 120, 130, 150, 110, 100, 120, 80,
                                        80, 80,  80,  80,  80,  110, 110, 100, 100};

using gui::FromUtf8;

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    // Both positions are inclusive, hence the added one: "  ab " has begin 2 and end 3, which
    // gives a length of 2.
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::vector<std::string> BuildDummyPresetChoices() {
    // The leading empty choice lets the user clear a preset; EditColumn preselects it.
    std::vector<std::string> choices{""};
    for (const DummyHoistProfile& profile : LoadDummyHoistProfiles()) {
        choices.push_back(profile.displayName);
    }
    return choices;
}

namespace gui {

void HoistTable::AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                               const std::vector<wxString>& titles) {
    for (std::size_t column = 0; column < titles.size(); ++column)
        store.AppendColumn("string");
    store.SetNumberColumnsWhere(kColumnCount, SortsAsNumber);
    BuildTextTableColumns(control, titles, kColumnWidths);
}

void HoistTable::FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight) {
    // The pointers are not const because the loop below normalizes each support in place: filling
    // the table can change the scene.
    std::vector<Support*> supports;
    supports.reserve(scene.supports.size());
    for (auto& entry : scene.supports) {
        supports.push_back(&entry.second);
    }
    SortHoistRows(supports);

    const std::vector<DummyHoistProfile> profiles = LoadDummyHoistProfiles();
    rows.clear();
    rows.reserve(supports.size());
    // The shown number is the place in the sorted order, counted from 1 on each fill, so it can
    // change when hoists are added or sorted differently. The uuid is what identifies a row.
    int hoistId = 1;
    for (Support* support : supports) {
        // This comes before formatting so that the row shows the normalized sources.
        NormalizeSupportSources(*support);
        rows.emplace_back(support->uuid, FormatHoistRow(scene, *support, hoistId++, distance, weight, profiles));
    }
}

// Red loads need no notice per row: the caller repaints the control.
void HoistTable::MarkRows(ColorfulDataViewListStore& store, const std::vector<Row>& rows, const MvrScene&) {
    for (unsigned int row = 0; row < rows.size() && row < store.GetItemCount(); ++row) {
        if (rows[row].shown.capacityStatus != 0) {
            store.SetCellTextColour(row, kLoad, *wxRED, false);
        }
    }
}

}  // namespace gui

void HoistTablePanel::UpdateHoverTooltip(const wxPoint& position) {
    // While a text is being edited, the tooltip stays as it is.
    if (IsTextEditingFocused(wxWindow::FindFocus())) {
        return;
    }
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    CellAt(position, item, column);
    if (item.IsOk() && column && column->GetModelColumn() == static_cast<unsigned int>(kLoad)) {
        const int row = table_->ItemToRow(item);
        const wxDataViewItemAttr* attr = row >= 0 ? store_->FindCellAttr(row, kLoad) : nullptr;
        // The red only says that there is something to explain; the text comes from the row's
        // status, so the row must also exist in the row list.
        if (attr && attr->HasColour() && attr->GetColour() == *wxRED && static_cast<size_t>(row) < GetRows().size()) {
            text = HoistCapacityStatusText(GetRows()[static_cast<size_t>(row)].shown.capacityStatus);
        }
    }
    if (text != GetTooltipText()) {
        SetTooltipText(text);
    }
}

void HoistTablePanel::EditColumn(int clickedRow, int column) {
    if (clickedRow < 0 || static_cast<unsigned int>(clickedRow) >= store_->GetItemCount() || column < 0 ||
        column >= kColumnCount) {
        return;
    }
    // Holds back repainting until the method returns, including the early returns after a
    // cancelled question.
    wxWindowUpdateLocker freeze(table_);
    const EditTargets edit = CollectEditTargets(clickedRow);
    const std::vector<int>& targets = edit.rows;
    const std::string current = store_->GetCellText(clickedRow, column);
    const std::string& title = GetColumnNames()[column];
    ITableAsker& asker = table_asker::Get();
    MvrScene& scene = GetServices().GetProjectSession().GetScene();

    std::vector<std::pair<int, std::string>> writes;  // row, text
    if (column == kFunction) {
        std::vector<std::string> choices = GetHoistFunctionNames();
        choices.push_back("Other...");
        // The search leaves out the last entry, "Other...". A text that is not in the list
        // therefore ends on that entry and preselects it: with three names, the index is 3.
        const auto known = std::find(choices.begin(), choices.end() - 1, current);
        const auto pick =
            asker.ChooseOne(this, "Select function", "Function", choices, static_cast<int>(known - choices.begin()));
        if (!pick || *pick < 0 || *pick >= static_cast<int>(choices.size()))
            return;
        std::string value = choices[*pick];
        if (*pick == static_cast<int>(choices.size()) - 1) {
            const auto typed = asker.EnterText(this, "Enter function", "Function", current);
            if (!typed)
                return;
            value = Trim(*typed);
            // A blank entry counts as a cancel, so this path cannot empty the function.
            if (value.empty())
                return;
        }
        for (int row : targets)
            writes.emplace_back(row, value);
    } else if (column == kDummyPreset) {
        const std::vector<std::string> choices = BuildDummyPresetChoices();
        const auto pick = asker.ChooseOne(this, "Select dummy preset", "Dummy Preset", choices, 0);
        if (!pick || *pick < 0 || *pick >= static_cast<int>(choices.size()))
            return;
        for (int row : targets) {
            const auto it = static_cast<size_t>(row) < GetRows().size()
                                ? scene.supports.find(GetRows()[static_cast<size_t>(row)].uuid)
                                : scene.supports.end();
            // Hoists with a linked motor fixture are passed over, and the message below appears
            // only when no target is left. With three rows of which two are linked, one is written
            // and nothing is said.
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
        if (!pick || *pick < 0 || *pick >= 2)
            return;
        for (int row : targets)
            writes.emplace_back(row, choices[*pick]);
    } else if (column == kLayer) {
        const auto value = AskLayerName(asker);
        if (!value)
            return;
        for (int row : targets)
            writes.emplace_back(row, *value);
    } else if (!AskValueEdit(
                   asker, clickedRow, targets, column, title, IsNumericColumn(column),
                   [column](double value) { return FormatHoistNumericCell(column, value); }, writes)) {
        // A false result ends the edit before anything is written; otherwise the pairs to write
        // are in `writes`, as in the other branches.
        return;
    }

    WriteCellTexts(writes, column);
    ReorderRowData({}, edit.uuids);
    // The write-back's notice reloads the table (a new data source shows
    // the values it resolves to) and brings the viewers up to date.
    ApplyEdits(false);
}
