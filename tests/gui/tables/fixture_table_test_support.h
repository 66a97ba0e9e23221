#pragma once
// A shown frame with a notebook whose first page is the fixtures table over
// the process-wide settings store, a listener that records the scene
// notices, and helpers that drive the real list control. Every table test
// leaves the notice state, the selection lists and the unit settings as it
// found them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/fixture_table_rows.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/fixture_table_panel.h"
#include "tests/core/tables/fixture_table_test_support.h"
#include "tests/gui/shell/shell_test_support.h"

namespace tablegui {

// Records the scene notices delivered to it, in a viewer's place of the
// order (after the tables).
class RecordingListener : public scene_views::SceneViewListener {
public:
    RecordingListener() { scene_views::Subscribe(this, scene_views::ViewOrder::Viewer); }
    ~RecordingListener() override { scene_views::Unsubscribe(this); }
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    // Delivers what waits; the notices since the last Take.
    std::vector<scene_views::SceneNotice> Take() {
        scene_views::Flush();
        std::vector<scene_views::SceneNotice> taken = std::move(notices);
        notices.clear();
        return taken;
    }
    std::vector<scene_views::SceneNotice> notices;
};

// Delivers what waits and expects exactly one notice since the last Take:
// with exactly `changes` and given by `origin`.
inline void ExpectOneNotice(RecordingListener& listener, scene_views::SceneChanges changes, const void* origin) {
    const std::vector<scene_views::SceneNotice> notices = listener.Take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].changes, changes);
    if (origin) {
        EXPECT_EQ(notices[0].origins, std::vector<const void*>{origin});
    } else {
        EXPECT_TRUE(notices[0].origins.empty());
    }
}

// The process as a table test found it: an empty notice state while the
// test runs (the previous one back afterwards), and the four selection
// lists and the unit settings restored; the test starts with nothing
// selected.
class ScopedTableState {
public:
    ScopedTableState() {
        ConfigManager& config = ConfigManager::Get();
        selections_ = {config.GetSelectedFixtures(), config.GetSelectedTrusses(), config.GetSelectedSupports(),
                       config.GetSelectedSceneObjects()};
        for (const char* key : kUnitKeys)
            values_.push_back(config.GetValue(key));
        ClearSelections();
    }
    ~ScopedTableState() {
        ConfigManager& config = ConfigManager::Get();
        config.SetSelectedFixtures(selections_[0]);
        config.SetSelectedTrusses(selections_[1]);
        config.SetSelectedSupports(selections_[2]);
        config.SetSelectedSceneObjects(selections_[3]);
        for (size_t i = 0; i < values_.size(); ++i) {
            if (values_[i]) {
                config.SetValue(kUnitKeys[i], *values_[i]);
            } else {
                config.RemoveValue(kUnitKeys[i]);
            }
        }
    }
    static void ClearSelections() {
        ConfigManager& config = ConfigManager::Get();
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
        config.SetSelectedSupports({});
        config.SetSelectedSceneObjects({});
    }
    ScopedTableState(const ScopedTableState&) = delete;
    ScopedTableState& operator=(const ScopedTableState&) = delete;

private:
    static constexpr const char* kUnitKeys[] = {"ui_distance_unit_system", "ui_weight_unit_system"};
    scene_views::ScopedNoticeState notices_;
    std::vector<std::vector<std::string>> selections_;
    std::vector<std::optional<std::string>> values_;
};

// The first row the control shows at its top (-1 without rows).
inline int TopRow(wxDataViewListCtrl* table) {
    const wxDataViewItem top = table->GetTopItem();
    return top.IsOk() ? table->ItemToRow(top) : -1;
}

using tabletest::MakeFixture;

class FixtureTableTest : public ::testing::Test {
protected:
    ScopedTableState state;
    shelltest::ScopedHome home;
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    wxNotebook* notebook = nullptr;
    FixtureTablePanel* panel = nullptr;
    RecordingListener notices;
    std::vector<std::string> consoleLines;
    std::unique_ptr<console_sink::ScopedHandler> console;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetSelectedFixtures({});
        hoist_prompt::ClearRecordedCalls();
        console = std::make_unique<console_sink::ScopedHandler>(
            [this](const std::string& line) { consoleLines.push_back(line); });
    }
    void TearDown() override {
        if (frame) {
            frame->Destroy();
        }
        shelltest::Pump(3);
        config.GetScene().Clear();
        config.ClearHistory();
    }
    // Builds the frame and the panel over the current scene.
    void Show(wxSize size = wxSize(1500, 700)) {
        frame = new wxFrame(nullptr, wxID_ANY, "tables", wxDefaultPosition, size);
        notebook = new wxNotebook(frame, wxID_ANY);
        panel = new FixtureTablePanel(notebook, nullptr);
        FixtureTablePanel::SetInstance(panel);
        notebook->AddPage(panel, "Fixtures", true);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        notices.Take();
    }
    void AddFixtures(const std::vector<Fixture>& fixtures) {
        for (const Fixture& fixture : fixtures) {
            config.GetScene().fixtures[fixture.uuid] = fixture;
        }
    }
    // Numbered fixtures "F1".."Fn" with ids 1..n, so row i shows Fi+1.
    void AddNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            AddFixtures({MakeFixture("F" + std::to_string(i), "Fixture " + std::to_string(i), i)});
        }
    }
    wxDataViewListCtrl* Table() const { return panel->GetTableControl(); }
    ColorfulDataViewListStore* Store() const { return panel->GetStore(); }
    int RowOf(const std::string& uuid) const { return panel->FindRowByUuid(uuid); }
    std::string Cell(int row, int column) const {
        wxVariant value;
        Store()->GetValueByRow(value, row, column);
        if (value.GetType() == "long")
            return std::to_string(value.GetLong());
        if (value.GetType() == "wxDataViewIconText") {
            wxDataViewIconText text;
            text << value;
            return std::string(text.GetText().ToUTF8());
        }
        return std::string(value.GetString().ToUTF8());
    }
    // Types a text into a cell as an editor does (through the model).
    void TypeCell(int row, int column, const std::string& text) {
        Table()->SetValue(wxVariant(wxString::FromUTF8(text)), row, column);
    }
    // Selects rows as a user does: the control's selection, then its event.
    void UserSelects(const std::vector<int>& rows) {
        Table()->UnselectAll();
        for (int row : rows)
            Table()->SelectRow(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, Table(), wxDataViewItem());
        Table()->ProcessWindowEvent(event);
    }
    std::vector<int> SelectedRows() const {
        wxDataViewItemArray items;
        Table()->GetSelections(items);
        std::vector<int> rows;
        for (const auto& item : items)
            rows.push_back(Table()->ItemToRow(item));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<int> MarkedRows() const {
        std::vector<int> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            if (Store()->IsMarked(row))
                rows.push_back(static_cast<int>(row));
        }
        return rows;
    }
    bool CellIsRed(int row, int column) const {
        const wxDataViewItemAttr* attr = Store()->FindCellAttr(row, column);
        return attr && attr->HasColour() && attr->GetColour() == *wxRED;
    }
    // The rows' UUIDs in the order the control shows them.
    std::vector<std::string> DisplayedUuids() const {
        std::vector<std::pair<int, std::string>> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            const wxRect rect = Table()->GetItemRect(Store()->GetItem(row));
            rows.emplace_back(rect.y, panel->GetRows()[row].uuid);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> uuids;
        for (auto& entry : rows)
            uuids.push_back(entry.second);
        return uuids;
    }
};

}  // namespace tablegui
