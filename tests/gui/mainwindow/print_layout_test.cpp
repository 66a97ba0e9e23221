// File > Print Layout... and the Print chooser on the real main window under
// Xvfb with Mesa: the layout's views captured through the real offscreen
// plan under their own settings, the records the worker gets, the page it
// writes, the messages of the command, and a capture that never calls back.
#include "main_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "core/layouts/layout_collection.h"
#include "core/layouts/print_options.h"
#include "viewer2d/legend/legend_items.h"
#include "gui/mainwindow/mainwindow_print.h"
#include "gui/shell/child_windows.h"
#include "viewer2d/pdf/layout_print_page.h"
#include "pdf_check_tools.h"
#include "viewer2d/pdf/print_jobs.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace fs = std::filesystem;

namespace {

// Both show paths are handed to the corpus macro in the festival tests, which skip when the file
// is absent. They are relative, so neither test names a place on the disk.
constexpr const char* kFestival = "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr";
constexpr const char* kDemoShow = "open-stage__python-mvr/tests/demo_show.mvr";
// Compared whole with the text of the message box, both for the wait and for the final list of
// messages, so a change of wording in the program has to be made here too.
constexpr const char* kCaptureFailure = "Failed to generate layout PDF: Unable to capture one or more layout views.";

// What the worker of one layout print was handed.
struct SeenJob {
    std::vector<LayoutExportFrame> viewFrames;
    std::vector<int> viewZ;
    std::vector<Viewer2DViewState> views;
    std::vector<bool> viewsHaveCommands;
    // Addresses for comparison with the ones noted at capture time. They must not be dereferenced:
    // the job that owns the commands may be gone by the time a test looks at them.
    std::vector<const void*> viewCommandData;
    std::vector<SymbolSnapshot> legendSymbols;
    std::vector<std::vector<std::string>> legendRows;
    std::vector<LayoutExportFrame> legendFrames;
    std::size_t eventTables = 0;
    std::size_t texts = 0;
    PdfExportOptions options;
    std::string displayPath;
};

// One capture as the offscreen panel saw it.
struct SeenCapture {
    bool darkMode = true;
    bool layoutCapture = false;
    wxSize size;
};

// The panel's 2D settings without the pixel size (the last capture's size
// stays after a print).
Viewer2DSettings SettingsOf(const Viewer2DPanel* panel, const ConfigManager& config) {
    Viewer2DSettings settings = viewer2d::CaptureViewer2DSettings(panel, config);
    settings.viewState.viewportWidth = 0;
    settings.viewState.viewportHeight = 0;
    return settings;
}

// Builds a view that asks for dark mode, so that a light capture proves the print overrode the
// view's own option. The zoom differs per id to keep the cameras apart: id 1 gives 1.5, id 2 gives
// 2.0 and id 3 gives 2.5. The camera's viewport size is left at its default, and a test that wants
// its own size sets it afterwards.
layouts::Layout2DViewDefinition View(int id, layouts::LayoutFrame frame, int zIndex) {
    layouts::Layout2DViewDefinition view;
    view.id = id;
    view.zIndex = zIndex;
    view.frame = frame;
    view.renderOptions.darkMode = true;
    view.camera.zoom = 1.0f + 0.5f * static_cast<float>(id);
    return view;
}

class PrintLayout : public mwtest::MainWindowFixture {
protected:
    // The window as the fixture makes it, but not pumped yet: the layouts
    // pane has not reported its layout, so none is shown until Show.
    void SetUp() override {
        frame = new MainWindow("Corvalume");
        frame->Show();
        frame->SetStartupLoading(false);
        // The layout collection is a process-wide singleton, so its content is put aside here and
        // put back in TearDown. Show also builds on this copy.
        savedLayouts_ = layouts::LayoutCollection::Instance().GetLayouts();
        MvrScene& scene = config.GetScene();
        for (const char* type : {"Wash", "Spot"}) {
            // Indexing creates the fixture under its type name, which gives the scene one Wash and
            // one Spot. The legend checks rely on exactly these two types.
            Fixture& fixture = scene.fixtures[type];
            fixture.uuid = type;
            fixture.name = std::string(type) + " 1";
            fixture.typeName = type;
        }
        frame->RefreshAll();
        // Clears the modified state that the fixtures added above would otherwise leave, so the
        // project counts as saved when the test starts.
        config.MarkSaved();
        // Stands in for the export step and still runs the real one: it notes what the job
        // carries, then passes the job on, so a real PDF is written as well. The hook captures
        // this fixture and therefore has to be removed before the fixture goes away.
        print_hooks::SetLayoutExporter([this](LayoutPrintJob& job) {
            SeenJob seen;
            for (const LayoutViewExportData& view : job.page.views) {
                seen.viewFrames.push_back(view.frame);
                seen.viewZ.push_back(view.zIndex);
                seen.views.push_back(view.view);
                seen.viewsHaveCommands.push_back(!view.commands.commands.empty());
                // Taken while the job is intact. Moving a vector hands over its storage, so this
                // address equals the one seen at capture time if the commands were moved all the
                // way, and differs if they were copied on the route.
                seen.viewCommandData.push_back(view.commands.commands.data());
            }
            for (const LayoutLegendExportData& legend : job.page.legends) {
                seen.legendSymbols.push_back(legend.symbols);
                seen.legendFrames.push_back(legend.frame);
                std::vector<std::string> rows;
                for (const LegendRow& row : legend.rows) {
                    rows.push_back(row.typeName);
                }
                seen.legendRows.push_back(rows);
            }
            seen.eventTables = job.page.eventTables.size();
            seen.texts = job.page.texts.size();
            seen.options = job.options;
            seen.displayPath = job.displayPath;
            {
                // The exporter runs on the print's worker while the test reads the list through
                // Jobs on the main thread. The lock covers the insertion alone and is released
                // before the export, which may take long.
                std::lock_guard<std::mutex> lock(mutex_);
                jobs_.push_back(seen);
            }
            return RunLayoutPrintJob(std::move(job));
        });
    }
    void TearDown() override {
        // The frame is null after the test that closes the window itself. Otherwise the print jobs
        // are shut down first, while the hooks and the members they write to still exist.
        if (frame) {
            frame->GetPrintJobs().Shutdown();
        }
        // Empty functions take the hooks out again. They are global, and lambdas that refer to
        // this fixture or to a test's locals must not remain for the next test.
        print_hooks::SetLayoutExporter({});
        print_hooks::SetPlanCapture({});
        layouts::LayoutCollection::Instance().SetLayouts(savedLayouts_);
        MainWindowFixture::TearDown();
    }

    // Makes the given layout the current one. The list is rebuilt from the saved layouts on every
    // call, so a second Show replaces the first one's test layout instead of adding to it.
    void Show(const layouts::LayoutDefinition& layout) {
        std::vector<layouts::LayoutDefinition> all = savedLayouts_;
        all.push_back(layout);
        layouts::LayoutCollection::Instance().SetLayouts(all);
        // Handles the events still waiting, among them the layouts pane's own report, before the
        // selection is made. Selecting first would let a late report change which layout is
        // current.
        shelltest::Pump(5);
        frame->OnLayoutSelected(layout.name);
    }
    // Returns a copy made under the lock, so a test can go through the records without holding the
    // mutex against the worker.
    std::vector<SeenJob> Jobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_;
    }
    // Entries without a message text, such as dialogs that are not message boxes, are left out.
    // What remains keeps the order in which the boxes appeared, and tests clear dialogs.shown to
    // start a fresh list.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.shown) {
            if (!shown.message.empty()) {
                texts.push_back(shown.message);
            }
        }
        return texts;
    }
    // Runs the event loop until a box with exactly this text has been shown, or gives up after 20
    // seconds and returns false. The loop has to turn here because the print's steps and its final
    // report are delivered through it. A box shown before the call counts too, unless the list was
    // cleared.
    bool WaitForMessage(const std::string& text) {
        return shelltest::PumpUntil(
            [&] {
                const auto all = Messages();
                return std::find(all.begin(), all.end(), text) != all.end();
            },
            20000);
    }
    // Notes the icon of the next message box and answers it with OK.
    void NoteIcon(long& icon) {
        // The reference is kept until the next dialog opens, so the caller's variable has to live
        // that long. A dialog of another kind yields -1, which matches none of the expected icons.
        dialogs.AnswerWith([&icon](wxDialog* dialog) -> int {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            icon = box ? (box->GetMessageDialogStyle() & wxICON_MASK) : -1;
            return wxID_OK;
        });
    }
    Viewer2DPanel* Offscreen() {
        Viewer2DOffscreenRenderer* renderer = frame->GetViewer2DOffscreenRenderer();
        // Null when the window has no offscreen renderer, as happens once a test installs a
        // factory that returns none.
        return renderer ? renderer->GetViewer() : nullptr;
    }
    // Captures through the real panel, noting what it was set to.
    void WatchCaptures() {
        // Replaces the plain capture by one that takes notes and then lets the real panel draw.
        // Settings, flag and size are read before CaptureNextFrame, so they describe what the
        // frame is about to be drawn with.
        print_hooks::SetPlanCapture([this](Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool symbols,
                                           bool grid) {
            captures.push_back({viewer2d::CaptureViewer2DSettings(&panel, config).darkMode, panel.layoutRender,
                                panel.GetClientSize()});
            // Notes where each recorded frame's commands live.
            auto noting = [this, callback = std::move(callback)](CommandBuffer buffer, const Viewer2DViewState& view) {
                recorded.push_back(buffer.commands.data());
                callback(std::move(buffer), view);
            };
            panel.CaptureNextFrame(noting, symbols, grid);
        });
    }

    testsupport::TempDir dir;
    std::vector<SeenCapture> captures;
    std::vector<const void*> recorded;

private:
    std::vector<layouts::LayoutDefinition> savedLayouts_;
    std::mutex mutex_;
    std::vector<SeenJob> jobs_;
};

// Answers the next single-choice dialog with `choice`, noting its texts.
void AnswerChoice(shelltest::ModalResponder& dialogs, std::vector<std::string>& offered, std::string& message,
                  const std::string& choice) {
    dialogs.AnswerWith([&offered, &message, choice](wxDialog* dialog) -> int {
        auto* single = dynamic_cast<wxSingleChoiceDialog*>(dialog);
        if (!single) {
            // Some other dialog opened. It is dismissed, and the empty list of offers then fails
            // the caller's comparison.
            return wxID_ABORT;
        }
        auto* list = FindChildOfType<wxListBox>(single);
        for (unsigned int i = 0; list && i < list->GetCount(); ++i) {
            offered.emplace_back(list->GetString(i).ToUTF8());
            if (offered.back() == choice) {
                single->SetSelection(static_cast<int>(i));
            }
        }
        // The question's text may be spread over several static controls, for instance one per
        // line, so their labels are joined without a separator in the order of the children.
        for (wxStaticText* text : ChildrenOfType<wxStaticText>(single)) {
            message += std::string(text->GetLabel().ToUTF8());
        }
        return choice.empty() ? wxID_CANCEL : wxID_OK;
    });
}

TEST_F(PrintLayout, AnA3PortraitLayoutPrintsThroughTheChooserOnA4) {
    layouts::LayoutDefinition page;
    page.name = "Stage plot";
    page.pageSize = layouts::kPageSizeA3;
    page.landscape = false;
    // Views listed out of their stacking order: the records keep the list's.
    page.view2dViews = {View(1, {1000, 500, 400, 300}, 2), View(2, {20, 20, 300, 200}, 0),
                        View(3, {20, 700, 500, 360}, 1)};
    // This view brings its own pixel size, which must win over its frame: it is captured at 640 by
    // 480 although the frame is 300 by 200. The other two have none and are captured at their
    // frame's size.
    page.view2dViews[1].camera.viewportWidth = 640;
    page.view2dViews[1].camera.viewportHeight = 480;
    layouts::LayoutLegendDefinition legend;
    legend.id = 4;
    legend.frame = {400, 20, 300, 400};
    // The first flag after the type name decides whether the row is shown. The first legend names
    // Spot as visible, and the second, further down, names it as hidden. Wash is named in neither,
    // and still has to appear in both.
    legend.itemSettings = {{"Spot", true, true, true, false, ""}};
    page.legendViews = {legend, legend};
    page.legendViews[1].id = 5;
    page.legendViews[1].frame = {400, 500, 300, 200};
    page.legendViews[1].itemSettings = {{"Spot", false, true, true, false, ""}};
    Show(page);

    // Both values are the opposite of what the print uses: it captures in light mode and the
    // layout is portrait. The dark mode must survive the print, while the stored orientation must
    // change from 1 to 0.
    config.SetValue("view2d_dark_mode", "1");
    config.SetValue("print_viewer2d_landscape", "1");
    Viewer2DPanel* panel = Offscreen();
    ASSERT_NE(panel, nullptr);
    // Brings the panel in line with the values just set. Without it the snapshot below would hold
    // the old state, and the comparison after the print would fail on a difference the print did
    // not make.
    frame->GetViewer2DOffscreenRenderer()->SyncFromConfig();
    const Viewer2DSettings before = SettingsOf(panel, config);
    WatchCaptures();

    std::vector<std::string> offered;
    std::string question;
    AnswerChoice(dialogs, offered, question, "Layout");
    const fs::path pdf = dir.path() / "stage plot.pdf";
    files.Answer(pdf.string());
    // Sends the event that a click on the toolbar's Print button would, so the chooser is reached
    // through the window's own event table.
    wxCommandEvent tool(wxEVT_TOOL, cmd::Print);
    tool.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(tool);

    EXPECT_EQ(question, "Select what to print:");
    EXPECT_EQ(offered, (std::vector<std::string>{"Layout", "2D View", "Table"}));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Save layout as");
    EXPECT_EQ(files.requests[0].defaultFile, "layout.pdf");
    EXPECT_TRUE(files.requests[0].save && files.requests[0].overwritePrompt);
    // The command has returned and the print is still under way: the status text stands until the
    // report comes, and is empty after it.
    EXPECT_EQ(Status(), "Printing layout...");
    ASSERT_TRUE(WaitForMessage("Layout saved to " + pdf.string())) << testing::PrintToString(Messages());
    EXPECT_EQ(dialogs.shown.back().title, "Print Layout");
    EXPECT_EQ(dialogs.shown.back().parent, frame);
    EXPECT_EQ(Status(), "");

    // Every capture light, with the capture flag up; each at its own size.
    ASSERT_EQ(captures.size(), 3u);
    const wxSize sizes[] = {{400, 300}, {640, 480}, {500, 360}};
    for (std::size_t i = 0; i < captures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(captures[i].darkMode);
        EXPECT_TRUE(captures[i].layoutCapture);
        EXPECT_EQ(captures[i].size, sizes[i]);
    }
    // The panel is back as it was, flag down; the orientation stored is the
    // layout's.
    EXPECT_FALSE(panel->layoutRender);
    EXPECT_TRUE(SettingsOf(panel, config) == before);
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);
    // The fallback of -1 turns a missing value into a plain mismatch instead of an exception from
    // std::stof on an empty text.
    EXPECT_EQ(std::stof(config.GetValue("print_viewer2d_landscape").value_or("-1")), 0.0f);
    EXPECT_EQ(std::stof(config.GetValue("print_viewer2d_page_size").value_or("-1")), 1.0f);

    const std::vector<SeenJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const SeenJob& job = jobs[0];
    ASSERT_EQ(job.viewFrames.size(), 3u);
    EXPECT_EQ(job.viewZ, (std::vector<int>{2, 0, 1}));
    // A3 coordinates scaled to A4 by about 0.7071 and rounded to whole points: x 1000 becomes 707,
    // y 500 gives 353.6 and so 354, width 400 gives 282.8 and so 283, height 300 gives 212.1 and
    // so 212. The frame of the third view follows the same way, with 500 giving 353.5 and so 354.
    EXPECT_EQ(job.viewFrames[0], (LayoutExportFrame{707, 354, 283, 212}));
    EXPECT_EQ(job.viewFrames[2], (LayoutExportFrame{14, 495, 354, 255}));
    EXPECT_EQ(job.views[1].viewportWidth, 640);
    EXPECT_EQ(job.views[1].viewportHeight, 480);
    EXPECT_EQ(job.viewsHaveCommands, (std::vector<bool>{true, true, true}));
    // The worker got the recorded commands themselves, moved, not copies.
    EXPECT_EQ(job.viewCommandData, recorded);
    ASSERT_EQ(job.legendSymbols.size(), 2u);
    EXPECT_NE(job.legendSymbols[0], nullptr);
    // Both legends hold the same snapshot by pointer, so the symbols were gathered once for the
    // page and not once per legend.
    EXPECT_EQ(job.legendSymbols[0], job.legendSymbols[1]);
    // The named type first, then the scene's others; hidden types left out.
    EXPECT_EQ(job.legendRows[0], (std::vector<std::string>{"Spot", "Wash"}));
    EXPECT_EQ(job.legendRows[1], (std::vector<std::string>{"Wash"}));
    EXPECT_EQ(job.options.pageWidth, layouts::PrintPageWidthPoints(layouts::kPageSizeA4, false));
    EXPECT_EQ(job.options.pageHeight, layouts::PrintPageHeightPoints(layouts::kPageSizeA4, false));
    // The two factors are nearly but not quite equal, because page sizes in whole points do not
    // have exactly the same proportions. The tolerance is tight enough to notice if they were
    // swapped.
    EXPECT_NEAR(job.options.scaleX, 0.70707, 1e-5);
    EXPECT_NEAR(job.options.scaleY, 0.70714, 1e-5);
    EXPECT_EQ(job.options.margin, 0.0);
    EXPECT_FALSE(job.options.landscape);
    EXPECT_TRUE(job.options.compress && job.options.includeGrid && job.options.simplified);
    EXPECT_EQ(job.options.precision, 3);

    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Walks through the messages in the order in which the command meets its obstacles. The cases
// share one window and build on each other: the layout, the renderer factory and the selection
// left by one case are the starting point of the next, so they cannot be reordered or run singly.
TEST_F(PrintLayout, MessagesOfTheLayoutPrint) {
    layouts::LayoutDefinition empty;
    empty.name = "Empty";
    layouts::LayoutDefinition texts;
    texts.name = "Texts";
    layouts::LayoutTextDefinition note;
    note.id = 1;
    note.frame = {40, 40, 200, 80};
    note.text = "Front of house";
    texts.textViews = {note};

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
        long icon;
        std::string status;  // empty: not checked
    };
    const Case cases[] = {
        {"no layout shown", [] {}, "No layout is selected.", wxICON_WARNING, ""},
        {"a layout that is gone",
         [this] {
             shelltest::Pump(5);
             // Selects a name that the collection does not hold, after the waiting events are
             // handled, so that no pending report replaces the selection.
             frame->OnLayoutSelected("Gone");
         },
         "Selected layout is not available.", wxICON_INFORMATION, ""},
        {"an empty layout", [&] { Show(empty); }, "The selected layout is empty.", wxICON_INFORMATION, ""},
        {"no offscreen plan", [&] { Show(texts); }, "2D viewport is not available.", wxICON_INFORMATION, ""},
        {"a blank destination",
         [&] {
             // Takes the factory that returns nothing away again, so that the command gets past
             // the viewport check and as far as asking for a file. The answer is two spaces, which
             // has to count as no name at all.
             frame->SetOffscreenRendererFactory({});
             files.Answer("  ");
         },
         "Please choose a destination file for the layout.", wxICON_WARNING, ""},
        {"a destination that cannot be written", [&] { files.Answer("/dev/full"); },
         "Failed to generate layout PDF: Unable to open the destination file for writing.", wxICON_ERROR,
         kPrintFailedStatus},
    };
    ASSERT_TRUE(frame->GetCurrentLayoutName().empty());
    // No offscreen plan until the blank destination's case.
    frame->SetOffscreenRendererFactory([](wxWindow*) { return std::unique_ptr<Viewer2DOffscreenRenderer>(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed so that the wait and the exact comparison below see the boxes of this case and
        // none from earlier ones.
        dialogs.shown.clear();
        c.arrange();
        long icon = 0;
        NoteIcon(icon);
        Command(cmd::PrintLayout);
        // Waits instead of looking at once, because the last case reports from its worker after
        // the command has returned.
        ASSERT_TRUE(WaitForMessage(c.message)) << testing::PrintToString(Messages());
        EXPECT_EQ(Messages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(dialogs.shown.back().title, "Print Layout");
        EXPECT_EQ(dialogs.shown.back().parent, frame);
        if (!c.status.empty()) {
            EXPECT_EQ(Status(), c.status);
        }
    }
    // Only the print that got as far as its worker wrote something.
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(PrintLayout, ACaptureThatNeverCallsBackEndsThePrintAndPutsThePanelBack) {
    layouts::LayoutDefinition page;
    page.name = "Views";
    page.view2dViews = {View(1, {20, 20, 300, 200}, 0), View(2, {340, 20, 300, 200}, 1),
                        View(3, {20, 240, 300, 200}, 2)};
    Show(page);
    config.SetValue("view2d_dark_mode", "1");
    Viewer2DPanel* panel = Offscreen();
    ASSERT_NE(panel, nullptr);

    // The panel goes silent after `answered` captures; the callback it kept
    // is called once the print has given up, and must change nothing.
    for (const int answered : {0, 1, 2}) {
        SCOPED_TRACE(answered);
        dialogs.shown.clear();
        // Repeated per round so that each one starts from a panel that matches the configuration,
        // whatever the round before left in it.
        frame->GetViewer2DOffscreenRenderer()->SyncFromConfig();
        const Viewer2DSettings before = SettingsOf(panel, config);
        int calls = 0;
        Viewer2DCaptureCallback kept;
        print_hooks::SetPlanCapture(
            [&](Viewer2DPanel& target, Viewer2DCaptureCallback callback, bool symbols, bool grid) {
                // The count goes up with each request, answered or not. With answered = 1 the
                // first request (0 < 1) is drawn and the second (1 < 1) is kept. The print must
                // then stop, so the total is answered + 1 and a third view is not asked for.
                if (calls++ < answered) {
                    target.CaptureNextFrame(std::move(callback), symbols, grid);
                } else {
                    kept = std::move(callback);
                }
            });
        long icon = 0;
        NoteIcon(icon);
        files.Answer((dir.path() / ("silent" + std::to_string(answered) + ".pdf")).string());
        Command(cmd::PrintLayout);
        ASSERT_TRUE(WaitForMessage(kCaptureFailure)) << testing::PrintToString(Messages());

        EXPECT_EQ(calls, answered + 1);
        EXPECT_EQ(Messages(), (std::vector<std::string>{kCaptureFailure}));
        EXPECT_EQ(dialogs.shown.back().title, "Print Layout");
        EXPECT_EQ(dialogs.shown.back().parent, frame);
        EXPECT_EQ(icon, wxICON_ERROR);
        EXPECT_EQ(Status(), kPrintFailedStatus);
        // No job may be left running once the failure is reported, or a later print or the closing
        // of the window would still have to deal with it.
        EXPECT_EQ(frame->GetPrintJobs().RunningJobs(), 0u);
        EXPECT_FALSE(panel->layoutRender);
        EXPECT_TRUE(SettingsOf(panel, config) == before);
        EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);

        ASSERT_TRUE(kept);
        // The late answer arrives with an empty buffer after the print is over. It must neither
        // add a second message nor start a job, which the checks after the pump confirm.
        kept(CommandBuffer{}, Viewer2DViewState{});
        // Drops the callback, and whatever it keeps alive, before the events are handled, so that
        // the checks see the state without it.
        kept = nullptr;
        shelltest::Pump(5);
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_EQ(frame->GetPrintJobs().RunningJobs(), 0u);
    }
    // Over the three rounds the worker was not reached once: a print with a view missing ends
    // while it is being prepared and does not write a partial page.
    EXPECT_TRUE(Jobs().empty());
}

// The print prepares its page in steps: the command returns before the
// first capture, and between two captures the window's event loop runs (a
// timer fires, the status bar repaints), so the window never freezes and the
// area of the closed file dialog is painted again. A second print asked for
// meanwhile is refused with a message; the first one still completes.
TEST_F(PrintLayout, TheCapturesRunInStepsBetweenWhichTheWindowRepaints) {
    layouts::LayoutDefinition page;
    page.name = "Steps";
    page.view2dViews = {View(1, {20, 20, 300, 200}, 0), View(2, {340, 20, 300, 200}, 1),
                        View(3, {20, 240, 300, 200}, 2)};
    layouts::LayoutLegendDefinition legend;
    legend.id = 4;
    legend.frame = {340, 240, 300, 200};
    page.legendViews = {legend};
    Show(page);
    shelltest::Pump(5);

    int ticks = 0;
    wxTimer timer;
    // A tick can arrive only when the event loop turns, so the counter shows whether it ran
    // between two moments.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    int paints = 0;
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    status->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        // Passes the event on to the status bar's own handler. Without this the count would go up
        // but the bar would not be drawn.
        event.Skip();
    });
    struct Seen {
        int ticks, paints;
    };
    std::vector<Seen> atCapture;
    print_hooks::SetPlanCapture([&](Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool symbols, bool grid) {
        // Notes both counters at the moment of the request. Comparing neighbouring entries later
        // tells whether the loop ran in between.
        atCapture.push_back({ticks, paints});
        panel.CaptureNextFrame(std::move(callback), symbols, grid);
    });
    timer.Start(2);

    const fs::path pdf = dir.path() / "steps.pdf";
    files.Answer(pdf.string());
    Command(cmd::PrintLayout);
    // Nothing captured inside the command itself.
    EXPECT_TRUE(atCapture.empty());
    EXPECT_EQ(Status(), "Printing layout...");
    // The closed file dialog leaves its area to repaint: here the whole
    // window is.
    frame->Refresh();
    // The reference point for the first capture. It is taken after the refresh is requested, so
    // that a higher paint count at the first capture means the request was served before any
    // capturing began.
    const Seen atReturn{ticks, paints};

    // A second print while the first is being prepared.
    dialogs.shown.clear();
    files.Answer((dir.path() / "second.pdf").string());
    Command(cmd::PrintLayout);
    // Checked without pumping: the refusal is given inside the command itself. The single job at
    // the end, with the first file's path, confirms that the second request did not go through.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "A layout print is being prepared. Please wait until it has started.");

    ASSERT_TRUE(WaitForMessage("Layout saved to " + pdf.string())) << testing::PrintToString(Messages());
    timer.Stop();
    ASSERT_EQ(atCapture.size(), 3u);
    // The loop ran before the first capture and between every two.
    EXPECT_GT(atCapture[0].ticks, atReturn.ticks);
    EXPECT_GT(atCapture[0].paints, atReturn.paints) << "the window repainted before the first capture";
    for (std::size_t i = 1; i < atCapture.size(); ++i) {
        // Between captures the ticks alone are compared. They prove that the loop turned, whereas
        // a paint needs something to have been invalidated, and nothing here does that after the
        // one refresh.
        EXPECT_GT(atCapture[i].ticks, atCapture[i - 1].ticks) << i;
    }
    EXPECT_FALSE(LayoutPrintIsBeingPrepared());
    EXPECT_FALSE(Offscreen()->layoutRender);
    const std::vector<SeenJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].displayPath, pdf.string());
    EXPECT_EQ(jobs[0].viewsHaveCommands, (std::vector<bool>{true, true, true}));
    ASSERT_EQ(jobs[0].legendSymbols.size(), 1u);
    EXPECT_NE(jobs[0].legendSymbols[0], nullptr);
}

// A window closed while its print is being prepared starts no worker.
TEST_F(PrintLayout, AWindowClosedWhileThePrintIsPreparedStartsNoWorker) {
    layouts::LayoutDefinition page;
    page.name = "Closed";
    page.view2dViews = {View(1, {20, 20, 300, 200}, 0), View(2, {340, 20, 300, 200}, 1)};
    Show(page);
    shelltest::Pump(5);
    int captured = 0;
    print_hooks::SetPlanCapture([&](Viewer2DPanel& panel, Viewer2DCaptureCallback callback, bool symbols, bool grid) {
        ++captured;
        panel.CaptureNextFrame(std::move(callback), symbols, grid);
    });
    files.Answer((dir.path() / "closed.pdf").string());
    Command(cmd::PrintLayout);
    // Makes sure that the window is closed during the preparation. If the print had ended by now,
    // the checks below would hold without proving anything.
    ASSERT_TRUE(LayoutPrintIsBeingPrepared());
    // A top-level window is not deleted on the spot but put on a list that the event loop clears,
    // so the pump below is what really removes it. Setting the pointer to null keeps TearDown from
    // using a deleted window.
    frame->Destroy();
    frame = nullptr;
    shelltest::Pump(20);
    EXPECT_FALSE(LayoutPrintIsBeingPrepared());
    // The preparation had not yet come to its first capture, since captures are made from the loop
    // and the loop had not turned since the command.
    EXPECT_EQ(captured, 0);
    EXPECT_TRUE(Jobs().empty());
}

// Checks the rows of the printed legend without a window, a capture or a file, by building the
// page from a layout that holds one legend.
TEST(LayoutPrintLegend, RowsComeInTheLegendsOrderOncePerTypeWithoutHiddenTypes) {
    ConfigManager& config = ConfigManager::Get();
    // A full copy, because the scene belongs to the global configuration and is emptied and
    // refilled below. It is put back at the end.
    const MvrScene kept = config.GetScene();
    MvrScene& scene = config.GetScene();
    scene.fixtures.clear();
    // Entered out of alphabetical order, so the expected K, L, M without settings shows that the
    // rows are sorted by name and do not follow the order of entry.
    for (const char* type : {"M", "K", "L"}) {
        Fixture& fixture = scene.fixtures[type];
        fixture.uuid = type;
        fixture.typeName = type;
    }
    using Settings = layouts::LayoutLegendItemSettings;
    struct Case {
        const char* what;
        std::vector<Settings> settings;
        std::vector<std::string> shown;  // display names in print order
    };
    const Case cases[] = {
        {"no settings", {}, {"K", "L", "M"}},
        {"named types first",
         {{"L", true, true, true, false, ""}, {"K", true, true, true, false, ""}},
         {"L", "K", "M"}},
        {"a type named twice, the later entry holds",
         {{"L", false, true, true, false, ""},
          {"K", true, true, true, false, ""},
          {"L", true, true, true, false, "Ell"}},
         {"Ell", "K", "M"}},
        {"hidden types drop out",
         {{"M", false, true, true, false, ""}, {"X", true, true, true, false, ""}},
         {"K", "L"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layouts::LayoutDefinition layout;
        layouts::LayoutLegendDefinition legend;
        legend.itemSettings = c.settings;
        layout.legendViews.push_back(legend);
        const viewer2d::LayoutPdfPage page = viewer2d::BuildLayoutPrintPage(layout, config.GetScene(), {});
        ASSERT_EQ(page.legends.size(), 1u);
        std::vector<std::string> shown;
        for (const LegendRow& row : page.legends[0].rows) {
            shown.push_back(row.displayName);
        }
        EXPECT_EQ(shown, c.shown);
    }
    config.GetScene() = kept;
}

// The coloured ink (symbols, not black lines or grey fills) of the first
// page of a PDF rendered at 72 dpi, inside a frame given in points from the
// page's top-left corner: how much there is, how much lies within 3 points
// of the frame's edges, and the box it spans.
struct FrameInk {
    bool read = false;
    std::size_t coloured = 0;
    std::size_t atEdge = 0;
    int minX = 0, minY = 0, maxX = -1, maxY = -1;
};

FrameInk ReadFrameInk(const fs::path& pdf, const fs::path& stem, double left, double top, double right, double bottom) {
    FrameInk ink;
    const std::optional<testsupport::ToolRun> raster =
        testsupport::RunTool("pdftoppm", "-r 72 -f 1 -l 1 -singlefile " + testsupport::ShellQuote(pdf.string()), stem);
    if (!raster || raster->exitCode != 0) {
        return ink;
    }
    std::ifstream ppm(stem.string() + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    ppm >> magic >> width >> height >> maxValue;
    // One whitespace byte separates the header from the pixels in a binary PPM. Exactly one is
    // skipped: formatted input here could swallow pixel bytes that happen to look like whitespace.
    ppm.get();
    std::string rgb(static_cast<std::size_t>(width) * height * 3, '\0');
    ppm.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
    // Also catches a file that is too short, since a read that gets fewer bytes than asked for
    // sets the stream's failure state.
    if (!ppm || magic != "P6") {
        return ink;
    }
    ink.read = true;
    ink.minX = width;
    ink.minY = height;
    // The frame is clamped to the page, so a frame that reaches beyond the paper does not read
    // outside the buffer.
    for (int y = std::max(0, static_cast<int>(top)); y < std::min(height, static_cast<int>(bottom)); ++y) {
        for (int x = std::max(0, static_cast<int>(left)); x < std::min(width, static_cast<int>(right)); ++x) {
            // Three bytes per pixel, row after row. On a page 595 pixels wide, the pixel at x 5, y
            // 2 starts at (2 * 595 + 5) * 3 = 3585.
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            // The step through unsigned char matters where char is signed: a byte of 200 would
            // otherwise come out as -56 and spoil the difference below.
            const auto c = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(rgb[at + k])); };
            // The distance between the strongest and the weakest channel measures colour. Black,
            // white and grey have about 0 and are passed over; a red of (200, 120, 110) has 90 and
            // counts.
            if (std::max({c(0), c(1), c(2)}) - std::min({c(0), c(1), c(2)}) > 60) {
                ++ink.coloured;
                // Three pixels along each side. For a frame from 10 to 100 these are x 10 to 12 on
                // the left and 97 to 99 on the right, as the loop ends before 100.
                const bool edge = x < left + 3 || x > right - 4 || y < top + 3 || y > bottom - 4;
                ink.atEdge += edge ? 1 : 0;
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
        }
    }
    return ink;
}

using FestivalLayoutPrint = mwtest::RealProjectIoFixture;

TEST_F(FestivalLayoutPrint, TheDefaultLayoutOfTheFestivalPrintsItsLegendAndEventTable) {
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    const std::vector<layouts::LayoutDefinition> saved = layouts::LayoutCollection::Instance().GetLayouts();
    testsupport::TempDir dir;
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    ASSERT_FALSE(config.GetScene().fixtures.empty());
    ASSERT_TRUE(layouts::LayoutCollection::Instance().LoadDefaultLayouts(config));
    // A reference into the collection, used until the end of the test. The layouts must not be
    // replaced before the last use, so the restore is the final statement.
    const layouts::LayoutDefinition& layout = layouts::LayoutCollection::Instance().GetLayouts().front();
    ASSERT_EQ(layout.view2dViews.size(), 1u);
    ASSERT_EQ(layout.legendViews.size(), 1u);
    ASSERT_EQ(layout.eventTables.size(), 1u);
    frame->OnLayoutSelected(layout.name);
    // The wait below ends at the first dialog of whatever kind, so dialogs left from the import
    // have to be cleared first.
    dialogs.shown.clear();

    const fs::path pdf = dir.path() / "festival layout.pdf";
    files.Answer(pdf.string());
    // The command itself only starts the print: the captures, the records
    // and the file follow while the window's loop runs.
    // The longest the window's loop went without turning (a 5 ms timer).
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const auto now = std::chrono::steady_clock::now();
        // The first tick after the command also measures the time spent inside it, because the
        // clock starts just before. The result is printed for information and no limit is checked,
        // as timings depend on the machine.
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.Start(5);
    const auto start = std::chrono::steady_clock::now();
    last = start;
    Command(cmd::PrintLayout);
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_TRUE(LayoutPrintIsBeingPrepared());
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !dialogs.shown.empty(); }, 60000));
    const auto reported = std::chrono::steady_clock::now();
    timer.Stop();
    // The printed values are cast to long long because the type of a duration's count differs
    // between platforms, while the format asks for that type.
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::printf("festival layout print: command returned after %lld ms, reported after %lld ms, longest turn of "
                "the window's loop %lld ms\n",
                static_cast<long long>(ms(returned - start)), static_cast<long long>(ms(reported - start)),
                static_cast<long long>(ms(longest)));
    EXPECT_EQ(dialogs.shown.back().message, "Layout saved to " + pdf.string());

    CORVALUME_RUN_TOOL_OR_SKIP(check, "qpdf", "--check", pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    CORVALUME_RUN_TOOL_OR_SKIP(text, "pdftotext", "", pdf);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // Given just the PDF, pdftotext writes its text beside it under the same name with the ending
    // .txt.
    const std::string pageText = testsupport::ReadFileBytes(dir.path() / "festival layout.txt");
    for (const char* label : {"Venue:", "Location:", "Date:", "Stage:", "Version:", "Design:", "Mail:"}) {
        EXPECT_NE(pageText.find(label), std::string::npos) << label;
    }
    // The legend's first type: every word of its name is on the page (a
    // long name goes over two lines).
    const std::vector<viewer2d::SharedLayoutLegendItem> items =
        viewer2d::BuildSharedLayoutLegendItems(config.GetScene());
    ASSERT_FALSE(items.empty());
    std::set<std::string> words;
    std::istringstream in(pageText);
    // Splitting at whitespace makes line breaks irrelevant, so a type name that wraps in the
    // legend is still found word by word.
    for (std::string word; in >> word;) {
        words.insert(word);
    }
    std::istringstream name(items.front().typeName);
    for (std::string word; name >> word;) {
        EXPECT_EQ(words.count(word), 1u) << word << " of " << items.front().typeName;
    }

    // The 2D view's frame on the page (points from the top-left corner).
    const layouts::LayoutPrintScale scale = layouts::ComputeLayoutPrintScale(layout, layouts::kPageSizeA4);
    const layouts::LayoutFrame& f = layout.view2dViews.front().frame;
    const double left = f.x * scale.sx, top = f.y * scale.sy;
    const double right = left + f.width * scale.sx, bottom = top + f.height * scale.sy;
    // Its texts (labels and rulers) are at least 5 points and none touches
    // another.
    std::vector<testsupport::PdfWordBox> inside;
    for (const testsupport::PdfWordBox& word : testsupport::ReadPdfWordBoxes(pdf, dir.path() / "words.html")) {
        // Words that lie wholly within the frame. One that crosses its border is left out, as are
        // the texts of the legend and the event table elsewhere on the page.
        if (word.xMin >= left && word.xMax <= right && word.yMin >= top && word.yMax <= bottom) {
            inside.push_back(word);
        }
    }
    // Also keeps the loop below from passing on an empty list, which would happen if the view had
    // printed no text.
    EXPECT_GE(inside.size(), 20u);
    std::size_t ids = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        ids += inside[i].text == "ID:" ? 1 : 0;
        EXPECT_GE(inside[i].yMax - inside[i].yMin, 5.0) << inside[i].text << " is smaller than 5 points";
        for (std::size_t j = i + 1; j < inside.size(); ++j) {
            const auto& a = inside[i];
            const auto& b = inside[j];
            // Two boxes overlap when they do so on both axes, and 0.2 points of contact are
            // allowed for rounding. Across, 10 to 20 and 19.9 to 30 pass, since 20.1 is not below
            // 20; with 19.5 as the start they would count. The inner loop starts at i + 1, so a
            // pair is tested once.
            EXPECT_FALSE(a.xMin + 0.2 < b.xMax && b.xMin + 0.2 < a.xMax && a.yMin + 0.2 < b.yMax &&
                         b.yMin + 0.2 < a.yMax)
                << "'" << a.text << "' and '" << b.text << "' overlap";
        }
    }
    EXPECT_GE(ids, 3u) << "some labels have room";
    // The whole rig inside the frame: no symbol's coloured ink reaches the
    // frame's edges.
    const FrameInk ink = ReadFrameInk(pdf, dir.path() / "page", left, top, right, bottom);
    ASSERT_TRUE(ink.read);
    // Comes with the edge check for a reason: a blank frame has no ink at its edges either, so the
    // rig must first be shown to be there.
    EXPECT_GT(ink.coloured, 500u) << "the rig's symbols are drawn";
    EXPECT_EQ(ink.atEdge, 0u) << "the rig is cut at the frame's edge";
    layouts::LayoutCollection::Instance().SetLayouts(saved);
}

// A second import replaces the rig and the layouts with it: the default
// layout's 2D view frames the new rig whole and fills its frame, whatever
// the view showed of the first one.
TEST_F(FestivalLayoutPrint, AfterASecondImportTheLayoutViewFramesTheNewRigWhole) {
    CORVALUME_CORPUS_FILE_OR_SKIP(demo, kDemoShow);
    CORVALUME_CORPUS_FILE_OR_SKIP(festival, kFestival);
    const std::vector<layouts::LayoutDefinition> saved = layouts::LayoutCollection::Instance().GetLayouts();
    testsupport::TempDir dir;
    // The first rig shown on the layout page, so that its view is framed.
    files.Answer(demo.string());
    Command(cmd::ImportMvr);
    ASSERT_FALSE(config.GetScene().fixtures.empty());
    Command(cmd::LayoutModeView);
    ASSERT_FALSE(layouts::LayoutCollection::Instance().GetLayouts().empty());
    frame->OnLayoutSelected(layouts::LayoutCollection::Instance().GetLayouts().front().name);
    shelltest::Pump(20);

    // The second import, shown and printed.
    files.Answer(festival.string());
    Command(cmd::ImportMvr);
    // Confirms that the festival's rig has replaced the first one, before the layout is judged by
    // it.
    ASSERT_GT(config.GetScene().fixtures.size(), 100u);
    ASSERT_FALSE(layouts::LayoutCollection::Instance().GetLayouts().empty());
    // A copy, so the frame used for the measurements stays as it was when the print was started,
    // even if the collection changes meanwhile.
    const layouts::LayoutDefinition layout = layouts::LayoutCollection::Instance().GetLayouts().front();
    ASSERT_EQ(layout.view2dViews.size(), 1u);
    frame->OnLayoutSelected(layout.name);
    shelltest::Pump(20);
    const fs::path pdf = dir.path() / "second import.pdf";
    files.Answer(pdf.string());
    dialogs.shown.clear();
    Command(cmd::PrintLayout);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !dialogs.shown.empty(); }, 60000));
    ASSERT_EQ(dialogs.shown.back().message, "Layout saved to " + pdf.string());

    const layouts::LayoutPrintScale scale = layouts::ComputeLayoutPrintScale(layout, layouts::kPageSizeA4);
    const layouts::LayoutFrame& f = layout.view2dViews.front().frame;
    const double left = f.x * scale.sx, top = f.y * scale.sy;
    const double right = left + f.width * scale.sx, bottom = top + f.height * scale.sy;
    if (!testsupport::HasTool("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm is not installed";
    }
    const FrameInk ink = ReadFrameInk(pdf, dir.path() / "page", left, top, right, bottom);
    ASSERT_TRUE(ink.read);
    EXPECT_GT(ink.coloured, 500u) << "the rig's symbols are drawn";
    EXPECT_EQ(ink.atEdge, 0u) << "the rig is cut at the frame's edge";
    // The festival is wider than deep: its symbols span most of the frame's
    // width.
    const double spanned = ink.maxX >= ink.minX ? ink.maxX - ink.minX + 1.0 : 0.0;
    std::printf("second import: the rig's ink spans %.0f of the frame's %.0f points across\n", spanned, right - left);
    // The counterpart of the edge check. That one fails when the rig is drawn too large, this one
    // when it is too small: a frame 300 points wide needs at least 180 points of ink across.
    EXPECT_GE(spanned, 0.6 * (right - left)) << "the rig does not fill its frame";
    layouts::LayoutCollection::Instance().SetLayouts(saved);
}

}  // namespace
