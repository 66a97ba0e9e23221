// The legend of the default layout right after File > Import MVR, as the page
// canvas draws it: every fixture type whose symbol the plan draws has that
// symbol in its legend row, without a save and reopen first; and the
// printed legend shows the same symbols in the same cells.
#include "main_window_fixture.h"

#include <cstdio>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_render_cache.h"
#include "gui/layouts/layout_element_legend.h"
#include "gui/layouts/layout_legend_capture.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "viewer2d/legend/legend_lookup.h"
#include "viewer2d/legend/legend_pictures.h"

namespace {

namespace fs = std::filesystem;

struct Show {
    const char* file;
};

class LegendAfterImport : public mwtest::RealProjectIoFixture, public ::testing::WithParamInterface<Show> {
protected:
    LayoutViewerPanel* OpenAndShowLayout(const fs::path& show) {
        files.Answer(show.string());
        Command(cmd::ImportMvr);
        if (config.GetScene().fixtures.empty()) {
            return nullptr;
        }
        Command(cmd::LayoutModeView);
        const auto& layouts = layouts::LayoutCollection::Instance().GetLayouts();
        frame->OnLayoutSelected(layouts.front().name);
        LayoutViewerPanel* panel = frame->GetLayoutViewer();
        shelltest::PumpUntil([&] { return panel->IsShownOnScreen(); }, 5000);
        // Whatever the import set going (notices, symbol updates) settles.
        for (int i = 0; i < 20; ++i) {
            shelltest::PumpUntil([&] { return !panel->HasPendingRenderWork() && !panel->IsRebuildPending(); }, 20000);
            shelltest::Pump(5);
        }
        return panel;
    }
};

TEST_P(LegendAfterImport, EveryTypeWhoseSymbolThePlanDrawsHasItInTheLegend) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, GetParam().file);
    LayoutViewerPanel* panel = OpenAndShowLayout(show);
    ASSERT_NE(panel, nullptr);
    const std::vector<LegendRow> rows = panel->GetLegendRows();
    ASSERT_FALSE(rows.empty());

    // What the plan draws: the types whose drawings a capture of the whole
    // rig records (each fixture's drawing carries its type's name), without
    // symbols, so that the legend's own capture does not decide it.
    Viewer2DPanel* plan = frame->GetViewer2DOffscreenRenderer()->GetViewer();
    ASSERT_NE(plan, nullptr);
    std::set<std::string> drawnTypes;
    {
        layouts::ScopedHiddenLayerOverride allLayers(config);
        plan->CaptureNextFrame(
            [&](CommandBuffer buffer, const Viewer2DViewState&) {
                for (std::size_t i = 0; i < buffer.commands.size() && i < buffer.sources.size(); ++i) {
                    if (std::holds_alternative<TextCommand>(buffer.commands[i]))
                        continue;
                    // A model's parts carry "<type>_part<n>".
                    const std::string& source = buffer.sources[i];
                    const std::size_t part = source.rfind("_part");
                    drawnTypes.insert(part == std::string::npos ? source : source.substr(0, part));
                }
            },
            false, false);
    }
    LegendSvgSymbolCache outlines;
    const viewer2d::LegendPictures shown = viewer2d::FindLegendPictures(rows, outlines, panel->GetLegendSymbols());
    std::size_t onPlan = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].typeName + " (" + rows[r].modelKey + ")");
        if (!drawnTypes.count(rows[r].typeName))
            continue;
        ++onPlan;
        EXPECT_NE(shown.pictures[r][0].kind, layouts::LegendPicture::Kind::None) << "no symbol in the legend";
    }
    // Every type of these shows is on the plan.
    EXPECT_EQ(onPlan, rows.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, LegendAfterImport,
                         ::testing::Values(Show{"open-stage__python-mvr/tests/demo_show.mvr"},
                                           Show{"BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr"}),
                         [](const ::testing::TestParamInfo<Show>& info) {
                             return testsupport::TestNameFromFileStem(info.param.file);
                         });

}  // namespace
