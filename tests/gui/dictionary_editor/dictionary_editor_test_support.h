/*
 * Gives GUI tests a dictionary editor that needs no user: it works on a temporary library, and the
 * file chooser, colour chooser and modal dialogs get the answers the test has queued. SetUp
 * installs the choosers, shows a parent frame and writes two empty dictionaries; the test then
 * writes its own data and calls Open. Answers have to be queued before the action that asks for
 * them, because the events sent here are handled before the call returns. What was asked is kept
 * in fileRequests and dialogs.shown for later checks. TearDown destroys the windows before it
 * removes the choosers.
 */
#pragma once
// The dictionary editor over a temporary library, for the tests that drive
// it: the dialog opened on a shown frame, the file and colour choosers and
// the framework's modal dialogs answered by the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <regex>

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include "core/base/path_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_dictionary.h"
#include "gdtf_test_archives.h"
#include "gui/dictionary_editor/dictionary_edit_dialog.h"
#include "gui/shell/child_windows.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/tables/colorful_store.h"
#include "screen_read.h"
#include "tests/core/dictionaries/dictionary_test_library.h"
#include "tests/gui/shell/shell_test_support.h"

namespace dicteditortest {

namespace fs = std::filesystem;

inline std::string U(const fs::path& path) { return PathToUtf8String(path); }

constexpr int kDownloadCommand = 6034;

// A GDTF file with a type name and the given modes.
inline fs::path WriteGdtf(const fs::path& path, const std::string& typeName, const std::vector<std::string>& modes) {
    std::string content = "<DMXModes>";
    for (const std::string& mode : modes) {
        content += "<DMXMode Name=\"" + mode +
                   "\"><DMXChannels><DMXChannel Offset=\"1\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>"
                   "</DMXChannels></DMXMode>";
    }
    content += "</DMXModes>";
    fs::create_directories(path.parent_path());
    // An empty type name leaves the Name attribute out altogether instead of writing an empty one,
    // so a test can have a file without a type name.
    const std::string attributes = typeName.empty() ? std::string() : "Name=\"" + typeName + "\"";
    EXPECT_TRUE(gdtftest::WriteZip(path, {{"description.xml", gdtftest::GdtfDescription(attributes, content)}}));
    return path;
}

class DictionaryEditorTest : public ::testing::Test {
protected:
    shelltest::ScopedHome home;
    dictionarytest::TemporaryLibrary library;
    testsupport::TempDir tmp;
    // Declared after tmp because its initialiser reads tmp.path() and members are initialised in
    // declaration order.
    testsupport::ScopedEnv tmpEnv{"TMPDIR", tmp.path().string()};
    shelltest::ModalResponder dialogs;
    wxFrame* frame = nullptr;
    DictionaryEditDialog* dialog = nullptr;
    // Used front to back, one per opened chooser. An entry holding nullopt, or an empty queue,
    // counts as Cancel.
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<file_chooser::FileRequest> fileRequests;
    std::deque<std::optional<wxColour>> colourAnswers;
    int downloads = 0;

    void SetUp() override {
        file_chooser::SetFileChooser([this](wxWindow*, const file_chooser::FileRequest& request) {
            // The request is recorded before the answer is looked up, so cancelled choosers show
            // up in fileRequests as well.
            fileRequests.push_back(request);
            std::optional<std::string> answer;
            if (!fileAnswers.empty()) {
                answer = fileAnswers.front();
                fileAnswers.pop_front();
            }
            return answer;
        });
        colour_chooser::SetColourChooser([this](wxWindow*, const wxColour&) {
            std::optional<wxColour> answer;
            if (!colourAnswers.empty()) {
                answer = colourAnswers.front();
                colourAnswers.pop_front();
            }
            return answer;
        });
        frame = new wxFrame(nullptr, wxID_ANY, "main window", wxPoint(0, 0), wxSize(400, 300));
        frame->Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ++downloads; }, kDownloadCommand);
        frame->Show();
        // Both user dictionaries exist, so that no load falls back to the base.
        WriteFixtures("{}");
        WriteTrusses("{}");
    }
    void TearDown() override {
        // Still null in a test that did not call Open.
        if (dialog) {
            dialog->Destroy();
        }
        frame->Destroy();
        // Destroy only schedules the deletion of a top-level window, so the event loop has to run
        // for the windows to go.
        shelltest::Pump(5);
        // The installed lambdas capture this fixture and must not outlive it.
        file_chooser::SetFileChooser({});
        colour_chooser::SetColourChooser({});
    }

    fs::path Fixtures() const { return library.writable / "fixtures"; }
    fs::path FixturesFile() const { return Fixtures() / "gdtf_dictionary.json"; }
    fs::path TrussesFile() const { return library.writable / "trusses/truss_dictionary.json"; }
    fs::path Outside(const std::string& name) const { return library.dir / "outside" / name; }

    void WriteFixtures(const std::string& entries) {
        // A failed ASSERT leaves only this helper, so the test itself carries on with the failure
        // recorded.
        ASSERT_TRUE(testsupport::WriteFileBytes(FixturesFile(), dictionarytest::DictionaryText("fixtures", entries)));
    }
    void WriteTrusses(const std::string& entries) {
        ASSERT_TRUE(testsupport::WriteFileBytes(TrussesFile(), dictionarytest::DictionaryText("trusses", entries)));
    }
    nlohmann::json Stored(const fs::path& path) const {
        // Throws when the file is not valid JSON. The entries are copied out before the parsed
        // temporary is gone.
        return nlohmann::json::parse(testsupport::ReadFileBytes(path))["entries"];
    }

    // Kept apart from SetUp so that a test can put its dictionaries in place before the editor
    // comes up and loads them.
    void Open() {
        dialog = new DictionaryEditDialog(frame);
        dialog->SetPosition(wxPoint(0, 0));
        dialog->Show();
        shelltest::PumpUntil([this] { return dialog->IsShownOnScreen(); });
        shelltest::Pump(20);
    }
    wxDataViewListCtrl* Fx() const { return dialog->GetFixturesList(); }
    ColorfulDataViewListStore* FxStore() const { return dialog->GetFixturesStore(); }
    std::string Cell(int row, int column) const { return FxStore()->GetCellText(row, column); }
    std::vector<std::string> Column(ColorfulDataViewListStore* store, int column) const {
        std::vector<std::string> texts;
        for (unsigned int i = 0; i < store->GetItemCount(); ++i) {
            texts.push_back(store->GetCellText(i, column));
        }
        return texts;
    }
    // Hands the button's event straight to its handlers, without a real mouse click. The call
    // returns after the handlers have run, including the modal dialogs they open.
    void Click(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    void Activate(wxDataViewListCtrl* list, int row, int column) {
        // The row is a store row, which RowToItem maps to its item, so sorting the view does not
        // change which entry is meant.
        wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_ACTIVATED, list, list->GetColumn(column), list->RowToItem(row));
        list->ProcessWindowEvent(event);
    }
    void AnswerChoice(int index) {
        dialogs.AnswerWith([index](wxDialog* shown) {
            auto* choice = dynamic_cast<wxSingleChoiceDialog*>(shown);
            // Cancelling a dialog of another kind stops the flow, so a wrong order of questions
            // shows up as a test failure.
            if (!choice) {
                return wxID_CANCEL;
            }
            choice->SetSelection(index);
            return wxID_OK;
        });
    }
    // The choices of the last single-choice dialog answered through AnswerChoiceSeeing.
    std::vector<std::string> seenChoices;
    void AnswerChoiceSeeing(int index) {
        dialogs.AnswerWith([this, index](wxDialog* shown) {
            auto* choice = dynamic_cast<wxSingleChoiceDialog*>(shown);
            if (!choice) {
                return wxID_CANCEL;
            }
            seenChoices.clear();
            for (wxListBox* list : ChildrenOfType<wxListBox>(choice)) {
                for (unsigned int i = 0; i < list->GetCount(); ++i) {
                    seenChoices.push_back(std::string(list->GetString(i).ToUTF8()));
                }
            }
            choice->SetSelection(index);
            return wxID_OK;
        });
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const auto& shown : dialogs.shown) {
            titles.push_back(shown.title);
        }
        return titles;
    }
    // The screen rectangle of a cell.
    wxRect CellOnScreen(wxDataViewListCtrl* list, int row, int column) const {
        // GetItemRect answers in the list's client coordinates, so the position has to be
        // converted before the screen is read there.
        wxRect rect = list->GetItemRect(list->RowToItem(row), list->GetColumn(column));
        rect.SetPosition(list->ClientToScreen(rect.GetPosition()));
        return rect;
    }
};

}  // namespace dicteditortest
