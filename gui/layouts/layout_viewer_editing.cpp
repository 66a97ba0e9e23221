// Editing the elements of the layout page canvas: selection by click, moving
// and resizing by drag with the 5-point grid, the context menus of the
// element kinds, the z-order commands, Delete, and the double click that
// opens an element's editor.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <wx/menu.h>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/print_options.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/focus_utils.h"

namespace {

// An empty function means the real popup; ShowContextMenu tests for that. Being a local static, it
// is built on first use.
LayoutViewerPanel::MenuPresenter& Presenter() {
    static LayoutViewerPanel::MenuPresenter presenter;
    return presenter;
}

// The kind's element with the id, else the kind's first; null without one.
template <typename Element>
Element* FindOrFirst(std::vector<Element>& elements, int id) {
    for (Element& element : elements) {
        if (element.id == id)
            return &element;
    }
    // The pointer leads into the vector and is good only until elements are added or removed.
    return elements.empty() ? nullptr : &elements.front();
}

// Calls `f` with the element list of a kind.
template <typename Layout, typename F>
void WithKindList(Layout& layout, int kind, F&& f) {
    // Each list has its own element type, so `f` must be a generic callable. For an unknown kind
    // `f` is not called, and callers rely on the defaults they set before: a null frame, or a flag
    // still false. A const layout passes const lists.
    switch (kind) {
    case layouts::kLayoutElement2DView:
        f(layout.view2dViews);
        break;
    case layouts::kLayoutElementLegend:
        f(layout.legendViews);
        break;
    case layouts::kLayoutElementEventTable:
        f(layout.eventTables);
        break;
    case layouts::kLayoutElementText:
        f(layout.textViews);
        break;
    case layouts::kLayoutElementImage:
        f(layout.imageViews);
        break;
    default:
        break;
    }
}

// The Store and Remove overloads let one generic lambda under WithKindList reach the right
// collection call by the element's type. A new element kind needs an overload of both, besides its
// case in WithKindList.
bool Store(layouts::LayoutCollection& c, const std::string& name, const layouts::Layout2DViewDefinition& e) {
    return c.Update2DView(name, e);
}
bool Store(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutLegendDefinition& e) {
    return c.UpdateLegend(name, e);
}
bool Store(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutEventTableDefinition& e) {
    return c.UpdateEventTable(name, e);
}
bool Store(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutTextDefinition& e) {
    return c.UpdateText(name, e);
}
bool Store(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutImageDefinition& e) {
    return c.UpdateImage(name, e);
}

// Only the id of the element is used to remove it.
bool Remove(layouts::LayoutCollection& c, const std::string& name, const layouts::Layout2DViewDefinition& e) {
    return c.Remove2DView(name, e.id);
}
bool Remove(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutLegendDefinition& e) {
    return c.RemoveLegend(name, e.id);
}
bool Remove(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutEventTableDefinition& e) {
    return c.RemoveEventTable(name, e.id);
}
bool Remove(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutTextDefinition& e) {
    return c.RemoveText(name, e.id);
}
bool Remove(layouts::LayoutCollection& c, const std::string& name, const layouts::LayoutImageDefinition& e) {
    return c.RemoveImage(name, e.id);
}

const char* DeleteStepName(int kind) {
    switch (kind) {
    case layouts::kLayoutElement2DView:
        return "delete layout 2d view";
    case layouts::kLayoutElementLegend:
        return "delete layout legend";
    case layouts::kLayoutElementEventTable:
        return "delete layout event table";
    case layouts::kLayoutElementText:
        return "delete layout text";
    case layouts::kLayoutElementImage:
        return "delete layout image";
    default:
        return "";
    }
}

// Draws in the current GL colour, which the caller sets first.
void FillRect(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

}  // namespace

// The cursor shows the direction a handle drags in: right edge sideways, bottom edge up and down,
// corner diagonally. Without a handle it is the plain arrow.
wxStockCursor CursorForHandle(int handle) {
    switch (handle) {
    case layouts::kHandleMove:
        return wxCURSOR_SIZING;
    case layouts::kHandleRight:
        return wxCURSOR_SIZEWE;
    case layouts::kHandleBottom:
        return wxCURSOR_SIZENS;
    case layouts::kHandleCorner:
        return wxCURSOR_SIZENWSE;
    default:
        return wxCURSOR_ARROW;
    }
}

// Draws 9-pixel squares at the middle of the right edge, the middle of the bottom edge and the
// corner between them. For a rectangle at (100, 50) of 200 by 100 the first one spans x 294 to 303
// and y 95 to 104, so it straddles the edge at x 300. Moving has no square of its own.
void DrawSelectionHandles(const wxRect& rect) {
    const int left = rect.x;
    const int top = rect.y;
    const int w = rect.width;
    const int h = rect.height;
    glColor4ub(60, 160, 240, 255);
    auto square = [](int x0, int y0) {
        FillRect(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + 9),
                 static_cast<float>(y0 + 9));
    };
    square(left + w - 6, top + h / 2 - 5);
    square(left + w / 2 - 5, top + h - 6);
    square(left + w - 6, top + h - 6);
}

void LayoutViewerPanel::SetMenuPresenter(MenuPresenter presenter) { Presenter() = std::move(presenter); }

// --- Repaints ----------------------------------------------------------------

void LayoutViewerPanel::Refresh(bool eraseBackground, const wxRect* rect) {
    // A window not on screen gets no paint to clear the flag (it is
    // painted whole when it shows).
    if (rect == nullptr) {
        // A full repaint that is already waiting covers this request too. Requests with a
        // rectangle are passed on as they are and leave the flag alone.
        if (repaintQueued_)
            return;
        repaintQueued_ = IsShownOnScreen();
    }
    wxGLCanvas::Refresh(eraseBackground, rect);
}

void LayoutViewerPanel::NotePaint() {
    // Has to happen with every paint: while the flag stays set, Refresh drops all further full
    // repaints and the canvas would stop updating.
    repaintQueued_ = false;
    ++counters_.paints;
}

// --- Selection ---------------------------------------------------------------

void LayoutViewerPanel::RebuildHitIndex() {
    // Rebuilt only when asked for. Whatever changes the elements or their z order just marks the
    // index dirty, so several edits in a row cost one rebuild.
    if (!hitIndexDirty_)
        return;
    hitIndex_.Rebuild(layout_);
    hitIndexDirty_ = false;
}

bool LayoutViewerPanel::SelectElementAt(const wxPoint& point) {
    // The result says whether an element lies under the point, not whether the selection changed.
    // A click beside all elements returns false and keeps the old selection.
    RebuildHitIndex();
    if (hitIndex_.Empty())
        return false;
    const layouts::PagePlacement placement = GetPlacement();
    const auto [x, y] = layouts::ClampToClient(point.x, point.y, placement.clientWidth, placement.clientHeight);
    const std::optional<layouts::LayoutSelection> hit = hitIndex_.TopmostAt(layout_, placement, x, y);
    if (!hit)
        return false;
    // The element is selected already: no event and no repaint.
    if (*hit == selection_)
        return true;
    selection_ = *hit;
    // Only 2D views are announced to other windows; the other kinds just change the selection
    // here.
    if (hit->kind == layouts::kLayoutElement2DView)
        Send2DViewSelectedEvent(hit->id);
    Refresh(false);
    return true;
}

// The range test needs the text and event table kinds to lie between legend and image in value.
// Anything outside it, including no selection at all, counts as a 2D view, so the edit functions
// then work on the first view.
int LayoutViewerPanel::EditKind() const {
    return selection_.kind >= layouts::kLayoutElementLegend && selection_.kind <= layouts::kLayoutElementImage
               ? selection_.kind
               : layouts::kLayoutElement2DView;
}

const layouts::LayoutFrame* LayoutViewerPanel::SelectedEditFrame() const {
    const int kind = EditKind();
    // -1 matches no element, so when the selection is of another kind the loop finds nothing and
    // the kind's first element is taken. The result points into layout_ and is good until that
    // list changes.
    const int id = selection_.kind == kind ? selection_.id : -1;
    const layouts::LayoutFrame* frame = nullptr;
    WithKindList(layout_, kind, [&](const auto& elements) {
        for (const auto& element : elements) {
            if (element.id == id) {
                frame = &element.frame;
                return;
            }
        }
        if (!elements.empty())
            frame = &elements.front().frame;
    });
    return frame;
}

// The rectangle is to be used only when this returns true.
bool LayoutViewerPanel::SelectedEditRect(wxRect& rect) const {
    const layouts::LayoutFrame* frame = SelectedEditFrame();
    return frame != nullptr && FrameToScreenRect(*frame, rect);
}

std::pair<int, int> LayoutViewerPanel::GetZIndexRange() const { return layouts::ZIndexRange(layout_); }

// --- Frames ------------------------------------------------------------------

void LayoutViewerPanel::PushLayoutUndo(const char* description) {
    layouts::ProcessSettingsStore().PushUndoState(description);
}

// Hands the frame to the command of the edited kind. `move` is true for a changed position and
// false for a changed size.
void LayoutViewerPanel::SetSelectedFrame(const layouts::LayoutFrame& frame, bool move) {
    switch (EditKind()) {
    case layouts::kLayoutElementLegend:
        SetSelectedLegendFrame(frame, move);
        break;
    case layouts::kLayoutElementEventTable:
        SetSelectedEventTableFrame(frame, move);
        break;
    case layouts::kLayoutElementText:
        SetSelectedTextFrame(frame, move);
        break;
    case layouts::kLayoutElementImage:
        SetSelectedImageFrame(frame, move);
        break;
    default:
        SetSelectedViewFrame(frame, move);
        break;
    }
}

// During a move only the canvas's own layout_ changes; this writes the element to the collection
// once, at the end. The flag is cleared first, so a second call does nothing.
void LayoutViewerPanel::CommitDraggedFrame() {
    if (!movePending_)
        return;
    movePending_ = false;
    // A layout without a name has no entry to update in the collection.
    if (layout_.name.empty())
        return;
    const int kind = EditKind();
    WithKindList(layout_, kind, [&](auto& elements) {
        auto* element = FindOrFirst(elements, selection_.kind == kind ? selection_.id : -1);
        if (element == nullptr)
            return;
        // If the search fell back to the kind's first element, the selection now names the element
        // that is really stored.
        selection_ = {kind, element->id};
        Store(layouts::LayoutCollection::Instance(), layout_.name, *element);
    });
}

// Runs its body once per drag, at the first real change. The whole drag thus becomes one undo
// step, however many motion events it takes, and the batch stays open until the drag ends.
void LayoutViewerPanel::BeginFrameEdit() {
    if (frameEdited_)
        return;
    frameEdited_ = true;
    if (layout_.name.empty())
        return;
    // Pushed before the batch opens and before the caller changes a frame, so the step holds the
    // layout as it was when the drag began.
    PushLayoutUndo("edit layout element frame");
    layouts::LayoutCollection::Instance().BeginBatch();
    batchOpen_ = true;
}

void LayoutViewerPanel::EndDrag() {
    previewShown_ = false;
    dragMode_ = layouts::kHandleNone;
    frameEdited_ = false;
    // Closes only a batch that BeginFrameEdit opened. Final frames must be stored before this
    // point to be part of the batch.
    if (batchOpen_) {
        batchOpen_ = false;
        layouts::LayoutCollection::Instance().EndBatch();
    }
    LetGoOfPointer();
}

void LayoutViewerPanel::HoldPointer() { pointerHold_.Hold(); }

void LayoutViewerPanel::LetGoOfPointer() { pointerHold_.LetGo(); }

// Looks straight at the index noted at the press and checks the id, which spares a search at each
// motion. If the list changed since then and another element sits there, the result is null and
// OnMotion takes the slower way.
layouts::LayoutFrame* LayoutViewerPanel::DraggedFrame() {
    layouts::LayoutFrame* frame = nullptr;
    WithKindList(layout_, dragKind_, [&](auto& elements) {
        if (dragIndex_ < elements.size() && elements[dragIndex_].id == dragId_)
            frame = &elements[dragIndex_].frame;
    });
    return frame;
}

// --- Mouse -------------------------------------------------------------------

void LayoutViewerPanel::OnLeftDown(wxMouseEvent& event) {
    // Focusing a focused window still raises its top window.
    if (FindFocus() != this)
        SetFocus();
    // Drops what an earlier drag may have left, so it cannot be stored by this one.
    movePending_ = false;
    previewShown_ = false;
    // Selects before the handles are tested, so a single press can both pick an element and start
    // to drag it.
    SelectElementAt(event.GetPosition());
    wxRect rect;
    const layouts::LayoutFrame* frame = SelectedEditFrame();
    const layouts::PagePlacement placement = GetPlacement();
    const auto [x, y] =
        layouts::ClampToClient(event.GetX(), event.GetY(), placement.clientWidth, placement.clientHeight);
    // Tested against the selected frame even if the press hit no element: the handle squares are
    // drawn partly outside the frame, where SelectElementAt may find nothing and keeps the
    // selection.
    const int handle =
        frame != nullptr && FrameToScreenRect(*frame, rect)
            ? layouts::HitTestFrameHandles(x, y, layouts::ScreenRect{rect.x, rect.y, rect.width, rect.height})
            : layouts::kHandleNone;
    if (handle > layouts::kHandleNone) {
        dragMode_ = handle;
        dragStartMouse_ = event.GetPosition();
        // Motion works out each frame from this copy and the full distance since the press, so
        // rounding errors do not add up along the drag.
        dragStartFrame_ = *frame;
        frameEdited_ = false;
        dragKind_ = EditKind();
        dragId_ = -1;
        // `frame` points into one of these elements, so comparing addresses finds its place, also
        // when it came from the fallback to the first element.
        WithKindList(layout_, dragKind_, [&](const auto& elements) {
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (&elements[i].frame != frame)
                    continue;
                dragIndex_ = i;
                dragId_ = elements[i].id;
                return;
            }
        });
        // Let go again in EndDrag or when the capture is lost; each way out of a drag must do
        // this.
        HoldPointer();
        return;
    }
    // A press on no handle pans the page until the button is released.
    panning_ = true;
    lastPan_ = event.GetPosition();
    HoldPointer();
}

void LayoutViewerPanel::OnMotion(wxMouseEvent& event) {
    // event.Dragging() also asks for a pressed button, so a plain motion does not continue a drag
    // even if dragMode_ is still set.
    const bool dragging = dragMode_ != layouts::kHandleNone && event.Dragging();
    wxRect rect;
    int hover = layouts::kHandleNone;
    // While a drag runs the cursor shows its handle: no hover test.
    if (!dragging && SelectedEditRect(rect)) {
        const layouts::PagePlacement placement = GetPlacement();
        const auto [x, y] =
            layouts::ClampToClient(event.GetX(), event.GetY(), placement.clientWidth, placement.clientHeight);
        hover = layouts::HitTestFrameHandles(x, y, layouts::ScreenRect{rect.x, rect.y, rect.width, rect.height});
    }
    const int cursorHandle = dragging ? dragMode_ : hover;
    // The cursor is set only when the handle changes, not at each motion.
    if (cursorHandle != hoverHandle_) {
        hoverHandle_ = cursorHandle;
        SetCursor(wxCursor(CursorForHandle(cursorHandle)));
    }
    if (dragging) {
        const int dx = layouts::PixelsToPoints(event.GetX() - dragStartMouse_.x, zoom_);
        const int dy = layouts::PixelsToPoints(event.GetY() - dragStartMouse_.y, zoom_);
        if (dragMode_ == layouts::kHandleMove) {
            const layouts::LayoutFrame moved = FrameOnPage(layouts::MoveFrame(dragStartFrame_, dx, dy));
            // Small motions that leave the frame as it was open no undo step. Once the edit has
            // begun the test no longer applies, because dragging back to the start must put the
            // element back there.
            if (!frameEdited_ && moved == dragStartFrame_)
                return;
            BeginFrameEdit();
            // The element found at the press takes the place at once, as
            // its kind's frame command does for a move; the release gives
            // the snapped place to that command.
            if (layouts::LayoutFrame* target = DraggedFrame()) {
                if (*target == moved)
                    return;
                *target = moved;
                // Tells CommitDraggedFrame that layout_ holds a place which the collection does
                // not have yet.
                movePending_ = true;
                Refresh(false);
            } else {
                // The element is no longer where the press found it, so the move goes through the
                // command for the current selection.
                SetSelectedFrame(moved, true);
            }
            return;
        }
        // Only images hand over their own ratio; the other kinds pass 0.
        float aspect = 0.0f;
        if (EditKind() == layouts::kLayoutElementImage) {
            const int id = selection_.kind == layouts::kLayoutElementImage ? selection_.id : -1;
            if (const auto* image = FindOrFirst(layout_.imageViews, id))
                aspect = image->aspectRatio;
        }
        const layouts::LayoutFrame resized =
            FrameOnPage(layouts::ResizeFrame(dragMode_, dragStartFrame_, dx, dy, aspect));
        if (!frameEdited_ && resized == dragStartFrame_)
            return;
        BeginFrameEdit();
        // A resize changes just the preview; the element keeps its frame until OnLeftUp. That is
        // why a lost capture can drop a resize without restoring anything.
        previewFrame_ = resized;
        previewShown_ = true;
    } else if (panning_ && event.Dragging()) {
        // Each event adds only the way since the last one: with the mouse at x 100, 110 and 125
        // the page moves by 10 and then by 15.
        fitFollowsSize_ = false;
        panX_ += event.GetX() - lastPan_.x;
        panY_ += event.GetY() - lastPan_.y;
        lastPan_ = event.GetPosition();
    } else {
        // Plain hovering changes at most the cursor, so it asks for no repaint.
        return;
    }
    Refresh(false);
}

layouts::LayoutFrame LayoutViewerPanel::FrameOnPage(const layouts::LayoutFrame& frame) const {
    // The page's width and height depend on its orientation as well as its size, so both are
    // passed for each side.
    return layouts::KeepFrameOnPage(frame, layouts::PrintPageWidthPoints(layout_.pageSize, layout_.landscape),
                                    layouts::PrintPageHeightPoints(layout_.pageSize, layout_.landscape));
}

void LayoutViewerPanel::OnLeftUp(wxMouseEvent&) {
    if (dragMode_ != layouts::kHandleNone) {
        // A press and release that changed nothing only selected.
        if (frameEdited_) {
            // Handles above kHandleMove are the resizing ones; the order of the constants matters
            // here. The frame is put back on the page after snapping, since rounding to the grid
            // could carry it past an edge.
            if (dragMode_ > layouts::kHandleMove && previewShown_) {
                SetSelectedFrame(FrameOnPage(layouts::SnapResizedFrame(previewFrame_)), false);
            } else if (dragMode_ == layouts::kHandleMove) {
                // The element already stands at the last unsnapped place. Its snapped place goes
                // through the command first, and the commit must follow, as it stores the element
                // the way layout_ then holds it.
                if (const layouts::LayoutFrame* frame = SelectedEditFrame()) {
                    SetSelectedFrame(FrameOnPage(layouts::SnapMovedFrame(*frame)), true);
                }
                CommitDraggedFrame();
            }
        }
        // Comes after the stores above, so that they fall inside the batch it closes.
        EndDrag();
        Refresh(false);
        return;
    }
    // Panning changes only the view, so there is nothing to store or to undo.
    if (panning_) {
        panning_ = false;
        LetGoOfPointer();
    }
}

void LayoutViewerPanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    pointerHold_.LetGo();
    panning_ = false;
    previewShown_ = false;
    // A move so far is kept; a resize preview is dropped.
    CommitDraggedFrame();
    previewShown_ = false;
    dragMode_ = layouts::kHandleNone;
    frameEdited_ = false;
    if (batchOpen_) {
        batchOpen_ = false;
        layouts::LayoutCollection::Instance().EndBatch();
    }
    Refresh(false);
}

void LayoutViewerPanel::OnLeftDClick(wxMouseEvent& event) {
    SelectElementAt(event.GetPosition());
    wxRect rect;
    // A double click beside all elements keeps the old selection, so the point is checked against
    // its rectangle. Otherwise the editor of an element elsewhere would open.
    if (!SelectedEditRect(rect) || !rect.Contains(event.GetPosition())) {
        event.Skip();
        return;
    }
    switch (EditKind()) {
    case layouts::kLayoutElementLegend:
        RunElementCommand(layout_menu::kEditLegend);
        break;
    case layouts::kLayoutElementEventTable:
        RunElementCommand(layout_menu::kEditEventTable);
        break;
    case layouts::kLayoutElementText:
        RunElementCommand(layout_menu::kEditText);
        break;
    case layouts::kLayoutElementImage:
        RunElementCommand(layout_menu::kChangeImage);
        break;
    default:
        RunElementCommand(layout_menu::kEdit2DView);
        break;
    }
}

void LayoutViewerPanel::OnRightUp(wxMouseEvent& event) {
    SetFocus();
    wxRect rect;
    // The menu needs both an element under the pointer and the pointer inside the frame to be
    // edited; any other right click is passed on.
    if (SelectElementAt(event.GetPosition()) && SelectedEditRect(rect) && rect.Contains(event.GetPosition())) {
        ShowContextMenu(event.GetPosition());
        return;
    }
    event.Skip();
}

// --- Context menu --------------------------------------------------------------

void LayoutViewerPanel::ShowContextMenu(const wxPoint& at) {
    wxMenu menu;
    auto normal = [&](int id, const char* label) { menu.Append(id, label); };
    auto check = [&](int id, const char* label, bool checked) {
        menu.AppendCheckItem(id, label);
        menu.Check(id, checked);
    };
    switch (EditKind()) {
    case layouts::kLayoutElementLegend:
        normal(layout_menu::kEditLegend, "Edit Legend");
        normal(layout_menu::kDeleteLegend, "Delete Legend");
        break;
    case layouts::kLayoutElementEventTable:
        normal(layout_menu::kEditEventTable, "Edit Event Table");
        normal(layout_menu::kDeleteEventTable, "Delete Event Table");
        break;
    case layouts::kLayoutElementText: {
        // Follows the same rule as EditKind and SelectedEditFrame: without a selected text the
        // kind's first one decides the check marks.
        const int id = selection_.kind == layouts::kLayoutElementText ? selection_.id : -1;
        const layouts::LayoutTextDefinition* text = FindOrFirst(layout_.textViews, id);
        normal(layout_menu::kEditText, "Edit Text");
        check(layout_menu::kToggleTextBorder, "Show Border", text != nullptr && text->drawFrame);
        // The entry is the reverse of the stored flag: checked when solidBackground is false.
        // Without a text it stays unchecked.
        check(layout_menu::kToggleTextTransparentBackground, "Transparent Background",
              text != nullptr && !text->solidBackground);
        normal(layout_menu::kDeleteText, "Delete Text");
        break;
    }
    case layouts::kLayoutElementImage:
        normal(layout_menu::kChangeImage, "Change Image");
        normal(layout_menu::kDeleteImage, "Delete Image");
        break;
    default: {
        const layouts::Layout2DViewDefinition* view = GetSelectedViewElement();
        normal(layout_menu::kEdit2DView, "2D View Editor");
        check(layout_menu::kToggle2DViewBorder, "Show Border", view != nullptr && view->drawFrame);
        normal(layout_menu::kDelete2DView, "Delete 2D View");
        break;
    }
    }
    menu.AppendSeparator();
    normal(layout_menu::kBringToFront, "Bring to Front");
    normal(layout_menu::kSendToBack, "Send to Back");
    // The menu lives on this function's stack, so a presenter may use it only during the call.
    if (const MenuPresenter& presenter = Presenter()) {
        presenter(*this, menu, at);
    } else {
        PopupMenu(&menu, at);
    }
}

void LayoutViewerPanel::OnElementCommand(wxCommandEvent& event) { RunElementCommand(event.GetId()); }

// The menu, the double click and the Delete key all come through here, so a hook set in hooks_
// takes effect for each of them. A hook replaces the built-in action and does not run beside it.
// Ids not listed, such as those of the z order, are ignored.
void LayoutViewerPanel::RunElementCommand(int id) {
    namespace m = layout_menu;
    auto run = [](const std::function<void()>& hook, auto fallback) {
        if (hook) {
            hook();
        } else {
            fallback();
        }
    };
    switch (id) {
    case m::kEdit2DView:
        run(hooks_.edit2DView, [this] { SendEdit2DViewEvent(); });
        break;
    case m::kToggle2DViewBorder:
        run(hooks_.toggle2DViewBorder, [this] { OnToggle2DViewBorder(); });
        break;
    case m::kDelete2DView:
        run(hooks_.delete2DView, [this] { OnDelete2DView(); });
        break;
    case m::kEditLegend:
        run(hooks_.editLegend, [this] { OnEditLegend(); });
        break;
    case m::kDeleteLegend:
        run(hooks_.deleteLegend, [this] { OnDeleteLegend(); });
        break;
    case m::kEditEventTable:
        run(hooks_.editEventTable, [this] { OnEditEventTable(); });
        break;
    case m::kDeleteEventTable:
        run(hooks_.deleteEventTable, [this] { OnDeleteEventTable(); });
        break;
    case m::kEditText:
        run(hooks_.editText, [this] { OnEditText(); });
        break;
    case m::kToggleTextBorder:
        run(hooks_.toggleTextBorder, [this] { OnToggleTextBorder(); });
        break;
    case m::kToggleTextTransparentBackground:
        run(hooks_.toggleTextTransparentBackground, [this] { OnToggleTextTransparentBackground(); });
        break;
    case m::kDeleteText:
        run(hooks_.deleteText, [this] { OnDeleteText(); });
        break;
    case m::kChangeImage:
        run(hooks_.changeImage, [this] { OnChangeImage(); });
        break;
    case m::kDeleteImage:
        run(hooks_.deleteImage, [this] { OnDeleteImage(); });
        break;
    default:
        break;
    }
}

void LayoutViewerPanel::SendEdit2DViewEvent() {
    // Asks for a view that is really selected. The fallback of EditKind to 2D views is not enough,
    // because the event must carry a valid id.
    if (selection_.kind != layouts::kLayoutElement2DView)
        return;
    auto* event = new wxCommandEvent(EVT_LAYOUT_EDIT_2D_VIEW, 0);
    event->SetEventObject(this);
    event->SetInt(selection_.id);
    QueueEvent(event);
}

// --- Delete, toggles and z order -------------------------------------------------

bool LayoutViewerPanel::DeleteSelectedElement() {
    calls.Record("DeleteSelectedElement");
    // Goes by selection_.kind and not by EditKind, so with nothing selected no view is deleted by
    // fallback. True means that the command was run, not that an element is gone.
    switch (selection_.kind) {
    case layouts::kLayoutElement2DView:
        RunElementCommand(layout_menu::kDelete2DView);
        return true;
    case layouts::kLayoutElementLegend:
        RunElementCommand(layout_menu::kDeleteLegend);
        return true;
    case layouts::kLayoutElementEventTable:
        RunElementCommand(layout_menu::kDeleteEventTable);
        return true;
    case layouts::kLayoutElementText:
        RunElementCommand(layout_menu::kDeleteText);
        return true;
    case layouts::kLayoutElementImage:
        RunElementCommand(layout_menu::kDeleteImage);
        return true;
    default:
        return false;
    }
}

void LayoutViewerPanel::DeleteSelectedOfKind(int kind) {
    if (selection_.kind != kind)
        return;
    // Copied because selection_ may name another element by the time the cache entry is dropped.
    const int id = selection_.id;
    if (!layout_.name.empty()) {
        bool removed = false;
        WithKindList(layout_, kind, [&](auto& elements) {
            auto it = std::find_if(elements.begin(), elements.end(), [id](const auto& e) { return e.id == id; });
            if (it == elements.end())
                return;
            // Pushed only once the element has been found, and before the collection changes.
            PushLayoutUndo(DeleteStepName(kind));
            // The collection goes first, and the canvas's copy follows only if it agreed, so the
            // two do not drift apart.
            if (Remove(layouts::LayoutCollection::Instance(), layout_.name, *it)) {
                elements.erase(it);
                removed = true;
            }
        });
        if (removed) {
            MarkHitIndexDirty();
            // The removed id must not stay selected, so a new selection is chosen from what is
            // left. If that is a 2D view, it is announced like one picked by a click.
            selection_ = layouts::SelectionForLayout(layout_, {});
            if (selection_.kind == layouts::kLayoutElement2DView)
                Send2DViewSelectedEvent(selection_.id);
        }
    }
    DropElementCache(kind, id);
    Refresh(false);
}

namespace {

// Changes the canvas's copy first and then the collection; the undo step must come before Store,
// which alters the saved state. As a free function it gets the undo push as a callback. `found` is
// set for a layout without a name too, so the caller still redraws it.
void SetZIndexOfSelected(layouts::LayoutDefinition& layout, const layouts::LayoutSelection& selection, int zIndex,
                         const char* step, const std::function<void(const char*)>& pushUndo, bool& found) {
    WithKindList(layout, selection.kind, [&](auto& elements) {
        for (auto& element : elements) {
            if (element.id != selection.id)
                continue;
            element.zIndex = zIndex;
            found = true;
            if (!layout.name.empty()) {
                pushUndo(step);
                Store(layouts::LayoutCollection::Instance(), layout.name, element);
            }
            return;
        }
    });
}

}  // namespace

void LayoutViewerPanel::SetSelectedZIndex(bool front) {
    // A negative id means that nothing is selected.
    if (selection_.id < 0)
        return;
    const auto [lowest, highest] = GetZIndexRange();
    bool found = false;
    // One beyond the present range: with z values from 2 to 7, front gives 8 and back gives 1. The
    // other elements keep their numbers.
    SetZIndexOfSelected(
        layout_, selection_, front ? highest + 1 : lowest - 1,
        front ? "bring layout element to front" : "send layout element to back",
        [this](const char* step) { PushLayoutUndo(step); }, found);
    if (!found)
        return;
    // The z order decides which element a click finds, so the hit index is as outdated as the
    // drawing.
    MarkHitIndexDirty();
    cacheSyncNeeded_ = true;
    RequestRenderRebuild();
    Refresh(false);
}

void LayoutViewerPanel::OnBringToFront(wxCommandEvent&) { SetSelectedZIndex(true); }

void LayoutViewerPanel::OnSendToBack(wxCommandEvent&) { SetSelectedZIndex(false); }

// --- Keys and the preview -------------------------------------------------------

void LayoutViewerPanel::OnKeyDown(wxKeyEvent& event) {
    // While a text field has the focus, Delete and Z belong to it and must not remove an element
    // or refit the page.
    if (IsTextEditingFocused(wxWindow::FindFocus())) {
        event.Skip();
        return;
    }
    // Keys with a modifier are the menus' shortcuts (Ctrl+Z undoes).
    if (event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        // The key counts as handled even when nothing was selected.
        DeleteSelectedElement();
        return;
    }
    if (key == 'Z' || key == 'z') {
        FitPageToWindow();
        RequestRenderRebuild();
        Refresh(false);
        return;
    }
    event.Skip();
}

void LayoutViewerPanel::DrawResizePreview() {
    // A move shows the element itself at its new place, so only resizing needs a preview.
    if (!previewShown_ || dragMode_ <= layouts::kHandleMove)
        return;
    wxRect rect;
    if (!FrameToScreenRect(previewFrame_, rect))
        return;
    const float left = static_cast<float>(rect.x);
    const float top = static_cast<float>(rect.y);
    // The last pixel inside the rectangle: x 10 and width 50 give 59.
    const float right = static_cast<float>(rect.x + rect.width - 1);
    const float bottom = static_cast<float>(rect.y + rect.height - 1);
    glColor4ub(160, 160, 160, 110);
    FillRect(left, top, right, bottom);
    glColor4ub(0, 128, 255, 255);
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
    // The line width is GL state that lasts beyond this call, so it is set back for whatever is
    // drawn next.
    glLineWidth(1.0f);
    DrawSelectionHandles(rect);
}
