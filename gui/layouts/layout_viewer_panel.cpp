/*
 * Shows a printable page with its placed elements in an OpenGL window, composing each frame from
 * textures cached per element. Layout changes, zooming, resizes and scene notices mark cached
 * content as out of date and call RequestRenderRebuild, which defers the work through CallAfter
 * and a timer to RebuildCachedTexture and RebuildStale; there stale elements become images and are
 * uploaded. Paint draws the textures in z-order and skips the drawing when FrameInputsKey matches
 * the frame on screen. GL calls need a successful EnsureGLContext first, because a plan capture
 * can leave another context current. renderOwed_ records that a caller of SetLayout still waits
 * for EVT_LAYOUT_RENDER_READY.
 */
#include "gui/layouts/layout_viewer_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/weakref.h>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/console/console_sink.h"
#include "core/config/config_manager.h"
#include "gui/layouts/layout_element_render.h"
#include "core/layouts/layout_image_file.h"
#include "core/layouts/print_options.h"
#include "gui/layouts/layout_image_loading.h"
#include "gui/viewer2d/viewer2d_panel.h"

namespace {

// The panel itself handles the events of its three timers, so these ids are what leads each timer
// event to its own handler. They must stay different from one another.
constexpr int kLoadingTimerId = 6501;
constexpr int kRenderDelayTimerId = 6502;
constexpr int kCaptureStartTimerId = 6503;
// After the first frame of a page just shown, the toolkit gets this long to
// put the window's new arrangement on screen before a plan capture (which
// holds everything up while it runs) starts.
constexpr int kCaptureStartDelayMs = 60;
// Used twice by RequestRenderRebuild: as the wait before OnLoadingTimer puts up the loading
// overlay, and as the wait before OnRenderDelayTimer lets the rebuild start.
constexpr int kDeferDelayMs = 150;

// The function-local static is built on first use and is shared by every panel in the process. It
// is returned by reference so that SetOffscreenRendererSource can assign to it.
LayoutViewerPanel::OffscreenRendererSource& RendererSource() {
    static LayoutViewerPanel::OffscreenRendererSource source;
    return source;
}

// One object for the whole process, so the uploads of all panels share the same answer on pixel
// buffer support.
layouts::PixelBufferSupport& ProcessPixelBufferSupport() {
    static layouts::PixelBufferSupport support;
    return support;
}

// Counts rebuilds over all panels, while counters_.rebuilds counts those of one panel.
// RebuildStale raises both.
std::uint64_t gProcessRebuilds = 0;

// Fills the texture that the caller has already bound to GL_TEXTURE_2D; the texture argument is
// only checked against 0. The pixels must be tightly packed RGBA, width * height * 4 bytes. The
// copy goes through a pixel buffer where that is supported and falls back to a direct upload if a
// step of that path fails. False means unusable arguments, in which case no GL call was made.
bool UploadTexturePixels(GLuint texture, int width, int height, const std::uint8_t* pixels, int storedWidth,
                         int storedHeight, GLuint* pixelBuffer, std::uint64_t* pixelBufferCapacity) {
    if (texture == 0 || width < 1 || height < 1 || pixels == nullptr) {
        return false;
    }
    // Storage is allocated again only for a new size. A 400 x 300 image over a stored 400 x 300
    // one goes straight to glTexSubImage2D, while a fresh texture arrives from Upload with a
    // stored size of 0 x 0 and so always gets its storage here.
    if (width != storedWidth || height != storedHeight) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // The cast comes first so that the whole product is computed in 64 bits: 40000 x 30000 pixels
    // need 4,800,000,000 bytes, more than 32 bits can hold.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4;
    const bool usePixelBuffer =
        pixelBuffer != nullptr && pixelBufferCapacity != nullptr &&
        ProcessPixelBufferSupport().Get([] { return reinterpret_cast<const char*>(glGetString(GL_VERSION)); },
                                        [] { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }) &&
        bytes > 0 && glGenBuffers != nullptr && glMapBufferRange != nullptr;
    if (usePixelBuffer) {
        if (*pixelBuffer == 0) {
            glGenBuffers(1, pixelBuffer);
        }
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, *pixelBuffer);
        // The buffer only grows. After an upload of 20,000 bytes one of 12,000 reuses it, and one
        // of 30,000 allocates it again and raises the stored capacity.
        if (*pixelBufferCapacity < bytes) {
            glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
            *pixelBufferCapacity = bytes;
        }
        // Invalidating tells the driver that the old contents are not needed, so it need not wait
        // for an earlier transfer out of the same buffer.
        void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        // Second attempt with the older mapping call. If this gives no memory either, control
        // falls through to the direct upload below.
        if (mapped == nullptr) {
            mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        }
        if (mapped != nullptr) {
            std::memcpy(mapped, pixels, static_cast<std::size_t>(bytes));
            // glUnmapBuffer returns false when the buffer's contents were lost while it was
            // mapped; the direct upload below then does the work. On success the null pointer
            // passed to glTexSubImage2D means offset 0 in the bound buffer, not missing pixels.
            if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE) {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
                return true;
            }
        }
    }
    // While an unpack buffer is bound, GL reads the pixel pointer as an offset into it. It has to
    // be unbound before the upload from ordinary memory, also after a failed mapping above.
    if (glBindBuffer != nullptr) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return true;
}

void SetColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) { glColor4ub(r, g, b, a); }

// Fills with the current GL colour, so SetColor has to come first. The coordinates are client
// pixels with y growing downwards, as set up by the projection in Paint.
void FillRect(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

// Takes the current colour like FillRect and puts the line width back to 1, so a thick selection
// outline does not carry over to lines drawn later.
void OutlineRect(float left, float top, float right, float bottom, float width) {
    glLineWidth(width);
    glBegin(GL_LINE_LOOP);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
    glLineWidth(1.0f);
}

// The texture's first row is the bottom of the element.
void DrawTexturedRect(GLuint texture, float left, float top, float right, float bottom) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Modulating multiplies each texel by the current colour. White is therefore set next: the
    // colour left by an earlier fill would tint the image.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    SetColor(255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, bottom);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Linear search in which the first of several equal ids wins. The pointer leads into the vector
// and is good only until that vector changes; null means that no element has the id.
template <typename Element>
const Element* FirstWithId(const std::vector<Element>& elements, int id) {
    for (const Element& element : elements) {
        if (element.id == id) {
            return &element;
        }
    }
    return nullptr;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(LayoutViewerPanel, wxGLCanvas)
    EVT_PAINT(LayoutViewerPanel::OnPaint)
    EVT_SIZE(LayoutViewerPanel::OnSize)
    EVT_SHOW(LayoutViewerPanel::OnShow)
    EVT_MOUSEWHEEL(LayoutViewerPanel::OnMouseWheel)
    EVT_LEFT_DOWN(LayoutViewerPanel::OnLeftDown)
    EVT_MOTION(LayoutViewerPanel::OnMotion)
    EVT_LEFT_UP(LayoutViewerPanel::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(LayoutViewerPanel::OnMouseCaptureLost)
    EVT_LEFT_DCLICK(LayoutViewerPanel::OnLeftDClick)
    EVT_RIGHT_UP(LayoutViewerPanel::OnRightUp)
    EVT_KEY_DOWN(LayoutViewerPanel::OnKeyDown)
    EVT_MENU(layout_menu::kBringToFront, LayoutViewerPanel::OnBringToFront)
    EVT_MENU(layout_menu::kSendToBack, LayoutViewerPanel::OnSendToBack)
    EVT_MENU_RANGE(layout_menu::kEdit2DView, layout_menu::kDeleteImage, LayoutViewerPanel::OnElementCommand)
    EVT_MENU_RANGE(layout_menu::kToggleTextBorder, layout_menu::kToggle2DViewBorder, LayoutViewerPanel::OnElementCommand)
wxEND_EVENT_TABLE()
    // clang-format on

    void LayoutViewerPanel::SetOffscreenRendererSource(OffscreenRendererSource source) {
    RendererSource() = std::move(source);
}

// The source is asked on each call and nothing is kept, so a renderer that comes or goes later is
// noticed. The result is null without a source, and callers that need the viewer also test
// GetViewer().
Viewer2DOffscreenRenderer* LayoutViewerPanel::CurrentOffscreenRenderer() {
    const OffscreenRendererSource& source = RendererSource();
    return source ? source() : nullptr;
}

std::uint64_t LayoutViewerPanel::GetProcessRebuildCount() { return gProcessRebuilds; }

LayoutViewerPanel::LayoutViewerPanel(wxWindow* parent)
    : wxGLCanvas(parent, wxID_ANY, nullptr, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS,
                 "GLCanvas"),
      loadingTimer_(this, kLoadingTimerId), renderDelayTimer_(this, kRenderDelayTimerId),
      captureStartTimer_(this, kCaptureStartTimerId), log_(&Logger::Instance()) {
    // A4 landscape stands in until SetLayout brings a page. It must be set before FitPageToWindow
    // at the end of the constructor, which computes the zoom from the page size.
    layout_.pageSize = layouts::kPageSizeA4;
    layout_.landscape = true;
    // Tells wxWidgets that the paint handler covers the whole window, so no background is erased
    // before it, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    context_ = std::make_unique<wxGLContext>(this);
    Bind(wxEVT_TIMER, &LayoutViewerPanel::OnLoadingTimer, this, kLoadingTimerId);
    Bind(wxEVT_TIMER, &LayoutViewerPanel::OnRenderDelayTimer, this, kRenderDelayTimerId);
    // Fires once after the first frame of a page just shown and ends the hold on plan captures
    // that OnShow began.
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            // Must be cleared before the refresh below: Paint would otherwise take the next frame
            // for another first one and hold the captures back again.
            capturesHeld_ = false;
            // The held captures stay owed until the frame that makes them
            // has run: between this and that frame the page is not done.
            if (ViewCaptureWanted()) {
                Refresh(false);
            } else {
                // No view needs a capture any more, so nothing is owed. Left set, the flag would
                // keep HasPendingRenderWork true.
                heldCapturesWanted_ = false;
            }
        },
        kCaptureStartTimerId);
    FitPageToWindow();
}

LayoutViewerPanel::~LayoutViewerPanel() {
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture()) {
        ReleaseMouse();
    }
    Unbind(wxEVT_TIMER, &LayoutViewerPanel::OnLoadingTimer, this, kLoadingTimerId);
    Unbind(wxEVT_TIMER, &LayoutViewerPanel::OnRenderDelayTimer, this, kRenderDelayTimerId);
    ReleaseAllTextures();
    // The label texture belongs to no element cache, so ReleaseAllTextures does not reach it. Both
    // deletions need the context, which is why context_ is reset last.
    if (labelTexture_ != 0 && context_) {
        if (IsShownOnScreen() && context_->SetCurrent(*this)) {
            glDeleteTextures(1, &labelTexture_);
        }
        labelTexture_ = 0;
    }
    loadingTimer_.Stop();
    renderDelayTimer_.Stop();
    captureStartTimer_.Stop();
    context_.reset();
}

// --- Placement ---------------------------------------------------------------

layouts::PagePlacement LayoutViewerPanel::GetPlacement() const {
    // The placement is put together anew on each call from the live client size, zoom and pan, so
    // callers must ask again after changing any of them.
    const wxSize client = GetClientSize();
    layouts::PagePlacement placement;
    placement.pageWidth = layouts::PrintPageWidthPoints(layout_.pageSize, layout_.landscape);
    placement.pageHeight = layouts::PrintPageHeightPoints(layout_.pageSize, layout_.landscape);
    placement.zoom = zoom_;
    placement.panX = panX_;
    placement.panY = panY_;
    placement.clientWidth = client.GetWidth();
    placement.clientHeight = client.GetHeight();
    return placement;
}

// Returns false and leaves rect untouched when the placement gives no screen rectangle for the
// frame.
bool LayoutViewerPanel::FrameToScreenRect(const layouts::LayoutFrame& frame, wxRect& rect) const {
    const std::optional<layouts::ScreenRect> screen = GetPlacement().FrameToScreen(frame);
    if (!screen) {
        return false;
    }
    rect = wxRect(screen->x, screen->y, screen->width, screen->height);
    return true;
}

// Centres the page by clearing the pan and takes the zoom at which it fits the client area. It
// also makes the view follow later window sizes. checkScene says whether the cache check may walk
// the scene as well, which is costly for a large one.
void LayoutViewerPanel::FitPageToWindow(bool checkScene) {
    const layouts::PagePlacement placement = GetPlacement();
    const std::optional<double> zoom = layouts::FitZoomForPage(placement.pageWidth, placement.pageHeight,
                                                               placement.clientWidth, placement.clientHeight);
    panX_ = 0;
    panY_ = 0;
    // No fitting zoom can be found, for instance for a window that has no size yet. Zoom 1 keeps
    // the placement usable, and the cache check is left to a later fit.
    if (!zoom) {
        zoom_ = 1.0;
        return;
    }
    zoom_ = *zoom;
    // From here on OnSize fits the page again, until the wheel changes the zoom.
    fitFollowsSize_ = true;
    SyncRenderCacheState(checkScene);
}

// --- GL ------------------------------------------------------------------------

bool LayoutViewerPanel::EnsureGLContext() {
    // Makes the panel's own context current and sets the basic GL state. Call it before GL work
    // and again after anything that may have switched contexts, such as a plan capture or event
    // handling. It fails while the panel is hidden, and callers then have to do without GL.
    if (!context_ || !IsShownOnScreen() || !context_->SetCurrent(*this)) {
        return false;
    }
    if (!glewInitialised_) {
        // Makes GLEW load entry points even where the driver does not list their extension.
        glewExperimental = GL_TRUE;
        const GLenum status = glewInit();
        // Without a GLX display (an EGL context was current before) GLEW
        // still loads every entry point.
        if (status != GLEW_OK && !(status == GLEW_ERROR_NO_GLX_DISPLAY && glGenBuffers != nullptr)) {
            log_->Info(std::string("LayoutViewerPanel: GLEW init failed: ") +
                       reinterpret_cast<const char*>(glewGetErrorString(status)));
            return false;
        }
        // glewInit can leave a GL error behind; reading it here keeps it from being blamed on a
        // later call.
        glGetError();
        glewInitialised_ = true;
    }
    // Set on every call and not only the first, so drawing starts from the same state whatever ran
    // in between. The blending is what lets transparent texts and the dimming overlay show the
    // page beneath.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glReady_ = true;
    return true;
}

// --- Events ----------------------------------------------------------------------

void LayoutViewerPanel::OnPaint(wxPaintEvent&) {
    // A paint the page asked for itself may find the frame on screen
    // current; any other paint comes from the window system (an expose)
    // and draws.
    const bool asked = repaintQueued_;
    NotePaint();
    // wxWidgets wants a wxPaintDC in every paint handler even if nothing is drawn through it.
    // Without one the area stays marked as damaged on some platforms and paint events keep coming.
    wxPaintDC dc(this);
    try {
        if (!Paint(nullptr, nullptr, nullptr, asked)) {
            // What the window shows is unknown after a failed paint. Forgetting the key makes the
            // next paint draw instead of rest.
            presentedKey_.reset();
        }
    } catch (const std::exception& error) {
        log_->Info(std::string("LayoutViewerPanel::OnPaint exception: ") + error.what());
    } catch (...) {
        log_->Info("LayoutViewerPanel::OnPaint unknown exception.");
    }
}

// Draws a full frame into the back buffer and reads it back without presenting it. Resting is not
// allowed here, since there would be no fresh pixels to read. On success the rows come bottom
// first, 4 bytes a pixel; on failure the vector is left empty.
bool LayoutViewerPanel::ReadFramePixels(std::vector<std::uint8_t>& pixels, int& width, int& height) {
    pixels.clear();
    width = 0;
    height = 0;
    return Paint(&pixels, &width, &height, false);
}

// Brings the caches up to date, then draws the page, its elements in z-order, the loading overlay
// and the resize preview. With readBack the pixels are copied out and the frame is not shown;
// readWidth and readHeight must then be given too. mayRest allows an unchanged frame to stay as it
// is. True means drawn, read or rested, false that no frame came about.
bool LayoutViewerPanel::Paint(std::vector<std::uint8_t>* readBack, int* readWidth, int* readHeight, bool mayRest) {
    if (!IsShownOnScreen() || !EnsureGLContext() || !glReady_) {
        return false;
    }
    // With cacheChecksSkipped_ set, neither the scene check nor the rebuild request is made, and
    // the textures are drawn as they are. The check comes before the request because it can mark
    // entries stale and so create the work asked about.
    if (!cacheChecksSkipped_) {
        CheckSceneIfDue();
    }
    if (legendDataDirty_) {
        RefreshLegendData();
    }
    if (!cacheChecksSkipped_ && !rebuildPending_ && HasPendingRenderWork()) {
        RequestRenderRebuild();
    }
    // The rebuild request may have repainted and left another context current.
    if (!EnsureGLContext()) {
        return false;
    }
    // Nothing changed since the frame on screen: it stays, undrawn and
    // unswapped (a paint that would start a plan capture draws).
    const std::uint64_t key = FrameInputsKey();
    // The key was taken after the scene check and the legend refresh, so whatever they changed
    // counts as a change. Reading back and an open plan capture both rule out resting.
    if (readBack == nullptr && mayRest && presentedKey_ && *presentedKey_ == key && !ViewCaptureWanted()) {
        ++counters_.paintsRested;
        return true;
    }
    const layouts::PagePlacement placement = GetPlacement();
    const int cw = placement.clientWidth;
    const int ch = placement.clientHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A client area of 0 x 0 still gets a viewport of 1 x 1.
    glViewport(0, 0, std::max(cw, 1), std::max(ch, 1));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the top left: in an 800 x 600 window (0, 0) is the
    // top left corner and (800, 600) the bottom right. Rectangles from FrameToScreenRect can thus
    // be drawn without conversion.
    glOrtho(0.0, cw, ch, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.35f, 0.35f, 0.35f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawPage(placement);

    // While a resize is previewed the element shows no handles of its own.
    const bool resizing = previewShown_ && dragMode_ > layouts::kHandleMove;
    // Gives the selected id for the selection's own kind and -1 for the others. With text 3
    // selected, texts get 3 and images get -1, so an image that also has id 3 is not highlighted.
    auto highlight = [&](int kind) { return selection_.kind == kind && !resizing ? selection_.id : -1; };
    std::unordered_map<int, const layouts::Layout2DViewDefinition*> views;
    std::unordered_map<int, const layouts::LayoutLegendDefinition*> legends;
    std::unordered_map<int, const layouts::LayoutEventTableDefinition*> tables;
    std::unordered_map<int, const layouts::LayoutTextDefinition*> texts;
    std::unordered_map<int, const layouts::LayoutImageDefinition*> images;
    // Indexes the elements by id for the z-order loop below. The first of several equal ids is
    // kept, as in FirstWithId. The pointers lead into layout_, which must not be replaced while
    // the frame is drawn.
    auto fill = [](auto& map, const auto& elements) {
        map.reserve(elements.size());
        for (const auto& element : elements) {
            map.emplace(element.id, &element);
        }
    };
    fill(views, layout_.view2dViews);
    fill(legends, layout_.legendViews);
    fill(tables, layout_.eventTables);
    fill(texts, layout_.textViews);
    fill(images, layout_.imageViews);
    // ---- Element kinds: each kind draws itself (layout_element_*.cpp) ----
    // The first frame after the page is shown goes up at once with what is
    // kept (the page, the frames, the loading text): a plan capture takes a
    // while, and the window shows its new arrangement only once every view
    // in it has drawn. The captures start with the next frame.
    const bool firstFrame = capturesHeld_ && readBack == nullptr;
    if (!capturesHeld_) {
        // This frame makes the captures the first one held back.
        heldCapturesWanted_ = false;
    }
    const bool capturesWaiting = firstFrame && ViewCaptureWanted();
    if (capturesWaiting) {
        loadingOverlayShown_ = true;
        heldCapturesWanted_ = true;
    }
    Viewer2DOffscreenRenderer* offscreen = CurrentOffscreenRenderer();
    // Without a capture panel the views are drawn from what is kept. That is the case when there
    // is no renderer and on a first frame that holds the captures back.
    Viewer2DPanel* capturePanel = offscreen != nullptr && !capturesWaiting ? offscreen->GetViewer() : nullptr;
    // Elements are painted in this order, so later entries cover earlier ones. An entry whose id
    // is in none of the maps is passed over.
    for (const layouts::LayoutZOrderEntry& entry : layouts::BuildZOrderedElements(layout_)) {
        switch (entry.kind) {
        case layouts::kLayoutElement2DView:
            if (auto it = views.find(entry.id); it != views.end()) {
                DrawViewElement(*it->second, capturePanel, offscreen, highlight(entry.kind));
            }
            break;
        case layouts::kLayoutElementLegend:
            if (auto it = legends.find(entry.id); it != legends.end()) {
                DrawLegendElement(*it->second, highlight(entry.kind));
            }
            break;
        case layouts::kLayoutElementEventTable:
            if (auto it = tables.find(entry.id); it != tables.end())
                DrawEventTableElement(*it->second);
            break;
        case layouts::kLayoutElementText:
            if (auto it = texts.find(entry.id); it != texts.end()) {
                DrawTextElement(*it->second, highlight(entry.kind));
            }
            break;
        case layouts::kLayoutElementImage:
            if (auto it = images.find(entry.id); it != images.end()) {
                DrawImageElement(*it->second, highlight(entry.kind));
            }
            break;
        default:
            break;
        }
    }
    // A plan capture may have left its own context current.
    if (!EnsureGLContext()) {
        return false;
    }
    // ---- end of element kinds ----

    bool anyTexture = cacheChecksSkipped_;
    // The overlay is meant for a page that has nothing to show yet, so one texture of any kind is
    // enough to keep it away. When the checks are skipped, the page counts as having textures.
    if (!anyTexture) {
        for (const auto& [id, entry] : viewCache_)
            anyTexture = anyTexture || entry.texture != 0;
        for (int kind = layouts::kLayoutElementLegend; kind <= layouts::kLayoutElementImage; ++kind) {
            for (const auto& [id, entry] : *ElementCache(kind))
                anyTexture = anyTexture || entry.texture != 0;
        }
    }
    if (layout_.HasElements() && loadingOverlayShown_ && !anyTexture && glReady_ && context_ && cw >= 1 && ch >= 1) {
        DrawLoadingOverlay(cw, ch);
    }
    // Drawn after the elements and the overlay so that the preview lies on top of both.
    DrawResizePreview();
    if (readBack != nullptr) {
        // Read from the back buffer before it is presented; the frame is
        // left unshown.
        if (cw < 1 || ch < 1) {
            return false;
        }
        // Four bytes for each pixel, so 800 x 600 takes 1,920,000 bytes. The cast keeps the
        // product out of int arithmetic.
        readBack->resize(static_cast<std::size_t>(cw) * ch * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        // An alignment of 1 packs the rows without padding, which the size reserved above relies
        // on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, readBack->data());
        *readWidth = cw;
        *readHeight = ch;
        return true;
    }
    glFlush();
    SwapBuffers();
    ++counters_.framesPresented;
    // This is the key from before the drawing. If drawing changed one of its inputs, such as
    // loadingOverlayShown_ on a first frame, the next key differs and the next paint draws again.
    presentedKey_ = key;
    if (firstFrame && !captureStartTimer_.IsRunning()) {
        // The captures' frame comes once this one is on screen.
        captureStartTimer_.StartOnce(kCaptureStartDelayMs);
    }
    return true;
}

// Hashes the state that decides how the frame looks: page, zoom, pan, window size, selection, drag
// preview, overlay, and each element with its cached texture. Anything new that affects the
// picture has to be added here, because Paint would otherwise rest and leave the old picture up.
std::uint64_t LayoutViewerPanel::FrameInputsKey() const {
    using layouts::CombineHash;
    // Widening each integer to 64 bits gives all of them the same byte length, so bool, int and
    // GLuint values can go through one helper.
    const auto i = [](std::int64_t value) { return layouts::HashBytes(&value, sizeof value); };
    const auto d = [](double value) { return layouts::HashBytes(&value, sizeof value); };
    const wxSize client = GetClientSize();
    std::uint64_t h = i(layout_.pageSize);
    for (const std::uint64_t v :
         {i(layout_.landscape), d(zoom_), i(panX_), i(panY_), i(client.GetWidth()), i(client.GetHeight()),
          i(selection_.kind), i(selection_.id), i(previewShown_), i(dragMode_), i(previewFrame_.x), i(previewFrame_.y),
          i(previewFrame_.width), i(previewFrame_.height), i(loadingOverlayShown_), i(labelTexture_),
          i(cacheChecksSkipped_), i(rebuildPending_), i(HasPendingRenderWork()),
          // Every upload, also one into a texture of the same size.
          i(static_cast<std::int64_t>(cache_.rendered))}) {
        h = CombineHash(h, v);
    }
    // Adds one element to the running hash. The flag carries drawFrame for views and texts; the
    // other kinds pass a constant.
    const auto element = [&](int kind, int id, int zIndex, const layouts::LayoutFrame& frame, bool flag,
                             const LayoutElementCacheEntry* entry) {
        for (const std::uint64_t v :
             {i(kind), i(id), i(zIndex), i(frame.x), i(frame.y), i(frame.width), i(frame.height), i(flag)}) {
            h = CombineHash(h, v);
        }
        // An element that has no cache entry adds only its geometry. The key therefore changes
        // once an entry appears for it.
        if (entry != nullptr) {
            for (const std::uint64_t v :
                 {i(entry->texture), i(entry->textureWidth), i(entry->textureHeight), d(entry->renderedZoom)}) {
                h = CombineHash(h, v);
            }
        }
    };
    const auto entryOf = [](const auto& cache, int id) -> const LayoutElementCacheEntry* {
        auto it = cache.find(id);
        return it == cache.end() ? nullptr : &it->second;
    };
    for (const auto& view : layout_.view2dViews) {
        element(layouts::kLayoutElement2DView, view.id, view.zIndex, view.frame, view.drawFrame,
                entryOf(viewCache_, view.id));
    }
    for (const auto& legend : layout_.legendViews) {
        element(layouts::kLayoutElementLegend, legend.id, legend.zIndex, legend.frame, true,
                entryOf(legendCache_, legend.id));
    }
    for (const auto& table : layout_.eventTables) {
        element(layouts::kLayoutElementEventTable, table.id, table.zIndex, table.frame, true,
                entryOf(eventTableCache_, table.id));
    }
    for (const auto& text : layout_.textViews) {
        element(layouts::kLayoutElementText, text.id, text.zIndex, text.frame, text.drawFrame,
                entryOf(textCache_, text.id));
        // The background switch is a second flag of texts, which the shared helper has no place
        // for.
        h = CombineHash(h, i(text.solidBackground));
    }
    for (const auto& image : layout_.imageViews) {
        element(layouts::kLayoutElementImage, image.id, image.zIndex, image.frame, false,
                entryOf(imageCache_, image.id));
    }
    return h;
}

// Tells whether the next paint would start a plan capture. It is false while one is in flight or
// the renderer or its viewer is missing. Paint uses it to refuse a rest and to hold captures back
// on the first frame, and the capture timer uses it to decide whether a frame is still owed.
bool LayoutViewerPanel::ViewCaptureWanted() const {
    if (cacheChecksSkipped_ || viewCaptureInFlight_ || layout_.view2dViews.empty()) {
        return false;
    }
    Viewer2DOffscreenRenderer* offscreen = CurrentOffscreenRenderer();
    if (offscreen == nullptr || offscreen->GetViewer() == nullptr) {
        return false;
    }
    for (const auto& view : layout_.view2dViews) {
        auto it = viewCache_.find(view.id);
        // A view without an entry has never been captured.
        if (it == viewCache_.end()) {
            return true;
        }
        const LayoutViewCacheEntry& entry = it->second;
        // A capture holds only while its settings are stored, it comes from the current scene
        // revision and the view's definition still has the same hash. Failing one of these makes
        // it out of date.
        const bool valid = entry.settingsStored && entry.captureSceneRevision == static_cast<int>(sceneRevision_) &&
                           entry.captureValid &&
                           entry.captureDefinitionHash == layouts::ComputeViewDefinitionHash(view);
        // A capture already asked for does not count as wanted. Otherwise no paint could rest
        // until it arrived.
        if (!valid && !entry.captureRequested) {
            return true;
        }
    }
    return false;
}

// Page sizes are in points and are scaled by the zoom: a page 600 points wide at zoom 1.5 covers
// 900 pixels. The white sheet is drawn first, so that the elements land on it.
void LayoutViewerPanel::DrawPage(const layouts::PagePlacement& placement) {
    const float left = static_cast<float>(placement.PageLeft());
    const float top = static_cast<float>(placement.PageTop());
    const float right = left + static_cast<float>(placement.pageWidth * placement.zoom);
    const float bottom = top + static_cast<float>(placement.pageHeight * placement.zoom);
    SetColor(255, 255, 255);
    FillRect(left, top, right, bottom);
    SetColor(200, 200, 200);
    OutlineRect(left, top, right, bottom, 1.0f);
}

// Shared drawing of an element: its texture, or a grey placeholder while there is no fitting one,
// and then a border. A negative placeholderGrey means no placeholder, and other values are
// expected in 0 to 255. A frame without a screen rectangle draws nothing.
void LayoutViewerPanel::DrawElement(const layouts::LayoutFrame& frame, GLuint texture, int textureWidth,
                                    int textureHeight, double renderedZoom, bool highlighted, bool outline,
                                    int placeholderGrey) {
    wxRect rect;
    if (!FrameToScreenRect(frame, rect)) {
        return;
    }
    const float left = static_cast<float>(rect.x);
    const float top = static_cast<float>(rect.y);
    const float right = static_cast<float>(rect.x + rect.width);
    const float bottom = static_cast<float>(rect.y + rect.height);
    // Compares the texture with the size expected at the zoom it was rendered for, not the current
    // zoom. After a zoom the old texture is therefore still shown, stretched, until the rebuild
    // replaces it. After a change of the frame's size it no longer fits, and the placeholder
    // appears instead.
    const auto fits = [&] {
        const layouts::RenderPixelSize expected = layouts::ComputeRenderPixelSize(frame, renderedZoom);
        return !expected.IsEmpty() && expected.width == textureWidth && expected.height == textureHeight;
    };
    if (texture != 0 && (cacheChecksSkipped_ || fits())) {
        DrawTexturedRect(texture, left, top, right, bottom);
    } else if (placeholderGrey >= 0) {
        const auto grey = static_cast<unsigned char>(placeholderGrey);
        SetColor(grey, grey, grey);
        FillRect(left, top, right, bottom);
    }
    // Highlighting takes the place of the plain outline, so a selected element gets the blue
    // border with its handles and no grey one.
    if (highlighted) {
        SetColor(60, 160, 240);
        OutlineRect(left, top, right, bottom, 2.0f);
        DrawSelectionHandles(rect);
    } else if (outline) {
        SetColor(160, 160, 160);
        OutlineRect(left, top, right, bottom, 1.0f);
    }
}

// Dims the whole window with black at alpha 150 of 255, about 59 percent, and centres the label on
// it: a label 200 wide in a window of 800 starts at 300. If the label cannot be made, the dimming
// alone is shown.
void LayoutViewerPanel::DrawLoadingOverlay(int width, int height) {
    SetColor(0, 0, 0, 150);
    FillRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    EnsureLoadingLabelTexture();
    if (labelTexture_ == 0 || labelWidth_ <= 0 || labelHeight_ <= 0) {
        return;
    }
    const float left = static_cast<float>((width - labelWidth_) * 0.5);
    const float top = static_cast<float>((height - labelHeight_) * 0.5);
    // The label's rows are stored top first.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, labelTexture_);
    SetColor(255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(left + labelWidth_, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(left + labelWidth_, top + labelHeight_);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, top + labelHeight_);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

// Renders the label once with a memory DC and keeps it as a texture. A failure leaves
// labelTexture_ at 0, so the next overlay tries again.
void LayoutViewerPanel::EnsureLoadingLabelTexture() {
    if (labelTexture_ != 0) {
        // A kept name that GL no longer knows as a texture is forgotten together with its size and
        // built anew. If the context cannot be made current, the name cannot be checked and is
        // kept.
        if (!EnsureGLContext() || glIsTexture(labelTexture_)) {
            return;
        }
        labelTexture_ = 0;
        labelWidth_ = 0;
        labelHeight_ = 0;
    }
    wxFont font(wxFontInfo(14).Bold());
    const wxString label = "Loading layout...";
    // A memory DC needs a bitmap selected before it can measure text; a single pixel is enough for
    // that.
    wxBitmap measure(1, 1, 32);
    wxMemoryDC dc(measure);
    dc.SetFont(font);
    const wxSize text = dc.GetTextExtent(label);
    dc.SelectObject(wxNullBitmap);
    if (text.GetWidth() <= 0 || text.GetHeight() <= 0) {
        return;
    }
    // The extra 24 pixels are a margin of 12 on each side, which matches the text position used
    // below. A text of 160 x 20 gives a bitmap of 184 x 44.
    wxBitmap bitmap(text.GetWidth() + 24, text.GetHeight() + 24, 32);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(label, 12, 12);
    // The bitmap has to leave the DC before its pixels are read, so that the drawing is complete
    // in it.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    const unsigned char* rgb = image.GetData();
    // The text was drawn white on black, so one colour channel already tells how far each pixel is
    // covered. It becomes the alpha of a white pixel: an edge pixel of value 128 turns into white
    // at alpha 128 and blends smoothly over the dimmed page.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        pixels[i * 4 + 0] = 255;
        pixels[i * 4 + 1] = 255;
        pixels[i * 4 + 2] = 255;
        pixels[i * 4 + 3] = rgb[i * 3];
    }
    // Asked again before the GL calls, as the wx drawing above does not promise to leave the
    // panel's context current.
    if (!EnsureGLContext()) {
        return;
    }
    glGenTextures(1, &labelTexture_);
    glBindTexture(GL_TEXTURE_2D, labelTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    labelWidth_ = width;
    labelHeight_ = height;
}

// Either fits the page again or only checks the caches against the new size, depending on whether
// the view still follows the window.
void LayoutViewerPanel::OnSize(wxSizeEvent&) {
    const wxSize client = GetClientSize();
    // The page is fitted again while the view is the fit one: the first
    // sizes of a pane laid out small would otherwise leave the page tiny.
    if ((fitPending_ || fitFollowsSize_) && client.GetWidth() >= 1 && client.GetHeight() >= 1) {
        // Only the first fit of a page checks the scene; a resize changes
        // none (a large rig would be walked on every size event).
        FitPageToWindow(fitPending_);
        fitPending_ = false;
    } else {
        // A resize changes no scene: the sizes and the zoom are checked,
        // not the scene (a large rig would be walked on every size event).
        SyncRenderCacheState(false);
    }
    // The request does nothing if no element is out of date. The refresh is needed all the same,
    // because the page moves within the window.
    RequestRenderRebuild();
    Refresh(false);
}

// Showing the page starts a new round: captures are held for one frame, image warnings can be
// given again, and what the scene notices asked for while it was hidden is done. Hiding it forgets
// the frame on screen and ends an open wait for the render.
void LayoutViewerPanel::OnShow(wxShowEvent& event) {
    if (event.IsShown()) {
        // Paint reads this to let the first frame go up without plan captures. The timer it then
        // starts clears the flag.
        capturesHeld_ = true;
        capturesSinceShown_ = 0;
        // A page shown again names its missing images again.
        warnedImages_.clear();
        // Done first so that glReady_ can already be set when the rebuild is requested below. If
        // it fails, that request is left to a later paint or event.
        EnsureGLContext();
        // A page shown again checks its views and builds its legend rows
        // from the scene as it is now (the legend rows when it is painted).
        if (layoutGiven_ && ShowsScene()) {
            sceneCheckDue_ = true;
            legendDataDirty_ = legendDataDirty_ || !layout_.legendViews.empty();
        }
        // However many notices came in while the page was hidden, they count as one refresh here.
        if (sceneNoticeDue_) {
            // What the notices of the hidden time asked for is done now.
            sceneNoticeDue_ = false;
            ++counters_.sceneRefreshes;
        }
        CheckSceneIfDue();
    } else {
        // The frame on screen goes with the page; a render owed to whoever
        // showed a busy status is not coming now.
        presentedKey_.reset();
        SettleRenderOwed();
    }
    // This also runs on hiding, where RequestRenderRebuild returns at once because the panel is
    // not on screen.
    if (glReady_ && HasPendingRenderWork()) {
        RequestRenderRebuild();
    }
    // Lets the default handling of the event go on.
    event.Skip();
}

// Takes in a change of the scene. Notices that concern neither items, layers, symbols nor a
// replaced scene are ignored. A change that asks for a full redraw invalidates the scene images,
// whether the page is visible or not; other changes lead to a scene check, made at once if the
// page is visible and otherwise when it is shown.
void LayoutViewerPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    using namespace scene_views;
    if (!notice.Has(kItemsChanged | kLayersChanged | kSymbolsChanged | kSceneReplaced)) {
        return;
    }
    // Comes before the tests for a layout and for scene elements, so the recordings of the former
    // scene are dropped whatever the page holds now.
    if (notice.Has(kSceneReplaced)) {
        ReleaseReplacedSceneCaptures();
    }
    // Event tables, texts and images show nothing of the scene.
    if (!layoutGiven_ || !ShowsScene()) {
        return;
    }
    // New symbols or a new scene: every plan and legend is drawn again (the
    // scene signature does not see symbols). So are the plans after a new
    // colour of a layer record (a plan may draw in layer colours).
    bool redrawAll = notice.Has(kSymbolsChanged | kSceneReplaced);
    if (notice.Has(kLayersChanged) && !layout_.view2dViews.empty()) {
        const std::uint64_t look = LayerLookSignature();
        redrawAll = redrawAll || (layerLook_ && *layerLook_ != look);
    }
    // Runs before the visibility test, so the entries of a hidden page are marked too and are
    // drawn again once it is shown.
    if (redrawAll) {
        InvalidateSceneImages(notice.Has(kSymbolsChanged));
    }
    if (!IsShownOnScreen()) {
        // Done when the page is shown (OnShow).
        sceneNoticeDue_ = true;
        sceneCheckDue_ = true;
        legendDataDirty_ = legendDataDirty_ || !layout_.legendViews.empty();
        return;
    }
    ++counters_.sceneRefreshes;
    // After a full redraw there is nothing left to do: InvalidateSceneImages has already refreshed
    // the legend rows and asked for the rebuild.
    if (!redrawAll) {
        TakeInSceneChange();
    }
}

void LayoutViewerPanel::ReleaseReplacedSceneCaptures() {
    // What the plans and legends recorded of the scene before (their command
    // lists and symbol copies) shows nothing of the new one: it goes now,
    // not when the page is next drawn, which may be never. The settings of
    // each view's capture stay for the next capture.
    for (auto& [id, capture] : viewCaptures_) {
        capture.commands = CommandBuffer{};
        capture.symbols = SymbolSnapshot{};
    }
    legendSymbols_ = SymbolSnapshot{};
}

// Does for a visible page what a hidden one puts off. The scene check and the legend rows come
// first, since they decide whether there is work to request at all.
void LayoutViewerPanel::TakeInSceneChange() {
    sceneCheckDue_ = true;
    legendDataDirty_ = legendDataDirty_ || !layout_.legendViews.empty();
    CheckSceneIfDue();
    RefreshLegendData();
    if (HasPendingRenderWork()) {
        RequestRenderRebuild();
        Refresh(false);
    }
}

// Two results are compared by OnSceneChanged to tell a new layer colour or name from other layer
// changes.
std::uint64_t LayoutViewerPanel::LayerLookSignature() const {
    // Independent of the map's order: a sum over the records.
    const MvrScene& scene = ConfigManager::Get().GetScene();
    // Starting with the number of records brings the count into the sum. Each record hashes its
    // id, name and colour together, so two layers that swap colours change the result, while
    // another iteration order does not. Unsigned overflow simply wraps.
    std::uint64_t sum = layouts::HashCountValue(scene.layers.size());
    for (const auto& [uuid, layer] : scene.layers) {
        sum += layouts::CombineHash(
            layouts::CombineHash(layouts::HashStringValue(uuid), layouts::HashStringValue(layer.name)),
            layouts::HashStringValue(layer.color));
    }
    return sum;
}

// Zooms around the mouse position. The wheel is ignored during a drag, whose geometry depends on
// the current zoom and pan.
void LayoutViewerPanel::OnMouseWheel(wxMouseEvent& event) {
    if (dragMode_ != 0 || event.GetWheelDelta() == 0 || event.GetWheelRotation() == 0) {
        return;
    }
    // One notch scales by 1.1. With a wheel delta of 120, a rotation of 120 gives 1.1 and one of
    // -240 gives 1.1 to the power of -2, about 0.83. Devices that report fractions of a notch get
    // a matching fraction of the step.
    const double factor =
        std::pow(1.1, static_cast<double>(event.GetWheelRotation()) / static_cast<double>(event.GetWheelDelta()));
    const double upper = layouts::MaxZoomForLayout(layout_);
    // The upper limit depends on the layout, while the lower one is fixed.
    const double newZoom = std::clamp(zoom_ * factor, layouts::kMinCanvasZoom, upper);
    // At a limit the clamped zoom equals the current one, so further turning causes neither cache
    // checks nor repaints.
    if (std::abs(newZoom - zoom_) < 1e-6) {
        return;
    }
    int panX = panX_;
    int panY = panY_;
    // GetPlacement must still see the old zoom here, as the pan is worked out from the change
    // between old and new. zoom_ is therefore assigned only afterwards.
    layouts::PanForZoomAround(GetPlacement(), event.GetX(), event.GetY(), newZoom, panX, panY);
    panX_ = panX;
    panY_ = panY;
    zoom_ = newZoom;
    // A zoom chosen by hand is kept when the window is resized, until the page is fitted again.
    fitFollowsSize_ = false;
    SyncRenderCacheState(true);
    RequestRenderRebuild();
    Refresh(false);
}

// --- Layout and selection ------------------------------------------------------------

void LayoutViewerPanel::SetLayout(const layouts::LayoutDefinition& layout) {
    // Takes one of three paths. Equal content keeps the textures and only checks them; a changed
    // layout of the same name keeps the caches and renders what differs; any other layout drops
    // all textures and fits the page. Each path ends with the ready event being queued at once, by
    // the rebuild, or by SettleRenderOwed when no rendering can take place.
    calls.Record("SetLayout");
    const bool wasGiven = layoutGiven_;
    layoutGiven_ = true;
    // Whoever gives a layout may show a busy status until the render-ready
    // event comes.
    renderOwed_ = true;
    if (wasGiven && layouts::IsSameLayoutContent(layout_, layout)) {
        layout_.name = layout.name;
        legendDataDirty_ = true;
        RefreshLegendData();
        SyncRenderCacheState(true);
        if (HasPendingRenderWork()) {
            RequestRenderRebuild();
        }
        Refresh(false);
        NotifyRenderReady();
        return;
    }
    // A layout without a name never counts as the one already shown, even if both names are empty.
    const bool sameLayout = !layout_.name.empty() && layout_.name == layout.name;
    // An element added to the shown layout becomes the selection.
    const std::optional<layouts::LayoutSelection> added =
        sameLayout ? layouts::AddedElement(layout_, layout) : std::nullopt;
    // Replaced only after AddedElement has compared the old layout with the new one. The selection
    // below is then worked out against the new layout.
    layout_ = layout;
    MarkHitIndexDirty();
    const layouts::LayoutSelection previous = selection_;
    selection_ = added ? *added : layouts::SelectionForLayout(layout_, previous);
    movePending_ = false;
    viewCaptureInFlight_ = false;
    // Listeners hear only of a selection that really changed and now names a 2D view. Giving the
    // same view again sends nothing.
    if (selection_ != previous && selection_.kind == layouts::kLayoutElement2DView) {
        Send2DViewSelectedEvent(selection_.id);
    }
    if (sameLayout) {
        cacheSyncNeeded_ = true;
        loadingTimerArmed_ = true;
        legendDataDirty_ = true;
        RefreshLegendData();
        // The layout was edited, not the scene, so the scene is not walked here.
        SyncRenderCacheState(false);
        RequestRenderRebuild();
    } else {
        // The caches are keyed by element id alone. Kept over a change of layout, the texture of
        // element 1 on the old page would be taken for element 1 on the new one.
        ReleaseAllTextures();
        warnedImages_.clear();
        // Every plan is captured anew, with the layer records as they are.
        layerLook_ = LayerLookSignature();
        // An empty page gets no rebuild, so nothing later would send the ready event or clear the
        // loading state. Both are done here.
        if (!layout_.HasElements()) {
            selection_ = {};
            cacheSyncNeeded_ = false;
            loadingOverlayShown_ = false;
            loadingTimerArmed_ = false;
            legendRowsById_.clear();
            legendItems_.clear();
            legendItemsBuilt_ = false;
            legendDataDirty_ = false;
            // If the window has no size yet, this fit finds no zoom. The flag then makes the next
            // OnSize with a real size fit the page again, this time with the scene check.
            fitPending_ = true;
            FitPageToWindow();
            Refresh(false);
            NotifyRenderReady();
            return;
        }
        cacheSyncNeeded_ = true;
        loadingTimerArmed_ = true;
        legendDataDirty_ = true;
        RefreshLegendData();
        fitPending_ = true;
        FitPageToWindow();
        RequestRenderRebuild();
    }
    Refresh(false);
    // A page that cannot render now (hidden, or without the plan renderer)
    // owes no wait.
    if (!IsShownOnScreen() ||
        (!rebuildPending_ && (CurrentOffscreenRenderer() == nullptr || !HasPendingRenderWork()))) {
        SettleRenderOwed();
    }
}

// Returns a copy, so the caller can change it without touching the page shown. It is empty until
// SetLayout has been called.
std::optional<layouts::LayoutDefinition> LayoutViewerPanel::GetLayout() const {
    if (!layoutGiven_) {
        return std::nullopt;
    }
    return layout_;
}

// Falls back to the first view when the selection is of another kind or its id is gone, so the
// result is null only on a page without views. The pointer leads into layout_ and ends with the
// next SetLayout.
const layouts::Layout2DViewDefinition* LayoutViewerPanel::FindSelectedViewElement() const {
    if (layout_.view2dViews.empty()) {
        return nullptr;
    }
    if (selection_.kind == layouts::kLayoutElement2DView) {
        if (const auto* view = FirstWithId(layout_.view2dViews, selection_.id)) {
            return view;
        }
    }
    return &layout_.view2dViews.front();
}

// Unlike FindSelectedViewElement this also moves the selection to the view it returns, so a
// selected text is no longer selected afterwards. It sends no event and asks for no repaint.
const layouts::Layout2DViewDefinition* LayoutViewerPanel::GetSelectedViewElement() {
    calls.Record("GetSelectedViewElement");
    const layouts::Layout2DViewDefinition* view = FindSelectedViewElement();
    if (view != nullptr) {
        selection_ = {layouts::kLayoutElement2DView, view->id};
    }
    return view;
}

// An index that is missing or past the last view clears the selection. No selection event is sent.
void LayoutViewerPanel::SelectViewElement(std::optional<std::size_t> index) {
    if (index && *index < layout_.view2dViews.size()) {
        selection_ = {layouts::kLayoutElement2DView, layout_.view2dViews[*index].id};
    } else {
        selection_ = {};
    }
    Refresh(false);
}

void LayoutViewerPanel::DropElementCache(int kind, int id) {
    if (kind == layouts::kLayoutElement2DView) {
        if (auto it = viewCache_.find(id); it != viewCache_.end()) {
            // The texture is released before the entry is erased, since the entry holds its only
            // name.
            ReleaseViewTexture(it->second);
            viewCache_.erase(it);
        }
        return;
    }
    if (auto* cache = ElementCache(kind)) {
        if (auto it = cache->find(id); it != cache->end()) {
            ReleaseElementTexture(it->second);
            cache->erase(it);
        }
    }
}

// Ids below 1 name no view and are dropped. The event is processed before this returns, so a
// handler can act on the panel while the caller is still running.
void LayoutViewerPanel::Send2DViewSelectedEvent(int viewId) {
    if (viewId < 1) {
        return;
    }
    wxCommandEvent event(EVT_LAYOUT_2D_VIEW_SELECTED, 0);
    event.SetEventObject(this);
    event.SetInt(viewId);
    ProcessWindowEvent(event);
}

// --- Render cache ---------------------------------------------------------------------

LayoutViewCacheEntry& LayoutViewerPanel::GetViewCacheEntry(int id) {
    // Creates the entry on first use and notes that the caches need a sync. References to entries
    // of an unordered_map stay valid when others are added, so the caller may hold this one until
    // the entry is erased.
    auto [it, created] = viewCache_.try_emplace(id);
    if (created) {
        cacheSyncNeeded_ = true;
    }
    return it->second;
}

// Null for 2D views, whose entries are of another type and live in viewCache_, and for unknown
// kinds. Callers that take a kind from outside must test for it.
std::unordered_map<int, LayoutElementCacheEntry>* LayoutViewerPanel::ElementCache(int kind) {
    switch (kind) {
    case layouts::kLayoutElementLegend:
        return &legendCache_;
    case layouts::kLayoutElementEventTable:
        return &eventTableCache_;
    case layouts::kLayoutElementText:
        return &textCache_;
    case layouts::kLayoutElementImage:
        return &imageCache_;
    default:
        return nullptr;
    }
}

// The cast only reuses the lookup above, which changes nothing.
const std::unordered_map<int, LayoutElementCacheEntry>* LayoutViewerPanel::ElementCache(int kind) const {
    return const_cast<LayoutViewerPanel*>(this)->ElementCache(kind);
}

// Works like GetViewCacheEntry. The kind must be one that ElementCache knows, because its result
// is used without a test.
LayoutElementCacheEntry& LayoutViewerPanel::GetElementCacheEntry(int kind, int id) {
    auto [it, created] = ElementCache(kind)->try_emplace(id);
    if (created) {
        cacheSyncNeeded_ = true;
    }
    return it->second;
}

// Tells three cases apart: nothing for an element without a cache entry, 0 x 0 for an entry
// without a texture, and otherwise the texture's size.
std::optional<wxSize> LayoutViewerPanel::GetTextureSize(int kind, int id) const {
    if (kind == layouts::kLayoutElement2DView) {
        auto it = viewCache_.find(id);
        if (it == viewCache_.end())
            return std::nullopt;
        return it->second.texture != 0 ? wxSize(it->second.textureWidth, it->second.textureHeight) : wxSize(0, 0);
    }
    const auto* cache = ElementCache(kind);
    if (cache == nullptr)
        return std::nullopt;
    auto it = cache->find(id);
    if (it == cache->end())
        return std::nullopt;
    return it->second.texture != 0 ? wxSize(it->second.textureWidth, it->second.textureHeight) : wxSize(0, 0);
}

// Deletes the texture and the pixel buffer if the context can be made current, and forgets their
// names in any case. The size and zoom fields are left alone; callers that keep the entry reset
// those themselves.
template <typename Entry>
void LayoutViewerPanel::ReleaseTexture(Entry& entry) {
    // Spares an empty entry the switch to the panel's context.
    if (entry.texture == 0 && entry.pixelBuffer == 0) {
        return;
    }
    if (context_ && IsShownOnScreen() && context_->SetCurrent(*this)) {
        if (entry.texture != 0) {
            glDeleteTextures(1, &entry.texture);
        }
        if (entry.pixelBuffer != 0 && glDeleteBuffers != nullptr) {
            glDeleteBuffers(1, &entry.pixelBuffer);
        }
    }
    entry.texture = 0;
    entry.pixelBuffer = 0;
    entry.pixelBufferCapacity = 0;
}

void LayoutViewerPanel::ReleaseElementTexture(LayoutElementCacheEntry& entry) { ReleaseTexture(entry); }

void LayoutViewerPanel::ReleaseViewTexture(LayoutViewCacheEntry& entry) { ReleaseTexture(entry); }

void LayoutViewerPanel::ReleaseAllTextures() {
    for (auto& [id, entry] : viewCache_)
        ReleaseViewTexture(entry);
    viewCache_.clear();
    // Relies on the kinds from legend to image having consecutive values that ElementCache all
    // knows, as the result is used without a test.
    for (int kind = layouts::kLayoutElementLegend; kind <= layouts::kLayoutElementImage; ++kind) {
        auto* cache = ElementCache(kind);
        for (auto& [id, entry] : *cache)
            ReleaseElementTexture(entry);
        cache->clear();
    }
}

// The common question behind rebuild requests: is an element out of date, or a sync, scene check
// or held capture still open? Code that leaves work for later must set one of these, otherwise no
// rebuild is started for it.
bool LayoutViewerPanel::HasPendingRenderWork() const {
    // A page without elements has nothing to draw: what its fit to the
    // window notes for the element caches waits for no rebuild (none runs
    // for an empty page).
    if (!layout_.HasElements()) {
        return false;
    }
    if (heldCapturesWanted_ || cacheSyncNeeded_ || sceneCheckDue_) {
        return true;
    }
    for (const auto& [id, entry] : viewCache_) {
        if (entry.stale)
            return true;
    }
    for (int kind = layouts::kLayoutElementLegend; kind <= layouts::kLayoutElementImage; ++kind) {
        for (const auto& [id, entry] : *ElementCache(kind)) {
            if (entry.stale)
                return true;
        }
    }
    return false;
}

// ---- Element kinds: revalidation and invalidation through the cache state ----
void LayoutViewerPanel::SyncRenderCacheState(bool checkScene) { RevalidateElementCaches(checkScene); }

// Checks the element caches against the layout and the placement and, if a scene signature is at
// hand, against the scene. Without a signature the scene is left out of the comparison.
void LayoutViewerPanel::RevalidateElementCaches(bool checkScene) {
    std::optional<std::uint64_t> signature;
    // Only 2D views and legends show the scene: a page without them needs no
    // walk of every fixture (an undo of a large rig would pay it each time).
    // A hidden page walks it when it is shown or drawn.
    if (checkScene && ShowsScene()) {
        // A signature that is already known saves the walk through the scene, also for a hidden
        // page.
        if (knownSceneSignature_) {
            signature = *knownSceneSignature_;
        } else if (IsShownOnScreen()) {
            signature = layouts::ComputeSceneContentSignature(ConfigManager::Get().GetScene());
        } else {
            // The check is owed and made up for by CheckSceneIfDue, which OnShow, Paint and
            // RebuildCachedTexture call.
            sceneCheckDue_ = true;
        }
    }
    // The debt is cleared only when a signature was really obtained, so a check put off above
    // stays due.
    if (signature) {
        sceneCheckDue_ = false;
    }
    layouts::RevalidateElementCaches(cache_, layout_, GetPlacement(), signature,
                                     [this](LayoutElementCacheEntry& entry) { ReleaseElementTexture(entry); });
}

void LayoutViewerPanel::CheckSceneIfDue() {
    if (sceneCheckDue_) {
        RevalidateElementCaches(true);
    }
}

// For callers outside. Symbols count as unchanged, so legends whose rows stay the same keep their
// images.
void LayoutViewerPanel::InvalidateRenderCache() {
    calls.Record("InvalidateRenderCache");
    InvalidateSceneImages(false);
}

// Marks the images that show the scene for a new rendering. Legends are spared if their rows come
// out the same, unless symbols changed.
void LayoutViewerPanel::InvalidateSceneImages(bool symbolsChanged) {
    // Later layer notices are compared with the look the plans are now going to be drawn with.
    layerLook_ = LayerLookSignature();
    // Legend images are drawn again only when their rows change, or with
    // new symbols (they replay the plan symbols).
    std::unordered_map<int, bool> legendsStale;
    // The stale marks and row hashes are noted before InvalidateSceneCaches and RefreshLegendData
    // change them.
    for (const auto& [id, entry] : legendCache_)
        legendsStale.emplace(id, entry.stale);
    std::unordered_map<int, std::uint64_t> legendHashes;
    for (const auto& [id, rows] : legendRowsById_)
        legendHashes.emplace(id, rows.hash);
    layouts::InvalidateSceneCaches(cache_);
    // The views are captured again from the scene as it is now, so that is
    // the scene later checks compare with: keeping the one before would let
    // an undo back to it look unchanged and leave the new captures shown.
    if (ShowsScene() && (knownSceneSignature_ || IsShownOnScreen())) {
        cache_.sceneSignature = knownSceneSignature_
                                    ? *knownSceneSignature_
                                    : layouts::ComputeSceneContentSignature(ConfigManager::Get().GetScene());
        cache_.sceneSignatureSet = true;
    } else {
        cache_.sceneSignatureSet = false;
    }
    // Must run before the comparison below, which needs the rows of the scene as it is now.
    RefreshLegendData();
    if (!symbolsChanged) {
        for (auto& [id, entry] : legendCache_) {
            auto rows = legendRowsById_.find(id);
            auto before = legendHashes.find(id);
            // A legend whose hash was 77 before and is 77 now gets its earlier mark back: one that
            // was up to date stays so, one that was already stale remains stale. If the hash
            // became 78, the mark set by the invalidation stands.
            if (rows != legendRowsById_.end() && before != legendHashes.end() && rows->second.hash == before->second)
                entry.stale = legendsStale[id];
        }
    }
    RequestRenderRebuild();
    Refresh(true);
}
// ---- end of element kinds ----

void LayoutViewerPanel::StopLoadingIndicator(bool overlayToo) {
    // The flag is cleared as well as the timer stopped, because a timer event already in the queue
    // still arrives. OnLoadingTimer then finds the flag off and does nothing.
    loadingTimerArmed_ = false;
    loadingTimer_.Stop();
    if (overlayToo) {
        loadingOverlayShown_ = false;
    }
}

// Starts a rebuild in steps, so that the loading overlay is on screen before the rendering blocks
// the window: a CallAfter paints the overlay, the delay timer waits, and OnRenderDelayTimer queues
// the rebuild itself. An empty page only clears the loading state.
void LayoutViewerPanel::RequestRenderRebuild() {
    if (!layout_.HasElements()) {
        rebuildPending_ = false;
        loadingOverlayShown_ = false;
        loadingTimerArmed_ = false;
        return;
    }
    Viewer2DOffscreenRenderer* renderer = CurrentOffscreenRenderer();
    // A request already pending absorbs further ones, so many changes in a row lead to a single
    // rebuild. When one of the other conditions fails the request is dropped, but the stale marks
    // stay and a later paint or show asks again.
    if (!glReady_ || !context_ || !IsShownOnScreen() || renderer == nullptr || renderer->GetViewer() == nullptr ||
        !HasPendingRenderWork() || rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    loadingTimerArmed_ = true;
    if (!loadingTimer_.IsRunning()) {
        loadingTimer_.StartOnce(kDeferDelayMs);
    }
    // The panel may be destroyed before the queued call runs; the weak reference is then null and
    // the call does nothing.
    wxWeakRef<LayoutViewerPanel> weak(this);
    wxTheApp->CallAfter([weak] {
        if (!weak) {
            return;
        }
        // Refresh and Update together paint the overlay now instead of at some later turn of the
        // event loop.
        weak->loadingOverlayShown_ = true;
        weak->Refresh(false);
        weak->Update();
        // Lets waiting events run before the long work starts. It is limited to the running main
        // loop, so events are not taken away from a modal dialog's loop.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            loop != nullptr && loop->IsMain() && loop->IsRunning() && wxTheApp->HasPendingEvents()) {
            wxTheApp->Yield(true);
        }
        // Tested a second time because a handler run by the paint or the yield may have destroyed
        // the panel.
        if (!weak) {
            return;
        }
        if (weak->renderDelayTimer_.IsRunning()) {
            weak->renderDelayTimer_.Stop();
        }
        weak->renderDelayTimer_.StartOnce(kDeferDelayMs);
    });
}

// Shows the overlay only if work is still open when the time is up. StopLoadingIndicator disarms
// the flag, so a rebuild that ended earlier does not bring it back.
void LayoutViewerPanel::OnLoadingTimer(wxTimerEvent&) {
    if (loadingTimerArmed_ && (rebuildPending_ || HasPendingRenderWork())) {
        loadingOverlayShown_ = true;
        Refresh(false);
    }
}

void LayoutViewerPanel::OnRenderDelayTimer(wxTimerEvent&) {
    if (!rebuildPending_) {
        return;
    }
    // The work vanished during the wait. The pending mark has to go, since it would block every
    // later request, and a waiting caller is told.
    if (!HasPendingRenderWork()) {
        rebuildPending_ = false;
        SettleRenderOwed();
        return;
    }
    // The rebuild runs from a queued call and not inside the timer handler. The panel can be gone
    // by then, hence the weak reference.
    wxWeakRef<LayoutViewerPanel> weak(this);
    wxTheApp->CallAfter([weak] {
        if (!weak) {
            return;
        }
        // Cleared before the rebuild, so that a request made while it runs is accepted and not
        // taken for this one.
        weak->rebuildPending_ = false;
        weak->RebuildCachedTexture();
        weak->Refresh(false);
    });
}

// For an ending in which the page was dealt with: the event carries 1. SettleRenderOwed sends 0 to
// say that no rendering is coming.
void LayoutViewerPanel::NotifyRenderReady() {
    ++counters_.renderReadyQueued;
    QueueRenderReady(true);
}

// Ends the wait of a caller when no render will follow. It does nothing if nobody waits, so it can
// be called from several places without sending extra events.
void LayoutViewerPanel::SettleRenderOwed() {
    if (!renderOwed_) {
        return;
    }
    QueueRenderReady(false);
}

// Delivers the ready event through CallAfter and the event queue, so a handler never runs in the
// middle of SetLayout or a rebuild.
void LayoutViewerPanel::QueueRenderReady(bool rendered) {
    // Cleared at once and not when the event goes out. A SettleRenderOwed that follows before then
    // queues no second event.
    renderOwed_ = false;
    wxWeakRef<LayoutViewerPanel> weak(this);
    wxTheApp->CallAfter([weak, rendered] {
        if (!weak) {
            return;
        }
        auto* event = new wxCommandEvent(EVT_LAYOUT_RENDER_READY, 0);
        event->SetEventObject(weak.get());
        event->SetInt(rendered ? 1 : 0);
        // QueueEvent takes over the event, which is why it is allocated with new and not deleted
        // here.
        weak->QueueEvent(event);
    });
}

// Creates the entry's texture if needed and fills it. The two failures differ: contextLost tells
// that GL cannot be used now, so the whole rebuild should stop, while a plain false concerns this
// element alone.
template <typename Entry>
bool LayoutViewerPanel::Upload(Entry& entry, int width, int height, const std::uint8_t* pixels, bool& contextLost) {
    if (!EnsureGLContext()) {
        contextLost = true;
        return false;
    }
    // A stored size of 0 x 0 makes UploadTexturePixels allocate storage for the new texture. An
    // old size left in the entry could match the image and skip that.
    if (entry.texture == 0) {
        glGenTextures(1, &entry.texture);
        entry.textureWidth = 0;
        entry.textureHeight = 0;
    }
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The entry's size is read here but not updated; ConvertAndUpload does that once the upload
    // has succeeded.
    const bool uploaded = UploadTexturePixels(entry.texture, width, height, pixels, entry.textureWidth,
                                              entry.textureHeight, &entry.pixelBuffer, &entry.pixelBufferCapacity);
    glBindTexture(GL_TEXTURE_2D, 0);
    return uploaded;
}

// Turns a rendered image into RGBA rows and uploads them, then records size and zoom in the entry.
// An unusable image or failed step empties the entry, so DrawElement falls back to its
// placeholder. zoom must be the one the image was rendered for, because DrawElement checks the
// texture's size against it.
template <typename Entry>
bool LayoutViewerPanel::ConvertAndUpload(Entry& entry, const wxImage& source, const std::string& kindName,
                                         bool unpremultiply, double zoom, bool& contextLost) {
    auto fail = [&] {
        ReleaseTexture(entry);
        entry.textureWidth = 0;
        entry.textureHeight = 0;
        entry.renderedZoom = 0.0;
        return false;
    };
    // An empty image is how the render functions report that there is nothing to show, for
    // instance for an image element without a path.
    if (!source.IsOk() || source.GetData() == nullptr || source.GetWidth() <= 0 || source.GetHeight() <= 0) {
        return fail();
    }
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // The buffer is a member that successive elements share, so its contents hold only until the
    // next conversion.
    if (!layouts::AllocateRenderBuffer(renderBuffer_, width, height, kindName, *log_)) {
        return fail();
    }
    // An image with a mask colour and no alpha gets its transparency from
    // the mask.
    const wxImage* image = &source;
    wxImage withAlpha;
    if (!source.HasAlpha() && source.HasMask()) {
        withAlpha = source.Copy();
        withAlpha.InitAlpha();
        image = &withAlpha;
    }
    layouts::FillTextureRows(image->GetData(), image->HasAlpha() ? image->GetAlpha() : nullptr, width, height,
                             unpremultiply, renderBuffer_.data());
    if (!Upload(entry, width, height, renderBuffer_.data(), contextLost)) {
        // The entry is left as it is when the context is lost, as its texture could not be deleted
        // now anyway. The caller sees contextLost and stops.
        if (contextLost) {
            return false;
        }
        return fail();
    }
    entry.textureWidth = width;
    entry.textureHeight = height;
    entry.renderedZoom = zoom;
    ++counters_.elementsRendered;
    // Part of FrameInputsKey. Without it an upload into the same texture at the same size and zoom
    // would leave the key unchanged, and Paint would rest on the old picture.
    ++cache_.rendered;
    return true;
}

// Runs the rebuild that RequestRenderRebuild scheduled, provided the page is still visible and has
// work. Whichever way it goes, a caller waiting for the render gets its event.
void LayoutViewerPanel::RebuildCachedTexture() {
    // Rows left out of date while the page was hidden.
    if (legendDataDirty_ && IsShownOnScreen()) {
        UpdateLegendRows();
    }
    if ((!cacheSyncNeeded_ && !HasPendingRenderWork()) || !glReady_ || !context_ || !IsShownOnScreen()) {
        // Nothing to render, or a page left meanwhile: no busy status waits.
        SettleRenderOwed();
        return;
    }
    // The scene check can mark entries stale, and the legend rows give the keys that RebuildStale
    // compares, so both come before it.
    CheckSceneIfDue();
    UpdateLegendRows();
    // An exception ends this rebuild but must not leave the overlay up or a caller waiting, so
    // both handlers clear the loading state and still send the ready event.
    try {
        RebuildStale();
    } catch (const std::exception& error) {
        loadingOverlayShown_ = false;
        loadingTimerArmed_ = false;
        log_->Info(std::string("LayoutViewerPanel::RebuildCachedTexture exception: ") + error.what());
        NotifyRenderReady();
    } catch (...) {
        loadingOverlayShown_ = false;
        loadingTimerArmed_ = false;
        log_->Info("LayoutViewerPanel::RebuildCachedTexture unknown exception.");
        NotifyRenderReady();
    }
}

// Renders every stale element at the current zoom: views first, then legends, event tables, texts
// and images. It stops at the first loss of the GL context, and on each way out it removes the
// overlay and queues the ready event.
void LayoutViewerPanel::RebuildStale() {
    ++counters_.rebuilds;
    ++gProcessRebuilds;
    // Cleared before the work, so a need for a sync that arises while rendering stays noted.
    cacheSyncNeeded_ = false;
    StopLoadingIndicator(false);

    // Views and legends depend on the plan renderer. Whether it is needed is found out first, so a
    // page of texts and images can be rebuilt without one.
    bool viewsNeedRenderer = false;
    for (const auto& view : layout_.view2dViews) {
        if (auto it = viewCache_.find(view.id); it != viewCache_.end() && it->second.stale)
            viewsNeedRenderer = true;
    }
    bool legendsNeedSnapshot = false;
    for (const auto& legend : layout_.legendViews) {
        auto it = legendCache_.find(legend.id);
        // A legend needs the symbols if it was never rendered, if its rows changed since or if it
        // is marked stale.
        if (it == legendCache_.end() || it->second.contentKey != LegendRowsOf(legend).hash || it->second.stale) {
            legendsNeedSnapshot = true;
        }
    }
    if (viewsNeedRenderer || legendsNeedSnapshot) {
        Viewer2DOffscreenRenderer* renderer = CurrentOffscreenRenderer();
        if (renderer == nullptr || renderer->GetViewer() == nullptr) {
            // Nothing can be drawn now; the busy status must not stay.
            StopLoadingIndicator(true);
            NotifyRenderReady();
            return;
        }
    }

    bool contextLost = false;
    auto stop = [&] {
        StopLoadingIndicator(true);
        NotifyRenderReady();
    };
    auto releaseEntry = [&](auto& entry) {
        ReleaseTexture(entry);
        entry.textureWidth = 0;
        entry.textureHeight = 0;
        entry.renderedZoom = 0.0;
    };

    for (const auto& view : layout_.view2dViews) {
        LayoutViewCacheEntry& entry = GetViewCacheEntry(view.id);
        if (!entry.stale)
            continue;
        // Cleared before the rendering, so a view that fails is not tried again and again; it
        // waits until something marks it stale anew.
        entry.stale = false;
        const layouts::RenderPixelSize size = layouts::ComputeRenderPixelSize(view.frame, zoom_);
        wxRect rect;
        // A view with no visible area gets no texture, and its old one is released at once.
        if (!FrameToScreenRect(view.frame, rect) || size.IsEmpty()) {
            releaseEntry(entry);
            continue;
        }
        if (ConvertAndUpload(entry, RenderViewImage(view, size), "2d view", false, zoom_, contextLost)) {
            // Recorded only after a successful upload, so the hash describes the texture that is
            // really there.
            entry.renderedDefinitionHash = layouts::ComputeViewDefinitionHash(view);
        }
        if (contextLost)
            return stop();
    }

    // The common loop for the kinds other than views. keyOf gives a hash of what the element
    // shows, render makes its image, and unpremultiply tells whether the colours must be divided
    // by alpha first. It returns false only when the context is lost.
    auto renderKind = [&](auto& elements, int kind, const char* kindName, auto keyOf, auto render, auto unpremultiply) {
        for (const auto& element : elements) {
            LayoutElementCacheEntry& entry = GetElementCacheEntry(kind, element.id);
            const std::uint64_t key = keyOf(element);
            // Catches content that changed without anyone marking the entry. If a text was
            // rendered under key 10 and its definition now hashes to 12, it is rendered again; an
            // equal key with no stale mark skips it.
            if (key != entry.contentKey)
                entry.stale = true;
            if (!entry.stale)
                continue;
            entry.stale = false;
            const layouts::RenderPixelSize size = layouts::ComputeRenderPixelSize(element.frame, zoom_);
            if (size.IsEmpty()) {
                releaseEntry(entry);
                continue;
            }
            if (ConvertAndUpload(entry, render(element, size), kindName, unpremultiply(element), zoom_, contextLost)) {
                // The key is stored only for an image that was uploaded. After a failure with new
                // content the old key remains, so the next rebuild tries the element again.
                entry.contentKey = key;
            }
            if (contextLost)
                return false;
        }
        return true;
    };
    const auto never = [](const auto&) { return false; };
    // Taken once for all legends before the loop. A replacement legend renderer does without it.
    if (legendsNeedSnapshot && !renderers_.legend) {
        TakeLegendSymbols();
    }
    // The conditions are evaluated from left to right and end at the first kind that loses the
    // context. Only texts without a solid background ask for the division by alpha; the other
    // kinds pass never.
    if (!renderKind(
            layout_.legendViews, layouts::kLayoutElementLegend, "legend",
            [&](const layouts::LayoutLegendDefinition& legend) { return LegendRowsOf(legend).hash; },
            [&](const auto& legend, const auto& size) { return RenderLegendImage(legend, size); }, never) ||
        !renderKind(
            layout_.eventTables, layouts::kLayoutElementEventTable, "event table",
            [](const layouts::LayoutEventTableDefinition& table) { return layouts::EventTableCacheKey(table); },
            [&](const auto& table, const auto& size) { return RenderEventTableImage(table, size); }, never) ||
        !renderKind(
            layout_.textViews, layouts::kLayoutElementText, "text",
            [](const layouts::LayoutTextDefinition& text) { return layouts::TextCacheKey(text); },
            [&](const auto& text, const auto& size) { return RenderTextImage(text, size); },
            [](const layouts::LayoutTextDefinition& text) { return !text.solidBackground; }) ||
        !renderKind(
            layout_.imageViews, layouts::kLayoutElementImage, "image",
            [](const layouts::LayoutImageDefinition& image) { return layouts::ImageCacheKey(image); },
            [&](const auto& image, const auto& size) { return LoadImageElement(image, size); }, never)) {
        return stop();
    }
    StopLoadingIndicator(true);
    NotifyRenderReady();
}

// Uses the replacement renderer if one is set and otherwise the plan capture. The replacement also
// receives the zoom, which the capture path reads from the panel.
wxImage LayoutViewerPanel::RenderViewImage(const layouts::Layout2DViewDefinition& view,
                                           const layouts::RenderPixelSize& size) {
    if (renderers_.view)
        return renderers_.view(view, size, zoom_);
    return RenderViewCaptureImage(view, size);
}

wxImage LayoutViewerPanel::RenderEventTableImage(const layouts::LayoutEventTableDefinition& table,
                                                 const layouts::RenderPixelSize& size) {
    if (renderers_.eventTable)
        return renderers_.eventTable(table, size, zoom_);
    // The leading colons pick the free function; the bare name would find this method.
    return ::RenderEventTableImage(size.width, size.height, table.frame.width, table.frame.height, zoom_, table);
}

wxImage LayoutViewerPanel::RenderTextImage(const layouts::LayoutTextDefinition& text,
                                           const layouts::RenderPixelSize& size) {
    if (renderers_.text)
        return renderers_.text(text, size, zoom_);
    return RenderTextElementImage(size.width, size.height, text.frame.width, text.frame.height, zoom_, text);
}

// Loads the file and fits it to the element's pixel size. A file that cannot be used yields a
// drawn notice in its place, so the element does not simply vanish from the page.
wxImage LayoutViewerPanel::LoadImageElement(const layouts::LayoutImageDefinition& image,
                                            const layouts::RenderPixelSize& size) {
    if (renderers_.image)
        return renderers_.image(image, size, zoom_);
    // No file has been chosen: the empty image makes ConvertAndUpload drop the texture, and no
    // warning is given.
    if (image.imagePath.empty())
        return {};
    wxImage loaded;
    wxString error;
    if (!ValidateLayoutImageFile(image.imagePath, loaded, error)) {
        // The frame shows the file's name and that it is missing, as the
        // print does; the console says so once while the page is shown.
        std::error_code failed;
        // With the error code this call does not throw, for example when a folder on the way
        // cannot be read. The answer is then false.
        const bool exists = std::filesystem::exists(PathFromUtf8(image.imagePath), failed);
        // insert reports success only for a pair not seen yet, so zooming or resizing does not
        // repeat the warning. The path is part of the pair: choosing another bad file for the same
        // element warns again.
        if (warnedImages_.insert({image.id, image.imagePath}).second) {
            const std::string line = layouts::MissingImageWarning(image, std::string(error.ToUTF8().data()));
            log_->Log(Logger::WARN, line);
            console_sink::Append(Logger::WARN, line);
        }
        const layouts::LayoutTextDefinition text = layouts::MissingImageText(image, exists);
        return RenderTextElementImage(size.width, size.height, text.frame.width, text.frame.height, zoom_, text);
    }
    // The image is stretched to the frame without keeping its proportions: a file of 3000 x 2000
    // in a frame of 600 x 300 pixels comes out flattened. An image that already has the right size
    // is not resampled.
    if (loaded.GetWidth() != size.width || loaded.GetHeight() != size.height) {
        loaded.Rescale(size.width, size.height, wxIMAGE_QUALITY_HIGH);
    }
    return loaded;
}
