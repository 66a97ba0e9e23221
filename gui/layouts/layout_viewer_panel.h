#pragma once
// The page canvas of the layout editor: an OpenGL window that shows one page
// of the layouts collection, white on grey and fitted to the window, with its
// elements drawn in z order from cached textures. The wheel zooms around the
// mouse within the limits that keep element images bounded. Element images
// are rendered off the paint path, 150 ms after the last request, by one
// renderer per element kind, and uploaded as textures (through a pixel
// buffer object where the driver has one); "Loading layout..." shows over
// the page while the first rebuild of a page takes longer than 150 ms.

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_editing.h"
#include "core/layouts/layout_types.h"
#include "gui/layouts/layout_events.h"
#include "gui/shell/call_log.h"

class Logger;
class Viewer2DOffscreenRenderer;
class wxMenu;

// The texture of one legend, event table, text or image.
struct LayoutElementCacheEntry {
    GLuint texture = 0;
    GLuint pixelBuffer = 0;
    std::uint64_t pixelBufferCapacity = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    double renderedZoom = 0.0;  // 0: nothing rendered
    bool stale = true;
    // What the texture was rendered from: the legend rows' hash, or the
    // element's content key.
    std::uint64_t contentKey = 0;
};

// The texture of one 2D view, with what its plan capture was made from.
struct LayoutViewCacheEntry {
    int captureSceneRevision = -1;
    bool captureRequested = false;
    bool hasCommands = false;
    bool settingsStored = false;
    std::uint64_t captureDefinitionHash = 0;
    bool captureValid = false;
    GLuint texture = 0;
    GLuint pixelBuffer = 0;
    std::uint64_t pixelBufferCapacity = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    double renderedZoom = 0.0;
    bool stale = true;
    std::uint64_t renderedDefinitionHash = 0;
};

// One renderer per element kind: the element, its pixel size and the zoom
// give an image of that size (an invalid image means nothing to draw). A
// kind without its own renderer draws a flat placeholder; images are read
// from their files.
struct LayoutElementRenderers {
    using Size = layouts::RenderPixelSize;
    std::function<wxImage(const layouts::Layout2DViewDefinition&, const Size&, double)> view;
    std::function<wxImage(const layouts::LayoutLegendDefinition&, const Size&, double)> legend;
    std::function<wxImage(const layouts::LayoutEventTableDefinition&, const Size&, double)> eventTable;
    std::function<wxImage(const layouts::LayoutTextDefinition&, const Size&, double)> text;
    std::function<wxImage(const layouts::LayoutImageDefinition&, const Size&, double)> image;
};

// What the render cache has done, for tests and benchmarks.
struct LayoutRenderCounters {
    std::uint64_t rebuilds = 0;          // rebuilds that found work
    std::uint64_t elementsRendered = 0;  // element images made and uploaded
    std::uint64_t renderReadyQueued = 0;
};

// The per-kind commands of the context menus, the double click and the
// Delete key. The owner installs the kinds' own commands; a command left
// empty runs the panel's plain form: the 2D view editor request, the
// toggles and the deletes with their undo steps; the dialog edits do
// nothing without their command.
struct LayoutElementCommandHooks {
    std::function<void()> edit2DView;
    std::function<void()> toggle2DViewBorder;
    std::function<void()> delete2DView;
    std::function<void()> editLegend;
    std::function<void()> deleteLegend;
    std::function<void()> editEventTable;
    std::function<void()> deleteEventTable;
    std::function<void()> editText;
    std::function<void()> toggleTextBorder;
    std::function<void()> toggleTextTransparentBackground;
    std::function<void()> deleteText;
    std::function<void()> changeImage;
    std::function<void()> deleteImage;
};

// The context menu ids of the element kinds.
namespace layout_menu {
inline constexpr int kEdit2DView = 6490;
inline constexpr int kDelete2DView = 6491;
inline constexpr int kDeleteLegend = 6492;
inline constexpr int kEditEventTable = 6493;
inline constexpr int kDeleteEventTable = 6494;
inline constexpr int kEditText = 6495;
inline constexpr int kDeleteText = 6496;
inline constexpr int kChangeImage = 6497;
inline constexpr int kDeleteImage = 6498;
inline constexpr int kBringToFront = 6499;
inline constexpr int kSendToBack = 6500;
inline constexpr int kToggleTextBorder = 6503;
inline constexpr int kToggleTextTransparentBackground = 6504;
inline constexpr int kEditLegend = 6505;
inline constexpr int kToggle2DViewBorder = 6506;
}  // namespace layout_menu

// The stock cursor of a handle code (layouts::LayoutHandle).
wxStockCursor CursorForHandle(int handle);
// The three 9 x 9 handle squares of a selected element drawn at `rect`
// (window pixels), on the current GL context.
void DrawSelectionHandles(const wxRect& rect);

class LayoutViewerPanel : public wxGLCanvas {
public:
    explicit LayoutViewerPanel(wxWindow* parent);
    ~LayoutViewerPanel() override;

    // Where the 2D drawings come from: the main window installs its
    // offscreen renderer; tests install their own. Without one nothing is
    // rendered.
    using OffscreenRendererSource = std::function<Viewer2DOffscreenRenderer*()>;
    static void SetOffscreenRendererSource(OffscreenRendererSource source);
    static Viewer2DOffscreenRenderer* CurrentOffscreenRenderer();

    void SetLayout(const layouts::LayoutDefinition& layout);
    // The shown layout, once one was given.
    std::optional<layouts::LayoutDefinition> GetLayout() const;
    // The selected 2D view element; the first one becomes the selection when
    // the selection is no 2D view; null when the layout has no 2D view.
    const layouts::Layout2DViewDefinition* GetSelectedViewElement();
    // The selected 2D view, else the first one, without changing the
    // selection.
    const layouts::Layout2DViewDefinition* FindSelectedViewElement() const;
    // Everything rendered goes stale and is rendered again.
    void InvalidateRenderCache();
    void RefreshLegendData();
    // Selects the 2D view element at this index of the shown layout, or no
    // element.
    void SelectViewElement(std::optional<std::size_t> index);
    layouts::LayoutSelection GetSelection() const { return selection_; }

    double GetZoom() const { return zoom_; }
    wxPoint GetPanOffset() const { return wxPoint(panX_, panY_); }
    bool IsFitPending() const { return fitPending_; }
    // The page in window pixels at the current zoom and pan.
    layouts::PagePlacement GetPlacement() const;
    // The frame's rectangle in window pixels; false when it has no area.
    bool FrameToScreenRect(const layouts::LayoutFrame& frame, wxRect& rect) const;
    void FitPageToWindow();
    bool EnsureGLContext();
    void MarkHitIndexDirty() { hitIndexDirty_ = true; }

    // The render cache.
    void RequestRenderRebuild();
    bool HasPendingRenderWork() const;
    void RebuildCachedTexture();
    void NotifyRenderReady();
    void ReleaseAllTextures();
    void SyncRenderCacheState(bool checkScene);
    // The texture size of an element's entry (0 x 0 without texture); none
    // when the element has no entry.
    std::optional<wxSize> GetTextureSize(int kind, int id) const;
    // Draws a frame as the next paint would and reads it back as RGBA
    // bytes, bottom row first, without presenting it; false when the panel
    // cannot draw now.
    bool ReadFramePixels(std::vector<std::uint8_t>& pixels, int& width, int& height);
    bool IsRebuildPending() const { return rebuildPending_; }
    bool IsLoadingOverlayShown() const { return loadingOverlayShown_; }
    const LayoutRenderCounters& GetRenderCounters() const { return counters_; }
    // Rebuilds started by every panel of the process.
    static std::uint64_t GetProcessRebuildCount();

    void SetElementRenderers(LayoutElementRenderers renderers) { renderers_ = std::move(renderers); }
    // Lines of the panel go here (the process logger by default).
    void SetLogger(Logger& logger) { log_ = &logger; }

    // The names of the operations the main window asked for.
    shell::CallLog calls;

    // --- Element editing (layout_viewer_editing.cpp) ----------------------
    // A press selects the topmost element under the mouse and moves it, or
    // resizes it from one of its three handles; the release snaps to the
    // 5-point grid. The first motion that changes the frame pushes one undo
    // step and opens a collection batch, so a drag writes the collection
    // once; a press and release without change only selects. The right
    // click opens the element's context menu, Delete deletes the selection.
    void SetCommandHooks(LayoutElementCommandHooks hooks) { hooks_ = std::move(hooks); }
    // Runs the delete command of the selected kind; false, doing nothing,
    // without a selection.
    bool DeleteSelectedElement();
    // Selects the topmost element under the point; false when none is there
    // (the selection stays).
    bool SelectElementAt(const wxPoint& point);
    // Writes a moved element to the collection once it changed.
    void CommitDraggedFrame();
    // Lowest and highest zIndex of the shown page; (0, 0) without elements.
    std::pair<int, int> GetZIndexRange() const;
    void DrawResizePreview();
    // Shows a context menu at a point; tests replace it to read the entries
    // and pick one. An empty function restores the popup.
    using MenuPresenter = std::function<void(LayoutViewerPanel& panel, wxMenu& menu, const wxPoint& at)>;
    static void SetMenuPresenter(MenuPresenter presenter);
    int GetDragMode() const { return dragMode_; }
    bool IsPanning() const { return panning_; }
    bool IsResizePreviewShown() const { return previewShown_; }
    const layouts::LayoutFrame& GetResizePreviewFrame() const { return previewFrame_; }

    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnBringToFront(wxCommandEvent& event);
    void OnSendToBack(wxCommandEvent& event);
    void OnElementCommand(wxCommandEvent& event);

private:
    void RebuildHitIndex();
    // The kind the editing commands act on: the selection's, 2D views for
    // none.
    int EditKind() const;
    // The frame of the selected element of EditKind (its kind's first when
    // the id is gone), and its rectangle in window pixels.
    const layouts::LayoutFrame* SelectedEditFrame() const;
    bool SelectedEditRect(wxRect& rect) const;
    // Sets the selected element's size (and with `positionToo` its place:
    // the drag is then committed at the release); without `positionToo`
    // writes it to the collection and brings the render cache up to date.
    void ApplySelectedFrame(const layouts::LayoutFrame& frame, bool positionToo);
    // The first change of a drag: the undo step and the batch.
    void BeginFrameEdit();
    void EndDrag();
    void PushLayoutUndo(const char* description);
    void ShowContextMenu(const wxPoint& at);
    void RunElementCommand(int id);
    void PostEdit2DViewRequest();
    void DeleteSelectedOfKind(int kind);
    void ToggleSelectedFlag(int id);
    // Puts the selected element above (front) or below every other one.
    void SetSelectedZIndex(bool front);
    // Drops the texture and cache entry of one element.
    void DropElementCache(int kind, int id);

    LayoutElementCommandHooks hooks_;
    layouts::LayoutHitIndex hitIndex_;
    bool panning_ = false;
    wxPoint lastPan_;
    wxPoint dragStartMouse_;
    layouts::LayoutFrame dragStartFrame_;
    layouts::LayoutFrame previewFrame_;
    bool previewShown_ = false;
    bool frameEdited_ = false;  // the drag changed the frame
    bool batchOpen_ = false;
    int hoverHandle_ = -1;
    // --- end of element editing ---------------------------------------------

public:

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnShow(wxShowEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLoadingTimer(wxTimerEvent& event);
    void OnRenderDelayTimer(wxTimerEvent& event);

    // Draws one frame; with `readBack` reads it as RGBA (bottom row first)
    // instead of presenting it.
    bool Paint(std::vector<std::uint8_t>* readBack, int* readWidth, int* readHeight);
    void DrawPage(const layouts::PagePlacement& placement);
    void DrawElement(const layouts::LayoutFrame& frame, GLuint texture, int textureWidth, int textureHeight,
                     double renderedZoom, bool highlighted, bool outline, unsigned char placeholderGrey);
    void DrawLoadingOverlay(int width, int height);
    void EnsureLoadingLabelTexture();
    void Send2DViewSelectedEvent(int viewId);

    LayoutViewCacheEntry& GetViewCacheEntry(int id);
    LayoutElementCacheEntry& GetElementCacheEntry(int kind, int id);
    std::unordered_map<int, LayoutElementCacheEntry>* ElementCache(int kind);
    const std::unordered_map<int, LayoutElementCacheEntry>* ElementCache(int kind) const;
    template <typename Entry>
    void ReleaseTexture(Entry& entry);
    void StopLoadingIndicator(bool overlayToo);
    // Converts an element image into texture rows and uploads them into the
    // entry; false (entry without texture) when any step refuses.
    template <typename Entry>
    bool ConvertAndUpload(Entry& entry, const wxImage& image, const std::string& kindName, bool unpremultiply,
                          double zoom, bool& contextLost);
    template <typename Entry>
    bool Upload(Entry& entry, int width, int height, const std::uint8_t* pixels, bool& contextLost);
    void RebuildStale();

    wxImage RenderViewImage(const layouts::Layout2DViewDefinition& view, const layouts::RenderPixelSize& size);
    wxImage RenderLegendImage(const layouts::LayoutLegendDefinition& legend, const layouts::RenderPixelSize& size);
    wxImage RenderEventTableImage(const layouts::LayoutEventTableDefinition& table,
                                  const layouts::RenderPixelSize& size);
    wxImage RenderTextImage(const layouts::LayoutTextDefinition& text, const layouts::RenderPixelSize& size);
    wxImage LoadImageElement(const layouts::LayoutImageDefinition& image, const layouts::RenderPixelSize& size);

    layouts::LayoutDefinition layout_;
    bool layoutGiven_ = false;
    double zoom_ = 1.0;
    int panX_ = 0;
    int panY_ = 0;
    int dragMode_ = 0;
    std::uint32_t sceneRevision_ = 0;
    bool viewCaptureInFlight_ = false;
    layouts::LayoutSelection selection_;

    std::unique_ptr<wxGLContext> context_;
    bool glewInitialised_ = false;
    bool glReady_ = false;

    bool cacheSyncNeeded_ = true;
    double syncedZoom_ = 0.0;
    double syncedPageWidth_ = 0.0;
    double syncedPageHeight_ = 0.0;
    bool rebuildPending_ = false;
    bool loadingOverlayShown_ = false;
    bool loadingTimerArmed_ = false;
    wxTimer loadingTimer_;
    wxTimer renderDelayTimer_;
    GLuint labelTexture_ = 0;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
    std::unordered_map<int, LayoutViewCacheEntry> viewCache_;
    std::unordered_map<int, LayoutElementCacheEntry> legendCache_;
    std::unordered_map<int, LayoutElementCacheEntry> eventTableCache_;
    std::unordered_map<int, LayoutElementCacheEntry> textCache_;
    std::unordered_map<int, LayoutElementCacheEntry> imageCache_;
    std::uint64_t legendRowsHash_ = 0;
    bool legendDataDirty_ = true;

    bool fitPending_ = true;
    bool frameChangedDuringDrag_ = false;
    bool hitIndexDirty_ = true;

    LayoutElementRenderers renderers_;
    std::vector<std::uint8_t> renderBuffer_;
    LayoutRenderCounters counters_;
    Logger* log_;

    wxDECLARE_EVENT_TABLE();
};
