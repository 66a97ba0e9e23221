// The "Layouts" pane on a shown frame with the prompts, messages and file
// dialogs answered: add, rename and delete with their refusals, what each
// reports, the orientation menu, templates out and in, and the undo step of
// every change.

#include "gui/layouts/layout_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "test_support.h"
#include "tests/gui/panels/pane_test_support.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Sets the page size to A4 and adds no elements, so a test that needs some fills them in itself.
layouts::LayoutDefinition Named(const std::string& name, bool landscape = true) {
    layouts::LayoutDefinition layout;
    layout.name = name;
    layout.pageSize = layouts::kPageSizeA4;
    layout.landscape = landscape;
    return layout;
}

// Every test starts from the same three layouts in the process-wide collection, in row order:
// "Plot" (landscape), "Truss" (portrait) and "Notes". The undo history is empty and the reports
// from building the pane are already dropped, so what a test then sees comes from its own actions.
class LayoutsPane : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the collection is filled and the pane is built, so the undo steps of
        // the pane's actions land in this test's own store, where CanUndo and Undo look for them.
        scopedStore = std::make_unique<layouts::ScopedProcessSettingsStore>(store);
        SetLayouts({Named("Plot"), Named("Truss", false), Named("Notes")});
        frame = new wxFrame(nullptr, wxID_ANY, "layouts", wxDefaultPosition, wxSize(500, 400));
        panel = new LayoutPanel(frame);
        // The name is copied out as UTF-8 because names such as "Rig é" must compare equal to the
        // literals. The handler captures the fixture, so the panel has to be gone before the
        // fixture is.
        panel->Bind(EVT_LAYOUT_SELECTED, [this](wxCommandEvent& event) {
            reported.push_back(std::string(event.GetString().ToUTF8()));
            EXPECT_EQ(event.GetEventObject(), panel);
        });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        Settle();
    }
    void TearDown() override {
        // The picker is static and outlives the panel. The orientation test's picker holds
        // references to that test's locals, which no longer exist here, so an empty one takes its
        // place.
        LayoutPanel::SetMenuPicker({});
        // A top-level window is not deleted inside Destroy but later, from the event loop. The
        // pump after it lets that happen while the collection and the store are still there.
        frame->Destroy();
        shelltest::Pump(3);
        // The collection is a process singleton, so layouts left in it would reach the next test.
        // It is emptied before the scoped store is given back.
        layouts::LayoutCollection::Instance().SetLayouts({});
        scopedStore.reset();
    }
    // Saves the list to the store and only then clears the history, so setting up leaves no undo
    // step and a later CanUndo speaks for the tested action alone. The panel is not reloaded here;
    // a test that needs fresh rows calls ReloadLayouts itself.
    void SetLayouts(std::vector<layouts::LayoutDefinition> list) {
        auto& collection = layouts::LayoutCollection::Instance();
        collection.SetLayouts(std::move(list));
        collection.SaveToConfig(store);
        store.ClearHistory();
    }
    // Lets the queued reports arrive, then forgets them.
    void Settle() {
        shelltest::Pump(5);
        reported.clear();
    }
    // Reads what the list shows, while Names reads the collection. The two can differ, for example
    // after an undo until ReloadLayouts has run.
    std::vector<std::string> Rows() const {
        std::vector<std::string> names;
        for (int r = 0; r < panel->GetList()->GetItemCount(); ++r)
            names.push_back(panel->RowName(r));
        return names;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& layout : layouts::LayoutCollection::Instance().GetLayouts())
            names.push_back(layout.name);
        return names;
    }
    std::string SelectedRow() const { return panel->RowName(panel->GetList()->GetSelectedRow()); }
    // Selecting a row from code sends no selection event, so the handler is called by hand with
    // the event a user's click would have produced.
    void Select(int row) {
        panel->GetList()->SelectRow(static_cast<unsigned>(row));
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, panel->GetList(), panel->GetList()->RowToItem(row));
        panel->OnSelectionChanged(event);
    }
    // Calls the handler directly and returns when it is done, dialogs included. Answers for the
    // dialogs and file choosers must therefore be queued before the call.
    void Press(void (LayoutPanel::*handler)(wxCommandEvent&)) {
        wxCommandEvent event(wxEVT_BUTTON);
        (panel->*handler)(event);
    }
    // Pumps first because reports are posted, not sent at once. It also empties the record, so
    // each call gives only what came since the last one: after Select(1) the first call gives
    // "Truss" and a second gives nothing.
    std::vector<std::string> Reports() {
        shelltest::Pump(5);
        std::vector<std::string> seen = reported;
        reported.clear();
        return seen;
    }
    // Text prompts are recorded in the same list as message boxes, so this may be the prompt
    // itself when no message followed it.
    std::string LastMessage() const { return responder.shown.empty() ? "" : responder.shown.back().message; }
    std::string LastTitle() const { return responder.shown.empty() ? "" : responder.shown.back().title; }

    // Members are built in this order and destroyed in reverse, so the home is in place before the
    // ConfigManager is built and stays until after it is gone.
    shelltest::ScopedHome home;
    ConfigManager store;
    std::unique_ptr<layouts::ScopedProcessSettingsStore> scopedStore;
    shelltest::ModalResponder responder;
    shelltest::ScopedFileChooser files;
    // Both windows are plain pointers because wxWidgets owns them: the panel is a child of the
    // frame and is deleted with it.
    wxFrame* frame = nullptr;
    LayoutPanel* panel = nullptr;
    std::vector<std::string> reported;
};

TEST_F(LayoutsPane, ListsTheCollectionAndReportsItsFirstLayout) {
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Plot", "Truss", "Notes"}));
    EXPECT_EQ(SelectedRow(), "Plot");
    EXPECT_EQ(panel->GetReportedLayout(), "Plot");
    ASSERT_EQ(panel->GetList()->GetColumnCount(), 1u);
    EXPECT_EQ(panel->GetList()->GetColumn(0)->GetTitle(), "Layout");

    Select(1);
    // Checked before any pump: a report sent directly from the handler would already be recorded
    // here.
    EXPECT_TRUE(reported.empty()) << "queued";
    EXPECT_EQ(Reports(), std::vector<std::string>{"Truss"});
    Select(1);
    EXPECT_TRUE(Reports().empty()) << "re-selecting the reported row posts nothing";
    // A reload keeps the remembered layout and reports it again.
    panel->ReloadLayouts();
    EXPECT_EQ(SelectedRow(), "Truss");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Truss"});
}

// However narrow the pane, every button shows its whole label: it keeps its
// best size and lies inside the pane (the buttons wrap into more rows).
TEST_F(LayoutsPane, ButtonLabelsAreNeverCut) {
    const std::vector<std::string> labels = {"Add", "Rename", "Delete", "Export template", "Import template"};
    for (const int width : {500, 240, 200, 160}) {
        // The same pane is narrowed step by step, so the buttons must wrap again from an earlier
        // layout, not just fit when first shown.
        frame->SetClientSize(width, 400);
        frame->Layout();
        shelltest::Pump(5);
        SCOPED_TRACE(width);
        // Starts at 0,0 because button positions are relative to the panel's client area, so the
        // two can be compared directly.
        const wxRect pane(wxPoint(0, 0), panel->GetClientSize());
        std::vector<std::string> seen;
        for (wxWindow* child : panel->GetChildren()) {
            auto* button = dynamic_cast<wxButton*>(child);
            if (!button) {
                continue;
            }
            seen.push_back(std::string(button->GetLabel().utf8_str()));
            const wxSize best = button->GetBestSize();
            EXPECT_GE(button->GetSize().GetWidth(), best.GetWidth()) << seen.back();
            EXPECT_GE(button->GetSize().GetHeight(), best.GetHeight()) << seen.back();
            // Inside the pane as far as the pane is wider than the button.
            EXPECT_GE(button->GetPosition().x, 0) << seen.back();
            // A button with a best width of 155 in a pane of 160 gives 165, so its right edge is
            // not checked. Its left edge, size and bottom still are.
            if (best.GetWidth() + 10 <= pane.GetWidth()) {
                EXPECT_LE(button->GetRect().GetRight(), pane.GetRight()) << seen.back();
            }
            EXPECT_LE(button->GetRect().GetBottom(), pane.GetBottom()) << seen.back();
        }
        // Compares the order as well as the labels, and would also catch a button that the loop
        // never met.
        EXPECT_EQ(seen, labels);
        // The list keeps room for its rows above the buttons.
        EXPECT_GT(panel->GetList()->GetSize().GetHeight(), 100);
    }
}

TEST_F(LayoutsPane, AddWithItsRefusals) {
    struct Case {
        const char* what;
        bool cancel;
        std::string typed;
        std::string message;  // empty: none shown
        bool added;
    };
    // The cases share one collection and one history, so the one that adds a layout must come
    // last: after it, the checks that nothing can be undone would fail for any refusal that
    // followed. It also shows that names are compared with case.
    const std::vector<Case> cases = {
        {"existing name", false, "Truss", "Layout already exists.", false},
        {"empty entry", false, "", "", false},
        {"cancelled", true, "Stage", "", false},
        {"the same name in other case", false, "truss", "", true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = Names();
        responder.shown.clear();
        if (c.cancel) {
            responder.Answer(wxID_CANCEL);
        } else {
            responder.AnswerWith(panetest::TypeText(c.typed));
        }
        Press(&LayoutPanel::OnAddLayout);
        // Asserted, not just expected, because the next line reads element 0.
        ASSERT_GE(responder.shown.size(), 1u) << c.what;
        EXPECT_EQ(responder.shown[0].title, "Add Layout") << c.what;
        // One dialog is the name prompt alone; two are the prompt and the refusal after it.
        EXPECT_EQ(responder.shown.size(), c.message.empty() ? 1u : 2u) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(LastMessage(), c.message) << c.what;
            EXPECT_EQ(LastTitle(), "Add Layout") << c.what;
        }
        if (!c.added) {
            EXPECT_EQ(Names(), before) << c.what;
            EXPECT_FALSE(store.CanUndo()) << c.what;
            EXPECT_TRUE(Reports().empty()) << c.what;
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes", "truss"}));
    // A reference into the collection's own list, so it is read before the undo below changes that
    // list.
    const layouts::LayoutDefinition& added = layouts::LayoutCollection::Instance().GetLayouts().back();
    EXPECT_TRUE(added.landscape);
    EXPECT_EQ(added.pageSize, layouts::kPageSizeA4);
    EXPECT_FALSE(added.HasElements());
    EXPECT_EQ(SelectedRow(), "truss");
    EXPECT_EQ(Reports(), std::vector<std::string>{"truss"});

    // Undo takes the layout away; the reload after it (as the main window
    // runs one) finds the remembered name gone and reports row 0.
    EXPECT_EQ(store.Undo(), "add layout");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"}));
    panel->ReloadLayouts();
    EXPECT_EQ(SelectedRow(), "Plot");
    EXPECT_EQ(panel->GetReportedLayout(), "Plot");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Plot"});
}

TEST_F(LayoutsPane, RenameWithItsRefusals) {
    // Selecting "Truss" makes it both the selected and the remembered layout. Its report is
    // dropped so that the check after the rename sees only the new name.
    Select(1);
    Settle();
    struct Case {
        const char* what;
        bool cancel;
        std::string typed;
        std::string message;
    };
    // Typing the layout's own name ends quietly, while the name of another layout brings a
    // message. None of the four may change a name or push a step.
    for (const Case& c :
         std::vector<Case>{{"cancelled", true, "Rig", ""},
                           {"empty", false, "", ""},
                           {"unchanged", false, "Truss", ""},
                           {"another layout's name", false, "Notes", "Layout name is not available."}}) {
        responder.shown.clear();
        if (c.cancel) {
            responder.Answer(wxID_CANCEL);
        } else {
            responder.AnswerWith(panetest::TypeText(c.typed));
        }
        Press(&LayoutPanel::OnRenameLayout);
        ASSERT_GE(responder.shown.size(), 1u) << c.what;
        EXPECT_EQ(responder.shown[0].title, "Rename Layout") << c.what;
        // With no refusal the last dialog is the prompt, whose recorded message is empty, so the
        // quiet cases match "".
        EXPECT_EQ(LastMessage(), c.message) << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"})) << c.what;
        EXPECT_FALSE(store.CanUndo()) << c.what;
    }
    // This answer looks into the open dialog before filling it in, which is the only moment the
    // proposed name can be read.
    responder.AnswerWith([](wxDialog* dialog) {
        auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
        EXPECT_EQ(std::string(entry->GetValue().ToUTF8()), "Truss") << "the current name is proposed";
        entry->SetValue(wxString::FromUTF8("Rig é"));
        return static_cast<int>(wxID_OK);
    });
    Press(&LayoutPanel::OnRenameLayout);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Rig é", "Notes"}));
    EXPECT_EQ(SelectedRow(), "Rig é");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Rig é"});
    EXPECT_EQ(store.Undo(), "rename layout");
    // Only the collection is checked: no reload has run since the undo, so the rows are not
    // compared.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"}));
}

TEST_F(LayoutsPane, DeleteKeepsOrMovesTheRememberedLayout) {
    // Deleting another layout keeps the remembered one.
    Select(1);
    Settle();
    // Bypasses the Select helper on purpose: "Notes" is selected but "Truss" stays the remembered
    // layout. The delete must take the selected row and then bring the selection back to "Truss".
    panel->GetList()->SelectRow(2);  // "Notes", not reported
    Press(&LayoutPanel::OnDeleteLayout);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss"}));
    EXPECT_EQ(SelectedRow(), "Truss");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Truss"});
    EXPECT_EQ(store.Undo(), "delete layout");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"}));
    // The undo put "Notes" back in the collection; the reload brings the rows in line before the
    // next part selects by row number.
    panel->ReloadLayouts();
    Settle();

    // Deleting the reported one selects row 0 and reports it.
    Select(1);
    Settle();
    Press(&LayoutPanel::OnDeleteLayout);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Notes"}));
    EXPECT_EQ(SelectedRow(), "Plot");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Plot"});

    // The last layout stays.
    SetLayouts({Named("Only")});
    panel->ReloadLayouts();
    Settle();
    Press(&LayoutPanel::OnDeleteLayout);
    EXPECT_EQ(LastMessage(), "Cannot delete the last layout.");
    EXPECT_EQ(LastTitle(), "Delete Layout");
    EXPECT_EQ(Names(), std::vector<std::string>{"Only"});
    EXPECT_FALSE(store.CanUndo());
}

TEST_F(LayoutsPane, OrientationFromTheRowMenu) {
    // One list for each menu opened, flattened in order: a top-level item with false, then its
    // radio items with their check marks.
    std::vector<std::vector<std::pair<std::string, bool>>> shown;
    // Stands for a menu closed without a choice. The picker captures it by reference, so changing
    // it later changes what the next right click picks.
    int choose = wxID_NONE;
    LayoutPanel::SetMenuPicker([&](LayoutPanel&, wxMenu& menu) {
        std::vector<std::pair<std::string, bool>> entries;
        for (wxMenuItem* item : menu.GetMenuItems()) {
            entries.push_back({std::string(item->GetItemLabelText().ToUTF8()), false});
            if (wxMenu* sub = item->GetSubMenu()) {
                for (wxMenuItem* radio : sub->GetMenuItems()) {
                    EXPECT_EQ(radio->GetKind(), wxITEM_RADIO);
                    entries.push_back({std::string(radio->GetItemLabelText().ToUTF8()), radio->IsChecked()});
                }
            }
        }
        shown.push_back(entries);
        return choose;
    });
    // A negative row becomes an invalid item, which is what a click beside the rows carries.
    auto rightClick = [&](int row) {
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, panel->GetList(),
                              row < 0 ? wxDataViewItem() : panel->GetList()->RowToItem(row));
        panel->OnContextMenu(event);
    };
    rightClick(-1);
    EXPECT_TRUE(shown.empty()) << "beside the rows: no menu";

    rightClick(1);  // "Truss", portrait
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::vector<std::pair<std::string, bool>>{
                            {"Orientation", false}, {"Vertical", true}, {"Horizontal", false}}));
    EXPECT_EQ(SelectedRow(), "Truss");
    EXPECT_TRUE(Reports().empty()) << "nothing chosen";
    EXPECT_FALSE(store.CanUndo());

    choose = LayoutPanel::kHorizontalId;
    rightClick(1);
    EXPECT_TRUE(layouts::LayoutCollection::Instance().GetLayouts()[1].landscape);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Truss"});
    rightClick(1);  // the checked one again: still reported
    // Index 2 is "Horizontal", after the "Orientation" parent and "Vertical". The menu is built
    // anew on each click, so it now shows the orientation chosen just before.
    EXPECT_EQ(shown.back()[2], (std::pair<std::string, bool>{"Horizontal", true}));
    EXPECT_EQ(Reports(), std::vector<std::string>{"Truss"});
    EXPECT_EQ(panel->GetReportedLayout(), "Plot") << "the menu does not change the remembered layout";

    // One change, one undo step: the orientation chosen again changed nothing.
    EXPECT_EQ(store.Undo(), "change layout orientation");
    EXPECT_FALSE(store.CanUndo());
    EXPECT_FALSE(layouts::LayoutCollection::Instance().GetLayouts()[1].landscape);

    // The orientation a layout already has pushes no step either.
    choose = LayoutPanel::kVerticalId;
    rightClick(1);
    EXPECT_FALSE(layouts::LayoutCollection::Instance().GetLayouts()[1].landscape);
    EXPECT_FALSE(store.CanUndo());
}

TEST_F(LayoutsPane, TemplatesOutAndIn) {
    testsupport::TempDir dir;
    // A copy, since auto drops the reference; the edits reach the collection only through
    // SetLayouts below.
    auto list = layouts::LayoutCollection::Instance().GetLayouts();
    list[0].textViews.push_back({});
    list[0].textViews[0].id = 4;
    list[0].textViews[0].frame = {10, 20, 100, 50};
    list[0].textViews[0].text = "Front of house";
    SetLayouts(list);
    const std::string path = (dir.path() / "plot.json").string();
    files.Answer(path);
    Press(&LayoutPanel::OnExportTemplate);
    ASSERT_EQ(files.requests.size(), 1u);
    // Built from the name of the layout being exported, here the first row.
    EXPECT_EQ(files.requests[0].defaultFile, "Plot.json");
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Export layout template");
    EXPECT_EQ(std::string(files.requests[0].wildcard.ToUTF8()), "JSON files (*.json)|*.json");
    EXPECT_TRUE(files.requests[0].save);
    EXPECT_TRUE(files.requests[0].overwritePrompt);
    EXPECT_TRUE(responder.shown.empty());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(store.CanUndo()) << "an export changes nothing";

    files.Answer(path);
    Press(&LayoutPanel::OnImportTemplate);
    // Requests pile up over the test: index 0 was the export and index 1 is this import.
    EXPECT_TRUE(files.requests[1].mustExist);
    // The file holds a layout named "Plot", which is taken, so the import gets a number added and
    // leaves the first one alone.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes", "Plot (2)"}));
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetLayouts().back().textViews.at(0).text, "Front of house");
    EXPECT_EQ(SelectedRow(), "Plot (2)");
    EXPECT_TRUE(reported.empty()) << "queued";
    EXPECT_EQ(Reports(), std::vector<std::string>{"Plot (2)"});
    EXPECT_EQ(store.Undo(), "import layout template");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"}));

    // Refused files show the collection's reason and leave no undo step.
    struct Case {
        const char* what;
        std::string content;  // none: the file is missing
        bool exists;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"no layouts", "{\"layouts\": []}", true,
              "Could not import layout template.\nTemplate does not contain any layouts."},
             {"unreadable", "", false, "Could not import layout template.\nCould not open template file."}}) {
        const std::string bad = (dir.path() / "bad.json").string();
        // Both cases use the same path, so the file written by the first must go before the second
        // can stand for a missing one. Removing a file that is not there is no error.
        std::filesystem::remove(bad);
        if (c.exists)
            std::ofstream(bad) << c.content;
        responder.shown.clear();
        files.Answer(bad);
        Press(&LayoutPanel::OnImportTemplate);
        EXPECT_EQ(LastMessage(), c.message) << c.what;
        EXPECT_EQ(LastTitle(), "Import template") << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes"})) << c.what;
        EXPECT_FALSE(store.CanUndo()) << c.what;
    }
    // Cancel: nothing.
    responder.shown.clear();
    // No answer was queued for the file chooser this time, which makes it act as cancelled.
    Press(&LayoutPanel::OnImportTemplate);
    EXPECT_TRUE(responder.shown.empty());
    EXPECT_EQ(Names().size(), 3u);
}

// Each change is its own undo step: an unrelated edit pushed after it and
// undone leaves the layout change in place.
TEST_F(LayoutsPane, UnrelatedUndoKeepsLayoutChanges) {
    responder.AnswerWith(panetest::TypeText("Stage"));
    Press(&LayoutPanel::OnAddLayout);
    // The step is pushed before the edit, so undoing it returns to a state that already holds
    // "Stage".
    store.PushUndoState("unrelated");
    store.GetScene().fixtures["f1"].name = "changed";
    EXPECT_EQ(store.Undo(), "unrelated");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plot", "Truss", "Notes", "Stage"}));

    // The add left "Stage" selected, so the row to delete has to be chosen anew.
    Select(0);
    Settle();
    Press(&LayoutPanel::OnDeleteLayout);
    store.PushUndoState("unrelated");
    EXPECT_EQ(store.Undo(), "unrelated");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Truss", "Notes", "Stage"}));
}

TEST_F(LayoutsPane, ALargeTemplateImportsAndLists) {
    testsupport::TempDir dir;
    auto big = Named("Big");
    // Ids run from 1 to 10000 without repeats, and the positions wrap to stay within 800 by 500: i
    // = 1234 gives x 434 and y 234.
    for (int i = 0; i < 10000; ++i) {
        layouts::LayoutTextDefinition text;
        text.id = i + 1;
        text.frame = {i % 800, i % 500, 30, 20};
        big.textViews.push_back(text);
    }
    SetLayouts({Named("Plot"), big});
    const std::string path = (dir.path() / "big.json").string();
    // Exported straight from the collection because the panel's own export works on its current
    // layout, and "Big" was never selected.
    ASSERT_TRUE(layouts::LayoutCollection::Instance().ExportTemplate("Big", path));
    files.Answer(path);
    Press(&LayoutPanel::OnImportTemplate);
    // The test calls no reload after SetLayouts, so these rows show that the import itself
    // refreshes the list.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Plot", "Big", "Big (2)"}));
    EXPECT_EQ(layouts::LayoutCollection::Instance().GetLayouts().back().textViews.size(), 10000u);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Big (2)"});
}

}  // namespace
