// The small modal dialogs under Xvfb, driven through their real widgets:
// "Select Columns" (order, check marks, Up / Down, Select / Deselect All)
// and the export pickers; when they are part of the build, also the
// add-fixture and address dialogs. Names come back byte for byte whatever
// the locale.

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listbox.h>

#include "gui/dialogs/column_selection_dialog.h"
#include "gui/dialogs/export_list_dialogs.h"
#include "tests/gui/shell/shell_test_support.h"

// The add-fixture and address dialogs are tested when they are part of the
// build (tests/CMakeLists.txt defines the flags).
#ifdef CORVALUME_HAS_ADD_FIXTURE_DIALOG
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "gui/dialogs/add_fixture_dialog.h"
#endif
#ifdef CORVALUME_HAS_ADDRESS_DIALOG
#include <wx/textctrl.h>

#include "gui/dialogs/address_dialog.h"
#endif

namespace {

// The dialog reports columns as indices into this list, so Type is 2 wherever it stands on screen.
const std::vector<std::string> kTitles = {"Id", "Name", "Type", "Layer"};
// UTF-8 written as byte escapes, with two-byte and three-byte characters. A hex escape swallows
// every hex digit after it, so text placed directly behind one must not begin with 0-9 or a-f.
const std::string kAccented = "Modo B\xC3\xA1sico \xE2\x80\x94 \xC3\x91";

// Folds order and check marks into one list, for example "Type +" for a checked entry and "Name -"
// for an unchecked one, so one comparison covers both.
std::vector<std::string> Entries(const ColumnSelectionDialog& dialog) {
    std::vector<std::string> entries;
    wxCheckListBox* list = dialog.GetList();
    for (unsigned int i = 0; i < list->GetCount(); ++i) {
        entries.push_back(std::string(list->GetString(i).ToUTF8()) + (list->IsChecked(i) ? " +" : " -"));
    }
    return entries;
}

// Finds a button among the dialog's direct children by its exact label and runs its click handling
// before returning. Buttons nested in a panel would not be found.
void Press(wxWindow* dialog, const wxString& label) {
    for (wxWindow* child : dialog->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button && button->GetLabel() == label) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            // An event built by hand has no source, so the button is set as a real click would
            // have it.
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
            return;
        }
    }
    // Not fatal: the test goes on, and later assertions may fail as a consequence of the missing
    // button.
    ADD_FAILURE() << "no button " << label.ToUTF8();
}

// The process runs its tests in the C locale, as many desktops do.
class CLocale {
public:
    // The query returns a pointer that the next setlocale call may overwrite, so the name is
    // copied into the member before the switch to "C".
    CLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    // The locale belongs to the whole process, so it must be put back or the tests that follow
    // would run in "C" too.
    ~CLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

}  // namespace

// The dialogs are built but never shown; the list and its results can be read straight after
// construction.
TEST(ColumnSelectionDialog, SavedColumnsFirstCheckedThenTheRest) {
    struct Case {
        const char* name;
        std::vector<int> order;
        std::vector<std::string> entries;
        std::vector<int> result;
    };
    // In the third row {7, -1, 1} only 1 is a valid index, so Name comes first and checked, and
    // the rest follow unchecked in title order. An empty order is a case of its own: everything is
    // checked.
    const Case cases[] = {
        {"saved order", {2, 0}, {"Type +", "Id +", "Name -", "Layer -"}, {2, 0}},
        {"nothing saved", {}, {"Id +", "Name +", "Type +", "Layer +"}, {0, 1, 2, 3}},
        {"out of range skipped", {7, -1, 1}, {"Name +", "Id -", "Type -", "Layer -"}, {1}},
        {"repeated index once", {3, 3}, {"Layer +", "Id -", "Name -", "Type -"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSelectionDialog dialog(nullptr, kTitles, c.order);
        EXPECT_EQ(std::string(dialog.GetTitle().ToUTF8()), "Select Columns");
        EXPECT_EQ(Entries(dialog), c.entries);
        EXPECT_EQ(dialog.GetSelectedColumns(), c.result);
        // GetOrder covers all columns, checked or not, while GetSelectedColumns holds only the
        // checked ones.
        EXPECT_EQ(dialog.GetOrder().size(), kTitles.size());
    }
}

TEST(ColumnSelectionDialog, MovingEntriesKeepsTheirMarkAndColumn) {
    ColumnSelectionDialog dialog(nullptr, kTitles, {2, 0});
    wxCheckListBox* list = dialog.GetList();
    const std::vector<std::string> start = {"Type +", "Id +", "Name -", "Layer -"};

    // Nothing selected, Up on the first, Down on the last: no change.
    Press(&dialog, "Up");
    Press(&dialog, "Down");
    EXPECT_EQ(Entries(dialog), start);
    list->SetSelection(0);
    Press(&dialog, "Up");
    EXPECT_EQ(Entries(dialog), start);
    // The last entry of four, so Down has nowhere to move it.
    list->SetSelection(3);
    Press(&dialog, "Down");
    EXPECT_EQ(Entries(dialog), start);
    EXPECT_EQ(dialog.GetSelectedColumns(), (std::vector<int>{2, 0}));

    list->SetSelection(0);
    Press(&dialog, "Down");
    EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"Id +", "Type +", "Name -", "Layer -"}));
    // The selection travels with the moved entry, so pressing Down again would move the same one
    // further.
    EXPECT_EQ(list->GetSelection(), 1);
    // Indices name the column, not the row: Id now stands first, so 0 comes before 2.
    EXPECT_EQ(dialog.GetSelectedColumns(), (std::vector<int>{0, 2}));
    EXPECT_EQ(dialog.GetOrder(), (std::vector<int>{0, 2, 1, 3}));

    // Layer, unchecked, moves above Name. The order becomes 0, 2, 3, 1 and its mark stays off.
    list->SetSelection(3);
    Press(&dialog, "Up");
    EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"Id +", "Type +", "Layer -", "Name -"}));
    EXPECT_EQ(dialog.GetOrder(), (std::vector<int>{0, 2, 3, 1}));

    Press(&dialog, "Select All");
    // Checking everything keeps the arranged order instead of returning to title order.
    EXPECT_EQ(dialog.GetSelectedColumns(), (std::vector<int>{0, 2, 3, 1}));
    Press(&dialog, "Deselect All");
    EXPECT_TRUE(dialog.GetSelectedColumns().empty());
}

TEST(ColumnSelectionDialog, OkInAModalRunReturnsWhatWasChosen) {
    shelltest::ModalResponder responder;
    // With no saved order all three columns start checked, so the result below comes from the
    // changes made during the modal run.
    ColumnSelectionDialog dialog(nullptr, {"Id", kAccented, "Type"}, {});
    // Unchecks Id and moves Type above the accented entry. The list then reads Id, Type, accented,
    // and the checked columns are 2 and 1.
    responder.AnswerWith([&](wxDialog* shown) {
        auto* list = static_cast<ColumnSelectionDialog*>(shown)->GetList();
        list->Check(0, false);
        list->SetSelection(2);
        Press(shown, "Up");
        return static_cast<int>(wxID_OK);
    });
    // Ending the modal run does not destroy the dialog, which lives on the stack, so its choices
    // can still be read afterwards.
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetSelectedColumns(), (std::vector<int>{2, 1}));
    // The accented title was pushed down to row 2 and must still have the same bytes.
    EXPECT_EQ(std::string(dialog.GetList()->GetString(2).ToUTF8()), kAccented);
}

TEST(ExportListDialogs, TitlesFirstEntrySelectedAndTheChosenName) {
    // Declared before the dialogs, so it is destroyed after them and they live entirely in the "C"
    // locale.
    CLocale locale;
    ExportFixtureDialog fixtures(nullptr, {"Only Wash"});
    ExportObjectDialog objects(nullptr, {"Stage", kAccented});
    ExportTrussDialog trusses(nullptr, {});
    EXPECT_EQ(std::string(fixtures.GetTitle().ToUTF8()), "Export Fixture");
    EXPECT_EQ(std::string(objects.GetTitle().ToUTF8()), "Export Object");
    EXPECT_EQ(std::string(trusses.GetTitle().ToUTF8()), "Export Truss");

    // One name, OK without touching the list: that name.
    shelltest::ModalResponder responder;
    responder.Answer(wxID_OK);
    ASSERT_EQ(fixtures.ShowModal(), wxID_OK);
    EXPECT_EQ(fixtures.GetSelectedName(), "Only Wash");

    // The first entry is selected from construction on, without a modal run.
    EXPECT_EQ(objects.GetSelectedName(), "Stage");
    objects.GetList()->SetSelection(1);
    EXPECT_EQ(objects.GetSelectedName(), kAccented);
    // With the selection cleared the name is empty, the same answer as for a list with no entries.
    objects.GetList()->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(objects.GetSelectedName(), "");
    EXPECT_EQ(trusses.GetSelectedName(), "");
    EXPECT_EQ(trusses.GetList()->GetCount(), 0u);
}

#ifdef CORVALUME_HAS_ADD_FIXTURE_DIALOG
TEST(AddFixtureDialog, ModesUnitsIdsAndAccentedModes) {
    CLocale locale;
    // With no modes to offer, the mode is an empty string and the control stays empty.
    AddFixtureDialog none(nullptr, "Wash", {});
    EXPECT_EQ(none.GetModeControl()->GetCount(), 0u);
    EXPECT_EQ(none.GetMode(), "");

    // The conversion is explicit because a plain narrow string would be read through the current
    // locale, and "C" cannot carry the accented bytes.
    AddFixtureDialog dialog(nullptr, wxString::FromUTF8(kAccented), {"Standard", kAccented});
    EXPECT_EQ(dialog.GetMode(), "Standard");
    dialog.GetModeControl()->SetSelection(1);
    EXPECT_EQ(dialog.GetMode(), kAccented);
    EXPECT_EQ(dialog.GetFixtureName(), kAccented);

    struct Units {
        int typed;
        int kept;
    };
    // The count is held within 1 to 9999: 0 and -3 become 1, and 10000 becomes 9999.
    for (const Units& u : {Units{0, 1}, Units{1, 1}, Units{9999, 9999}, Units{10000, 9999}, Units{-3, 1}}) {
        dialog.GetUnitsControl()->SetValue(u.typed);
        EXPECT_EQ(dialog.GetUnitCount(), u.kept) << u.typed;
    }
    struct Id {
        const char* text;
        long long id;
    };
    // The id is read from the leading number, so "12ab" gives 12. Text with no leading number
    // gives 0, and negative ids are kept.
    for (const Id& c : {Id{"-5", -5}, Id{"", 0}, Id{"12ab", 12}, Id{"abc", 0}}) {
        dialog.GetFixtureIdControl()->SetValue(c.text);
        EXPECT_EQ(static_cast<long long>(dialog.GetFixtureId()), c.id) << c.text;
    }
}
#endif

#ifdef CORVALUME_HAS_ADDRESS_DIALOG
TEST(AddressDialog, ShowsTheAddressAndReadsLeadingNumbers) {
    AddressDialog dialog(nullptr, 3, 17);
    EXPECT_EQ(std::string(dialog.GetTitle().ToUTF8()), "Edit Address");
    EXPECT_EQ(std::string(dialog.GetUniverseField()->GetValue().ToUTF8()), "3");
    EXPECT_EQ(std::string(dialog.GetChannelField()->GetValue().ToUTF8()), "17");
    // Read from the untouched fields, so the numbers survive the trip through text.
    EXPECT_EQ(dialog.GetUniverse(), 3);
    EXPECT_EQ(dialog.GetChannel(), 17);
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks are skipped and trailing text is ignored, so " 9" gives 9 and "2x" gives 2.
    // There is no lower limit: -4 comes back as it is.
    for (const Case& c : {Case{"2x", 2}, Case{"", 0}, Case{"abc", 0}, Case{"-4", -4}, Case{" 9", 9}}) {
        dialog.GetChannelField()->SetValue(c.text);
        EXPECT_EQ(dialog.GetChannel(), c.value) << c.text;
    }
}
#endif
