#pragma once
// A shown frame with a notebook whose first page is the fixtures table over
// the process-wide settings store, recording viewers in the view slots, and
// helpers that drive the real list control.

#include <algorithm>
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

struct RecordingViewer3D : SceneViewer3DView {
    std::vector<std::vector<std::string>> selections;
    int updates = 0;
    void SetSelectedUuids(const std::vector<std::string>& uuids) override { selections.push_back(uuids); }
    void UpdateScene() override { ++updates; }
    void RefreshView() override {}
};

struct RecordingViewer2D : SceneViewer2DView {
    std::vector<std::vector<std::string>> selections;
    void SetSelectedUuids(const std::vector<std::string>& uuids) override { selections.push_back(uuids); }
};

using tabletest::MakeFixture;

class FixtureTableTest : public ::testing::Test {
protected:
    shelltest::ScopedHome home;
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    wxNotebook* notebook = nullptr;
    FixtureTablePanel* panel = nullptr;
    RecordingViewer3D viewer3D;
    RecordingViewer2D viewer2D;
    std::unique_ptr<scene_views::ScopedViews> views;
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
        views.reset();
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
        views = std::make_unique<scene_views::ScopedViews>(panel, nullptr, nullptr, nullptr, &viewer3D, &viewer2D);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        viewer3D.selections.clear();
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
        if (value.GetType() == "long") return std::to_string(value.GetLong());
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
        for (int row : rows) Table()->SelectRow(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, Table(), wxDataViewItem());
        Table()->ProcessWindowEvent(event);
    }
    std::vector<int> SelectedRows() const {
        wxDataViewItemArray items;
        Table()->GetSelections(items);
        std::vector<int> rows;
        for (const auto& item : items) rows.push_back(Table()->ItemToRow(item));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<int> MarkedRows() const {
        std::vector<int> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            if (Store()->IsMarked(row)) rows.push_back(static_cast<int>(row));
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
            rows.emplace_back(rect.y, panel->GetRowUuids()[row]);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> uuids;
        for (auto& entry : rows) uuids.push_back(entry.second);
        return uuids;
    }
};

}  // namespace tablegui
