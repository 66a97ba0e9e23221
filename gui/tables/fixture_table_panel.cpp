/*
 * Builds, marks and edits the rows of the fixtures table. FillRows sorts the scene's fixtures and
 * formats one row for each, and MarkRows then colours duplicate ids, overlapping patches and
 * fallback categories red in the store. That red is also what the tooltip code reads:
 * UpdateCellTooltip explains a cell only when it finds the colour. Cell writes go through the
 * control while reads come from the store, and a row index must mean the same fixture in the store
 * and in the row list.
 */
#include "gui/tables/fixture_table_panel.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/wupdlock.h>

#include "core/config/gui_config_services.h"
#include "core/gdtf/gdtf_cache.h"
#include "gui/shell/color_text.h"
#include "gui/shell/focus_utils.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"

namespace {

using namespace fixture_table;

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
    // An unreadable text is stored too, with an empty bundle, so it is parsed once and not on
    // every fill.
    if (it == swatches.end()) {
        wxBitmapBundle bundle;
        if (const std::optional<wxColour> colour = gui::ColourFromText(colourText)) {
            wxBitmap bitmap(16, 16);
            wxMemoryDC dc(bitmap);
            dc.SetBrush(wxBrush(*colour));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(0, 0, 16, 16);
            // The bitmap has to leave the device context before it is used elsewhere.
            dc.SelectObject(wxNullBitmap);
            bundle = wxBitmapBundle(bitmap);
        }
        it = swatches.emplace(colourText, bundle).first;
    }
    value << wxDataViewIconText(FromUtf8(colourText), it->second);
    return value;
}

// Collects the channel range of each patched row by universe, sorts the ranges by start and marks
// both rows of each overlapping pair. Old marks are cleared first, so a row whose patch was moved
// or removed loses its red.
void MarkDmxConflicts(ColorfulDataViewListStore& store) {
    const unsigned int count = store.GetItemCount();
    struct Range {
        long start;
        long end;
        unsigned int row;
    };
    std::map<long, std::vector<Range>> byUniverse;
    for (unsigned int row = 0; row < count; ++row) {
        store.ResetCellAttr(row, kUniverse);
        store.ResetCellAttr(row, kChannel);
        const long u = store.GetCellNumber(row, kUniverse);
        const long c = store.GetCellNumber(row, kChannel);
        if (u <= 0 || c <= 0) {
            continue;
        }
        // An empty or unreadable count counts one channel.
        const long footprint = store.GetCellNumber(row, kChannelCount, 1);
        if (footprint < 1) {
            continue;
        }
        // The end is inclusive: channel 10 with 4 channels covers 10 to 13, so another fixture may
        // start at 14 but clashes at 13.
        byUniverse[u].push_back({c, c + footprint - 1, row});
    }
    for (auto& [universe, ranges] : byUniverse) {
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        for (size_t f = 0; f < ranges.size(); ++f) {
            // Sorting by start lets the scan stop at the first range that begins after this one
            // ends. With 1-20, 5-6, 10-12 and 21-24, the first marks the second and third and
            // stops at 21, although 5-6 and 10-12 do not touch each other.
            for (size_t h = f + 1; h < ranges.size() && ranges[f].end >= ranges[h].start; ++h) {
                for (unsigned int row : {ranges[f].row, ranges[h].row}) {
                    store.SetCellTextColour(row, kUniverse, *wxRED, false);
                    store.SetCellTextColour(row, kChannel, *wxRED, false);
                }
            }
        }
    }
}

void MarkAutoFallbackCategories(ColorfulDataViewListStore& store, const std::vector<core::FixtureTableRow>& rows,
                                const MvrScene& scene) {
    const unsigned int count = store.GetItemCount();
    for (unsigned int row = 0; row < count; ++row) {
        store.ResetCellAttr(row, kCategory);
        // A store row beyond the row list has no uuid to look up, so it only loses its old mark.
        if (row >= rows.size()) {
            continue;
        }
        const auto it = scene.fixtures.find(rows[row].uuid);
        if (it != scene.fixtures.end() && it->second.categorySource == "AutoFallback") {
            store.SetCellTextColour(row, kCategory, *wxRED, false);
        }
    }
}

}  // namespace

namespace gui {

void FixtureTable::AppendColumns(ColorfulDataViewListStore& store, wxDataViewListCtrl* control,
                                 const std::vector<wxString>& titles) {
    for (int column = 0; column < kColumnCount; ++column) {
        // The types must match what WriteCell puts into a cell: an icon text, a long or a string,
        // chosen by the same two tests.
        store.AppendColumn(column == kColor ? "wxDataViewIconText" : IsIntegerColumn(column) ? "long" : "string");
    }
    store.SetNumberColumnsWhere(kColumnCount, SortsAsNumber);
    BuildFixtureTableColumns(control, titles);
    store.SetIconTextMaker(ColourCellValue);
}

void FixtureTable::FillRows(std::vector<Row>& rows, MvrScene& scene, UnitSystem distance, UnitSystem weight) {
    std::vector<const Fixture*> fixtures;
    fixtures.reserve(scene.fixtures.size());
    for (const auto& entry : scene.fixtures) {
        // These point into the scene's own map, so its fixtures must stay in place until the rows
        // are formatted below.
        fixtures.push_back(&entry.second);
    }
    SortFixtureRows(fixtures);

    // One footprint lookup per file and mode.
    std::map<std::pair<std::string, std::string>, int> footprints;
    const ChannelCountLookup channelCount = [&footprints](const std::string& path, const std::string& mode) {
        // The placeholder -1 goes in only for a new pair, and `added` then triggers the one real
        // lookup. A failed result is kept as well, so many fixtures on one unreadable file and
        // mode ask once.
        auto [it, added] = footprints.try_emplace({path, mode}, -1);
        if (added) {
            it->second = GetGdtfModeChannelCount(path, mode);
        }
        return it->second;
    };

    rows.clear();
    rows.reserve(fixtures.size());
    for (const Fixture* fixture : fixtures) {
        rows.emplace_back(fixture->uuid, FormatFixtureRow(*fixture, scene.basePath, distance, weight, channelCount));
    }
}

// The marks change attributes only: the control is repainted once at the
// end instead of being told about each row.
void FixtureTable::MarkRows(ColorfulDataViewListStore& store, const std::vector<Row>& rows, const MvrScene& scene) {
    const unsigned int count = store.GetItemCount();
    for (unsigned int row = 0; row < count; ++row) {
        if (const wxDataViewItemAttr* attr = store.FindRowAttr(row); attr && !attr->IsDefault()) {
            wxDataViewItemAttr reset;
            if (attr->HasBackgroundColour()) {
                // Only the background survives the reset; the row's text colour and font settings
                // are dropped.
                reset.SetBackgroundColour(attr->GetBackgroundColour());
            }
            store.RowAttr(row) = reset;
        }
        if (store.HasCellAttrs(row)) {
            // The other marked columns are cleared by the two helpers called at the end.
            store.ResetCellAttr(row, kFixtureId);
        }
    }

    // Rows by id: runs of one id longer than one row are duplicates.
    std::vector<std::pair<long, unsigned int>> byId;
    byId.reserve(count);
    for (unsigned int row = 0; row < count; ++row) {
        byId.emplace_back(store.GetCellNumber(row, kFixtureId), row);
    }
    // Pairs sort by id and then by row. Ids 5, 3, 5 in rows 0 to 2 become (3,1), (5,0), (5,2), and
    // the run of 5 marks rows 0 and 2.
    std::sort(byId.begin(), byId.end());
    for (size_t first = 0; first < byId.size();) {
        size_t end = first + 1;
        while (end < byId.size() && byId[end].first == byId[first].first)
            ++end;
        if (end - first > 1) {
            for (size_t i = first; i < end; ++i) {
                store.SetCellTextColour(byId[i].second, kFixtureId, *wxRED, false);
            }
        }
        first = end;
    }
    MarkDmxConflicts(store);
    MarkAutoFallbackCategories(store, rows, scene);
}

}  // namespace gui

void FixtureTablePanel::UpdateCellTooltip(const wxPoint& position) {
    std::string text;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    CellAt(position, item, column);
    if (item.IsOk() && column) {
        const int row = table_->ItemToRow(item);
        const unsigned int index = column->GetModelColumn();
        const wxDataViewItemAttr* attr = row >= 0 ? store_->FindCellAttr(row, index) : nullptr;
        // This must be the same red that MarkRows sets; another mark colour there would silence
        // the tooltips.
        if (attr && attr->HasColour() && attr->GetColour() == *wxRED) {
            if (index == kFixtureId) {
                text = "Duplicate Fixture ID. Each fixture must have a unique ID.";
            } else if (index == kUniverse || index == kChannel) {
                text = "DMX patch conflict detected. Universe and channel overlap with another fixture.";
            } else if (index == kCategory && static_cast<size_t>(row) < GetRows().size()) {
                const MvrScene& scene = GetServices().GetProjectSession().GetScene();
                if (const auto it = scene.fixtures.find(GetRows()[row].uuid); it != scene.fixtures.end()) {
                    text = FormatAutoCategoryNote(it->second);
                }
            }
        }
    }
    // Moving within one cell gives the same text, so the tooltip is set only when it changes.
    // Leaving a marked cell for a plain one sets the empty text.
    if (text != GetTooltipText()) {
        SetTooltipText(text);
    }
}

// The mode is chosen in a fixed order: the preferred mode if the file has it, then the row's
// current mode, then the first one named default or standard in any letter case, then the file's
// first mode. With modes Basic, Standard and Wide, a row showing Old and no preference gets
// Standard.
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
    for (unsigned int row = 0; row < GetRows().size() && row < store_->GetItemCount(); ++row) {
        if (GetRows()[row].gdtfPath != path) {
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
        // The count is written even when the mode stays, because the file may give that mode
        // another count than the cell shows. A negative count empties the cell.
        const int count = GetGdtfModeChannelCount(path, chosen);
        table_->SetValue(wxVariant(count >= 0 ? wxString::Format("%d", count) : wxString()), row, kChannelCount);
    }
}

void FixtureTablePanel::ReloadData() {
    ItemTablePanel::ReloadData();
    // Widening has to follow the reload, since it fits the columns to the new texts.
    WidenToFit({kLayer, kHangPos});
}

bool FixtureTablePanel::ActivateRow(int row) {
    if (row < 0) {
        return false;
    }
    // A drag in progress is ended first, so that it does not carry on behind the dialog.
    EndDrag();
    OpenEditDialog(row);
    return true;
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
        // The whole text has to be a number: "12a" fails and is written as 0.
        if (!FromUtf8(text).ToLong(&number)) {
            number = 0;
        }
        table_->SetValue(wxVariant(number), row, column);
    } else {
        table_->SetValue(wxVariant(FromUtf8(text)), row, column);
    }
}

void SetFixtureRowColor(wxDataViewListCtrl* control, int row, const std::string& colourText) {
    // An empty text leaves the cell as it is, whereas WriteCell with an empty text removes the
    // swatch.
    if (!control || row == -1 || colourText.empty()) {
        return;
    }
    control->SetValue(ColourCellValue(colourText), static_cast<unsigned int>(row), kColor);
}
