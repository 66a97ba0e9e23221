// The 2D-view element of the layout page canvas: when its plan is captured
// again (through the offscreen plan panel, always light), what a capture
// stores, the image drawn from the capture settings, the draw and the
// commands (delete, edit, outline toggle, frames).
#include "gui/layouts/layout_viewer_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace {

// The element's settings as a capture uses them: never dark.
Viewer2DSettings LightCaptureSettings(const layouts::Layout2DViewDefinition& view) {
    Viewer2DSettings settings = viewer2d::MakeViewer2DSettings(view);
    settings.darkMode = false;
    return settings;
}

// Each side falls back to the frame on its own: a viewport of 800 x 0 with a frame of 400 x 300
// gives 800 x 300. The capture and the later image both take their size from here, which the zoom
// ratio in RenderViewCaptureImage relies on.
wxSize CaptureSize(const layouts::Layout2DViewDefinition& view) {
    const int width = view.camera.viewportWidth >= 1 ? view.camera.viewportWidth : view.frame.width;
    const int height = view.camera.viewportHeight >= 1 ? view.camera.viewportHeight : view.frame.height;
    return {width, height};
}

}  // namespace

// Null when there is no entry for the id. An entry can hold settings alone, since DrawViewElement
// creates it before StoreViewCapture brings the commands.
const LayoutViewCapture* LayoutViewerPanel::GetViewCapture(int id) const {
    auto it = viewCaptures_.find(id);
    return it == viewCaptures_.end() ? nullptr : &it->second;
}

// Starts a new capture when the stored one no longer fits the view or the scene, then draws
// whatever texture the entry has. The result of a capture comes back through StoreViewCapture,
// which asks for the repaint that shows it.
void LayoutViewerPanel::DrawViewElement(const layouts::Layout2DViewDefinition& view, Viewer2DPanel* capturePanel,
                                        Viewer2DOffscreenRenderer* renderer, int selectedId) {
    LayoutViewCacheEntry& entry = GetViewCacheEntry(view.id);
    // With the checks skipped, neither the hash is computed nor a capture started; the paint uses
    // the cached texture as it is.
    if (cacheChecksSkipped_) {
        DrawElement(view.frame, entry.texture, entry.textureWidth, entry.textureHeight, entry.renderedZoom,
                    selectedId == view.id, view.drawFrame, 240);
        return;
    }
    const std::uint64_t hash = layouts::ComputeViewDefinitionHash(view);
    // A capture that recorded nothing (everything hidden) stays until the
    // scene or the view changes: capturing it again on every paint would
    // repaint without end.
    const bool valid = entry.settingsStored && entry.captureSceneRevision == static_cast<int>(sceneRevision_) &&
                       entry.captureValid && entry.captureDefinitionHash == hash;
    // One capture runs at a time for the whole panel, and captureRequested keeps the same view
    // from being asked for twice. Both flags are set before the capture starts and cleared in
    // StoreViewCapture, so a callback that comes at once still finds them set.
    if (!valid && !viewCaptureInFlight_ && !entry.captureRequested && capturePanel != nullptr) {
        viewCaptureInFlight_ = true;
        entry.captureRequested = true;
        ++viewCapturesStarted_;
        // Only the first capture after the counter was zero notes the frame count.
        if (capturesSinceShown_++ == 0) {
            counters_.framesAtFirstCapture = counters_.framesPresented;
        }
        const wxSize size = CaptureSize(view);
        const Viewer2DSettings settings = LightCaptureSettings(view);
        // The settings are kept with the capture, so RenderViewCaptureImage draws with what was
        // captured and not with later edits.
        viewCaptures_[view.id].settings = settings;
        entry.settingsStored = true;
        // The capture panel keeps its size for the other captures.
        const wxSize previousSize = capturePanel->GetClientSize();
        if (renderer != nullptr && size.GetWidth() > 0 && size.GetHeight() > 0) {
            renderer->SetCaptureSize(size);
            renderer->SyncFromConfig();
        }
        // The scope is shared with the callback below, so it ends only when both have let go of
        // it: reset() drops this function's share, and the callback's share goes with the
        // callback.
        auto scope = std::make_shared<viewer2d::ScopedViewer2DState>(capturePanel, nullptr, ConfigManager::Get(),
                                                                     settings, capturePanel, nullptr, false);
        viewer2d::FrameDefaultLayoutView(*capturePanel, view, size.GetWidth(), size.GetHeight());
        // The weak reference turns null when this window is destroyed, so a callback that comes
        // later does nothing. The id and the size are copied for the same reason: the callback
        // must not reach back into the view reference.
        wxWeakRef<LayoutViewerPanel> weak(this);
        const int id = view.id;
        capturePanel->layoutRender = true;
        capturePanel->CaptureNextFrame(
            [weak, id, scope, size, capturePanel, hash](CommandBuffer commands, const Viewer2DViewState& state) {
                if (weak) {
                    weak->StoreViewCapture(id, std::move(commands), state, size.GetWidth(), size.GetHeight(),
                                           capturePanel, hash);
                }
            },
            true, true);
        capturePanel->layoutRender = false;
        scope.reset();
        if (renderer != nullptr) {
            renderer->SetCaptureSize(previousSize);
        }
        // Our context again, after the plan panel drew on its own.
        EnsureGLContext();
    }

    DrawElement(view.frame, entry.texture, entry.textureWidth, entry.textureHeight, entry.renderedZoom,
                selectedId == view.id, view.drawFrame, 240);
}

void LayoutViewerPanel::StoreViewCapture(int viewId, CommandBuffer commands, const Viewer2DViewState& state,
                                         int captureWidth, int captureHeight, Viewer2DPanel* capturePanel,
                                         std::uint64_t definitionHash) {
    LayoutViewCacheEntry& entry = GetViewCacheEntry(viewId);
    LayoutViewCapture& capture = viewCaptures_[viewId];
    // This has to be read before the move on the next line empties the commands.
    entry.hasCommands = !commands.commands.empty();
    capture.commands = std::move(commands);
    capture.viewState = state;
    // A side the panel left unset takes the size the capture was asked for; a side it did report
    // is kept.
    if (capture.viewState.viewportWidth < 1 && captureWidth > 0)
        capture.viewState.viewportWidth = captureWidth;
    if (capture.viewState.viewportHeight < 1 && captureHeight > 0)
        capture.viewState.viewportHeight = captureHeight;
    // Only the symbols the recording places, not every one the capture panel
    // holds from its other captures.
    capture.symbols = capturePanel != nullptr ? capturePanel->GetSymbolSnapshotFor(capture.commands) : SymbolSnapshot{};
    // The hash is the one taken when the capture started. If the view was changed since then, the
    // next DrawViewElement sees a different hash and captures again.
    entry.captureDefinitionHash = definitionHash;
    entry.captureValid = true;
    entry.captureSceneRevision = static_cast<int>(sceneRevision_);
    entry.captureRequested = false;
    viewCaptureInFlight_ = false;
    entry.stale = true;
    cacheSyncNeeded_ = true;
    // With no size and no rendered zoom, the old texture no longer counts as a match for the new
    // capture, and the rebuild asked for below has to make another.
    entry.textureWidth = 0;
    entry.textureHeight = 0;
    entry.renderedZoom = 0.0;
    RequestRenderRebuild();
    Refresh(false);
}

// Draws the view afresh with the stored settings rather than enlarging an earlier picture. It
// returns an empty image when there is no panel, no size or no capture entry, or when the pixels
// do not come back at the size asked for.
wxImage LayoutViewerPanel::RenderViewCaptureImage(const layouts::Layout2DViewDefinition& view,
                                                  const layouts::RenderPixelSize& size) {
    Viewer2DOffscreenRenderer* renderer = CurrentOffscreenRenderer();
    Viewer2DPanel* panel = renderer != nullptr ? renderer->GetViewer() : nullptr;
    auto capture = viewCaptures_.find(view.id);
    if (panel == nullptr || size.IsEmpty() || capture == viewCaptures_.end()) {
        return {};
    }
    // The world rectangle of the capture, drawn at the image's pixel size.
    Viewer2DSettings settings = capture->second.settings;
    const wxSize captured = CaptureSize(view);
    // The zoom grows with the width, so the same stretch of the world fills the image: a capture
    // 400 wide drawn at 800 doubles the zoom. The check also keeps the division from a zero width.
    if (captured.GetWidth() > 0) {
        settings.viewState.zoom *= static_cast<float>(size.width) / static_cast<float>(captured.GetWidth());
    }
    settings.viewState.viewportWidth = size.width;
    settings.viewState.viewportHeight = size.height;
    const wxSize previousSize = panel->GetClientSize();
    renderer->SetCaptureSize(wxSize(size.width, size.height));
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool drawn = false;
    {
        // The inner block ends the scope before the renderer gets its old size back and before
        // this panel's context is made current again.
        viewer2d::ScopedViewer2DState scope(panel, nullptr, ConfigManager::Get(), settings, panel, nullptr, false);
        panel->layoutRender = true;
        drawn = panel->CapturePixels(pixels, width, height);
        panel->layoutRender = false;
    }
    renderer->SetCaptureSize(previousSize);
    EnsureGLContext();
    // The copy below trusts width and height to index the pixels and the image, so another size is
    // refused here.
    if (!drawn || width != size.width || height != size.height) {
        return {};
    }
    // The capture holds the bottom row first.
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height; ++y) {
        // Rows are flipped: with a height of 3, image row 0 reads captured row 2. The cast keeps
        // the offset from overflowing int on large images.
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // The source has four bytes a pixel and wxImage three, so the fourth is dropped.
            std::memcpy(rgb + (static_cast<std::size_t>(y) * width + x) * 3, row + x * 4, 3);
        }
    }
    return image;
}

void LayoutViewerPanel::OnDelete2DView() {
    if (selection_.kind != layouts::kLayoutElement2DView || layout_.view2dViews.empty()) {
        return;
    }
    // The id is taken by value, as the erase below removes the element it was read from.
    const int id = GetSelectedViewElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElement2DView, id, "delete layout 2d view",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().Remove2DView(name, id); },
        [this, id] { std::erase_if(layout_.view2dViews, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::OnEdit2DView() {
    if (selection_.kind != layouts::kLayoutElement2DView) {
        return;
    }
    // The panel does no editing itself. A command event travels up the parent windows until one
    // handles it, and ProcessWindowEvent returns only after that.
    wxCommandEvent event(EVT_LAYOUT_EDIT_2D_VIEW, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void LayoutViewerPanel::OnToggle2DViewBorder() {
    if (layout_.view2dViews.empty()) {
        return;
    }
    auto* view = const_cast<layouts::Layout2DViewDefinition*>(GetSelectedViewElement());
    view->drawFrame = !view->drawFrame;
    if (!layout_.name.empty()) {
        // The panel's element is already flipped, but the undo state must come before the update,
        // while the collection still has the old outline flag.
        layouts::ProcessSettingsStore().PushUndoState("toggle layout 2d view border");
        layouts::LayoutCollection::Instance().Update2DView(layout_.name, *view);
    }
    RequestRenderRebuild();
    Refresh(false);
}

void LayoutViewerPanel::SetSelectedViewFrame(const layouts::LayoutFrame& frame, bool move) {
    if (layout_.view2dViews.empty()) {
        return;
    }
    auto* view = const_cast<layouts::Layout2DViewDefinition*>(GetSelectedViewElement());
    // This compares with the old frame, so it has to run before ApplyElementFrame writes the new
    // one. A plain move leaves the camera viewport alone.
    if (view->frame.width != frame.width || view->frame.height != frame.height) {
        // The next capture matches the frame.
        view->camera.viewportWidth = frame.width >= 1 ? frame.width : 0;
        // A side below 1 is stored as 0, which makes CaptureSize use the frame's side instead.
        view->camera.viewportHeight = frame.height >= 1 ? frame.height : 0;
    }
    ApplyElementFrame(view->frame, frame, move, [view](const std::string& name) {
        layouts::LayoutCollection::Instance().Update2DView(name, *view);
    });
}
