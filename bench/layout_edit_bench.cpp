// A 200-step move drag over a page of 100 elements on a shown 1000 x 700
// layout canvas, driven through its mouse handlers (press, motions,
// release), next to the bare baseline of what such a drag has to compute
// on a copy of the page, without a window: the page hit test and the handle
// test of the press, the 200 frame updates of the motions and the snap of
// the release. The drag should stay within 1.5x the baseline; its counter
// shows one collection write per drag. The press comes through the toolkit
// as the window system's press does, so the canvas relies on the pointer
// grab every press brings; a press sent by the program instead makes the
// canvas capture the mouse (a round trip to the X server), timed apart. The
// motions are also timed alone (the undo step comes with the first motion,
// the collection write with the release), and the dispatch of the same
// mouse events to an empty handler shows what the window's event handling
// costs by itself. The collection write is also timed alone, the old way
// (the JSON tree of every layout built and dumped) and the new (the kept
// texts spliced). Runs under an X server (xvfb-run).
#include <GL/glew.h>

#include <memory>

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include "bench_gui_main.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_document.h"
#include "core/layouts/layout_document_text.h"
#include "core/layouts/layout_editing.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/pointer_grab.h"

namespace {

constexpr int kElements = 100;
constexpr int kSteps = 200;
constexpr int kDragged = 55;  // index of the text dragged

layouts::LayoutDefinition Page() {
    layouts::LayoutDefinition layout;
    layout.name = "Bench";
    layout.pageSize = layouts::kPageSizeA4;
    layout.landscape = true;
    for (int i = 0; i < kElements; ++i) {
        layouts::LayoutTextDefinition text;
        text.id = i + 1;
        text.zIndex = i == kDragged ? kElements : i;  // the dragged one lies on top
        text.frame = {(i % 10) * 80, (i / 10) * 58, 70, 50};
        layout.textViews.push_back(text);
    }
    return layout;
}

struct Canvas {
    std::unique_ptr<ConfigManager> store;
    std::unique_ptr<layouts::ScopedProcessSettingsStore> scoped;
    wxFrame* frame = nullptr;
    LayoutViewerPanel* panel = nullptr;
    bool ok = false;
};

Canvas& Shown() {
    static Canvas c = [] {
        Canvas made;
        made.store = std::make_unique<ConfigManager>();
        made.scoped = std::make_unique<layouts::ScopedProcessSettingsStore>(*made.store);
        made.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxDefaultSize);
        made.panel = new LayoutViewerPanel(made.frame);
        made.frame->SetClientSize(1000, 700);
        made.frame->Show();
        for (int i = 0; i < 100 && (!made.panel->IsShownOnScreen() || made.panel->IsFitPending()); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        layouts::LayoutCollection::Instance().SetLayouts({Page()});
        made.panel->SetLayout(Page());
        made.ok = made.panel->IsShownOnScreen();
        return made;
    }();
    return c;
}

wxPoint Grab(const LayoutViewerPanel& panel, const layouts::LayoutFrame& frame) {
    wxRect rect;
    panel.FrameToScreenRect(frame, rect);
    return {rect.x + rect.width / 3, rect.y + rect.height / 3};
}

void Send(LayoutViewerPanel& panel, wxEventType type, const wxPoint& at, bool down) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = down;
    event.SetEventObject(&panel);
    panel.GetEventHandler()->ProcessEvent(event);
}

// What of a drag is timed.
enum class Timed {
    kWholeDrag,        // the press, the 200 motions and the release
    kPressAndMotions,  // the release, with the one collection write, untimed
    kMotions,          // the 200 motions alone (the undo step comes with the first)
};

// One drag per iteration over the shown canvas; `toolkitPress` sends the
// press through the toolkit (the window system's press and its grab), else
// as a built event (the canvas captures the mouse).
void Drag(benchmark::State& state, Timed timed, bool toolkitPress = true) {
    Canvas& c = Shown();
    if (!c.ok) {
        state.SkipWithError("the canvas is not shown");
        return;
    }
    std::uint64_t writes = 0;
    std::uint64_t drags = 0;
    const layouts::LayoutFrame home = Page().textViews[kDragged].frame;
    // A change of the stored text is a collection write: none while the
    // mouse moves, one at the release.
    auto Text = [&] { return c.store->GetValue(layouts::kLayoutsCollectionKey).value_or(""); };
    for (auto _ : state) {
        state.PauseTiming();
        const layouts::LayoutFrame start = c.panel->GetLayout()->textViews[kDragged].frame;
        const wxPoint from = Grab(*c.panel, start);
        // Away from its place and back, so the text stays on the page
        // whatever number of drags a run makes.
        const int direction = start.x <= home.x ? 1 : -1;
        const std::string before = Text();
        if (timed != Timed::kMotions)
            state.ResumeTiming();
        if (toolkitPress) {
            shell::DeliverToolkitPointerEvent(*c.panel, shell::ToolkitPointerEvent::kLeftPress, from);
        } else {
            Send(*c.panel, wxEVT_LEFT_DOWN, from, true);
        }
        // The toolkit's own turn after the press (a grab of the pointer
        // becomes active), as between the events of a real drag.
        if (timed != Timed::kMotions)
            state.PauseTiming();
        wxTheApp->Yield(true);
        state.ResumeTiming();
        for (int step = 1; step <= kSteps; ++step) {
            Send(*c.panel, wxEVT_MOTION, from + wxPoint(direction * step, direction * step / 2), true);
        }
        state.PauseTiming();
        if (Text() != before)
            ++writes;
        if (timed == Timed::kWholeDrag)
            state.ResumeTiming();
        Send(*c.panel, wxEVT_LEFT_UP, from + wxPoint(direction * kSteps, direction * kSteps / 2), false);
        if (timed == Timed::kWholeDrag)
            state.PauseTiming();
        if (Text() != before)
            ++writes;
        // The paint and the toolkit's book-keeping of the grab happen in
        // the event loop, outside the drag's handlers.
        wxTheApp->Yield(true);
        state.ResumeTiming();
        ++drags;
    }
    state.counters["collection_writes_per_drag"] = static_cast<double>(writes) / static_cast<double>(drags);
}

void BM_DragThroughHandlers(benchmark::State& state) { Drag(state, Timed::kWholeDrag); }
BENCHMARK(BM_DragThroughHandlers)->Unit(benchmark::kMicrosecond);

void BM_DragPressAndMotions(benchmark::State& state) { Drag(state, Timed::kPressAndMotions); }
BENCHMARK(BM_DragPressAndMotions)->Unit(benchmark::kMicrosecond);

void BM_DragPressCapturingAndMotions(benchmark::State& state) { Drag(state, Timed::kPressAndMotions, false); }
BENCHMARK(BM_DragPressCapturingAndMotions)->Unit(benchmark::kMicrosecond);

void BM_DragMotionsOnly(benchmark::State& state) { Drag(state, Timed::kMotions); }
BENCHMARK(BM_DragMotionsOnly)->Unit(benchmark::kMicrosecond);

// The least a drag through the window's handlers can cost: the same 201
// mouse events dispatched to a plain window whose handler does nothing.
void BM_DispatchToAnEmptyHandler(benchmark::State& state) {
    Canvas& c = Shown();
    auto* plain = new wxWindow(c.frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    std::uint64_t seen = 0;
    plain->Bind(wxEVT_MOTION, [&seen](wxMouseEvent&) { ++seen; });
    plain->Bind(wxEVT_LEFT_DOWN, [&seen](wxMouseEvent&) { ++seen; });
    for (auto _ : state) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(plain);
        plain->GetEventHandler()->ProcessEvent(down);
        for (int step = 1; step <= kSteps; ++step) {
            wxMouseEvent motion(wxEVT_MOTION);
            motion.SetPosition(wxPoint(step, step / 2));
            motion.m_leftDown = true;
            motion.SetEventObject(plain);
            plain->GetEventHandler()->ProcessEvent(motion);
        }
    }
    benchmark::DoNotOptimize(seen);
    plain->Destroy();
}
BENCHMARK(BM_DispatchToAnEmptyHandler)->Unit(benchmark::kMicrosecond);

// What the drag computes, on a copy of the page: the press's hit test of
// the page and of the element's handles, a frame update per motion (the
// mouse's way in points, the moved frame) and the release's snap.
void BM_BareHitTestsAndFrameUpdates(benchmark::State& state) {
    Canvas& c = Shown();
    layouts::LayoutDefinition copy = Page();
    const layouts::PagePlacement placement = c.panel->GetPlacement();
    layouts::LayoutHitIndex index;
    index.Rebuild(copy);
    int direction = 1;
    for (auto _ : state) {
        const layouts::LayoutFrame start = copy.textViews[kDragged].frame;
        const std::optional<layouts::ScreenRect> rect = placement.FrameToScreen(start);
        const int x0 = rect->x + rect->width / 3;
        const int y0 = rect->y + rect->height / 3;
        benchmark::DoNotOptimize(index.TopmostAt(copy, placement, x0, y0));
        benchmark::DoNotOptimize(layouts::HitTestFrameHandles(x0, y0, *rect));
        for (int step = 1; step <= kSteps; ++step) {
            const int dx = layouts::PixelsToPoints(direction * step, placement.zoom);
            const int dy = layouts::PixelsToPoints(direction * step / 2, placement.zoom);
            copy.textViews[kDragged].frame = layouts::MoveFrame(start, dx, dy);
            benchmark::ClobberMemory();
        }
        copy.textViews[kDragged].frame = layouts::SnapMovedFrame(copy.textViews[kDragged].frame);
        benchmark::ClobberMemory();
        direction = -direction;
    }
}
BENCHMARK(BM_BareHitTestsAndFrameUpdates)->Unit(benchmark::kMicrosecond);

// What every drag adds once, whatever its length: the undo step and the
// one write of the collection with the dragged text moved (its update
// operation saves into the settings at once).
void BM_UndoStepAndOneCollectionWrite(benchmark::State& state) {
    Canvas& c = Shown();
    auto& collection = layouts::LayoutCollection::Instance();
    int step = 0;
    for (auto _ : state) {
        c.store->PushUndoState("edit layout element frame");
        layouts::LayoutTextDefinition text = collection.GetLayouts().front().textViews[kDragged];
        text.frame.x += (++step % 2 == 0) ? 5 : -5;
        collection.UpdateText(collection.GetLayouts().front().name, text);
    }
}
BENCHMARK(BM_UndoStepAndOneCollectionWrite)->Unit(benchmark::kMicrosecond);

// The collection write alone, as the release of a drag makes it: one
// element of the page moved, the whole collection written into the
// settings. Argument 0: the bench's page of 100 texts; 1: a page of 100 2D
// views (about 100 KB of text). The old way builds and dumps the JSON tree of
// every layout; the new one re-dumps the moved element and splices the kept
// texts. The store's SetValue of a text of that size is timed alone. All
// write into the canvas's store (a store of their own would reload the
// process collection when built).
layouts::LayoutDefinition WritePage(std::int64_t kind) {
    if (kind == 0)
        return Page();
    layouts::LayoutDefinition layout = Page();
    layout.textViews.clear();
    for (int i = 0; i < kElements; ++i) {
        layouts::Layout2DViewDefinition view;
        view.id = i + 1;
        view.zIndex = i;
        view.frame = {(i % 10) * 80, (i / 10) * 58, 70, 50};
        view.hiddenLayers = {"Truss", "Floor " + std::to_string(i)};
        layout.view2dViews.push_back(view);
    }
    return layout;
}

layouts::LayoutFrame& MovedFrame(std::vector<layouts::LayoutDefinition>& layouts) {
    auto& page = layouts.front();
    return page.textViews.empty() ? page.view2dViews[kDragged].frame : page.textViews[kDragged].frame;
}

void BM_CollectionWriteWholeTree(benchmark::State& state) {
    ConfigManager& store = *Shown().store;
    std::vector<layouts::LayoutDefinition> layouts{WritePage(state.range(0))};
    int step = 0;
    for (auto _ : state) {
        MovedFrame(layouts).x += (++step % 2 == 0) ? 5 : -5;
        store.SetValue(layouts::kLayoutsCollectionKey,
                       layouts::DumpCompactJson(layouts::LayoutTemplateDocumentToJson(layouts)));
    }
    state.counters["text_bytes"] = static_cast<double>(store.GetValue(layouts::kLayoutsCollectionKey)->size());
    layouts::LayoutCollection::Instance().SaveToConfig(store);
}
BENCHMARK(BM_CollectionWriteWholeTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CollectionWriteSpliced(benchmark::State& state) {
    ConfigManager& store = *Shown().store;
    std::vector<layouts::LayoutDefinition> layouts{WritePage(state.range(0))};
    layouts::LayoutDocumentTextWriter writer;
    writer.Write(layouts);
    int step = 0;
    for (auto _ : state) {
        MovedFrame(layouts).x += (++step % 2 == 0) ? 5 : -5;
        store.SetValue(layouts::kLayoutsCollectionKey, writer.Write(layouts));
    }
    state.counters["text_bytes"] = static_cast<double>(store.GetValue(layouts::kLayoutsCollectionKey)->size());
    layouts::LayoutCollection::Instance().SaveToConfig(store);
}
BENCHMARK(BM_CollectionWriteSpliced)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Through the collection: the element replaced by its update operation,
// which saves at once into the process store.
void BM_CollectionUpdateAndSave(benchmark::State& state) {
    Canvas& c = Shown();
    auto& collection = layouts::LayoutCollection::Instance();
    const std::vector<layouts::LayoutDefinition> saved = collection.GetLayouts();
    collection.SetLayouts({WritePage(state.range(0))});
    collection.SaveToConfig(*c.store);
    int step = 0;
    for (auto _ : state) {
        const auto& page = collection.GetLayouts().front();
        const int dx = (++step % 2 == 0) ? 5 : -5;
        if (page.textViews.empty()) {
            layouts::Layout2DViewDefinition view = page.view2dViews[kDragged];
            view.frame.x += dx;
            collection.Update2DView(page.name, view);
        } else {
            layouts::LayoutTextDefinition text = page.textViews[kDragged];
            text.frame.x += dx;
            collection.UpdateText(page.name, text);
        }
    }
    collection.SetLayouts(saved);
    collection.SaveToConfig(*c.store);
}
BENCHMARK(BM_CollectionUpdateAndSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SettingsSetValueAlone(benchmark::State& state) {
    ConfigManager& store = *Shown().store;
    const std::vector<layouts::LayoutDefinition> layouts{WritePage(state.range(0))};
    std::string texts[2];
    texts[0] = layouts::DumpCompactJson(layouts::LayoutTemplateDocumentToJson(layouts));
    texts[1] = texts[0] + " ";  // a change every time
    int step = 0;
    for (auto _ : state)
        store.SetValue(layouts::kLayoutsCollectionKey, texts[++step % 2]);
    state.counters["text_bytes"] = static_cast<double>(texts[0].size());
    layouts::LayoutCollection::Instance().SaveToConfig(store);
}
BENCHMARK(BM_SettingsSetValueAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunGuiBenchmarks(argc, argv, {}, [] {
        Canvas& c = Shown();
        if (c.frame)
            c.frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        c.scoped.reset();
    });
}
