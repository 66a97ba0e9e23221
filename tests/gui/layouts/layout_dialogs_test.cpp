// The layout element dialogs driven through their real widgets: the "2D
// View Editor" and its frame scale, "Edit Legend", "Edit Event Table",
// "Edit Text" with its size steps and editor colours, the image choice; and
// rendered layout texts read back pixel by pixel.
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include <gtest/gtest.h>

#include "core/scene/scene_view_refresh.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/config/config_manager.h"
#include "gui/layouts/dialogs/layout_2d_view_dialog.h"
#include "gui/layouts/dialogs/layout_event_table_dialog.h"
#include "gui/layouts/dialogs/layout_image_prompt.h"
#include "gui/layouts/dialogs/layout_legend_edit_dialog.h"
#include "gui/layouts/dialogs/layout_text_dialog.h"
#include "gui/layouts/layout_image_loading.h"
#include "gui/panels/layer_panel.h"
#include "gui/panels/summary_panel.h"
#include "gui/shell/dialog_screen_fit.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/layouttextutils.h"
#include "screen_read.h"
#include "tests/gui/shell/shell_test_support.h"
#include "test_support.h"

namespace {

using shelltest::Pump;
using shelltest::PumpUntil;

// The event goes straight into the button's handler chain, so the dialog's handler has finished
// when this returns and no pumping is needed. A null button is reported as a fatal failure, but
// ASSERT_TRUE leaves only this helper: the calling test carries on with its next statement.
void Click(wxWindow* button) {
    ASSERT_TRUE(button);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Gives each dialog test a shown parent frame. The notice state is a member, so it exists before
// SetUp builds any window and outlives everything TearDown destroys. Dialogs made on the stack in
// a test body are gone before TearDown runs, so the frame is never deleted under them.
class DialogTest : public ::testing::Test {
protected:
    // The canvases and panes made here listen in this notice state.
    scene_views::ScopedNoticeState noticeState;

    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(400, 300));
        frame->Show();
    }
    // Destroy on a top-level window only queues the deletion. Pumping the event loop here lets it
    // happen inside this test rather than in the middle of the next one.
    void TearDown() override {
        frame->Destroy();
        Pump(3);
    }
    wxFrame* frame = nullptr;
};

// --- Edit Legend ----------------------------------------------------------------

std::vector<viewer2d::SharedLayoutLegendItem> Items(const std::vector<std::string>& types) {
    // Builds the scene side of a legend: one item per name, in the order given, each with a count
    // of 1. That order matters, because types without a stored record are expected to keep it.
    std::vector<viewer2d::SharedLayoutLegendItem> items;
    for (const std::string& type : types) {
        viewer2d::SharedLayoutLegendItem item;
        item.typeName = type;
        item.count = 1;
        items.push_back(item);
    }
    return items;
}

// Reduces rows to their type names so that a whole row order can be compared in one expectation.
std::vector<std::string> Types(const std::vector<layouts::LayoutLegendItemSettings>& rows) {
    std::vector<std::string> types;
    for (const auto& row : rows) {
        types.push_back(row.typeName);
    }
    return types;
}

using LegendDialog = DialogTest;

// The stored records come first and the scene's remaining types follow in scene order. With Gone,
// Wash and Wash stored against Beam, Spot and Wash in the scene, the rows become Wash, Beam, Spot:
// the unknown type is dropped and the duplicate yields a single row.
TEST_F(LegendDialog, RowsFollowTheStoredOrderAndMovesStopAtTheEnds) {
    layouts::LayoutLegendDefinition legend;
    legend.showChannelColumn = false;
    layouts::LayoutLegendItemSettings gone;
    gone.typeName = "Gone";  // no longer in the scene
    layouts::LayoutLegendItemSettings wash;
    wash.typeName = "Wash";
    wash.customName = "Old";
    wash.showSideSymbol = true;
    layouts::LayoutLegendItemSettings washAgain = wash;
    washAgain.customName = "Washes";  // the later record wins
    legend.itemSettings = {gone, wash, washAgain};

    LayoutLegendEditDialog dialog(frame, legend, Items({"Beam", "Spot", "Wash"}));
    EXPECT_EQ(dialog.GetTitle(), "Edit Legend");
    EXPECT_FALSE(dialog.GetShowChannelColumn());
    EXPECT_EQ(Types(dialog.GetItemSettings()), (std::vector<std::string>{"Wash", "Beam", "Spot"}));
    wxGrid* grid = dialog.GetGrid();
    ASSERT_EQ(grid->GetNumberRows(), 3);
    EXPECT_EQ(grid->GetCellValue(0, 5), "Washes");
    // Flag cells hold text: "1" stands for on and an empty string for off. Column 4 is the side
    // symbol, which the stored Wash record switched on.
    EXPECT_EQ(grid->GetCellValue(0, 4), "1");
    EXPECT_EQ(grid->GetCellValue(1, 4), "");  // defaults: bottom and front, no side
    EXPECT_EQ(grid->GetCellValue(1, 2), "1");
    EXPECT_TRUE(grid->IsReadOnly(0, 0));

    // The move buttons act on the row of the grid cursor. Up from row 0 has nowhere to go and must
    // leave the order as it is; so must Down from the last row, tried next.
    grid->SetGridCursor(0, 1);
    Click(dialog.GetMoveUpButton());
    EXPECT_EQ(Types(dialog.GetItemSettings()), (std::vector<std::string>{"Wash", "Beam", "Spot"}));
    // Column 3 is chosen so that the later check can tell a kept cursor column from one reset to
    // the start.
    grid->SetGridCursor(2, 3);
    Click(dialog.GetMoveDownButton());
    EXPECT_EQ(Types(dialog.GetItemSettings()), (std::vector<std::string>{"Wash", "Beam", "Spot"}));
    // Spot moves from row 2 to row 1 and Beam slides down. The cursor has to travel with the moved
    // row, so that repeated clicks keep moving the same fixture type.
    Click(dialog.GetMoveUpButton());
    EXPECT_EQ(Types(dialog.GetItemSettings()), (std::vector<std::string>{"Wash", "Spot", "Beam"}));
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_EQ(grid->GetGridCursorCol(), 3);
    EXPECT_EQ(grid->GetCellValue(1, 0), "Spot");

    // Stored and reopened: the same order, the stale type gone.
    legend.itemSettings = dialog.GetItemSettings();
    LayoutLegendEditDialog reopened(frame, legend, Items({"Beam", "Spot", "Wash"}));
    EXPECT_EQ(Types(reopened.GetItemSettings()), (std::vector<std::string>{"Wash", "Spot", "Beam"}));
    EXPECT_EQ(reopened.GetItemSettings()[0].customName, "Washes");
}

// Covers pressing OK while a cell editor is still open. The typed text then lives only in the
// editor control, so the dialog has to commit it before the rows are read.
TEST_F(LegendDialog, CellBeingEditedAtOkIsStoredWithItsEditedValue) {
    LayoutLegendEditDialog dialog(frame, layouts::LayoutLegendDefinition{}, Items({"Spot"}));
    dialog.Show();
    wxGrid* grid = dialog.GetGrid();
    grid->SetGridCursor(0, 5);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetCellEditor(0, 5)->GetControl());
    ASSERT_TRUE(editor);
    // Writes to the text control, not to the grid's table: without a commit on OK the row would
    // still carry the old name.
    editor->SetValue("Profile spots");
    // Changes a different cell directly in the table while the editor is open. Both changes must
    // survive, so committing the editor may not overwrite the rest of the row.
    grid->SetCellValue(0, 1, "");  // hidden from the legend
    Click(dialog.FindWindow(wxID_OK));
    const std::vector<layouts::LayoutLegendItemSettings> rows = dialog.GetItemSettings();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].customName, "Profile spots");
    EXPECT_FALSE(rows[0].visible);
    // Values nobody touched keep their defaults: the bottom symbol and the channel column stay on.
    EXPECT_TRUE(rows[0].showBottomSymbol);
    EXPECT_TRUE(dialog.GetShowChannelColumn());
}

// A flag cell toggles on the first click, every click; other cells only
// take the cursor.
TEST_F(LegendDialog, AFlagCellTogglesOnTheFirstClick) {
    LayoutLegendEditDialog dialog(frame, layouts::LayoutLegendDefinition{}, Items({"Spot", "Wash"}));
    dialog.Show();
    wxGrid* grid = dialog.GetGrid();
    // Sends the grid's own cell click event for a given cell, so the test depends neither on pixel
    // positions nor on a real mouse.
    auto click = [&](int row, int col) {
        wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, row, col);
        grid->GetEventHandler()->ProcessEvent(event);
    };
    // Columns 1 to 4 are the flags. The starting value is read from the cell, so the check holds
    // for flags that default to on and to off alike. The second click lands on the cell that
    // already has the cursor and must toggle it back.
    for (int col = 1; col <= 4; ++col) {
        const bool before = !grid->GetCellValue(1, col).empty();
        click(1, col);
        EXPECT_EQ(!grid->GetCellValue(1, col).empty(), !before) << col;
        EXPECT_EQ(grid->GetGridCursorCol(), col);
        click(1, col);
        EXPECT_EQ(!grid->GetCellValue(1, col).empty(), before) << col;
    }
    // Column 0 holds the type name, which a click must not turn into a flag value.
    click(1, 0);
    EXPECT_EQ(grid->GetCellValue(1, 0), "Wash");
    // Each flag in row 1 was clicked twice and is back where it began, so this single click on row
    // 0 is the only lasting change: after OK the first row is hidden and the second visible.
    click(0, 1);
    Click(dialog.FindWindow(wxID_OK));
    const std::vector<layouts::LayoutLegendItemSettings> rows = dialog.GetItemSettings();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].visible);
    EXPECT_TRUE(rows[1].visible);
}

// The items come from the real legend builder run on an empty scene, so this checks the builder
// and the dialog together: the grid gets one explanatory row instead of none.
TEST_F(LegendDialog, EmptySceneShowsTheNoFixturesRow) {
    const MvrScene empty;
    LayoutLegendEditDialog dialog(frame, layouts::LayoutLegendDefinition{},
                                  viewer2d::BuildSharedLayoutLegendItems(empty));
    ASSERT_EQ(dialog.GetGrid()->GetNumberRows(), 1);
    EXPECT_EQ(dialog.GetGrid()->GetCellValue(0, 0), "No fixtures");
}

// --- Edit Event Table -------------------------------------------------------------

using EventTableDialog = DialogTest;

// A text field can't hold bytes that are not UTF-8, so it shows a replacement character for them.
// The stored string must still come back unchanged unless the user edits that field; otherwise
// opening the dialog and pressing OK would damage old data.
TEST_F(EventTableDialog, FieldsKeepTheirBytesUnlessEdited) {
    layouts::LayoutEventTableDefinition table;
    table.venue = "Sala \xc3\x89";
    table.location = std::string("bad \xff bytes");
    table.mail = "crew@example.org";
    LayoutEventTableDialog dialog(frame, table);
    EXPECT_EQ(dialog.GetTitle(), "Edit Event Table");
    EXPECT_EQ(dialog.GetField(0)->GetValue(), wxString::FromUTF8("Sala \xc3\x89"));
    // The lone byte ff is not valid UTF-8 and appears as U+FFFD, encoded as ef bf bd.
    EXPECT_EQ(dialog.GetField(1)->GetValue(), wxString::FromUTF8("bad \xef\xbf\xbd bytes"));
    // The seven fields have indexes 0 to 6; an index past the end gives null.
    EXPECT_EQ(dialog.GetField(7), nullptr);

    // Nothing has been edited yet, so field 1 must return its original ff byte rather than the
    // replacement character on display.
    std::array<std::string, 7> values = dialog.GetValues();
    EXPECT_EQ(values, (std::array<std::string, 7>{table.venue, table.location, "", "", "", "", table.mail}));

    // Editing two fields replaces just those two values. Field 2 also checks that non-ASCII input
    // comes back as UTF-8.
    dialog.GetField(1)->SetValue("Main hall");
    dialog.GetField(2)->SetValue(wxString::FromUTF8("3 \xc2\xb7 May"));
    values = dialog.GetValues();
    EXPECT_EQ(values[1], "Main hall");
    EXPECT_EQ(values[2], "3 \xc2\xb7 May");
    EXPECT_EQ(values[0], table.venue);
}

// --- Image choice -----------------------------------------------------------------

std::string PngBytes(int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 200, 30, 30);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The JPEG counterpart of PngBytes. The pixels don't matter here, only that the bytes are a real
// JPEG, so no colour is set.
std::string JpegBytes(int width, int height) {
    wxImage image(width, height);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Checks the limits on file size, format and declared picture size, each just by what the file
// contains. The rejected cases also pin the exact message the user sees.
TEST(LayoutImageValidation, FilesAreCheckedBeforeTheyAreDecoded) {
    testsupport::TempDir dir;
    const std::string png = PngBytes(40, 20);
    // Padding after IEND keeps the picture readable.
    std::string atCap = png + std::string(5242880 - png.size(), '\0');
    // One byte more than 5242880, which is 5 x 1024 x 1024. Together with the string before it
    // this fixes the limit as inclusive: exactly 5 MB passes and one byte more fails.
    std::string overCap = atCap + '\0';
    // A header that declares 40000 x 40000 pixels (CRC left stale: never
    // decoded anyway).
    std::string huge = png;
    // 40000 as a big-endian 32-bit number, 0x9C40. In a PNG the 8-byte signature and the 8 bytes
    // of chunk length and type come first, so the width sits at offset 16 and the height at offset
    // 20.
    const unsigned char side[4] = {0x00, 0x00, 0x9C, 0x40};
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    // One row per file: its name, its bytes, whether it should pass and the expected message,
    // empty on success. The photo.png row holds JPEG data, so it passes only if the format is
    // taken from the content and not from the extension.
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* error;
    } cases[] = {
        {"cap.png", atCap, true, ""},
        {"over.png", overCap, false, "The selected image is too large. Please choose an image under 5 MB."},
        {"photo.png", JpegBytes(30, 10), true, ""},
        {"notes.png", "plain words, no picture", false,
         "Unsupported image format. Please select a PNG, JPG, BMP, or GIF file."},
        {"huge.png", huge, false, "The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / c.name, c.bytes));
        wxImage image;
        wxString error;
        // Image and message are fresh for each case, so nothing leaks from the one before. On
        // failure the image must stay invalid, which keeps a caller from using a half-loaded
        // picture.
        EXPECT_EQ(ValidateLayoutImageFile((dir.path() / c.name).string(), image, error), c.ok) << c.name;
        EXPECT_EQ(std::string(error.utf8_str()), c.error) << c.name;
        EXPECT_EQ(image.IsOk(), c.ok) << c.name;
    }
    wxImage image;
    wxString error;
    // Tested apart from the table because the loop writes each of its files to disk first.
    EXPECT_FALSE(ValidateLayoutImageFile((dir.path() / "absent.png").string(), image, error));
    EXPECT_EQ(std::string(error.utf8_str()), "The selected image file does not exist.");
}

// Replaces the file chooser for as long as the object lives, so no real file window opens. It
// hands back a fixed answer, where nullopt plays a user who cancels, and records each request for
// later checks. The installed function keeps a pointer to this object, so the object must not be
// moved or copied while in use.
class ScopedImageChooser {
public:
    explicit ScopedImageChooser(std::optional<std::string> answer) {
        file_chooser::SetFileChooser([this, answer](wxWindow*, const file_chooser::FileRequest& request) {
            requests.push_back(request);
            return answer;
        });
    }
    // Installing an empty function removes the one that points at this object, which would
    // otherwise dangle once the object is gone.
    ~ScopedImageChooser() { file_chooser::SetFileChooser({}); }
    std::vector<file_chooser::FileRequest> requests;
};

// Runs the prompt through its three outcomes: a usable picture, an unusable file and a cancelled
// choice. Each block has its own scope, so its chooser is taken down before the next one is
// installed.
TEST_F(DialogTest, ImagePromptReturnsTheCheckedPictureOrSaysWhyNot) {
    testsupport::TempDir dir;
    const std::string good = (dir.path() / "wide.png").string();
    const std::string bad = (dir.path() / "words.gif").string();
    ASSERT_TRUE(testsupport::WriteFileBytes(good, PngBytes(40, 20)));
    ASSERT_TRUE(testsupport::WriteFileBytes(bad, "GIF? no"));
    {
        ScopedImageChooser chooser(good);
        shelltest::ModalResponder boxes;
        const std::optional<LayoutImageSelection> chosen = PromptForLayoutImage(frame, "Selecciona una imagen");
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->path, good);
        // 40 pixels wide by 20 high gives width over height, 2.0.
        EXPECT_FLOAT_EQ(chosen->aspectRatio, 2.0f);
        EXPECT_EQ(chosen->image.GetWidth(), 40);
        EXPECT_TRUE(boxes.shown.empty());
        ASSERT_EQ(chooser.requests.size(), 1u);
        EXPECT_EQ(chooser.requests[0].title, "Selecciona una imagen");
        EXPECT_TRUE(chooser.requests[0].mustExist);
        EXPECT_EQ(chooser.requests[0].wildcard,
                  "Image files (*.png;*.jpg;*.jpeg;*.bmp;*.gif)|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
    }
    {
        // The file has a .gif name and even begins with the letters GIF, but it is no picture. The
        // prompt returns nothing and explains itself in exactly one message box.
        ScopedImageChooser chooser(bad);
        shelltest::ModalResponder boxes;
        EXPECT_FALSE(PromptForLayoutImage(frame, "Selecciona una imagen"));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "Invalid image");
        EXPECT_EQ(boxes.shown[0].message, "Unsupported image format. Please select a PNG, JPG, BMP, or GIF file.");
    }
    {
        // Cancelling is not an error: the result is empty and no message box may appear.
        ScopedImageChooser chooser(std::nullopt);
        shelltest::ModalResponder boxes;
        EXPECT_FALSE(PromptForLayoutImage(frame, "Selecciona una imagen"));
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// --- Edit Text ------------------------------------------------------------------

using TextDialog = DialogTest;

// Tool buttons carry their icon name as the window name, which is how they are found here. The
// result is null if no such window exists or if it is not a bitmap button.
wxBitmapButton* ToolButton(wxWindow* dialog, const char* icon) {
    return dynamic_cast<wxBitmapButton*>(dialog->FindWindow(icon));
}

TEST_F(TextDialog, SizeStepsStopAtSixAndSeventyTwo) {
    LayoutTextDialog dialog(frame, "", "Title", true, false);
    EXPECT_EQ(dialog.GetTitle(), "Edit Text");
    EXPECT_EQ(dialog.GetSizeSpin()->GetValue(), 12);
    EXPECT_TRUE(dialog.GetSolidBackground());
    EXPECT_FALSE(dialog.GetDrawFrame());
    // A button whose icon failed to load would still be found by name, so its bitmap is checked as
    // well.
    for (const char* icon : {"bold", "italic", "a-arrow-down", "a-arrow-up", "text-align-start", "text-align-center",
                             "text-align-end", "text-align-justify"}) {
        wxBitmapButton* button = ToolButton(&dialog, icon);
        ASSERT_TRUE(button) << icon;
        EXPECT_TRUE(button->GetBitmapLabel().IsOk()) << icon;
    }
    // Starts one step from the limit. The first click goes from 7 to 6 and the other two must have
    // no effect; the upper end does the same with 71 and 72.
    dialog.GetSizeSpin()->SetValue(7);
    for (int i = 0; i < 3; ++i) {
        Click(ToolButton(&dialog, "a-arrow-down"));
    }
    EXPECT_EQ(dialog.GetSizeSpin()->GetValue(), 6);
    dialog.GetSizeSpin()->SetValue(71);
    for (int i = 0; i < 3; ++i) {
        Click(ToolButton(&dialog, "a-arrow-up"));
    }
    EXPECT_EQ(dialog.GetSizeSpin()->GetValue(), 72);
    // Without a selection the size went onto the whole text.
    layouts::LayoutTextDefinition element;
    element.richText = std::string(dialog.GetRichText().utf8_str());
    // Reads the dialog's rich text back through the export path, which shows that the size reached
    // the text itself and not just the spin control.
    const LayoutTextExportData data = BuildLayoutTextExportData(element, 1, 1);
    EXPECT_EQ(data.fontSize, 72);
    ASSERT_EQ(data.lines.size(), 1u);
    EXPECT_EQ(data.lines[0][0].text, "Title");
}

// Follows formatting from the toolbar into the stored rich text, through the export data and back
// into a second dialog.
TEST_F(TextDialog, EditedFormattingIsStoredBlackAndComesBack) {
    LayoutTextDialog dialog(frame, "", "ab", false, true);
    // Selects only the "b". Making it bold splits the line into two runs, plain "a" and bold "b",
    // and that is why two runs are expected below.
    dialog.GetEditor()->SetSelection(1, 2);
    Click(ToolButton(&dialog, "bold"));
    Click(ToolButton(&dialog, "text-align-end"));
    dialog.GetSolidBackgroundBox()->SetValue(true);
    const wxString rich = dialog.GetRichText();
    EXPECT_EQ(dialog.GetPlainText(), "ab");
    EXPECT_TRUE(dialog.GetSolidBackground());
    // The editor's white display colour must not end up in the stored text, where it would be
    // invisible on a white page.
    EXPECT_EQ(rich.Find("FFFFFF"), wxNOT_FOUND) << rich;

    layouts::LayoutTextDefinition element;
    element.richText = std::string(rich.utf8_str());
    const LayoutTextExportData data = BuildLayoutTextExportData(element, 1, 1);
    ASSERT_EQ(data.lines.size(), 1u);
    ASSERT_EQ(data.lines[0].size(), 2u);
    EXPECT_FALSE(data.lines[0][0].bold);
    EXPECT_TRUE(data.lines[0][1].bold);
    // The export data uses its own alignment numbers; 2 is what the end-aligned button comes out
    // as.
    EXPECT_EQ(data.alignment, 2);

    // The plain text argument is a fallback only: with rich text that loads, "ignored" must not
    // show up.
    LayoutTextDialog again(frame, rich, "ignored", true, true);
    EXPECT_EQ(again.GetPlainText(), "ab");
    // Rich text that does not load shows the plain text.
    LayoutTextDialog fallback(frame, wxString::FromUTF8("\xff"), "plain words", true, true);
    EXPECT_EQ(fallback.GetPlainText(), "plain words");
}

// Reads the editor back from the screen to prove that its text is dark on a light background. Wide
// letters at 30 points give plenty of solid pixels to count.
TEST_F(TextDialog, EditorTextReadsOnTheEditorsBackground) {
    LayoutTextDialog dialog(frame, "", "MMMMMMMM MMMMMMMM", true, true);
    dialog.GetSizeSpin()->SetValue(30);
    // Setting the spin control sends no event, so the size has to be applied to the text
    // explicitly.
    dialog.ApplyFontSize(30);
    dialog.Show();
    wxRichTextCtrl* editor = dialog.GetEditor();
    const wxColour background = editor->GetBackgroundColour();
    // The counts below only make sense on a light background, so a dark theme stops the test here
    // with a clear message.
    ASSERT_GT(background.GetLuminance(), 0.5) << "the test theme is light";
    int dark = 0;
    int light = 0;
    // Painting takes some rounds of the event loop, so the screen is read again until enough
    // pixels are found. The counters restart at zero on each read; the checks after the loop
    // therefore see one screenshot, not a running total.
    PumpUntil([&] {
        const wxImage shot = testsupport::ReadScreen(editor->GetScreenRect());
        dark = light = 0;
        if (!shot.IsOk()) {
            return false;
        }
        for (int y = 0; y < shot.GetHeight(); ++y) {
            for (int x = 0; x < shot.GetWidth(); ++x) {
                const int sum = shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y);
                // The three channels add up to at most 765. Below 150 a pixel is close to black
                // and above 600 close to white; blended pixels at the edges of letters count as
                // neither.
                dark += sum < 150 ? 1 : 0;
                light += sum > 600 ? 1 : 0;
            }
        }
        return dark > 200 && light > 1000;
    });
    EXPECT_GT(dark, 200);
    EXPECT_GT(light, dark);
}

// An empty rich text coming out of the editor is taken as a failed save, not as a wish to clear
// the formatting.
TEST(LayoutTextEdit, EmptyRichTextNeverWipesFormatting) {
    shelltest::CapturedShellLog log;
    layouts::LayoutTextDefinition element;
    element.richText = "<richtext>old</richtext>";
    element.text = "old";
    // The old rich text is kept and a warning logged, while the plain text and both flags are
    // still updated.
    StoreLayoutTextEdit(element, "", "new words", false, false);
    EXPECT_EQ(element.richText, "<richtext>old</richtext>");
    EXPECT_EQ(element.text, "new words");
    EXPECT_FALSE(element.solidBackground);
    EXPECT_FALSE(element.drawFrame);
    EXPECT_TRUE(log.Contains(Logger::WARN,
                             "LayoutViewerPanel::OnEditText received empty rich text, preserving previous rich text to "
                             "avoid losing formatting."));
    StoreLayoutTextEdit(element, "<richtext>new</richtext>", "new", true, true);
    EXPECT_EQ(element.richText, "<richtext>new</richtext>");
    // With no earlier rich text there is nothing to lose, so the empty value is stored without a
    // warning: the log still holds just the one line from the first call.
    layouts::LayoutTextDefinition plain;
    StoreLayoutTextEdit(plain, "", "typed", true, true);
    EXPECT_EQ(plain.richText, "");
    EXPECT_EQ(log.lines.size(), 1u);
}

// --- Rendered layout texts --------------------------------------------------------

int InkPixels(const wxImage& image, int fromRow = 0, int toRow = -1) {
    if (toRow < 0) {
        toRow = image.GetHeight();
    }
    int ink = 0;
    for (int y = fromRow; y < toRow; ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
            // Fully transparent pixels can carry black colour values, so they must be skipped or
            // an empty transparent background would count as ink. The limit of 384 corresponds to
            // an average of 128 per channel.
            const bool opaque = !image.HasAlpha() || image.GetAlpha(x, y) > 128;
            ink += opaque && sum < 384 ? 1 : 0;
        }
    }
    return ink;
}

// Walks column by column, so the first hit is the leftmost ink. A blank image gives -1, which also
// fails the lower bound checked by the alignment test.
int FirstInkColumn(const wxImage& image) {
    for (int x = 0; x < image.GetWidth(); ++x) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
            if (sum < 384 && (!image.HasAlpha() || image.GetAlpha(x, y) > 128)) {
                return x;
            }
        }
    }
    return -1;
}

// Makes an element with plain text only, placed at the origin. Its frame has the same width and
// height that the tests pass to the renderer.
layouts::LayoutTextDefinition TextElement(const std::string& text, int width, int height, bool solid = true) {
    layouts::LayoutTextDefinition element;
    element.text = text;
    element.frame = {0, 0, width, height};
    element.solidBackground = solid;
    return element;
}

// Text that doesn't fit is cut off line by line, but never down to nothing: even a frame too small
// for one line shows some ink.
TEST(LayoutTextImage, FirstLineAlwaysDrawnFurtherLinesWhileTheyFit) {
    // A zero output width or a zero scale can't be rendered and gives an invalid image instead of
    // a crash.
    EXPECT_FALSE(RenderLayoutTextToImage(TextElement("A", 8, 8), 0, 10, 8, 8, 1).IsOk());
    EXPECT_FALSE(RenderLayoutTextToImage(TextElement("A", 8, 8), 10, 10, 8, 8, 0).IsOk());

    // The 8-unit frame is lower than one line of 12 points, yet part of the first line must still
    // be drawn. At scale 4 the frame is 32 pixels wide.
    const wxImage tiny = RenderLayoutTextToImage(TextElement("Light Plot", 8, 8), 32, 32, 8, 8, 4.0);
    ASSERT_TRUE(tiny.IsOk());
    EXPECT_EQ(tiny.GetWidth(), 32);
    EXPECT_GT(InkPixels(tiny), 0);

    // 30 points high: two lines of 12 points fit the inset frame, a third not.
    const double scale = 3.0;
    auto render = [&](const std::string& text) {
        return RenderLayoutTextToImage(TextElement(text, 100, 30), 300, 90, 100, 30, scale);
    };
    const wxImage two = render("HH\nHH");
    const wxImage three = render("HH\nHH\nHH");
    const wxImage one = render("HH");
    // Two lines should carry about twice the ink of one. Asking for more than one and a half times
    // as much proves the second line is there without depending on exact glyph pixels.
    EXPECT_GT(InkPixels(two), InkPixels(one) * 3 / 2);
    // The third line is left out and the second ends in an ellipsis.
    EXPECT_GT(InkPixels(three), InkPixels(two));
    // If one line had 100 dark pixels and two had 200, the result must lie between 200 and 250: an
    // ellipsis adds a little, while a full third line would bring it to about 300.
    EXPECT_LT(InkPixels(three), InkPixels(two) + InkPixels(one) / 2);
}

TEST(LayoutTextImage, SolidBackgroundIsOpaqueTransparentIsNot) {
    const wxImage solid = RenderLayoutTextToImage(TextElement("Text", 60, 20, true), 120, 40, 60, 20, 2.0);
    ASSERT_TRUE(solid.HasAlpha());
    const unsigned char* alpha = solid.GetAlpha();
    // The alpha plane holds one byte for each of the 120 x 40 pixels, and all of them must be 255.
    EXPECT_TRUE(std::all_of(alpha, alpha + 120 * 40, [](unsigned char a) { return a == 255; }));
    EXPECT_EQ(solid.GetRed(119, 39), 255);

    // The bottom right corner lies away from the text, so it shows the bare background: fully
    // transparent here, white in the solid case. The text itself must still be drawn.
    const wxImage clear = RenderLayoutTextToImage(TextElement("Text", 60, 20, false), 120, 40, 60, 20, 2.0);
    ASSERT_TRUE(clear.HasAlpha());
    EXPECT_EQ(clear.GetAlpha(119, 39), 0);
    EXPECT_GT(InkPixels(clear), 0);
}

TEST(LayoutTextImage, AWordWiderThanTheFrameBreaksInsideTheInsetWhateverTheAlignment) {
    // Alignment is a paragraph attribute and exists only in rich text, so the plain text stays
    // empty and the letters go in through a buffer. The XML handler must be registered before the
    // buffer can be saved to a string. Twenty letters without a space leave no normal place to
    // wrap.
    auto aligned = [](int alignment) {
        EnsureRichTextXmlHandler();
        wxRichTextBuffer buffer;
        buffer.AddParagraphs("WWWWWWWWWWWWWWWWWWWW");
        wxRichTextAttr attr;
        attr.SetAlignment(static_cast<wxTextAttrAlignment>(alignment));
        buffer.SetStyle(wxRichTextRange(0, buffer.GetOwnRange().GetEnd()), attr, wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
        layouts::LayoutTextDefinition element = TextElement("", 60, 20);
        element.richText = std::string(SaveRichTextBufferToString(buffer).utf8_str());
        return RenderLayoutTextToImage(element, 120, 40, 60, 20, 2.0);
    };
    // The inset is 4 units of 3/4 point: 6 pixels at 2 pixels per point.
    const int inset = 6;
    for (const int alignment : {wxTEXT_ALIGNMENT_RIGHT, wxTEXT_ALIGNMENT_CENTRE, wxTEXT_ALIGNMENT_LEFT}) {
        // The image is 120 pixels wide, so with an inset of 6 ink may begin at column 5 at the
        // earliest and end at column 115 at the latest. Checking both sides for each alignment
        // catches a long line pushed out over either edge.
        const wxImage image = aligned(alignment);
        EXPECT_GE(FirstInkColumn(image), inset - 1) << alignment;
        // Nothing beyond the inset on the right either.
        int last = -1;
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int y = 0; y < image.GetHeight(); ++y)
                if (image.GetRed(x, y) < 128)
                    last = x;
        EXPECT_LE(last, image.GetWidth() - inset + 1) << alignment;
    }
}

// --- 2D View Editor ---------------------------------------------------------------

class ViewEditor : public DialogTest {
protected:
    // The base class runs first because the dialog needs the frame as its parent. The dialog lives
    // on the heap, since it is removed with Destroy.
    void SetUp() override {
        DialogTest::SetUp();
        dialog = new Layout2DViewDialog(frame, &config, &config);
        // What the main window does before showing the dialog.
        dialog->GetViewer()->SetLayoutFrame(4.0f / 3.0f, wxSize(400, 300));
    }
    // The dialog goes before its parent frame, and the base class then pumps the event loop so
    // that both are really deleted.
    void TearDown() override {
        dialog->Destroy();
        DialogTest::TearDown();
    }
    // Setting a slider's value from code sends no event, so the event a user's drag would cause is
    // built by hand, with the new position in it.
    void MoveSlider(int value) {
        wxSlider* slider = dialog->GetFrameScaleSlider();
        slider->SetValue(value);
        wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
        moved.SetInt(value);
        moved.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(moved);
    }
    std::string Label() const { return std::string(dialog->GetFrameScaleLabel()->GetLabel().utf8_str()); }

    ConfigManager& config = ConfigManager::Get();
    Layout2DViewDialog* dialog = nullptr;
};

TEST_F(ViewEditor, SliderSetsTheFrameScaleAndFollowsTheViewerOnShow) {
    EXPECT_EQ(dialog->GetTitle(), "2D View Editor");
    EXPECT_EQ(dialog->GetFrameScaleSlider()->GetMin(), 25);
    EXPECT_EQ(dialog->GetFrameScaleSlider()->GetMax(), 300);
    EXPECT_EQ(Label(), "100%");
    // The dialog's own layer and summary panes must not take over as the shared instances, which
    // the rest of the program reaches through Instance().
    EXPECT_FALSE(LayerPanel::Instance() == dialog->GetLayerPanel());
    EXPECT_FALSE(SummaryPanel::Instance() == dialog->GetSummaryPanel());
    EXPECT_FALSE(dialog->GetLayerPanel()->HasButtons());
    // Its summary counts the fixture types whatever table page is shown.
    EXPECT_FALSE(dialog->GetSummaryPanel()->FollowsTablePage());

    // The slider counts in percent, so 150 means a scale of 1.5. The viewer, the dialog and the
    // label must agree after each move, at both ends of the range as well as inside it.
    struct Case {
        int slider;
        float scale;
        const char* label;
    } cases[] = {{25, 0.25f, "25%"}, {300, 3.0f, "300%"}, {150, 1.5f, "150%"}};
    for (const Case& c : cases) {
        MoveSlider(c.slider);
        EXPECT_FLOAT_EQ(dialog->GetViewer()->GetLayoutFrameScale(), c.scale) << c.slider;
        EXPECT_FLOAT_EQ(dialog->GetFrameScale(), c.scale) << c.slider;
        EXPECT_EQ(Label(), c.label);
    }

    dialog->Show();
    Pump(5);
    // The first show fills each pane exactly once. These counts are kept as the reference for the
    // later shows.
    const std::size_t reloads = dialog->GetLayerPanel()->calls.Count("ReloadLayers");
    const std::size_t summaries = dialog->GetSummaryPanel()->calls.Count("ShowFixtureSummary");
    EXPECT_EQ(reloads, 1u);
    EXPECT_EQ(summaries, 1u);
    // The viewer syncs some time after the show, so the test waits for that before noting the
    // count; otherwise a late first sync would look like one caused by showing again.
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetViewer()->GetSyncCount(true) >= 1; }));
    const std::uint64_t syncs = dialog->GetViewer()->GetSyncCount(true);

    // Scales beyond the slider's range show at its ends on the next show.
    struct Shown {
        float scale;
        int slider;
        const char* label;
    } shown[] = {{0.1f, 25, "25%"}, {10.0f, 300, "300%"}, {2.0f, 200, "200%"}};
    for (const Shown& s : shown) {
        // The scale is set on the viewer while the dialog is hidden, so only the show itself can
        // bring slider and label up to date. A scale of 0.1 would be 10 percent and shows as 25;
        // 10.0 would be 1000 percent and shows as 300.
        dialog->Hide();
        dialog->GetViewer()->SetLayoutFrameScale(s.scale);
        dialog->Show();
        Pump(3);
        EXPECT_EQ(dialog->GetFrameScaleSlider()->GetValue(), s.slider) << s.scale;
        EXPECT_EQ(Label(), s.label);
    }
    // Showing again reloads nothing.
    EXPECT_EQ(dialog->GetLayerPanel()->calls.Count("ReloadLayers"), reloads);
    EXPECT_EQ(dialog->GetSummaryPanel()->calls.Count("ShowFixtureSummary"), summaries);
    EXPECT_EQ(dialog->GetViewer()->GetSyncCount(true), syncs);
}

// On a screen of 1366 x 768 the editor takes at most nine tenths of the
// work area and shows OK and Cancel whole, inside the screen.
TEST(ViewEditorScreen, TheEditorFitsASmallScreenWithItsButtonsInReach) {
    scene_views::ScopedNoticeState noticeState;
    // Every size the editor hands the toolkit is valid: the toolkit writes
    // no critical warning to the error stream while the editor is shown.
    std::fflush(stderr);
    // The toolkit writes its warnings to the process's error stream, so file descriptor 2 itself
    // is pointed at a temporary file. A copy of the old descriptor is kept to restore it
    // afterwards.
    std::FILE* caught = std::tmpfile();
    ASSERT_NE(caught, nullptr);
    const int savedErrors = ::dup(2);
    ::dup2(::fileno(caught), 2);
    const wxRect area(0, 0, 1366, 768);
    // Must be set before the dialog is made, so that its size is worked out for the small screen
    // and not for the real one.
    gui::SetScreenWorkAreaForTesting(area);
    auto* host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1366, 740));
    host->Show();
    auto* dialog = new Layout2DViewDialog(host, &ConfigManager::Get(), &ConfigManager::Get());
    dialog->Show();
    PumpUntil([&] { return dialog->IsShownOnScreen(); }, 500);
    Pump(20);
    const wxRect placed(dialog->GetPosition(), dialog->GetSize());
    // Nine tenths of 1366 is 1229 and of 768 is 691 in whole numbers; one extra pixel is allowed
    // for rounding.
    EXPECT_LE(placed.width, 1366 * 9 / 10 + 1);
    EXPECT_LE(placed.height, 768 * 9 / 10 + 1);
    EXPECT_TRUE(area.Contains(placed)) << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    const wxRect client(dialog->GetClientAreaOrigin() + dialog->GetPosition(), dialog->GetClientSize());
    for (const int id : {wxID_OK, wxID_CANCEL}) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsShownOnScreen());
        const wxRect rect = button->GetScreenRect();
        // A button squeezed to almost nothing still counts as shown, so its height is checked too,
        // followed by its position inside both the dialog and the screen.
        EXPECT_GT(rect.height, 10) << id;
        EXPECT_LE(rect.GetBottom(), dialog->GetScreenRect().GetBottom()) << id;
        EXPECT_LE(rect.GetBottom(), area.GetBottom()) << id;
        EXPECT_GE(rect.y, dialog->GetScreenRect().y) << id;
    }
    // The windows are torn down while the error stream is still caught, so warnings raised during
    // destruction count as well.
    dialog->Destroy();
    host->Destroy();
    Pump(3);
    // The work area is a global override; left in place, it would shrink the dialogs of later
    // tests.
    gui::SetScreenWorkAreaForTesting(std::nullopt);
    // Flushing first sends buffered text to the temporary file; after the switch back it would
    // land in the real error stream.
    std::fflush(stderr);
    ::dup2(savedErrors, 2);
    ::close(savedErrors);
    // The redirected descriptor shares its file position with this stream, so reading would start
    // at the end of what was written without going back first.
    std::rewind(caught);
    std::string written;
    char chunk[4096];
    for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof(chunk), caught)) > 0;)
        written.append(chunk, n);
    std::fclose(caught);
    // Only these two marks fail the test; other output on the error stream is tolerated.
    EXPECT_EQ(written.find("Gtk-CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("pixman"), std::string::npos) << written;
}

// The same dialog goes through three modal runs, so each way of closing must end the loop and
// leave the dialog alive for the next run.
TEST_F(ViewEditor, CloseBoxAndButtonsEndTheModalLoop) {
    struct Case {
        const char* name;
        std::function<void()> act;
        int result;
    } cases[] = {
        {"close box", [this] { dialog->Close(); }, wxID_CANCEL},
        {"Cancel", [this] { Click(dialog->FindWindow(wxID_CANCEL)); }, wxID_CANCEL},
        {"OK", [this] { Click(dialog->FindWindow(wxID_OK)); }, wxID_OK},
    };
    for (const Case& c : cases) {
        // ShowModal blocks until the dialog is ended, so the action is queued beforehand and runs
        // once the modal loop handles pending events. Calling it directly would act on a dialog
        // that is not yet modal.
        dialog->CallAfter([act = c.act] { act(); });
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.name;
    }
}

}  // namespace
