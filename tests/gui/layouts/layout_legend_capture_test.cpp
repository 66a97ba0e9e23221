// The legend's symbol capture: symbols of fixtures and objects on hidden
// layers are captured too, and the hidden layers and the plan's view are as
// before afterwards.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "core/base/path_utils.h"
#include "core/config/config_manager.h"
#include "core/console/console_sink.h"
#include "gui/layouts/layout_legend_capture.h"
#include "viewer2d/legend/legend_lookup.h"
#include "test_support.h"
#include "tests/gui/viewer2d/plan_host_test.h"
#include "tests/viewer3d/model_fixtures.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

class LegendCapture : public PlanHostTest {
protected:
    void SetUp() override {
        PlanHostTest::SetUp();
        hidden_ = config.GetHiddenLayers();
    }
    void TearDown() override {
        PlanHostTest::TearDown();
        config.SetHiddenLayers(hidden_);
    }

    // A truss of `file` on `layer`.
    void AddTruss(const std::string& uuid, const std::string& file, const std::string& layer, float x) {
        Truss truss;
        truss.uuid = uuid;
        truss.name = uuid;
        truss.symbolFile = file;
        truss.lengthMm = 2000;
        truss.layer = layer;
        truss.transform.o = {x, 0.0f, 0.0f};
        config.GetScene().trusses[uuid] = truss;
    }

    // A truss of "shown.glb" on the shown layer "Stage" and one of `second`
    // on the hidden layer "Backstage", in a scene of their own.
    void TwoTrusses(const std::string& second) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / "shown.glb", fixtures::UnitCubeGlb()));
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / second, fixtures::UnitCubeGlb()));
        MvrScene& scene = config.GetScene();
        scene.Clear();
        scene.basePath = PathToUtf8String(dir.path());
        AddTruss("a", "shown.glb", "Stage", 0.0f);
        AddTruss("b", second, "Backstage", 4000.0f);
        config.SetHiddenLayers({"Backstage"});
    }

    std::set<std::string> Models(const SymbolSnapshot& snapshot) {
        std::set<std::string> models;
        if (snapshot) {
            for (const auto& [id, definition] : *snapshot) {
                // Keys are in their comparison form ("\\" separators).
                const std::string& key = definition.key.modelKey;
                models.insert(key.substr(key.find_last_of("/\\") + 1));
            }
        }
        return models;
    }

private:
    std::unordered_set<std::string> hidden_;
};

TEST_F(LegendCapture, HiddenLayersAreCapturedAndStayHidden) {
    ASSERT_NO_FATAL_FAILURE(TwoTrusses("hidden.glb"));

    Viewer2DPanel* panel = Offscreen();
    panel->SetView(static_cast<int>(Viewer2DView::Side));
    SymbolSnapshot snapshot;
    {
        console_sink::ScopedHandler quiet([](const std::string&) {});
        snapshot = CaptureLegendSymbolSnapshotWithAllLayers(panel, config, true);
    }
    const std::set<std::string> models = Models(snapshot);
    EXPECT_TRUE(models.count("shown.glb")) << (models.empty() ? "" : *models.begin());
    EXPECT_TRUE(models.count("hidden.glb")) << "the hidden layer's truss has its symbol";
    std::set<SymbolViewKind> views;
    for (const auto& [id, definition] : *snapshot)
        views.insert(definition.key.viewKind);
    EXPECT_TRUE(views.count(SymbolViewKind::Top));
    EXPECT_TRUE(views.count(SymbolViewKind::Front));

    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Backstage"}));
    EXPECT_EQ(panel->GetViewState().view, static_cast<int>(Viewer2DView::Side));
}

// A legend keeps the symbols of its types only: each view of such a type is
// found as in the whole capture, and the plan's other symbols stay out.
TEST_F(LegendCapture, TheLegendsTypesKeepTheirSymbolsAndTheRestStaysOut) {
    ASSERT_NO_FATAL_FAILURE(TwoTrusses("other.glb"));

    Viewer2DPanel* panel = Offscreen();
    console_sink::ScopedHandler quiet([](const std::string&) {});
    const SymbolSnapshot whole = CaptureLegendSymbolSnapshotWithAllLayers(panel, config, true);
    ASSERT_TRUE(whole);
    std::string shownKey;
    for (const auto& [id, definition] : *whole) {
        if (definition.key.modelKey.ends_with("shown.glb")) {
            shownKey = definition.key.modelKey;
        }
    }
    ASSERT_FALSE(shownKey.empty());
    const std::vector<std::string> keys = {shownKey, "a type with no symbol"};
    const SymbolSnapshot kept = CaptureLegendSymbolSnapshotWithAllLayers(panel, config, true, &keys);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Models(kept), (std::set<std::string>{"shown.glb"}));
    for (const SymbolViewKind view : {SymbolViewKind::Top, SymbolViewKind::Bottom, SymbolViewKind::Side,
                                      SymbolViewKind::SideSecond, SymbolViewKind::Front}) {
        const SymbolDefinition* fromWhole = FindLegendSymbol(whole, shownKey, view);
        const SymbolDefinition* fromKept = FindLegendSymbol(kept, shownKey, view);
        ASSERT_NE(fromWhole, nullptr);
        ASSERT_NE(fromKept, nullptr);
        EXPECT_EQ(fromKept->key, fromWhole->key);
        EXPECT_EQ(fromKept->buffer.commands.size(), fromWhole->buffer.commands.size());
        EXPECT_EQ(FindSnapshotSymbolExact(kept, shownKey, view) != nullptr,
                  FindSnapshotSymbolExact(whole, shownKey, view) != nullptr);
    }
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Backstage"}));

    // The model keys of a legend's types, each once, the empty one of "No
    // fixtures" left out.
    std::vector<viewer2d::SharedLayoutLegendItem> items(4);
    items[0].modelKey = "b.gdtf";
    items[1].modelKey = "a.gdtf";
    items[2].modelKey = "b.gdtf";
    EXPECT_EQ(LegendModelKeys(items), (std::vector<std::string>{"b.gdtf", "a.gdtf"}));
}

TEST_F(LegendCapture, WithoutAPanelNothingIsCapturedAndNothingChanges) {
    config.SetHiddenLayers({"Backstage", "Truss"});
    const SymbolSnapshot snapshot = CaptureLegendSymbolSnapshotWithAllLayers(nullptr, config, true);
    EXPECT_TRUE(!snapshot || snapshot->empty());
    EXPECT_EQ(config.GetHiddenLayers(), (std::unordered_set<std::string>{"Backstage", "Truss"}));
}

}  // namespace
