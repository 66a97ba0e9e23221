#pragma once
// A shown frame with one item table (scene objects or trusses) over the
// process-wide settings store, a recording notice listener, a scripted asker and a
// private user cache and TMPDIR, with helpers that drive the real list
// control and read its pixels back from the screen.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/table_asker.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"
#include "tests/gui/tables/fixture_table_test_support.h"
#include "tests/gui/tables/hoist_table_test_support.h"
#include "viewer2d/viewer2d_types.h"

namespace itemgui {

// The screen pixels of one cell, as the X server shows them now (the
// framework's screen device context may hand back what a window showed
// when it was first drawn).
inline wxImage GrabCell(wxDataViewListCtrl* table, ColorfulDataViewListStore* store, int row, int column) {
    const wxRect rect = table->GetItemRect(store->GetItem(row), table->GetColumn(column));
    return testsupport::ReadScreen(
        wxRect(table->ClientToScreen(rect.GetPosition()), wxSize(std::max(rect.width, 1), std::max(rect.height, 1))));
}

inline int CountColour(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b)
                ++n;
    return n;
}

template <class Panel>
class ItemTableTest : public ::testing::Test {
protected:
    tablegui::ScopedTableState state;
    shelltest::ScopedHome home;
    // The user cache for previews and truss files; only the tests that need
    // it point XDG_CACHE_HOME there (GTK stops repainting the list when the
    // variable changes under it).
    testsupport::TempDir cache;
    testsupport::TempDir tmp;
    testsupport::TempDir library;
    testsupport::ScopedEnv tmpEnv{"TMPDIR", PathToUtf8String(tmp.path())};
    testsupport::ScopedEnv libraryEnv{"CORVALUME_LIBRARY_PATH", PathToUtf8String(library.path())};
    ConfigManager& config = ConfigManager::Get();
    wxFrame* frame = nullptr;
    wxNotebook* notebook = nullptr;
    Panel* panel = nullptr;
    tablegui::RecordingListener notices;
    hoistgui::ScriptedTableAsker asker;
    std::vector<std::string> consoleLines;
    std::unique_ptr<console_sink::ScopedHandler> console;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetSelectedTrusses({});
        config.SetSelectedSceneObjects({});
        config.SetValue("ui_distance_unit_system", "metric");
        config.SetValue("ui_weight_unit_system", "metric");
        hoist_prompt::ClearRecordedCalls();
        table_asker::Set(&asker);
        console = std::make_unique<console_sink::ScopedHandler>(
            [this](const std::string& line) { consoleLines.push_back(line); });
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        shelltest::Pump(3);
        table_asker::Set(nullptr);
        console.reset();
        config.GetScene().Clear();
        config.ClearHistory();
    }
    void Show(wxSize size = wxSize(1500, 700)) {
        frame = new wxFrame(nullptr, wxID_ANY, "items", wxDefaultPosition, size);
        notebook = new wxNotebook(frame, wxID_ANY);
        panel = new Panel(notebook, nullptr);
        Panel::SetInstance(panel);
        notebook->AddPage(panel, "Items", true);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        notices.Take();
    }
    // The names of the undo steps, oldest first (each undone and redone).
    std::vector<std::string> UndoSteps() {
        std::vector<std::string> steps;
        while (config.CanUndo())
            steps.insert(steps.begin(), config.Undo());
        for (size_t i = 0; i < steps.size(); ++i)
            config.Redo();
        return steps;
    }
    wxDataViewListCtrl* Table() const { return panel->GetTableControl(); }
    ColorfulDataViewListStore* Store() const { return panel->GetStore(); }
    int RowOf(const std::string& uuid) const { return panel->FindRowByUuid(uuid); }
    std::string Cell(int row, int column) const { return Store()->GetCellText(row, column); }
    std::string CellOf(const std::string& uuid, int column) const { return Cell(RowOf(uuid), column); }
    void UserSelects(const std::vector<int>& rows) {
        Table()->UnselectAll();
        for (int row : rows)
            Table()->SelectRow(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, Table(), wxDataViewItem());
        Table()->ProcessWindowEvent(event);
    }
    void SelectUuids(const std::vector<std::string>& uuids) {
        std::vector<int> rows;
        for (const auto& uuid : uuids)
            rows.push_back(RowOf(uuid));
        UserSelects(rows);
    }
    void RightClick(int row, int column) {
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, Table(), Table()->GetColumn(column),
                              Store()->GetItem(row));
        Table()->ProcessWindowEvent(event);
    }
    // Sorts by a column header as a click does: the control orders the view
    // and reports the sort.
    void SortBy(int column, bool ascending) {
        wxDataViewColumn* header = Table()->GetColumn(column);
        header->SetSortOrder(ascending);
        Store()->Resort();
        wxDataViewEvent event(wxEVT_DATAVIEW_COLUMN_SORTED, Table(), header);
        Table()->ProcessWindowEvent(event);
        shelltest::Pump(3);
    }
    std::vector<int> MarkedRows() const {
        std::vector<int> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            if (Store()->IsMarked(row))
                rows.push_back(static_cast<int>(row));
        }
        return rows;
    }
    // The UUIDs in the order the control shows the rows.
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
    // Waits until the row shows the selection colour on the screen; then
    // the share of its Name cell in that colour.
    double SelectedShare(int row) {
        auto share = [&] {
            const wxImage image = GrabCell(Table(), Store(), row, 0);
            return image.IsOk() ? double(CountColour(image, 0, 255, 255)) / (image.GetWidth() * image.GetHeight())
                                : 0.0;
        };
        frame->Raise();
        Table()->Refresh();
        Table()->Update();
        shelltest::Pump(20);
        shelltest::PumpUntil([&] {
            frame->Raise();
            Table()->Refresh();
            return share() > 0.0;
        });
        return share();
    }
};

}  // namespace itemgui
