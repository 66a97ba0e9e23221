// The patch dialog of the viewers and the address dialog of the fixtures
// table: what they show and read back, and the patch stored through the one
// helper as one undoable step that marks the project modified and is said
// once through the scene notice.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "core/tables/fixture_patch.h"
#include "gdtf_test_archives.h"
#include "test_support.h"
#include "gui/dialogs/address_dialog.h"
#include "gui/dialogs/fixture_patch_dialog.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

// Checks the patch dialogs on two levels. The first two tests build a dialog without showing it
// and compare its field texts and the numbers read back from them. The fixture-based tests run
// EditFixturePatch on one fixture kept under "F" in the shared ConfigManager: replies are queued
// in a ModalResponder before the call, and the stored fixture, the undo history, the dirty flag
// and the recorded scene notices are compared afterwards. The last test checks the overrun
// arithmetic alone, with plain numbers and no dialog.
Fixture Patched(const std::string& address, int id = 7) {
    Fixture fixture;
    fixture.uuid = "F";
    fixture.name = "Spot 7";
    fixture.fixtureId = id;
    fixture.address = address;
    return fixture;
}

TEST(FixturePatchDialog, ShowsTheAddressSplitAtDots) {
    struct Case {
        const char* address;
        const char* universe;
        const char* channel;
    };
    // Empty parts are skipped, so "..5" has 5 as its first number and no channel. Parts after the
    // second are ignored, and a part that is no number reads as 0, as the A of "A.7" does.
    const Case cases[] = {{"3.101", "3", "101"}, {"..5", "5", "0"}, {"1.2.3", "1", "2"},
                          {"A.7", "0", "7"},     {"", "0", "0"},    {"12", "12", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The id -5 has to appear unchanged: the dialog neither clamps nor hides a negative id.
        FixturePatchDialog dialog(nullptr, Patched(c.address, -5));
        EXPECT_EQ(dialog.GetTitle(), "Spot 7");
        EXPECT_EQ(dialog.GetIdField()->GetValue(), "-5");
        EXPECT_EQ(dialog.GetUniverseField()->GetValue(), c.universe);
        EXPECT_EQ(dialog.GetChannelField()->GetValue(), c.channel);
    }
    FixturePatchDialog dialog(nullptr, Patched("1.1"));
    struct Read {
        const char* text;
        int value;
    };
    // The id is read from the whole text: trailing letters or a number too large for an int give 0
    // instead of a partial value, while surrounding blanks are tolerated.
    for (const Read& r : {Read{"12abc", 0}, Read{"-5", -5}, Read{"", 0}, Read{"99999999999", 0}, Read{" 42 ", 42}}) {
        SCOPED_TRACE(r.text);
        dialog.GetIdField()->SetValue(r.text);
        EXPECT_EQ(dialog.GetFixtureId(), r.value);
    }
}

TEST(AddressDialog, ReadsTheLeadingNumber) {
    AddressDialog dialog(nullptr, 3, 17);
    EXPECT_EQ(dialog.GetTitle(), "Edit Address");
    EXPECT_EQ(dialog.GetUniverseField()->GetValue(), "3");
    EXPECT_EQ(dialog.GetChannelField()->GetValue(), "17");
    // Unlike the id field of the patch dialog, this one takes the leading digits, so "2x" is 2
    // here where "12abc" is 0 there.
    for (const auto& [text, value] : std::vector<std::pair<const char*, int>>{{"2x", 2}, {"abc", 0}, {"-4", -4}}) {
        dialog.GetChannelField()->SetValue(text);
        EXPECT_EQ(dialog.GetChannel(), value) << text;
    }
}

// The scene notices delivered while it lives.
class NoticeRecorder : public scene_views::SceneViewListener {
public:
    // Subscribes for its whole lifetime; the destructor has to unsubscribe, or the notice code
    // would be left holding a pointer to a dead listener.
    NoticeRecorder() { scene_views::Subscribe(this, scene_views::ViewOrder::Viewer); }
    ~NoticeRecorder() override { scene_views::Unsubscribe(this); }
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    // Flushes first so that notices still pending are delivered into the list, then hands the list
    // over and leaves it empty. Each call therefore reports just what came since the previous one,
    // which the table-driven test relies on when it expects one notice per case.
    std::vector<scene_views::SceneNotice> Take() {
        scene_views::Flush();
        return std::exchange(notices, {});
    }
    std::vector<scene_views::SceneNotice> notices;
};

// Member order matters here: the private home is in place before ConfigManager::Get() is called,
// and the recorder, declared last, is destroyed first and so unsubscribes while the notice state
// still exists.
class EditFixturePatchTest : public ::testing::Test {
protected:
    scene_views::ScopedNoticeState noticeState;
    shelltest::ScopedHome home;
    ConfigManager& config = ConfigManager::Get();
    shelltest::ModalResponder dialogs;
    NoticeRecorder recorder;

    // Gives a known start: one fixture with id 7 at 3.101, no undo steps and a project that counts
    // as saved. Tests with a case table also call it by hand, because the framework runs it once
    // per test and not once per case.
    void SetUp() override {
        config.GetScene().Clear();
        config.GetScene().fixtures["F"] = Patched("3.101");
        config.ClearHistory();
        config.MarkSaved();
    }
    void TearDown() override {
        config.GetScene().Clear();
        config.ClearHistory();
    }
    // Queues a reply for a dialog that has yet to open. The lambda copies the pointers and not the
    // characters, so the texts must live until the dialog is shown; string literals do.
    void Answer(const char* id, const char* universe, const char* channel) {
        dialogs.AnswerWith([=](wxDialog* shown) {
            auto* patch = dynamic_cast<FixturePatchDialog*>(shown);
            if (!patch)
                return wxID_CANCEL;
            patch->GetIdField()->SetValue(id);
            patch->GetUniverseField()->SetValue(universe);
            patch->GetChannelField()->SetValue(channel);
            return wxID_OK;
        });
    }
    // Looks the fixture up anew on each call, so a check made after Undo does not read through an
    // old reference.
    const Fixture& Stored() { return config.GetScene().fixtures.at("F"); }
};

TEST_F(EditFixturePatchTest, UnchangedOkAndCancelRecordNothing) {
    dialogs.Answer(wxID_OK);
    EXPECT_FALSE(EditFixturePatch(nullptr, config, "F"));
    EXPECT_EQ(Stored().address, "3.101");
    // The channel is really changed before the cancel, so this shows that a typed value is
    // dropped, not merely that nothing was typed.
    dialogs.AnswerWith([](wxDialog* shown) {
        static_cast<FixturePatchDialog*>(shown)->GetChannelField()->SetValue("9");
        return wxID_CANCEL;
    });
    EXPECT_FALSE(EditFixturePatch(nullptr, config, "F"));
    EXPECT_EQ(Stored().address, "3.101");
    EXPECT_FALSE(config.CanUndo());
    EXPECT_FALSE(config.IsDirty());
    // An unknown uuid returns false before a dialog opens, which is why the count below stays at
    // two.
    EXPECT_FALSE(EditFixturePatch(nullptr, config, "missing"));
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(EditFixturePatchTest, ResultsGoThroughThePatchHelper) {
    struct Case {
        const char* id;
        const char* universe;
        const char* channel;
        int storedId;
        std::string address;
    };
    // Changing the id alone is enough for an edit: the last case keeps 3.101 and turns id 7 into
    // 0. In the 600 case the result is the first channel of the next universe, 2.1, and not the
    // arithmetic 2.88.
    const Case cases[] = {
        {"7", "3", "0", 7, ""},       // channel 0 clears the address
        {"7", "1", "", 7, ""},        // so does an empty channel
        {"7", "1", "600", 7, "2.1"},  // wrapped like the table's address editor
        {"12abc", "3", "101", 0, "3.101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.universe + "." + c.channel);
        SetUp();
        Answer(c.id, c.universe, c.channel);
        EXPECT_TRUE(EditFixturePatch(nullptr, config, "F"));
        // Said once, as a command: every view follows, the viewer too.
        const std::vector<scene_views::SceneNotice> given = recorder.Take();
        ASSERT_EQ(given.size(), 1u);
        EXPECT_EQ(given[0].changes, scene_views::kFixturesChanged);
        EXPECT_TRUE(given[0].origins.empty());
        EXPECT_EQ(Stored().address, c.address);
        EXPECT_EQ(Stored().fixtureId, c.storedId);
        EXPECT_TRUE(config.IsDirty());
        // The whole edit is one undo step, so a single Undo brings the old address back.
        EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
        EXPECT_EQ(config.Undo(), "edit fixture");
        EXPECT_EQ(Stored().address, "3.101");
    }
}

// A 27-channel fixture: an address at which its channels would pass 512 is
// not stored as typed; the question offers the next universe or the dialog
// again.
TEST_F(EditFixturePatchTest, AnAddressRunningPastTheUniverseIsQuestioned) {
    // The footprint comes from the fixture's GDTF mode, so a real archive with one mode of 27
    // channels is written. From 505 the last channel is 505 + 27 - 1 = 531, past 512; from 486 it
    // is exactly 512 and still fits.
    testsupport::TempDir dir;
    const std::filesystem::path gdtf = dir / "Big.gdtf";
    ASSERT_TRUE(gdtftest::WriteModesGdtf(gdtf, "Big", {{"Full", 27}}));
    const std::string question =
        "Spot 7 needs 27 channels: at 12.505 it would run to channel 531, past the end of universe 12.\n\n"
        "Patch it at 13.1 instead? Choose No to change the address.";
    struct Case {
        const char* label;
        std::vector<int> answers;  // to the questions, in turn
        const char* retyped;       // the channel typed when the dialog comes back
        std::string address;       // stored; empty: nothing stored
    };
    const Case cases[] = {
        {"fits", {}, nullptr, "12.486"},
        {"next universe", {wxID_YES}, nullptr, "13.1"},
        {"changed", {wxID_NO}, "486", "12.486"},
        {"given up", {wxID_NO}, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        // SetUp has just replaced the fixture, so its GDTF file and mode must be set again for
        // each case.
        Fixture& fixture = config.GetScene().fixtures.at("F");
        fixture.gdtfSpec = PathToUtf8String(gdtf);
        fixture.gdtfMode = "Full";
        // Replies are queued in the order the dialogs appear: the patch dialog, the question, then
        // the patch dialog again after a No. The "given up" case queues nothing for that last
        // dialog and expects the old address to stay.
        Answer("7", "12", c.answers.empty() ? "486" : "505");
        for (int answer : c.answers)
            dialogs.Answer(answer);
        if (c.retyped)
            Answer("7", "12", c.retyped);
        // The record of shown dialogs runs on across cases; emptied here, index 0 is this case's
        // first patch dialog and index 1 its question.
        dialogs.shown.clear();
        EXPECT_EQ(EditFixturePatch(nullptr, config, "F"), !c.address.empty());
        EXPECT_EQ(Stored().address, c.address.empty() ? "3.101" : c.address);
        // The patch dialog, then per question the question and the dialog
        // again when the answer was No.
        std::vector<std::string> titles{"Spot 7"};
        for (int answer : c.answers) {
            titles.push_back("DMX patch");
            if (answer == wxID_NO)
                titles.push_back("Spot 7");
        }
        std::vector<std::string> shown;
        for (const auto& entry : dialogs.shown)
            shown.push_back(entry.title);
        EXPECT_EQ(shown, titles);
        if (!c.answers.empty()) {
            EXPECT_EQ(dialogs.shown[1].message, question);
        }
        EXPECT_EQ(config.GetHistory().UndoCount(), c.address.empty() ? 0u : 1u);
    }
}

TEST(PatchOverrun, FindsFootprintsRunningPast512) {
    struct Case {
        int universe, channel, footprint;
        bool overrun;
        int last;
        const char* next;
    };
    // The last channel is channel + footprint - 1, so 512 with 2 channels ends at 513. A footprint
    // of 600 from channel 1 is still offered 2.1, although it would not fit there either. A
    // universe, channel or footprint below 1 is never an overrun: 0.505 with 27 channels reports
    // none.
    const Case cases[] = {
        {12, 505, 27, true, 531, "13.1"}, {12, 486, 27, false, 0, ""}, {1, 512, 1, false, 0, ""},
        {1, 512, 2, true, 513, "2.1"},    {1, 600, 27, false, 0, ""},  // 600 is 2.88 by the channel rule
        {1, 1, 600, true, 600, "2.1"},    {0, 505, 27, false, 0, ""},  {12, 0, 27, false, 0, ""},
        {12, 505, -1, false, 0, ""},      {12, 505, 0, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.universe) + "." + std::to_string(c.channel) + " x" + std::to_string(c.footprint));
        const std::optional<PatchOverrun> overrun = FindPatchOverrun(c.universe, c.channel, c.footprint);
        // The expected last channel and next address count just for overruns; the other rows carry
        // 0 and an empty text as fillers.
        ASSERT_EQ(overrun.has_value(), c.overrun);
        if (overrun) {
            EXPECT_EQ(overrun->lastChannel, c.last);
            EXPECT_EQ(core::dmx::Format(overrun->next), c.next);
        }
    }
}

}  // namespace
