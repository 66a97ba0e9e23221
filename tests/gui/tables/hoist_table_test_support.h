/*
 * Runs the hoist table in a real frame while a script stands in for the person at the dialogs.
 * SetUp resets the shared config and installs the asker, the test fills the scene, and Show()
 * builds the window and drops the notices this caused. The helpers then select rows or send
 * control events, and the panel's reactions are read from the store, the scene, the notices and
 * the asker's records. TearDown destroys the window before it takes the asker away.
 */
#pragma once
// A shown frame with the hoist table over the process-wide settings store,
// a recording notice listener, a scripted asker for its dialogs and helpers that drive
// the real list control.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/hoist_table_rows.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/hoist_load_prompt.h"
#include "gui/tables/hoist_table_panel.h"
#include "gui/tables/table_asker.h"
#include "tests/core/tables/hoist_test_support.h"
#include "tests/gui/shell/shell_test_support.h"
#include "tests/gui/tables/fixture_table_test_support.h"

namespace hoistgui {

using hoisttest::MakeSupport;

// Answers the table's dialogs from queues and records what was asked.
class ScriptedTableAsker : public ITableAsker {
public:
    // An entry without a value plays a cancelled dialog, and so does an empty queue. A forgotten
    // answer therefore ends the dialog and does not block the test.
    std::deque<std::optional<int>> picks;
    std::deque<std::optional<std::string>> texts;
    // An empty queue counts as no.
    std::deque<bool> answers;
    std::deque<std::optional<std::string>> files;
    // One record for all dialogs; what the fields hold depends on the method that filled it.
    struct Asked {
        std::string caption;
        std::string text;
        std::vector<std::string> choices;
        // Stays -1 for dialogs that have no preselected entry.
        int initial = -1;
    };
    std::vector<Asked> asked;
    // Kept apart from the questions, so a message does not move asked.back().
    std::vector<Asked> messages;

    std::optional<int> ChooseOne(wxWindow*, const std::string& message, const std::string& caption,
                                 const std::vector<std::string>& choices, int initial) override {
        // The arguments arrive as message, then caption, while the record starts with the caption.
        asked.push_back({caption, message, choices, initial});
        if (picks.empty())
            return std::nullopt;
        // Copied out first, because pop_front() destroys the entry.
        auto pick = picks.front();
        picks.pop_front();
        return pick;
    }
    std::optional<std::string> EnterText(wxWindow*, const std::string& message, const std::string& caption,
                                         const std::string& initial) override {
        asked.push_back({caption, message, {}, -1});
        // The prefilled text is kept as the only choice, which is where tests look for it.
        asked.back().choices.push_back(initial);
        if (texts.empty())
            return std::nullopt;
        auto text = texts.front();
        texts.pop_front();
        return text;
    }
    // Here the caption comes before the text, unlike in the two methods above.
    bool AskYesNo(wxWindow*, const std::string& caption, const std::string& text) override {
        asked.push_back({caption, text, {}, -1});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseOpenFile(wxWindow*, const std::string& message, const std::string& folder,
                                              const std::string& wildcard) override {
        // The record is reused: caption holds the message, text the wildcard and choices the start
        // folder.
        asked.push_back({message, wildcard, {folder}, -1});
        if (files.empty())
            return std::nullopt;
        auto file = files.front();
        files.pop_front();
        return file;
    }
    // Only recorded; it takes nothing from the queues.
    void Message(wxWindow*, const std::string& caption, const std::string& text, long) override {
        messages.push_back({caption, text, {}, -1});
    }
};

class HoistTableTest : public ::testing::Test {
protected:
    tablegui::ScopedTableState state;
    // Members are built in the order they are declared, so the home and the profiles are in place
    // before config is fetched below.
    shelltest::ScopedHome home;
    hoisttest::ScopedProfiles profiles{hoisttest::kTwoPresets};
    // One object shared by the whole process, which is why SetUp and TearDown both clear it.
    ConfigManager& config = ConfigManager::Get();
    // Stays null in a test that never calls Show(). The windows belong to wxWidgets: destroying
    // the frame deletes the notebook and the panel too.
    wxFrame* frame = nullptr;
    wxNotebook* notebook = nullptr;
    HoistTablePanel* panel = nullptr;
    tablegui::RecordingListener notices;
    ScriptedTableAsker asker;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetSelectedSupports({});
        // Tests that need imperial units set them after this and before Show().
        config.SetValue("ui_distance_unit_system", "metric");
        config.SetValue("ui_weight_unit_system", "metric");
        hoist_prompt::ClearRecordedCalls();
        table_asker::Set(&asker);
    }
    void TearDown() override {
        if (frame) {
            frame->Destroy();
        }
        // Destroy() only schedules a frame for deletion. Pumping events lets that happen while the
        // asker and the scene still exist.
        shelltest::Pump(3);
        // The asker is a member and ends with the test, so the global pointer must not outlive it.
        table_asker::Set(nullptr);
        config.GetScene().Clear();
        config.ClearHistory();
    }
    void Show(wxSize size = wxSize(1500, 700)) {
        frame = new wxFrame(nullptr, wxID_ANY, "hoists", wxDefaultPosition, size);
        notebook = new wxNotebook(frame, wxID_ANY);
        panel = new HoistTablePanel(notebook, nullptr);
        HoistTablePanel::SetInstance(panel);
        notebook->AddPage(panel, "Hoists", true);
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
        // Opening the table may send notices of its own, and tests should count only those that
        // follow.
        notices.Take();
    }
    // Writes straight into the scene under the uuid, so a second support with the same uuid
    // replaces the first. An open table needs ReloadData() to show it.
    void Add(const Support& support) { config.GetScene().supports[support.uuid] = support; }
    // Supports "H1".."Hn" named "Hoist 1".."Hoist n", so row i shows Hi+1.
    void AddNumbered(int count) {
        for (int i = 1; i <= count; ++i) {
            Add(MakeSupport("H" + std::to_string(i), "Hoist " + std::to_string(i), "LX1"));
        }
    }
    // A reference to the live support, so tests can also write through it. An unknown uuid throws.
    Support& Stored(const std::string& uuid) { return config.GetScene().supports.at(uuid); }
    wxDataViewListCtrl* Table() const { return panel->GetTableControl(); }
    ColorfulDataViewListStore* Store() const { return panel->GetStore(); }
    // Gives the store row, which need not be the position on the screen after a sort.
    int RowOf(const std::string& uuid) const { return panel->FindRowByUuid(uuid); }
    std::string Cell(int row, int column) const { return Store()->GetCellText(row, column); }
    std::string CellOf(const std::string& uuid, int column) const { return Cell(RowOf(uuid), column); }
    void UserSelects(const std::vector<int>& rows) {
        Table()->UnselectAll();
        for (int row : rows)
            Table()->SelectRow(row);
        // Sent once after all rows are selected, so the panel handles the finished selection and
        // not each row in turn.
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, Table(), wxDataViewItem());
        Table()->ProcessWindowEvent(event);
    }
    void SelectUuids(const std::vector<std::string>& uuids) {
        std::vector<int> rows;
        // Rows are looked up before UserSelects clears the old selection.
        for (const auto& uuid : uuids)
            rows.push_back(RowOf(uuid));
        UserSelects(rows);
    }
    // A right click on a cell, as the control reports it.
    void RightClick(int row, int column) {
        // The selection is left as it is, so the panel decides between the selected rows and the
        // clicked one.
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, Table(), Table()->GetColumn(column),
                              Store()->GetItem(row));
        Table()->ProcessWindowEvent(event);
    }
    bool LoadIsRed(int row) const {
        // Null when the cell has no attribute of its own, which counts as not red.
        const wxDataViewItemAttr* attr = Store()->FindCellAttr(row, hoist_table::kLoad);
        return attr && attr->HasColour() && attr->GetColour() == *wxRED;
    }
    // Reads the marks in the store, which are separate from the control's own selection, in
    // ascending row order.
    std::vector<int> MarkedRows() const {
        std::vector<int> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            if (Store()->IsMarked(row))
                rows.push_back(static_cast<int>(row));
        }
        return rows;
    }
    std::vector<std::string> DisplayedUuids() const {
        std::vector<std::pair<int, std::string>> rows;
        for (unsigned int row = 0; row < Store()->GetItemCount(); ++row) {
            // The height on the screen reveals the sorted order. A row scrolled out of view has no
            // usable rectangle, so the whole table must fit the window.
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

}  // namespace hoistgui
