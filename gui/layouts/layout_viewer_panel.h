#pragma once
// The page canvas of the layout editor: an OpenGL window that shows one page
// of the layouts collection, white on grey and fitted to the window, with its
// elements drawn in z order from cached textures. The wheel zooms around the
// mouse within the limits that keep element images bounded. Element images
// are rendered off the paint path, 150 ms after the last request, by one
// renderer per element kind, and uploaded as textures (through a pixel
// buffer object where the driver has one); "Loading layout..." shows over
// the page while the first rebuild of a page takes longer than 150 ms.
//
// The page listens to the scene notice (last of the views): a change of the
// items, the layers or the symbols, or a new scene, makes a shown page check
// its 2D views against the scene, build its legend rows anew and render
// again what that made stale; a hidden page does so when it is shown. It
// rests while nothing changes: a repaint it asked for itself whose inputs
// are those of the frame last presented draws and swaps nothing.

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "core/layouts/layout_canvas.h"
#include "core/layouts/layout_editing.h"
#include "core/layouts/layout_render_cache.h"
#include "core/layouts/layout_types.h"
#include "core/layouts/legend_rows.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/layouts/layout_events.h"
#include "viewer2d/legend/legend_items.h"
#include "gui/shell/call_log.h"
#include "gui/shell/pointer_grab.h"
#include "viewer2d/canvas/command_buffer.h"
#include "viewer2d/canvas/symbol_cache.h"
#include "viewer2d/viewer2d_settings.h"

class Logger;
class Viewer2DOffscreenRenderer;
class Viewer2DPanel;
class wxMenu;

// The cache records and their staleness rules live in core/layouts.
using LayoutElementCacheEntry = layouts::ElementImageCacheEntry;
using LayoutViewCacheEntry = layouts::ViewCaptureCacheEntry;

// ---- Element kinds: the plan capture of a 2D view and the dialogs ----
// What the last plan capture of a 2D view recorded.
struct LayoutViewCapture {
    CommandBuffer commands;
    Viewer2DViewState viewState;
    Viewer2DSettings settings;
    SymbolSnapshot symbols;
};

// The edit of a text element: the formatted and plain texts and the two
// choices.
struct LayoutTextEdit {
    std::string richText;
    std::string text;
    bool solidBackground = true;
    bool drawFrame = true;
};

// The edit of a legend: the channel column and the per-type settings.
struct LayoutLegendEdit {
    bool showChannelColumn = true;
    std::vector<layouts::LayoutLegendItemSettings> itemSettings;
};

// The modal questions of the element commands. Empty members use the
// built-in dialogs; tests answer in their place.
struct LayoutElementPrompts {
    std::function<std::optional<std::array<std::string, 7>>(wxWindow*, const layouts::LayoutEventTableDefinition&)>
        editEventTable;
    // Gets the element and the plain text the dialog starts from.
    std::function<std::optional<LayoutTextEdit>(wxWindow*, const layouts::LayoutTextDefinition&, const std::string&)>
        editText;
    // Gets the title; the path (UTF-8) and the picture's aspect ratio.
    std::function<std::optional<std::pair<std::string, float>>(wxWindow*, const wxString&)> pickImage;
    // Gets the legend and the scene's rows; without it the legend's edit
    // does nothing.
    std::function<std::optional<LayoutLegendEdit>(wxWindow*, const layouts::LayoutLegendDefinition&,
                                                  const std::vector<viewer2d::SharedLayoutLegendItem>&)>
        editLegend;
};
// The prompts installed with LayoutViewerPanel::SetElementPrompts.
LayoutElementPrompts& LayoutElementPromptsForPanel();
// ---- end of element kinds ----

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
    std::uint64_t paints = 0;                // paints of the window
    std::uint64_t legendsRendered = 0;       // legend images made
    std::uint64_t legendRowBuilds = 0;       // legend rows built from the scene
    std::uint64_t sceneRefreshes = 0;        // times the page took in scene notices
    std::uint64_t framesPresented = 0;       // paints that drew and swapped
    std::uint64_t paintsRested = 0;          // paints that found the last frame current
    std::uint64_t framesAtFirstCapture = 0;  // frames presented when the first plan capture since the page
                                             // was last shown started
};

// The per-kind commands of the context menus, the double click and the
// Delete key. A command left empty runs the kind's own command of the panel
// (the 2D view editor request, the edits through the element dialogs, the
// toggles and deletes with their undo steps); tests install their own to
// record the calls.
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

class LayoutViewerPanel : public wxGLCanvas, public scene_views::SceneViewListener {
public:
    explicit LayoutViewerPanel(wxWindow* parent);
    ~LayoutViewerPanel() override;

    // Items, layers, symbols or a new scene: what a page shown again does
    // (now when shown, else when it is shown).
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;
    // Whether the page owes the one who gave it a layout its render-ready
    // event (EVT_LAYOUT_RENDER_READY: int 1 when rendered, 0 when the page
    // was left or cannot render now).
    bool IsRenderOwed() const { return renderOwed_; }

    // Where the 2D drawings come from: the main window installs its
    // offscreen renderer; tests install their own. Without one nothing is
    // rendered.
    using OffscreenRendererSource = std::function<Viewer2DOffscreenRenderer*()>;
    static void SetOffscreenRendererSource(OffscreenRendererSource source);
    static Viewer2DOffscreenRenderer* CurrentOffscreenRenderer();

    void SetLayout(const layouts::LayoutDefinition& layout);
    // The shown layout, once one was given.
    std::optional<layouts::LayoutDefinition> GetLayout() const;
    // The same without a copy: null until a layout was given; valid until
    // the panel is given another layout or edits this one.
    const layouts::LayoutDefinition* ShownLayout() const { return layoutGiven_ ? &layout_ : nullptr; }
    // The selected 2D view element; the first one becomes the selection when
    // the selection is no 2D view; null when the layout has no 2D view.
    const layouts::Layout2DViewDefinition* GetSelectedViewElement();
    // The selected 2D view, else the first one, without changing the
    // selection.
    const layouts::Layout2DViewDefinition* FindSelectedViewElement() const;
    // Everything rendered goes stale and is rendered again.
    void InvalidateRenderCache();
    // Builds the legend rows again when they are out of date and the page is
    // shown; a hidden page keeps them marked out of date until it is painted
    // or its rows are asked for (GetLegendRows), so steps taken while it is
    // hidden do not walk the scene's fixtures each.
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
    // Fits the page into the window; `checkScene` false checks only sizes
    // and the zoom (a refit that follows the pane's size changes no scene).
    void FitPageToWindow(bool checkScene = true);
    bool EnsureGLContext();
    void MarkHitIndexDirty() { hitIndexDirty_ = true; }

    // The render cache.
    void RequestRenderRebuild();
    bool HasPendingRenderWork() const;
    void RebuildCachedTexture();
    void NotifyRenderReady();
    // The render-ready event for a page that was left (hidden) or cannot
    // render now, when one is owed.
    void SettleRenderOwed();
    void ReleaseAllTextures();
    void SyncRenderCacheState(bool checkScene);
    // The texture size of an element's entry (0 x 0 without texture); none
    // when the element has no entry.
    std::optional<wxSize> GetTextureSize(int kind, int id) const;
    // Draws a frame as the next paint would and reads it back as RGBA
    // bytes, bottom row first, without presenting it; false when the panel
    // cannot draw now.
    bool ReadFramePixels(std::vector<std::uint8_t>& pixels, int& width, int& height);
    // For measuring what the paint's cache checks cost: with `skip` a paint
    // draws every element from the texture it holds, without asking whether
    // anything is stale or needs a capture and without checking the
    // texture's size against the element's.
    void SkipCacheChecksInPaint(bool skip) { cacheChecksSkipped_ = skip; }
    bool IsRebuildPending() const { return rebuildPending_; }
    bool IsLoadingOverlayShown() const { return loadingOverlayShown_; }
    const LayoutRenderCounters& GetRenderCounters() const { return counters_; }
    // Rebuilds started by every panel of the process.
    static std::uint64_t GetProcessRebuildCount();

    void SetElementRenderers(LayoutElementRenderers renderers) { renderers_ = std::move(renderers); }
    // Lines of the panel go here (the process logger by default).
    void SetLogger(Logger& logger) { log_ = &logger; }

    // ---- Element kinds (layout_element_*.cpp) ----
    // Each Select* returns the selected element of its kind, selecting the
    // first one when the selection is of another kind; each Find* the same
    // without changing the selection; null when the page has none.
    const layouts::LayoutEventTableDefinition* SelectEventTableElement();
    const layouts::LayoutEventTableDefinition* FindEventTableElement() const;
    const layouts::LayoutTextDefinition* SelectTextElement();
    const layouts::LayoutTextDefinition* FindTextElement() const;
    const layouts::LayoutImageDefinition* SelectImageElement();
    const layouts::LayoutImageDefinition* FindImageElement() const;
    const layouts::Layout2DViewDefinition* FindViewElement() const { return FindSelectedViewElement(); }
    const layouts::LayoutLegendDefinition* SelectLegendElement();
    const layouts::LayoutLegendDefinition* FindLegendElement() const;
    // The rows a legend shows: the scene's types in the order and with the
    // settings of that legend (each legend its own, as the print draws it).
    // Without an argument: of the selected legend, else of the first.
    std::vector<LegendRow> BuildLegendRows() const;
    std::vector<LegendRow> BuildLegendRows(const layouts::LayoutLegendDefinition& legend) const;
    // The rows drawn and their hash as the scene gives them now (built first
    // when out of date, shown or not): of the legend with this id, else of
    // the selected legend, else of the first; empty (hash 0) without one.
    const std::vector<LegendRow>& GetLegendRows(std::optional<int> legendId = std::nullopt);
    // The plan symbols the legend images were last drawn with.
    const SymbolSnapshot& GetLegendSymbols() const { return legendSymbols_; }
    std::uint64_t GetLegendRowsHash(std::optional<int> legendId = std::nullopt);
    // The element commands: each acts only while an element of its kind is
    // selected, pushes its named undo step and writes the element to the
    // layouts collection under the shown layout's name.
    void OnDeleteEventTable();
    void OnEditEventTable();
    void OnDeleteText();
    void OnEditText();
    void OnToggleTextBorder();
    void OnToggleTextTransparentBackground();
    void OnDeleteImage();
    void OnChangeImage();
    void OnDelete2DView();
    // Sends the edit-2D-view event for the main window.
    void OnEdit2DView();
    void OnToggle2DViewBorder();
    void OnDeleteLegend();
    // Opens the legend's dialog; OK stores its choices with an undo step.
    void OnEditLegend();
    // A frame from the mouse: with `move` a live move (saved when the move
    // is committed), else a finished resize (saved now).
    void SetSelectedEventTableFrame(const layouts::LayoutFrame& frame, bool move);
    void SetSelectedTextFrame(const layouts::LayoutFrame& frame, bool move);
    void SetSelectedImageFrame(const layouts::LayoutFrame& frame, bool move);
    void SetSelectedViewFrame(const layouts::LayoutFrame& frame, bool move);
    void SetSelectedLegendFrame(const layouts::LayoutFrame& frame, bool move);
    void SelectElement(int kind, int id);
    bool IsMovePending() const { return movePending_; }
    // The frame kept inside the shown page (what a move or resize leaves).
    layouts::LayoutFrame FrameOnPage(const layouts::LayoutFrame& frame) const;
    // Marks what a zoom, page or (with checkScene) scene change made stale.
    void RevalidateElementCaches(bool checkScene);
    // Does a scene check that was put off while the page was hidden.
    void CheckSceneIfDue();
    // Whether the page shows the scene (a 2D view or a legend).
    bool ShowsScene() const { return !layout_.view2dViews.empty() || !layout_.legendViews.empty(); }
    // Whether the page was last checked against a scene of this signature.
    bool IsCheckedAgainstScene(std::uint64_t signature) const {
        return cache_.sceneSignatureSet && cache_.sceneSignature == signature;
    }
    // While it lives, the panel's scene checks take this signature of the
    // scene as it is now instead of walking the scene again: for a caller
    // that computed it already and changes no scene in between.
    class SceneSignatureScope {
    public:
        SceneSignatureScope(LayoutViewerPanel& panel, std::uint64_t signature)
            : panel_(panel), previous_(panel.knownSceneSignature_) {
            panel_.knownSceneSignature_ = signature;
        }
        ~SceneSignatureScope() { panel_.knownSceneSignature_ = previous_; }
        SceneSignatureScope(const SceneSignatureScope&) = delete;
        SceneSignatureScope& operator=(const SceneSignatureScope&) = delete;

    private:
        LayoutViewerPanel& panel_;
        std::optional<std::uint64_t> previous_;
    };
    const layouts::LayoutRenderCacheState& GetCacheState() const { return cache_; }
    // The last plan capture of a 2D view, none before one.
    const LayoutViewCapture* GetViewCapture(int id) const;
    // How many plan captures the panel started.
    std::uint64_t GetViewCaptureCount() const { return viewCapturesStarted_; }
    static void SetElementPrompts(LayoutElementPrompts prompts);
    // ---- end of element kinds ----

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
    // Writes the selected element to the collection when a move is pending
    // (and the layout has a name); the move is then no longer pending.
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
    // A whole-window refresh is queued once until the next paint: the
    // motions of a drag that come faster than paints ask for one repaint.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    bool IsRepaintQueued() const { return repaintQueued_; }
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
    // A paint began: the next whole-window refresh is queued again.
    void NotePaint();
    void RebuildHitIndex();
    // The kind the editing commands act on: the selection's, 2D views for
    // none.
    int EditKind() const;
    // The frame of the selected element of EditKind (its kind's first when
    // the id is gone), and its rectangle in window pixels.
    const layouts::LayoutFrame* SelectedEditFrame() const;
    bool SelectedEditRect(wxRect& rect) const;
    // Gives the frame to the Set*Frame command of the selected kind
    // (EditKind): with `move` a live move, committed at the release.
    void SetSelectedFrame(const layouts::LayoutFrame& frame, bool move);
    // The first change of a drag: the undo step and the batch.
    void BeginFrameEdit();
    void EndDrag();
    // A drag or pan holds the pointer from its press to its release: by the
    // grab of a press the window system delivered, else by capturing the
    // mouse. The loss of either ends the drag (OnMouseCaptureLost).
    void HoldPointer();
    void LetGoOfPointer();
    // The frame of the element a drag moves, found once at the press; null
    // when the page copy no longer holds that element there.
    layouts::LayoutFrame* DraggedFrame();
    void PushLayoutUndo(const char* description);
    void ShowContextMenu(const wxPoint& at);
    void RunElementCommand(int id);
    void SendEdit2DViewEvent();
    void DeleteSelectedOfKind(int kind);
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
    bool repaintQueued_ = false;
    // Where the dragged element lies in its kind's list of the copy.
    int dragKind_ = 0;
    int dragId_ = -1;
    std::size_t dragIndex_ = 0;
    shell::PointerHold pointerHold_{*this};
    int hoverHandle_ = -1;
    // --- end of element editing ---------------------------------------------

public:
private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnShow(wxShowEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // Brings a page whose scene may have changed up to date (the checks of
    // a page shown again).
    void TakeInSceneChange();
    // Empties the captures of the scene a new one replaced.
    void ReleaseReplacedSceneCaptures();
    // The key of everything a paint draws from: the page, zoom, pan, size,
    // the elements' frames and textures, the selection and the edit state.
    std::uint64_t FrameInputsKey() const;
    // Whether a paint would start a plan capture of a 2D view.
    bool ViewCaptureWanted() const;
    // The names and colours of the scene's layer records (the 2D views may
    // draw in layer colours).
    std::uint64_t LayerLookSignature() const;
    // Queues the render-ready event with whether it was rendered.
    void QueueRenderReady(bool rendered);
    // What a scene change made stale: every 2D view captured again, the
    // legend rows anew, and (with `symbolsChanged`) every legend drawn again.
    void InvalidateSceneImages(bool symbolsChanged);
    void OnLoadingTimer(wxTimerEvent& event);
    void OnRenderDelayTimer(wxTimerEvent& event);

    // Draws one frame; with `readBack` reads it as RGBA (bottom row first)
    // instead of presenting it. With `mayRest` a frame whose inputs are
    // those of the frame on screen is neither drawn nor swapped.
    bool Paint(std::vector<std::uint8_t>* readBack, int* readWidth, int* readHeight, bool mayRest);
    void DrawPage(const layouts::PagePlacement& placement);
    // A placeholder grey below 0 draws no placeholder.
    void DrawElement(const layouts::LayoutFrame& frame, GLuint texture, int textureWidth, int textureHeight,
                     double renderedZoom, bool highlighted, bool outline, int placeholderGrey);
    void DrawLoadingOverlay(int width, int height);
    void EnsureLoadingLabelTexture();
    void Send2DViewSelectedEvent(int viewId);

    LayoutViewCacheEntry& GetViewCacheEntry(int id);
    LayoutElementCacheEntry& GetElementCacheEntry(int kind, int id);
    LayoutElementCacheEntry& GetLegendCacheEntry(int id) {
        return GetElementCacheEntry(layouts::kLayoutElementLegend, id);
    }
    LayoutElementCacheEntry& GetEventTableCacheEntry(int id) {
        return GetElementCacheEntry(layouts::kLayoutElementEventTable, id);
    }
    LayoutElementCacheEntry& GetTextCacheEntry(int id) { return GetElementCacheEntry(layouts::kLayoutElementText, id); }
    LayoutElementCacheEntry& GetImageCacheEntry(int id) {
        return GetElementCacheEntry(layouts::kLayoutElementImage, id);
    }
    std::unordered_map<int, LayoutElementCacheEntry>* ElementCache(int kind);
    const std::unordered_map<int, LayoutElementCacheEntry>* ElementCache(int kind) const;
    template <typename Entry>
    void ReleaseTexture(Entry& entry);
    // Deletes the entry's texture and pixel buffer (the GL names only
    // forgotten while the panel cannot make its context current).
    void ReleaseElementTexture(LayoutElementCacheEntry& entry);
    void ReleaseViewTexture(LayoutViewCacheEntry& entry);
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

    // ---- Element kinds (layout_element_*.cpp) ----
    void DrawEventTableElement(const layouts::LayoutEventTableDefinition& table);
    void DrawLegendElement(const layouts::LayoutLegendDefinition& legend, int selectedId);
    // The plan symbols of the legends, captured with every layer shown.
    void TakeLegendSymbols();
    // A legend's rows and the settings they were made from.
    struct LegendRowsEntry {
        std::vector<layouts::LayoutLegendItemSettings> settings;
        bool showChannelColumn = true;
        std::vector<LegendRow> rows;
        std::uint64_t hash = 0;
    };
    // Builds the rows when out of date, shown or not; true when the rows of
    // a legend changed (its image is then marked stale).
    bool UpdateLegendRows();
    // The legend's rows entry, made again from the scene's types when the
    // legend's settings differ from those it was made from.
    const LegendRowsEntry& LegendRowsOf(const layouts::LayoutLegendDefinition& legend);
    void DrawTextElement(const layouts::LayoutTextDefinition& text, int selectedId);
    void DrawImageElement(const layouts::LayoutImageDefinition& image, int selectedId);
    void DrawViewElement(const layouts::Layout2DViewDefinition& view, Viewer2DPanel* capturePanel,
                         Viewer2DOffscreenRenderer* renderer, int selectedId);
    void StoreViewCapture(int viewId, CommandBuffer commands, const Viewer2DViewState& state, int captureWidth,
                          int captureHeight, Viewer2DPanel* capturePanel, std::uint64_t definitionHash);
    // Drops an element's cache entry and its texture.
    void DropCacheEntry(int kind, int id);
    // After a delete of the selected element: the next one in the kind's order.
    void SelectAfterDelete(int deletedKind, int deletedId);
    // Writes a changed element: stale entry, rebuild, repaint.
    void AfterElementEdit(LayoutElementCacheEntry& entry);
    // The delete of the selected element of a kind: the undo step and the
    // collection's removal on a named layout, then the copy, the selection
    // and the cache entry.
    void DeleteElementOfKind(int kind, int id, const char* undoName,
                             const std::function<bool(const std::string&)>& removeFromCollection,
                             const std::function<void()>& eraseFromCopy);
    // A frame edit: the size always, the place with `move` (then the move is
    // pending), else the element saved and the caches revalidated.
    void ApplyElementFrame(layouts::LayoutFrame& target, const layouts::LayoutFrame& frame, bool move,
                           const std::function<void(const std::string&)>& save);
    // The view's image from its capture settings, drawn by the offscreen
    // plan panel at the pixel size.
    wxImage RenderViewCaptureImage(const layouts::Layout2DViewDefinition& view, const layouts::RenderPixelSize& size);
    bool movePending_ = false;
    std::unordered_map<int, LayoutViewCapture> viewCaptures_;
    std::uint64_t viewCapturesStarted_ = 0;
    // ---- end of element kinds ----

    layouts::LayoutDefinition layout_;
    bool layoutGiven_ = false;
    bool cacheChecksSkipped_ = false;
    // Set by a SceneSignatureScope.
    std::optional<std::uint64_t> knownSceneSignature_;
    // A scene check asked for while the page was hidden, done when it is
    // shown or drawn.
    bool sceneCheckDue_ = false;
    double zoom_ = 1.0;
    int panX_ = 0;
    int panY_ = 0;
    int dragMode_ = 0;
    // ---- Element kinds: the cache state as one value; the names below refer into it ----
    layouts::LayoutRenderCacheState cache_;
    std::uint32_t& sceneRevision_ = cache_.sceneRevision;
    bool& viewCaptureInFlight_ = cache_.captureInFlight;
    // ---- end of element kinds ----
    layouts::LayoutSelection selection_;

    std::unique_ptr<wxGLContext> context_;
    bool glewInitialised_ = false;
    bool glReady_ = false;

    bool& cacheSyncNeeded_ = cache_.needsRender;
    double& syncedZoom_ = cache_.syncedZoom;
    double& syncedPageWidth_ = cache_.syncedPageWidth;
    double& syncedPageHeight_ = cache_.syncedPageHeight;
    bool rebuildPending_ = false;
    bool loadingOverlayShown_ = false;
    bool loadingTimerArmed_ = false;
    wxTimer loadingTimer_;
    wxTimer renderDelayTimer_;
    wxTimer captureStartTimer_;
    GLuint labelTexture_ = 0;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
    std::unordered_map<int, LayoutViewCacheEntry>& viewCache_ = cache_.views;
    std::unordered_map<int, LayoutElementCacheEntry>& legendCache_ = cache_.legends;
    std::unordered_map<int, LayoutElementCacheEntry>& eventTableCache_ = cache_.eventTables;
    std::unordered_map<int, LayoutElementCacheEntry>& textCache_ = cache_.texts;
    std::unordered_map<int, LayoutElementCacheEntry>& imageCache_ = cache_.images;
    // The scene's legend types, built when the legend data is out of date,
    // and per legend its rows.
    std::vector<viewer2d::SharedLayoutLegendItem> legendItems_;
    bool legendItemsBuilt_ = false;
    std::unordered_map<int, LegendRowsEntry> legendRowsById_;
    SymbolSnapshot legendSymbols_;
    bool& legendDataDirty_ = cache_.legendDataDirty;

    bool fitPending_ = true;
    // The zoom and pan are the last fit's (no wheel zoom or pan since).
    bool fitFollowsSize_ = false;
    bool hitIndexDirty_ = true;

    LayoutElementRenderers renderers_;
    std::vector<std::uint8_t> renderBuffer_;
    LayoutRenderCounters counters_;
    Logger* log_;

    // The images (id, path) whose missing file the console was told of
    // since the page was last shown.
    std::set<std::pair<int, std::string>> warnedImages_;
    // A scene notice arrived while the page was hidden.
    bool sceneNoticeDue_ = false;
    // The layer records the views were last drawn with.
    std::optional<std::uint64_t> layerLook_;
    // SetLayout was called and its render-ready event is still to come.
    bool renderOwed_ = false;
    // The inputs of the frame on screen; none after a hide or a lost frame.
    std::optional<std::uint64_t> presentedKey_;
    // From the page's showing until a moment after its first frame went up:
    // its frames show what is kept, plan captures wait (see Paint).
    bool capturesHeld_ = true;
    // A frame found plan captures to make while they were held: the page
    // has work pending until they are made.
    bool heldCapturesWanted_ = false;
    // Plan captures started since the page was last shown.
    std::uint64_t capturesSinceShown_ = 0;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Page};

    wxDECLARE_EVENT_TABLE();
};
