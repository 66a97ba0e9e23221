// Resizing one scene object through its size dialog, the dialogs answered
// through their real spin controls in a hooked modal run: which dialog each
// object gets, what it opens with, what OK writes, the one undo step and
// what undo brings back.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "core/config/config_manager.h"
#include "core/scene_edit/primitive_objects.h"
#include "gui/dialogs/primitive_dialogs.h"
#include "gui/dialogs/scene_object_geometry.h"
#include "gui/shell/child_windows.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

using Axis = std::array<float, 3>;

// Only the diagonal set (every value here is at least the 0.01 m minimum).
Matrix Diagonal(float x, float y, float z) { return scene_object_primitives::CubeScaleMatrix(x, y, z); }

// Builds an object under the fixed uuid "obj", the key that Stored and Edit look up. The placement
// stays at its default, so a test that needs a size or a turn in the placement sets it afterwards.
SceneObject Object(const std::string& name, const std::string& modelFile = "",
                   std::vector<SceneObjectGeometry> parts = {}) {
    SceneObject object;
    object.uuid = "obj";
    object.name = name;
    object.modelFile = modelFile;
    object.geometries = std::move(parts);
    return object;
}

// A rider screen: its size in the one cube part, identity placement.
SceneObject RiderScreen() {
    // The part is 6 wide, 0.1 deep and 3.375 high. The dialog shows only the first and third of
    // these, so the tests expect {6, 3.38} when it opens.
    SceneObject screen = Object("Screen 1", "", {{"primitive:cube", Diagonal(6.0f, 0.1f, 3.375f)}});
    // The origin is away from zero so that a comparison with a fresh RiderScreen() would show a
    // resize that moved or reset the placement.
    screen.transform.o = {0.0f, 4000.0f, 7112.5f};
    return screen;
}

// A rider pipe: 14 m along x, the length in the part's w under a placement
// that turns w onto x.
SceneObject RiderPipe() {
    // The cylinder is named both as model file and as part, yet the length comes from the part: 14
    // in its w, with 0.05 across in u and v.
    SceneObject pipe =
        Object("PIPE LX1", "primitive:cylinder", {{"primitive:cylinder", Diagonal(0.05f, 0.05f, 14.0f)}});
    pipe.transform.u = {0, 0, -1};
    pipe.transform.v = {0, 1, 0};
    // Part w lands on x and part u on -z, which keeps the three axes right-handed. They are unit
    // length, so the placement adds nothing to the 14 m.
    pipe.transform.w = {1, 0, 0};
    pipe.transform.o = {0, 2000, 9000};
    return pipe;
}

// A test goes through Put, Edit and Stored in that order. Edit leaves what the dialog showed in
// opened, title and countRows, where the assertions read it. The configuration is a singleton
// shared by the tests, so each object under test has to go in through Put, which drops the
// previous one.
class SceneObjectGeometryTest : public ::testing::Test {
protected:
    ConfigManager& config = ConfigManager::Get();

    // Replaces the whole set of objects and clears the history last, so a later CanUndo reports
    // only what was done after this call.
    void Put(const SceneObject& object) {
        config.GetScene().sceneObjects.clear();
        config.GetScene().sceneObjects[object.uuid] = object;
        config.ClearHistory();
    }
    // Returns a reference into the live scene, so a test that wants the state before an edit must
    // copy it. The lookup throws when no "obj" was put.
    const SceneObject& Stored() { return config.GetScene().sceneObjects.at("obj"); }

    // Edits "obj": the dialog's spin values are recorded, then `answer` (when
    // given) is typed into them and the dialog ends with `end`.
    bool Edit(std::vector<double> answer, int end = wxID_OK) {
        // Both records are emptied first, so an edit that shows no dialog leaves them empty
        // instead of repeating the previous one.
        opened.clear();
        title.clear();
        // The callable runs inside the modal call, in place of a user. It holds its own copy of
        // the answer and writes its findings to the fixture's fields.
        responder.AnswerWith([this, answer, end](wxDialog* dialog) {
            title = std::string(dialog->GetTitle().ToUTF8());
            const auto spins = ChildrenOfType<wxSpinCtrlDouble>(dialog);
            // All values are read before any is typed, so opened holds what the dialog started
            // with even if typing in one control affects another.
            for (wxSpinCtrlDouble* spin : spins)
                opened.push_back(spin->GetValue());
            // A short answer leaves the remaining controls as they opened: {0.25} on a cylinder
            // changes the first value and keeps the other two. Surplus answers are ignored.
            for (std::size_t i = 0; i < answer.size() && i < spins.size(); ++i)
                spins[i]->SetValue(answer[i]);
            // Whole-number spin controls are a separate class from the decimal ones, so they are
            // counted on their own.
            countRows = static_cast<int>(ChildrenOfType<wxSpinCtrl>(dialog).size());
            return end;
        });
        // The result tells whether the object was changed, which is not the same as the dialog
        // ending with OK: an OK on an untouched cube gives false.
        return EditSceneObjectGeometry(nullptr, config, "obj");
    }

    shelltest::ScopedHome home;
    shelltest::ModalResponder responder;
    std::vector<double> opened;
    std::string title;
    // Starts at -1 so that a check for 0 cannot pass before a dialog has been looked at.
    int countRows = -1;
};

// Compares with a tolerance because an axis that is rescaled goes through float arithmetic; the
// failure text names the axis and the component.
void ExpectAxis(const Axis& actual, const Axis& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

TEST_F(SceneObjectGeometryTest, EachObjectOpensItsDialogAndOkWritesOneStep) {
    SceneObject big = Object("Big", "", {{"primitive:cube", Diagonal(2000.0f, 1.0f, 1.0f)}});
    // One row of the table. An empty answer means OK with the values as opened, a null check means
    // there is nothing further to look at, and step is read only when changed is true.
    struct Case {
        std::string what;
        SceneObject object;
        std::string title;
        std::vector<double> opens;
        std::vector<double> answer;
        bool changed;
        std::string step;
        std::function<void(const SceneObject&)> check;
    };
    // In the sphere row the scales 1, 3, 1 open as the single radius 1.5, half the longest axis,
    // and OK makes the sphere uniform at 3. That rewrite is why it counts as a change with nothing
    // typed.
    const Case cases[] = {
        {"cube unchanged",
         Object("Box", "", {{"primitive:cube", Diagonal(2, 1, 0.5f)}}),
         "Edit Cube",
         {2, 1, 0.5},
         {},
         false,
         "",
         nullptr},
        {"sphere",
         Object("Ball", "", {{"primitive:sphere", Diagonal(1, 3, 1)}}),
         "Edit Sphere",
         {1.5},
         {},
         true,
         "edit primitive geometry",
         [](const SceneObject& o) { EXPECT_EQ(o.geometries[0].transform, Diagonal(3, 3, 3)); }},
        {"plain cylinder made tapered",
         Object("Post", "", {{"primitive:cylinder", Diagonal(1, 1, 2)}}),
         "Edit Cylinder",
         {0.5, 0.5, 2},
         {0.25},
         true,
         "edit primitive geometry",
         [](const SceneObject& o) {
             // Unequal radii cannot be held by a scale, so the size moves into the name, in
             // thousandths: 0.25 becomes 250 and the height 2 becomes 2000.
             EXPECT_EQ(o.geometries[0].fileName,
                       "primitive:cylinder;top=250.000000;bottom=500.000000;height=2000.000000");
             // With the size in the name the part's matrix must go back to the default, or the
             // height of 2 would be applied twice.
             EXPECT_EQ(o.geometries[0].transform, Matrix{});
         }},
        {"plain cylinder OK unchanged still counts",
         Object("Post", "", {{"primitive:cylinder", Diagonal(1, 1, 2)}}),
         "Edit Cylinder",
         {0.5, 0.5, 2},
         {},
         true,
         "edit primitive geometry",
         [](const SceneObject& o) {
             // Equal radii of 0.5 keep the plain name, and the size stays in the matrix as 1, 1,
             // 2. The edit still reports a change and leaves an undo step.
             EXPECT_EQ(o.geometries[0].fileName, "primitive:cylinder");
             EXPECT_EQ(o.geometries[0].transform, Diagonal(1, 1, 2));
         }},
        {"model file cube unchanged", Object("Box", "primitive:cube"), "Edit Cube", {1, 1, 1}, {}, false, "", nullptr},
        {"model file cube resized",
         Object("Box", "primitive:cube"),
         "Edit Cube",
         {1, 1, 1},
         {2, 1, 1},
         true,
         "edit primitive geometry",
         [](const SceneObject& o) {
             // This object starts without parts and the resize has to create one. The check is
             // fatal because the next lines index it; it leaves only this lambda, so the undo
             // checks still run.
             ASSERT_EQ(o.geometries.size(), 1u);
             EXPECT_EQ(o.geometries[0].fileName, "primitive:cube");
             EXPECT_EQ(o.geometries[0].transform, Diagonal(2, 1, 1));
         }},
        {"cube beyond the range opens at the bound",
         big,
         "Edit Cube",
         {1000, 1, 1},
         {},
         true,
         "edit primitive geometry",
         [](const SceneObject& o) { EXPECT_EQ(o.geometries[0].transform, Diagonal(1000, 1, 1)); }},
        {"screen in capitals",
         Object("  SCREEN left"),
         "Edit Screen",
         {1, 1},
         {},
         true,
         "edit screen geometry",
         nullptr},
        {"pantalla", Object("Pantalla LED"), "Edit Screen", {1, 1}, {}, true, "edit screen geometry", nullptr},
        {"Pipe 3", Object("Pipe 3"), "Edit Pipe", {1}, {}, false, "", nullptr},
        {"Pipeline",
         Object("Pipeline"),
         "Edit Pipe",
         {1},
         {2},
         true,
         "edit pipe geometry",
         [](const SceneObject& o) {
             // Without parts the length lives in the placement: u grows from 1 to 2 along x.
             EXPECT_EQ(o.transform.u, (Axis{2, 0, 0}));
         }},
        {"a pipe after other words is a primitive",
         Object("my pipe", "", {{"primitive:cube", Diagonal(1, 1, 1)}}),
         "Edit Cube",
         {1, 1, 1},
         {},
         false,
         "",
         nullptr},
        // Two decimals show 3.375 as 3.38; left as shown, it stays 3.375.
        {"rider screen sized in its part",
         RiderScreen(),
         "Edit Screen",
         {6, 3.38},
         {6, 4},
         true,
         "edit screen geometry",
         [](const SceneObject& o) {
             // Only the height changes, from 3.375 to 4. The depth of 0.1 is not in the dialog and
             // has to survive.
             EXPECT_EQ(o.geometries[0].transform, Diagonal(6, 0.1f, 4));
             EXPECT_EQ(o.transform, RiderScreen().transform);
         }},
        {"rider screen unchanged", RiderScreen(), "Edit Screen", {6, 3.38}, {}, false, "", nullptr},
        {"rider pipe length in its part",
         RiderPipe(),
         "Edit Pipe",
         {14},
         {10},
         true,
         "edit pipe geometry",
         [](const SceneObject& o) {
             // The thickness of 0.05 stays while the length goes from 14 to 10 in the part's w.
             EXPECT_EQ(o.geometries[0].transform, Diagonal(0.05f, 0.05f, 10));
             EXPECT_EQ(o.transform, RiderPipe().transform);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.object);
        // A copy, since the edit changes the stored object and both the unchanged and the undo
        // checks compare against this state.
        const SceneObject before = Stored();
        EXPECT_EQ(Edit(c.answer), c.changed);
        EXPECT_EQ(title, c.title);
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(opened.size(), c.opens.size());
        for (std::size_t i = 0; i < opened.size(); ++i)
            EXPECT_NEAR(opened[i], c.opens[i], 1e-6) << i;
        EXPECT_EQ(countRows, 0);
        EXPECT_EQ(config.CanUndo(), c.changed);
        // An unchanged case must leave the object equal in full, and there is no step to undo, so
        // the rest of the body is skipped.
        if (!c.changed) {
            EXPECT_EQ(Stored(), before);
            continue;
        }
        if (c.check)
            c.check(Stored());
        // Undo returns the name of the step it took back, and a single call has to restore the
        // whole object.
        EXPECT_EQ(config.Undo(), c.step);
        EXPECT_EQ(Stored(), before);  // size and specification text back
    }
}

TEST_F(SceneObjectGeometryTest, PlacementScreensAndPipesFollowTheirAxes) {
    SceneObject screen = Object("Screen");
    screen.transform.u = {4, 0, 0};
    screen.transform.v = {0, 0.2f, 0};
    screen.transform.w = {0, 0, 3};
    screen.transform.o = {1, 2, 3};
    Put(screen);
    ASSERT_TRUE(Edit({}));  // the depth becomes 0.1 m
    EXPECT_EQ(opened, (std::vector<double>{4, 3}));
    // The old depth of 0.2 is replaced while its direction along y is kept.
    ExpectAxis(Stored().transform.v, {0, 0.1f, 0}, "v");
    ExpectAxis(Stored().transform.u, {4, 0, 0}, "u");
    EXPECT_EQ(Stored().transform.o, (Axis{1, 2, 3}));

    SceneObject pipe = Object("pipe 2");
    // An axis of length zero has no direction to scale. The dialog opens at the 0.01 minimum and
    // the typed 5 is written along x.
    pipe.transform.u = {0, 0, 0};
    Put(pipe);
    ASSERT_TRUE(Edit({5}));
    EXPECT_EQ(opened, (std::vector<double>{0.01}));
    EXPECT_EQ(Stored().transform.u, (Axis{5, 0, 0}));

    // A part of zeros and an unreadable spec: the minimum, nothing infinite.
    Put(Object("Odd", "", {{"primitive:cylinder;top=abc", Matrix{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}}));
    ASSERT_TRUE(Edit({}));
    EXPECT_EQ(opened, (std::vector<double>{0.01, 0.01, 0.01}));
    // Scaling an axis by new length over old length would divide by zero here, which is what the
    // finite check guards against.
    for (float value : Stored().geometries[0].transform.u)
        EXPECT_TRUE(std::isfinite(value));
    SceneObject flat = RiderScreen();
    flat.geometries[0].transform.u = {0, 0, 0};
    Put(flat);
    // Only the width is typed; the zero axis in the part falls back to x, as it does for a
    // placement.
    ASSERT_TRUE(Edit({2}));
    EXPECT_EQ(opened.front(), 0.01);
    EXPECT_EQ(Stored().geometries[0].transform.u, (Axis{2, 0, 0}));
}

TEST_F(SceneObjectGeometryTest, CancelUnknownAndNonPrimitivesChangeNothing) {
    Put(Object("Box", "", {{"primitive:cube", Diagonal(2, 1, 0.5f)}}));
    // The 3s are really typed into the controls before the dialog ends, so this shows that
    // cancelling discards them.
    EXPECT_FALSE(Edit({3, 3, 3}, wxID_CANCEL));
    EXPECT_EQ(Stored().geometries[0].transform, Diagonal(2, 1, 0.5f));
    // Neither the model file nor the part names a primitive, and the object name starts with
    // neither a screen nor a pipe word.
    Put(Object("Stage", "models/stage.3ds", {{"models/riser.glb", Matrix{}}}));
    EXPECT_FALSE(Edit({3}));
    EXPECT_TRUE(title.empty());  // no dialog for an object that is no primitive
    EXPECT_FALSE(EditSceneObjectGeometry(nullptr, config, "missing"));
    // The last Put cleared the history, so this speaks for the two refused calls after it.
    EXPECT_FALSE(config.CanUndo());
    // A call is recorded with its uuid even when no such object exists, and the latest record is
    // at the back.
    EXPECT_EQ(scene_object_geometry::RecordedCalls().calls.back(), "EditSceneObjectGeometry missing");
}

}  // namespace
