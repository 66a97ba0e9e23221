// The layout tools and the 2D view elements in the 2D viewer on the real
// main window: what each tool adds where, one undo step each, and the
// "2D View Editor" with its registered viewer, OK and Cancel.
#include "main_window_fixture.h"

#include <wx/aui/aui.h>
#include <wx/image.h>

#include "core/layouts/layout_collection.h"
#include "core/base/path_utils.h"
#include "core/scene/glb_writer.h"
#include "gui/layouts/dialogs/layout_2d_view_dialog.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_render_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace fs = std::filesystem;

namespace {

// Runs the window's layout commands against an empty A4 portrait page and reads the outcome from
// the LayoutCollection singleton, the layouts_collection text in the configuration and the undo
// history. A test normally enters layout mode first, which also empties the history, and then
// sends its commands. File and dialog answers have to be queued before the command that asks for
// them. LayoutViewEdit builds on this with a second page that already holds a 2D view, and it
// answers the editor from a callback that runs while the editor is open.
class LayoutCommands : public mwtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        layouts::LayoutDefinition page;
        page.name = "Portrait";
        page.landscape = false;
        page.pageSize = layouts::kPageSizeA4;
        ASSERT_TRUE(layouts::LayoutCollection::Instance().AddLayout(page));
    }
    void EnterLayoutModeOn(const std::string& name) {
        Command(cmd::LayoutModeView);
        frame->OnLayoutSelected(name);
        ASSERT_TRUE(frame->IsLayoutMode());
        // Drops the steps that setup and the mode switch may have left, so a later UndoCount of 1
        // belongs to the command under test.
        config.ClearHistory();
    }
    // Searches the collection anew on each call, so a test sees the state after its last command
    // or undo. An unknown name gives an empty page instead of a failure, so check the element
    // count before indexing.
    const layouts::LayoutDefinition& Page(const std::string& name = "Portrait") const {
        for (const auto& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
            if (layout.name == name) {
                return layout;
            }
        }
        // Static because a reference to it is returned and has to outlive the call.
        static layouts::LayoutDefinition none;
        return none;
    }
    // The whole stored collection as one string: comparing it before and after catches a change to
    // any page, not just to the element a test looks at. A missing key reads as empty.
    std::string LayoutsText() const { return config.GetValue("layouts_collection").value_or(""); }
    // A PNG of the size, for the image tool.
    std::string WriteImage(int width, int height) {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), 200, 40, 40);
        const fs::path path = folder / ("image_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
        return path.string();
    }
    testsupport::TempDir folder;
};

// A new 2D view shows the whole rig in its frame, whatever the 2D viewport
// shows (here a close-up of one corner) and whatever is selected.
TEST_F(LayoutCommands, ANew2DViewShowsTheWholeRig) {
    testsupport::TempDir models;
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", models.path() / "cube.glb"));
    MvrScene& scene = config.GetScene();
    scene.basePath = PathToUtf8String(models.path());
    // Cube centres in metres. With half a metre of cube on each side the rig reaches from -12.5 to
    // 15.5 in x and from -3.5 to 6.5 in y, so 28 by 10 metres.
    const float places[][2] = {{-12.0f, -3.0f}, {15.0f, 6.0f}, {2.0f, 0.0f}};
    int n = 0;
    for (const auto& place : places) {
        SceneObject object;
        object.uuid = object.name = "C" + std::to_string(n++);
        object.modelFile = "cube.glb";
        // The transform takes millimetres, the check below works in metres.
        object.transform.o = {place[0] * 1000.0f, place[1] * 1000.0f, 0.0f};
        scene.sceneObjects[object.uuid] = object;
    }
    // C2 is the middle cube at (2, 0). A view fitted to the selection alone would leave the two
    // outer cubes outside the frame.
    config.SetSelectedSceneObjects({"C2"});
    scene_views::Notify(scene_views::kSceneReplaced);
    Turn();
    EnterLayoutModeOn("Portrait");
    // Layout mode doesn't create the plan viewport by itself, and the close-up below needs one to
    // be set on.
    frame->Ensure2DViewport();
    ASSERT_NE(frame->GetViewport2D(), nullptr);
    frame->GetViewport2D()->SetViewState(300.0f, 75.0f, 8.0f, Viewer2DView::Top, Viewer2DRenderMode::White);
    Command(cmd::AddLayout2DView);
    ASSERT_EQ(Page().view2dViews.size(), 1u);
    const layouts::Layout2DViewDefinition& view = Page().view2dViews.at(0);
    const double w = view.frame.width;
    const double h = view.frame.height;
    // A plan point at x metres lies at (25 x + offset) x zoom pixels from the
    // frame's centre.
    for (const auto& place : places) {
        // Two opposite corners are enough, because x and y are tested separately. For the cube at
        // x = -12 the left edge is 25 x -12.5 = -312.5 before offset and zoom.
        for (const float d : {-0.5f, 0.5f}) {
            const double px = (25.0 * (place[0] + d) + view.camera.offsetPixelsX) * view.camera.zoom + w / 2;
            const double py = (25.0 * (place[1] + d) + view.camera.offsetPixelsY) * view.camera.zoom + h / 2;
            EXPECT_GE(px, 0.0) << place[0];
            EXPECT_LE(px, w) << place[0];
            EXPECT_GE(py, 0.0) << place[1];
            EXPECT_LE(py, h) << place[1];
        }
    }
    // Filled, not a speck: the rig spans most of the frame's width or height.
    const double spanX = 28.0 * 25.0 * view.camera.zoom;
    const double spanY = 10.0 * 25.0 * view.camera.zoom;
    // Together with the bounds above this pins the zoom from both sides. In a frame 357 wide, 700
    // x zoom may not exceed 357, so zoom is at most 0.51, and it has to be above 0.8 x 357 / 700 =
    // 0.408.
    EXPECT_GT(std::max(spanX / w, spanY / h), 0.8);
    config.SetSelectedSceneObjects({});
}

// The first 2D view added in layout mode (when the plan viewport is made
// for it) leaves the 3D viewport hidden, and the new view is the page's
// selection.
TEST_F(LayoutCommands, TheFirst2DViewKeepsThe3DViewportHiddenAndIsSelected) {
    EnterLayoutModeOn("Portrait");
    ASSERT_EQ(frame->GetViewport2D(), nullptr) << "made by the first 2D view";
    wxAuiManager* docking = frame->GetDockingManager();
    // GetPane answers an unknown name with a null pane, whose IsShown alone would read as true, so
    // IsOk has to come first.
    ASSERT_FALSE(docking->GetPane("3DViewport").IsOk() && docking->GetPane("3DViewport").IsShown());
    // With a legend already on the page, the selection checked at the end has to have moved to the
    // view and can't be right just because the page has one element.
    Command(cmd::AddLayoutLegend);
    Command(cmd::AddLayout2DView);
    ASSERT_NE(frame->GetViewport2D(), nullptr);
    Turn();
    EXPECT_FALSE(docking->GetPane("3DViewport").IsOk() && docking->GetPane("3DViewport").IsShown());
    // No IsOk here: the pane has to exist by now and be hidden, and a missing one would fail the
    // check as well.
    EXPECT_FALSE(docking->GetPane("2DViewport").IsShown());
    ASSERT_EQ(Page().view2dViews.size(), 1u);
    ASSERT_NE(frame->GetLayoutViewer(), nullptr);
    EXPECT_EQ(frame->GetLayoutViewer()->GetSelection(),
              (layouts::LayoutSelection{layouts::kLayoutElement2DView, Page().view2dViews[0].id}));
}

TEST_F(LayoutCommands, EachToolAddsItsElementInOneUndoStep) {
    EnterLayoutModeOn("Portrait");
    const std::string before = LayoutsText();
    struct Tool {
        int id;
        const char* undo;
        // A function and not a stored list, because the frames are read twice: after the command
        // and again after the undo.
        std::function<std::vector<layouts::LayoutFrame>()> frames;
        layouts::LayoutFrame expected;
    };
    // Generic because each element list is a member pointer of another type. The returned lambda
    // holds its captures by value, so it stays valid after this one returns.
    auto framesOf = [this](auto member) {
        return [this, member] {
            std::vector<layouts::LayoutFrame> frames;
            for (const auto& element : Page().*member) {
                frames.push_back(element.frame);
            }
            return frames;
        };
    };
    // Expected frames on a page of 595 by 842. The 2D view is centred: (595 - 357) / 2 = 119. The
    // legend keeps 20 to the right edge: 367 + 208 + 20 = 595. The event table keeps 20 to the
    // bottom: 569 + 253 + 20 = 842.
    const Tool tools[] = {
        {cmd::AddLayout2DView,
         "add layout 2d view",
         framesOf(&layouts::LayoutDefinition::view2dViews),
         {119, 168, 357, 505}},
        {cmd::AddLayoutLegend,
         "add layout legend",
         framesOf(&layouts::LayoutDefinition::legendViews),
         {367, 20, 208, 337}},
        {cmd::AddLayoutEventTable,
         "add layout event table",
         framesOf(&layouts::LayoutDefinition::eventTables),
         {20, 569, 268, 253}},
        {cmd::AddLayoutText, "add layout text", framesOf(&layouts::LayoutDefinition::textViews), {194, 20, 208, 118}},
    };
    for (const Tool& tool : tools) {
        // Forgets earlier calls, so the count below shows that this command gave the viewer its
        // layout exactly once.
        frame->GetLayoutViewer()->calls.Clear();
        Command(tool.id);
        EXPECT_EQ(tool.frames(), (std::vector<layouts::LayoutFrame>{tool.expected})) << tool.undo;
        EXPECT_EQ(frame->GetLayoutViewer()->calls.Count("SetLayout"), 1u) << tool.undo;
        ASSERT_TRUE(frame->GetLayoutViewer()->GetLayout());
        EXPECT_EQ(frame->GetLayoutViewer()->GetLayout()->name, "Portrait");
        EXPECT_EQ(config.GetHistory().UndoCount(), 1u) << tool.undo;
        EXPECT_EQ(config.Undo(), tool.undo);
        // The undo went straight to the configuration and not through the window's command, so the
        // window is refreshed separately before the next tool runs.
        frame->RefreshAll();
        EXPECT_TRUE(tool.frames().empty()) << tool.undo;
        EXPECT_EQ(LayoutsText(), before) << tool.undo;
        config.ClearHistory();
    }
    Command(cmd::AddLayoutText);
    ASSERT_EQ(Page().textViews.size(), 1u);
    EXPECT_EQ(Page().textViews[0].text, "Light Plot");
    EXPECT_TRUE(Page().textViews[0].solidBackground);
    EXPECT_TRUE(Page().textViews[0].drawFrame);
    EXPECT_GT(Page().textViews[0].id, 0);
    Command(cmd::AddLayoutLegend);
    ASSERT_EQ(Page().legendViews.size(), 1u);
    EXPECT_TRUE(Page().legendViews[0].showChannelColumn);
    // Stacking order is shared between the kinds of element: the legend, added after the text,
    // lies above it.
    EXPECT_GT(Page().legendViews[0].zIndex, Page().textViews[0].zIndex);
}

TEST_F(LayoutCommands, TheImageToolTakesTheImagesAspectAndACancelAddsNothing) {
    EnterLayoutModeOn("Portrait");
    const std::string wide = WriteImage(400, 100);
    files.Answer(wide);
    Command(cmd::AddLayoutImage);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(std::string(files.requests[0].title.ToUTF8()), "Selecciona una imagen");
    ASSERT_EQ(Page().imageViews.size(), 1u);
    // The frame keeps the 4 to 1 shape of the 400 x 100 picture, 480 / 120, and is centred: (595 -
    // 480) / 2 = 57.5, rounded to 58, and (842 - 120) / 2 = 361.
    EXPECT_EQ(Page().imageViews[0].frame, (layouts::LayoutFrame{58, 361, 480, 120}));
    EXPECT_EQ(Page().imageViews[0].imagePath, wide);
    EXPECT_FLOAT_EQ(Page().imageViews[0].aspectRatio, 4.0f);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);

    const std::string before = LayoutsText();
    Command(cmd::AddLayoutImage);  // cancelled
    // This file was never written, so the tool gets a path but no image. The undo count stays at
    // the 1 of the first, successful image.
    files.Answer((folder / "not an image.png").string());
    Command(cmd::AddLayoutImage);
    EXPECT_EQ(Page().imageViews.size(), 1u);
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
}

TEST_F(LayoutCommands, OutsideLayoutModeOrWithoutALayoutNothingHappens) {
    frame->OnLayoutSelected("Portrait");
    ASSERT_FALSE(frame->IsLayoutMode());
    config.ClearHistory();
    const std::string before = LayoutsText();
    for (int id : {cmd::AddLayout2DView, cmd::AddLayoutLegend, cmd::AddLayoutEventTable, cmd::AddLayoutText,
                   cmd::AddLayoutImage}) {
        Command(id);
    }
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_FALSE(config.CanUndo());
    // The image tool has to refuse before it asks for a file, not after.
    EXPECT_TRUE(files.requests.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    // A current layout that the collection no longer holds.
    EnterLayoutModeOn("Portrait");
    // Removed behind the window's back, so the frame still has "Portrait" as its current name
    // while the lookup for it finds nothing.
    ASSERT_TRUE(layouts::LayoutCollection::Instance().RemoveLayout("Portrait"));
    Command(cmd::AddLayoutText);
    EXPECT_FALSE(config.CanUndo());
}

// Adds the page "Views" with one 2D view and enters layout mode on it. AnswerEditor notes which
// panels are registered while the editor is open, and the tests compare those notes after it has
// closed.
class LayoutViewEdit : public LayoutCommands {
protected:
    void SetUp() override {
        LayoutCommands::SetUp();
        layouts::LayoutDefinition page;
        page.name = "Views";
        page.landscape = false;
        layouts::Layout2DViewDefinition view;
        view.id = 1;
        view.zIndex = 4;
        view.frame = {50, 60, 400, 300};
        view.camera.zoom = 1.5f;
        view.camera.viewportWidth = 400;
        view.camera.viewportHeight = 300;
        // Differs from the mode the selection test sets in the configuration, so a mode taken from
        // the element can be told from one left alone.
        view.renderOptions.renderMode = 3;
        view.renderOptions.darkMode = false;
        page.view2dViews.push_back(view);
        ASSERT_TRUE(layouts::LayoutCollection::Instance().AddLayout(page));
        EnterLayoutModeOn("Views");
        // A copy taken after the page was stored, so it holds the element as the collection keeps
        // it and later edits don't reach it.
        original = Page("Views").view2dViews.at(0);
    }
    // Answers the editor: the steps run on its panels, then OK or Cancel.
    void AnswerEditor(std::function<void(Layout2DViewDialog&)> steps, int answer) {
        dialogs.AnswerWith([this, steps, answer](wxDialog* dialog) -> int {
            auto* editor = dynamic_cast<Layout2DViewDialog*>(dialog);
            // Any other dialog is aborted without running the steps, which leaves the recorded
            // pointers null.
            if (!editor) {
                return wxID_ABORT;
            }
            // Recorded before the steps run, so the size is the one the editor opened with.
            registeredDuringEdit = Viewer2DPanel::Instance();
            optionsDuringEdit = Viewer2DRenderPanel::Instance();
            sizeDuringEdit = editor->GetViewer()->GetViewState();
            steps(*editor);
            return answer;
        });
    }
    layouts::Layout2DViewDefinition original;
    // Kept for comparison only, since the editor's panels needn't exist any more once it has
    // closed.
    Viewer2DPanel* registeredDuringEdit = nullptr;
    Viewer2DRenderPanel* optionsDuringEdit = nullptr;
    Viewer2DViewState sizeDuringEdit;
    Layout2DViewDialog* editor = nullptr;
};

TEST_F(LayoutViewEdit, OkStoresTheViewAtFrameScaleOneInOneUndoStep) {
    Viewer2DPanel* editorViewer = nullptr;
    AnswerEditor(
        [&](Layout2DViewDialog& dialog) {
            editorViewer = dialog.GetViewer();
            dialog.SetFrameScale(2.0f);
            dialog.GetViewer()->SetViewState(12.0f, -8.0f, 4.0f, Viewer2DView::Front, Viewer2DRenderMode::White);
            // The live write-back stores the element at once, without a step.
            frame->StoreLayout2DViewState();
            // The live write-back stores the zoom as it stands in the viewer. The division by the
            // frame scale comes with OK.
            EXPECT_FLOAT_EQ(Page("Views").view2dViews.at(0).camera.zoom, 4.0f);
            EXPECT_FALSE(config.CanUndo());
        },
        wxID_OK);

    wxCommandEvent edit(EVT_LAYOUT_EDIT_2D_VIEW);
    // The answer has to be queued before this call: the editor opens and closes inside it, and the
    // checks follow directly.
    frame->GetEventHandler()->ProcessEvent(edit);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "2D View Editor");
    EXPECT_EQ(registeredDuringEdit, editorViewer);
    EXPECT_NE(optionsDuringEdit, frame->GetViewport2DRenderPanel());
    // The frame guide: the element's fixed size.
    EXPECT_EQ(sizeDuringEdit.viewportWidth, 400);
    EXPECT_EQ(sizeDuringEdit.viewportHeight, 300);
    EXPECT_EQ(Viewer2DPanel::Instance(), frame->GetViewport2D());
    EXPECT_EQ(Viewer2DRenderPanel::Instance(), frame->GetViewport2DRenderPanel());
    EXPECT_FALSE(frame->IsEditingLayout2DView());

    const layouts::Layout2DViewDefinition& stored = Page("Views").view2dViews.at(0);
    // Zoom 4 at frame scale 2 is stored as 4 / 2 = 2. The offset is not divided and stays at 12,
    // and the frame keeps its size.
    EXPECT_FLOAT_EQ(stored.camera.zoom, 2.0f);
    EXPECT_FLOAT_EQ(stored.camera.offsetPixelsX, 12.0f);
    EXPECT_EQ(stored.camera.view, 1);
    EXPECT_EQ(stored.frame, original.frame);
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.zIndex, 4);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    EXPECT_EQ(config.Undo(), "edit layout 2d view");
    // One undo leads back to the element as it was before the editor opened, not to the state the
    // live write-back stored in between.
    EXPECT_EQ(Page("Views").view2dViews.at(0), original);
}

TEST_F(LayoutViewEdit, CancelPutsTheElementBackWithoutAStep) {
    const std::string before = LayoutsText();
    AnswerEditor(
        [&](Layout2DViewDialog& dialog) {
            dialog.GetViewer()->SetViewState(30.0f, 30.0f, 3.0f, Viewer2DView::Side, Viewer2DRenderMode::White);
            frame->StoreLayout2DViewState();
            // Makes sure the element really changed, otherwise the comparison after Cancel would
            // prove nothing.
            EXPECT_NE(LayoutsText(), before);
        },
        wxID_CANCEL);
    wxCommandEvent edit(EVT_LAYOUT_EDIT_2D_VIEW);
    frame->GetEventHandler()->ProcessEvent(edit);
    EXPECT_EQ(LayoutsText(), before);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(Viewer2DPanel::Instance(), frame->GetViewport2D());
    EXPECT_FALSE(frame->IsEditingLayout2DView());
    // Without an edit the write-back stores nothing.
    frame->StoreLayout2DViewState();
    EXPECT_EQ(LayoutsText(), before);
}

// Whatever the editor's viewer went through, the main window's own viewer,
// its render options and the user's plan settings are back afterwards.
TEST_F(LayoutViewEdit, TheUsersPlanSettingsAndPanelsAreBackAfterTheEditor) {
    // The settings as the configuration keeps them for the user.
    auto Settings = [this] { return viewer2d::CaptureViewer2DSettings(nullptr, config); };
    const Viewer2DSettings before = Settings();
    // Cancel runs first and puts the element back, then OK keeps the change. The user's settings
    // have to be the same after both, and the answer in the message tells which run failed.
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        AnswerEditor(
            [&](Layout2DViewDialog& dialog) {
                dialog.GetViewer()->SetViewState(-40.0f, 25.0f, 6.0f, Viewer2DView::Side, Viewer2DRenderMode::White);
                dialog.SetFrameScale(1.5f);
                frame->StoreLayout2DViewState();
            },
            answer);
        wxCommandEvent edit(EVT_LAYOUT_EDIT_2D_VIEW);
        frame->GetEventHandler()->ProcessEvent(edit);
        EXPECT_EQ(Viewer2DPanel::Instance(), frame->GetViewport2D()) << answer;
        EXPECT_EQ(Viewer2DRenderPanel::Instance(), frame->GetViewport2DRenderPanel()) << answer;
        EXPECT_TRUE(Settings() == before) << answer;
    }
}

TEST_F(LayoutViewEdit, SelectingAnElementShowsItsModeWithTheApplicationsDarkMode) {
    // Both settings differ from the element, which has mode 3 and dark mode off. Afterwards the
    // mode has to be the element's 3 and dark mode still the application's 1.
    config.SetFloat("view2d_dark_mode", 1.0f);
    config.SetFloat("view2d_render_mode", 1.0f);
    wxCommandEvent selected(EVT_LAYOUT_2D_VIEW_SELECTED);
    selected.SetInt(1);
    frame->GetEventHandler()->ProcessEvent(selected);
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 3.0f);
    EXPECT_EQ(config.GetFloat("view2d_dark_mode"), 1.0f);
    EXPECT_FALSE(config.CanUndo());
    // Ids that name no element change nothing.
    config.SetFloat("view2d_render_mode", 1.0f);
    // Element ids start above 0 and this page holds just id 1, so neither matches. The mode was
    // set back to 1 first, so a wrongly applied 3 would show.
    for (int id : {0, 7}) {
        selected.SetInt(id);
        frame->GetEventHandler()->ProcessEvent(selected);
    }
    EXPECT_EQ(config.GetFloat("view2d_render_mode"), 1.0f);
}

}  // namespace
