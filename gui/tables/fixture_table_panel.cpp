#include "gui/tables/fixture_table_panel.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/wupdlock.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/tables/fixture_table_edit.h"
#include "gui/shell/color_text.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/store_row_source.h"
#include "viewer2d/viewer2d_types.h"

namespace {

using namespace fixture_table;

FixtureTablePanel* gFixtureTablePanel = nullptr;

using gui::FromUtf8;

// The colour cell: a 16 by 16 swatch of the colour and its text; no swatch
// for an empty or unreadable colour. Swatches are shared per colour text.
wxVariant ColourCellValue(const std::string& colourText) {
    wxVariant value;
    if (colourText.empty()) {
        value << wxDataViewIconText();
        return value;
    }
    // Never destroyed: freeing bitmaps after the toolkit shut down at exit
    // would crash.
    static auto& swatches = *new std::unordered_map<std::string, wxBitmapBundle>();
    auto it = swatches.find(colourText);
    if (it == swatches.end()) {
        wxBitmapBundle bundle;
        if (const std::optional<wxColour> colour = gui::ColourFromText(colourText)) {
            wxBitmap bitmap(16, 16);
            wxMemoryDC dc(bitmap);
            dc.SetBrush(wxBrush(*colour));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(0, 0, 16, 16);
            dc.SelectObject(wxNullBitmap);
            bundle = wxBitmapBundle(bitmap);
        }
        it = swatches.emplace(colourText, bundle).first;
    }
    value << wxDataViewIconText(FromUtf8(colourText), it->second);
    return value;
}

ConfigManager& SceneConfig() { return ConfigManagerGuiConfigServices::Instance().GetConfigManager(); }

// Notes whether the write-back changed the scene (it pushes its undo step
// before the first change).
class ChangeNotingAdapter : public ConfigManagerSceneAdapter {
public:
    void PushUndoState(const std::string& action) override {
        changed = true;
        ConfigManagerSceneAdapter::PushUndoState(action);
    }
    bool changed = false;
};

}  // namespace

FixtureTablePanel::FixtureTablePanel(wxWindow* parent, IGuiConfigServices* services)
    : SceneTablePanel(parent, services, SceneItemKind::Fixture) {
    table_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &FixtureTablePanel::OnItemActivated, this);
    table_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &FixtureTablePanel::OnItemContextMenu, this);
    SetupColumns();
    ReloadData();
}

FixtureTablePanel::~FixtureTablePanel() {
    if (gFixtureTablePanel == this) {
        SetInstance(nullptr);
    }
}

FixtureTablePanel* FixtureTablePanel::Instance() { return gFixtureTablePanel; }

void FixtureTablePanel::SetInstance(FixtureTablePanel* panel) { gFixtureTablePanel = panel; }

void FixtureTablePanel::SetupColumns() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildFixtureColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                           ConfigManagerSceneAdapter::WeightUnits(config));
    std::vector<wxString> titles;
    for (const std::string& name : columnNames_) {
        titles.push_back(FromUtf8(name));
    }
    for (int column = 0; column < kColumnCount; ++column) {
        store_->AppendColumn(column == kColor ? "wxDataViewIconText"
                             : IsIntegerColumn(column) ? "long"
                                                       : "string");
    }
    BuildFixtureTableColumns(table_, titles);
    store_->SetIconTextMaker(ColourCellValue);
}

void FixtureTablePanel::RewriteHeaders() {
    const ConfigManager& config = GetServices().GetConfigManager();
    columnNames_ = BuildFixtureColumnNames(ConfigManagerSceneAdapter::DistanceUnits(config),
                                           ConfigManagerSceneAdapter::WeightUnits(config));
    for (unsigned int i = 0; i < table_->GetColumnCount() && i < columnNames_.size(); ++i) {
        table_->GetColumn(i)->SetTitle(FromUtf8(columnNames_[i]));
    }
}

void FixtureTablePanel::ReloadData() {
    SelectionEventBlocker blocker(*this);
    RewriteHeaders();
    const ConfigManager& config = GetServices().GetConfigManager();
    const UnitSystem distance = ConfigManagerSceneAdapter::DistanceUnits(config);
    const UnitSystem weight = ConfigManagerSceneAdapter::WeightUnits(config);

    rowGdtfPaths_.clear();
    rowUuids_.clear();
    shownRows_.clear();

    const MvrScene& scene = GetServices().GetProjectSession().GetScene();
    std::vector<const Fixture*> fixtures;
    fixtures.reserve(scene.fixtures.size());
    for (const auto& entry : scene.fixtures) {
        fixtures.push_back(&entry.second);
    }
    SortFixtureRows(fixtures);

    // One footprint lookup per file and mode.
    std::map<std::pair<std::string, std::string>, int> footprints;
    const ChannelCountLookup channelCount = [&footprints](const std::string& path, const std::string& mode) {
        auto [it, added] = footprints.try_emplace({path, mode}, -1);
        if (added) {
            it->second = GetGdtfModeChannelCount(path, mode);
        }
        return it->second;
    };

    shownRows_.reserve(fixtures.size());
    rowGdtfPaths_.reserve(fixtures.size());
    rowUuids_.reserve(fixtures.size());
    for (const Fixture* fixture : fixtures) {
        FixtureRowTexts row = FormatFixtureRow(*fixture, scene.basePath, distance, weight, channelCount);
        rowGdtfPaths_.push_back(row.gdtfPath);
        rowUuids_.push_back(fixture->uuid);
        shownRows_.push_back(std::move(row));
    }
    {
        wxWindowUpdateLocker freeze(table_);
        // The rows are replaced in one go (one reset of the view, which asks
        // for the cells it shows).
        store_->ReplaceTextRowsFrom(shownRows_, 0);
    }
    SortRowsLikeControl();
    RecolourRows();
}

void FixtureTablePanel::ApplyEdits(bool logToConsole) {
    ReleaseFocusFrom(table_);
    ChangeNotingAdapter adapter;
    std::set<std::string> changed;
    StoreRowSource<FixtureRowTexts> source(*store_, shownRows_);
    FixtureTableEditService::ApplyRows(adapter, &source, rowUuids_, rowGdtfPaths_, editedUuids_, &changed,
                                       logToConsole);
    editedUuids_.clear();
    // What the rows show now is what they showed.
    for (unsigned int row = 0; row < store_->GetItemCount() && row < shownRows_.size(); ++row) {
        if (store_->IsRowWritten(row)) {
            for (int column = 0; column < kColumnCount; ++column) {
                shownRows_[row].cells[column] = source.CellText(row, column);
            }
        }
        if (row < rowGdtfPaths_.size()) {
            shownRows_[row].gdtfPath = rowGdtfPaths_[row];
        }
    }
    store_->ClearWrittenRows();

    const bool loads = PromptRecalculateHoistLoads(SceneConfig(), this, changed, false);
    RecolourRows();
    NotifyChanged((adapter.changed ? scene_views::kFixturesChanged : 0) | (loads ? scene_views::kSupportsChanged : 0));
}

// The marks change attributes only: the control is repainted once at the
// end instead of being told about each row.
void FixtureTablePanel::RecolourRows() {
    const unsigned int count = store_->GetItemCount();
    for (unsigned int row = 0; row < count; ++row) {
        if (const wxDataViewItemAttr* attr = store_->FindRowAttr(row); attr && !attr->IsDefault()) {
            wxDataViewItemAttr reset;
            if (attr->HasBackgroundColour()) {
                reset.SetBackgroundColour(attr->GetBackgroundColour());
            }
            store_->RowAttr(row) = reset;
        }
        if (store_->HasCellAttrs(row)) {
            store_->ResetCellAttr(row, kFixtureId);
        }
    }

    // Rows by id: runs of one id longer than one row are duplicates.
    std::vector<std::pair<long, unsigned int>> byId;
    byId.reserve(count);
    for (unsigned int row = 0; row < count; ++row) {
        byId.emplace_back(store_->GetCellNumber(row, kFixtureId), row);
    }
    std::sort(byId.begin(), byId.end());
    for (size_t first = 0; first < byId.size();) {
        size_t end = first + 1;
        while (end < byId.size() && byId[end].first == byId[first].first) ++end;
        if (end - first > 1) {
            for (size_t i = first; i < end; ++i) {
                store_->SetCellTextColour(byId[i].second, kFixtureId, *wxRED, false);
            }
        }
        first = end;
    }
    MarkDmxConflicts();
    MarkAutoFallbackCategories();
    table_->Refresh();
}

void FixtureTablePanel::MarkDmxConflicts() {
    const unsigned int count = store_->GetItemCount();
    struct Range {
        long start;
        long end;
        unsigned int row;
    };
    std::map<long, std::vector<Range>> byUniverse;
    for (unsigned int row = 0; row < count; ++row) {
        store_->ResetCellAttr(row, kUniverse);
        store_->ResetCellAttr(row, kChannel);
        const long u = store_->GetCellNumber(row, kUniverse);
        const long c = store_->GetCellNumber(row, kChannel);
        if (u <= 0 || c <= 0) {
            continue;
        }
        // An empty or unreadable count counts one channel.
        const long footprint = store_->GetCellNumber(row, kChannelCount, 1);
        if (footprint < 1) {
            continue;
        }
        byUniverse[u].push_back({c, c + footprint - 1, row});
    }
    for (auto& [universe, ranges] : byUniverse) {
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        for (size_t f = 0; f < ranges.size(); ++f) {
            for (size_t h = f + 1; h < ranges.size() && ranges[f].end >= ranges[h].start; ++h) {
                for (unsigned int row : {ranges[f].row, ranges[h].row}) {
                    store_->SetCellTextColour(row, kUniverse, *wxRED, false);
                    store_->SetCellTextColour(row, kChannel, *wxRED, false);
                }
            }
        }
    }
}

void FixtureTablePanel::MarkAutoFallbackCategories() {
    const MvrScene& scene = GetServices().GetProjectSession().GetScene();
    const unsigned int count = store_->GetItemCount();
    for (unsigned int row = 0; row < count; ++row) {
        store_->ResetCellAttr(row, kCategory);
        if (row >= rowUuids_.size()) {
            continue;
        }
        const auto it = scene.fixtures.find(rowUuids_[row]);
        if (it != scene.fixtures.end() && it->second.categorySource == "AutoFallback") {
            store_->SetCellTextColour(row, kCategory, *wxRED, false);
        }
    }
}

void FixtureTablePanel::UpdateCellTooltip(const wxPoint& position) {
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    table_->HitTest(position, item, column);
    if (item.IsOk() && column) {
        const int row = table_->ItemToRow(item);
        const unsigned int index = column->GetModelColumn();
        const wxDataViewItemAttr* attr = row >= 0 ? store_->FindCellAttr(row, index) : nullptr;
        if (attr && attr->HasColour() && attr->GetColour() == *wxRED) {
            if (index == kFixtureId) {
                text = "Duplicate Fixture ID. Each fixture must have a unique ID.";
            } else if (index == kUniverse || index == kChannel) {
                text = "DMX patch conflict detected. Universe and channel overlap with another fixture.";
            } else if (index == kCategory && static_cast<size_t>(row) < rowUuids_.size()) {
                const MvrScene& scene = GetServices().GetProjectSession().GetScene();
                if (const auto it = scene.fixtures.find(rowUuids_[row]); it != scene.fixtures.end()) {
                    text = FormatAutoCategoryNote(it->second);
                }
            }
        }
    }
    if (text != tooltip_) {
        SetTooltipText(text);
    }
}

void FixtureTablePanel::SetTooltipText(const std::string& text) {
    const wxString tip = FromUtf8(text);
    table_->SetToolTip(tip);
    for (wxWindow* child : table_->GetChildren()) {
        child->SetToolTip(tip);
    }
    tooltip_ = text;
}

void FixtureTablePanel::OnPointerLeft() {
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
}

void FixtureTablePanel::UpdatePositionCells(const std::vector<TablePositionUpdate>& updates) {
    WritePositionCells(updates, kPosX);
}

void FixtureTablePanel::RefreshModeForGdtf(const std::string& path, const std::string& preferredMode) {
    if (path.empty()) {
        return;
    }
    const std::vector<std::string> modes = GetGdtfModeNames(path);
    if (modes.empty()) {
        return;
    }
    auto known = [&modes](const std::string& mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    for (unsigned int row = 0; row < rowGdtfPaths_.size() && row < store_->GetItemCount(); ++row) {
        if (rowGdtfPaths_[row] != path) {
            continue;
        }
        wxVariant current;
        store_->GetValueByRow(current, row, kMode);
        const std::string currentMode(current.GetString().ToUTF8());
        std::string chosen;
        if (!preferredMode.empty() && known(preferredMode)) {
            chosen = preferredMode;
        } else if (known(currentMode)) {
            chosen = currentMode;
        } else {
            chosen = modes.front();
            for (const std::string& mode : modes) {
                const wxString lower = FromUtf8(mode).Lower();
                if (lower == "default" || lower == "standard") {
                    chosen = mode;
                    break;
                }
            }
        }
        if (chosen != currentMode) {
            table_->SetValue(wxVariant(FromUtf8(chosen)), row, kMode);
        }
        const int count = GetGdtfModeChannelCount(path, chosen);
        table_->SetValue(wxVariant(count >= 0 ? wxString::Format("%d", count) : wxString()), row, kChannelCount);
    }
}

void FixtureTablePanel::DeleteSelected(bool pushUndo) {
    MvrScene& scene = GetServices().GetProjectSession().GetScene();
    if (!DeleteSelectedRows(pushUndo, "delete fixture", [&scene](const std::string& uuid) { scene.fixtures.erase(uuid); })) {
        return;
    }
    RecolourRows();
}

void FixtureTablePanel::ReorderExtraRowData(const std::vector<size_t>& previousIndexOfRow) {
    std::vector<FixtureRowTexts> rows(previousIndexOfRow.size());
    for (size_t row = 0; row < previousIndexOfRow.size(); ++row) {
        if (previousIndexOfRow[row] < shownRows_.size()) {
            rows[row] = shownRows_[previousIndexOfRow[row]];
        }
    }
    shownRows_ = std::move(rows);
}

void FixtureTablePanel::OnItemActivated(wxDataViewEvent& event) {
    if (!event.GetItem().IsOk()) {
        event.Skip();
        return;
    }
    EndDrag();
    OpenEditDialog(table_->ItemToRow(event.GetItem()));
}

std::string FixtureTablePanel::CellText(int row, int column) const {
    if (row < 0 || static_cast<unsigned int>(row) >= store_->GetItemCount() || column < 0 || column >= kColumnCount) {
        return {};
    }
    return store_->GetCellText(static_cast<unsigned int>(row), static_cast<unsigned int>(column));
}

void FixtureTablePanel::WriteCell(int row, int column, const std::string& text) {
    if (row < 0 || static_cast<unsigned int>(row) >= store_->GetItemCount() || column < 0 || column >= kColumnCount) {
        return;
    }
    if (column == kColor) {
        table_->SetValue(ColourCellValue(text), row, column);
    } else if (IsIntegerColumn(column)) {
        long number = 0;
        if (!FromUtf8(text).ToLong(&number)) {
            number = 0;
        }
        table_->SetValue(wxVariant(number), row, column);
    } else {
        table_->SetValue(wxVariant(FromUtf8(text)), row, column);
    }
}

std::vector<std::string>& FixtureTablePanel::MutableRowGdtfPaths() {
    if (rowGdtfPaths_.size() < store_->GetItemCount()) {
        rowGdtfPaths_.resize(store_->GetItemCount());
    }
    return rowGdtfPaths_;
}

void SetColorSwatchCell(wxDataViewListCtrl* control, int row, const std::string& colourText) {
    if (!control || row == -1 || colourText.empty()) {
        return;
    }
    control->SetValue(ColourCellValue(colourText), static_cast<unsigned int>(row), kColor);
}
