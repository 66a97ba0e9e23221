// The main window's layout commands: the five tools that add an element to
// the layout shown in layout mode (placed by the page size alone, one undo
// step each), and the 2D view elements in the 2D viewer: selecting one loads
// its settings into the viewer, editing one opens the "2D View Editor" with
// a viewer of its own, registered as the 2D viewer while the dialog runs.
#include "gui/viewer3d/viewer3d_panel.h"  // GL headers come first

#include <optional>
#include <string>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_element_placement.h"
#include "core/layouts/print_options.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/layouts/dialogs/layout_2d_view_dialog.h"
#include "gui/layouts/dialogs/layout_image_prompt.h"
#include "gui/layouts/layout_panel.h"
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/viewer2d/viewer2d_panel.h"
#include "gui/viewer2d/viewer2d_render_panel.h"
#include "gui/viewer2d/viewer2d_settings_scope.h"

namespace {

// Scans for an exact name match and returns null when there is none. The pointer refers to an
// element of the collection, so code that stores something looks the layout up again afterwards
// instead of reusing an earlier result.
const layouts::LayoutDefinition* FindLayoutNamed(const std::string& name) {
    for (const layouts::LayoutDefinition& layout : layouts::LayoutCollection::Instance().GetLayouts()) {
        if (layout.name == name) {
            return &layout;
        }
    }
    return nullptr;
}

// Takes a null layout, so a FindLayoutNamed result can be passed in unchecked. Ids below 1 stand
// for "no element": FindEditedLayoutView passes 0 when nothing is selected and gets null back.
const layouts::Layout2DViewDefinition* Find2DView(const layouts::LayoutDefinition* layout, int id) {
    if (!layout || id < 1) {
        return nullptr;
    }
    for (const layouts::Layout2DViewDefinition& view : layout->view2dViews) {
        if (view.id == id) {
            return &view;
        }
    }
    return nullptr;
}

}  // namespace

// --- Adding elements ----------------------------------------------------------

template <typename Element, typename Make, typename Store>
void MainWindow::AddLayoutElement(const char* undoText, Make make, Store store) {
    // The tools share this order: check the mode, find the layout, let `make` build the element
    // from the page size, take the undo step, let `store` put the element in, then show the layout
    // again.
    if (!layoutMode_ || currentLayoutName_.empty()) {
        return;
    }
    const layouts::LayoutDefinition* layout = FindLayoutNamed(currentLayoutName_);
    if (!layout) {
        return;
    }
    const double w = layouts::PrintPageWidthPoints(layout->pageSize, layout->landscape);
    const double h = layouts::PrintPageHeightPoints(layout->pageSize, layout->landscape);
    // `make` runs before the undo step is taken, so an empty result, such as a cancelled image
    // choice, leaves both the layout and the undo history untouched.
    const std::optional<Element> element = make(w, h);
    if (!element) {
        return;
    }
    const std::string layoutName = currentLayoutName_;
    // Has to come before `store`: the undo state must hold the layout without the new element.
    services_->GetConfigManager().PushUndoState(undoText);
    store(layouts::LayoutCollection::Instance(), layoutName, *element);
    if (layoutViewer_) {
        // Looked up afresh, because the viewer needs the layout as it is after the store, with the
        // new element in it.
        if (const layouts::LayoutDefinition* changed = FindLayoutNamed(layoutName)) {
            layoutViewer_->SetLayout(*changed);
        }
    }
}

void MainWindow::OnAddLayout2DView(wxCommandEvent&) {
    // AddLayoutElement tests the same, but only after this method would have created the 2D
    // viewport; testing here keeps a refused command from creating one.
    if (!layoutMode_ || currentLayoutName_.empty()) {
        return;
    }
    Ensure2DViewport();
    if (!viewport2D_) {
        return;
    }
    AddLayoutElement<layouts::Layout2DViewDefinition>(
        "add layout 2d view",
        [this](double w, double h) -> std::optional<layouts::Layout2DViewDefinition> {
            const ConfigManager& config = services_->GetConfigManager();
            // The new element starts with the display settings of the main 2D viewport; only its
            // camera is replaced below.
            Viewer2DSettings settings = viewer2d::CaptureViewer2DSettings(viewport2D_, config);
            settings.ResolveTopFixturesInverted(config);
            layouts::Layout2DViewDefinition element =
                viewer2d::MakeLayout2DViewDefinition(settings, layouts::PlaceNew2DViewFrame(w, h));
            // A new view shows the whole rig in its frame, whatever part the
            // 2D viewport shows now.
            float offsetX = 0.0f;
            float offsetY = 0.0f;
            float zoom = 1.0f;
            // A frame without a positive width and height cannot be fitted. In that case, or when
            // FitWholePlan returns false, the element keeps the camera captured from the viewport.
            if (viewport2D_ && element.frame.width > 0 && element.frame.height > 0 &&
                viewport2D_->FitWholePlan(static_cast<int>(element.frame.width), static_cast<int>(element.frame.height),
                                          offsetX, offsetY, zoom)) {
                element.camera.offsetPixelsX = offsetX;
                element.camera.offsetPixelsY = offsetY;
                element.camera.zoom = zoom;
            }
            return element;
        },
        [](layouts::LayoutCollection& c, const std::string& n, const layouts::Layout2DViewDefinition& e) {
            c.Update2DView(n, e);
        });
}

// Nothing but the page size goes into a new legend, so `make` captures no window state and cannot
// fail.
void MainWindow::OnAddLayoutLegend(wxCommandEvent&) {
    AddLayoutElement<layouts::LayoutLegendDefinition>(
        "add layout legend",
        [](double w, double h) -> std::optional<layouts::LayoutLegendDefinition> {
            layouts::LayoutLegendDefinition legend;
            legend.frame = layouts::PlaceNewLegendFrame(w, h);
            legend.showChannelColumn = true;
            return legend;
        },
        [](layouts::LayoutCollection& c, const std::string& n, const layouts::LayoutLegendDefinition& e) {
            c.UpdateLegend(n, e);
        });
}

void MainWindow::OnAddLayoutEventTable(wxCommandEvent&) {
    AddLayoutElement<layouts::LayoutEventTableDefinition>(
        "add layout event table",
        [](double w, double h) -> std::optional<layouts::LayoutEventTableDefinition> {
            layouts::LayoutEventTableDefinition table;
            table.frame = layouts::PlaceNewEventTableFrame(w, h);
            return table;
        },
        [](layouts::LayoutCollection& c, const std::string& n, const layouts::LayoutEventTableDefinition& e) {
            c.UpdateEventTable(n, e);
        });
}

void MainWindow::OnAddLayoutText(wxCommandEvent&) {
    AddLayoutElement<layouts::LayoutTextDefinition>(
        "add layout text",
        [](double w, double h) -> std::optional<layouts::LayoutTextDefinition> {
            layouts::LayoutTextDefinition text;
            text.frame = layouts::PlaceNewTextFrame(w, h);
            // Only the plain text is filled in; richText keeps its default until the text is
            // edited.
            text.text = "Light Plot";
            text.solidBackground = true;
            text.drawFrame = true;
            return text;
        },
        [](layouts::LayoutCollection& c, const std::string& n, const layouts::LayoutTextDefinition& e) {
            c.UpdateText(n, e);
        });
}

void MainWindow::OnAddLayoutImage(wxCommandEvent&) {
    AddLayoutElement<layouts::LayoutImageDefinition>(
        "add layout image",
        [this](double w, double h) -> std::optional<layouts::LayoutImageDefinition> {
            // The image dialog opens inside `make`, after the layout was found and before the undo
            // step, so Cancel ends the command with nothing changed.
            const std::optional<LayoutImageSelection> chosen = PromptForLayoutImage(this, "Selecciona una imagen");
            if (!chosen) {
                return std::nullopt;
            }
            layouts::LayoutImageDefinition image;
            // The picture's aspect ratio shapes the frame and is also stored with the element, so
            // both start from the same proportions.
            image.frame = layouts::PlaceNewImageFrame(w, h, chosen->aspectRatio);
            image.imagePath = chosen->path;
            image.aspectRatio = chosen->aspectRatio;
            return image;
        },
        [](layouts::LayoutCollection& c, const std::string& n, const layouts::LayoutImageDefinition& e) {
            c.UpdateImage(n, e);
        });
}

// --- 2D view elements in the 2D viewer ----------------------------------------

void MainWindow::OnLayoutViewSelected(wxCommandEvent& event) {
    // The event's integer is the view id, and 0 or less selects nothing. Selections are ignored
    // during an edit, because LoadLayoutViewIntoViewer would then load the other view into the
    // dialog's viewer.
    if (layoutMode_ && !currentLayoutName_.empty() && !editingLayout2DView_ && event.GetInt() > 0) {
        LoadLayoutViewIntoViewer(event.GetInt());
    }
}

// Applies a stored 2D view to the viewer and its render options. An unknown id or layout leaves
// the viewer as it is.
void MainWindow::LoadLayoutViewIntoViewer(int viewId) {
    if (currentLayoutName_.empty()) {
        return;
    }
    const layouts::Layout2DViewDefinition* view = Find2DView(FindLayoutNamed(currentLayoutName_), viewId);
    if (!view) {
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    // Keeps the settings from before layout mode changed them, read from the configuration without
    // a viewer. Only the first load stores them: if view 1 and then view 2 are loaded, the second
    // pass finds them set and does not replace them with those of view 1.
    if (layoutMode_ && !normalMode2DSettings_) {
        normalMode2DSettings_ = viewer2d::CaptureViewer2DSettings(nullptr, config);
    }
    Viewer2DPanel* viewer = viewport2D_;
    Viewer2DRenderPanel* options = viewport2DRenderPanel_;
    // During an edit the dialog's viewer and options are the target; each one falls back to the
    // main window's own if the dialog has none.
    if (editingLayout2DView_) {
        if (dialogViewer_) {
            viewer = dialogViewer_;
        }
        if (dialogRenderPanel_) {
            options = dialogRenderPanel_;
        }
    }
    Viewer2DSettings settings = viewer2d::MakeViewer2DSettings(*view);
    // The application's dark mode wins over the element's.
    settings.darkMode = config.GetFloat("view2d_dark_mode") != 0.0f;
    viewer2d::ApplyViewer2DSettings(viewer, options, config, settings, false, true);
    RefreshLayersAndViewers();
}

void MainWindow::OnLayoutViewEditRequested(wxCommandEvent&) { BeginLayout2DViewEdit(); }

// The element an edit writes: the edited id (else the viewer's selected
// element's) with its frame and stacking order, all zero when neither is
// found.
MainWindow::EditedLayoutView MainWindow::FindEditedLayoutView() {
    EditedLayoutView found;
    const layouts::LayoutDefinition* layout = FindLayoutNamed(currentLayoutName_);
    const layouts::Layout2DViewDefinition* selected = layoutViewer_ ? layoutViewer_->GetSelectedViewElement() : nullptr;
    // The id fixed at the start of the edit wins over the selection: with 4 being edited and 7
    // selected, the result is 4. The selection counts only while the edited id is 0.
    found.id = editedLayoutViewId_ > 0 ? editedLayoutViewId_ : (selected ? selected->id : 0);
    // The stored element is asked first, since its frame and stacking order are current; the
    // viewer's copy serves only when the layout has no view with this id.
    if (const layouts::Layout2DViewDefinition* view = Find2DView(layout, found.id)) {
        found.frame = view->frame;
        found.zIndex = view->zIndex;
    } else if (selected) {
        found.frame = selected->frame;
        found.zIndex = selected->zIndex;
    }
    return found;
}

// Runs the whole edit in one call: it picks the element, redirects the viewer registration and
// settings to the dialog, waits in ShowModal, then commits or restores and undoes the redirection.
// The edit flag refuses a nested call.
void MainWindow::BeginLayout2DViewEdit() {
    if (!layoutMode_ || currentLayoutName_.empty() || editingLayout2DView_) {
        return;
    }
    // Cleared before the early returns below, so a refused edit does not leave the id of an
    // earlier one behind.
    editedLayoutViewId_ = 0;
    Ensure2DViewport();
    if (!viewport2D_) {
        return;
    }
    const layouts::LayoutDefinition* layout = FindLayoutNamed(currentLayoutName_);
    // Chosen in this order: the stored version of the selected view, the viewer's own copy of it,
    // the layout's first 2D view. It is held as a copy, so write-backs to the collection during
    // the dialog do not alter it.
    std::optional<layouts::Layout2DViewDefinition> element;
    const layouts::Layout2DViewDefinition* selected = layoutViewer_ ? layoutViewer_->GetSelectedViewElement() : nullptr;
    if (layout && selected && selected->id > 0) {
        if (const layouts::Layout2DViewDefinition* view = Find2DView(layout, selected->id)) {
            element = *view;
        }
    }
    if (!element && selected) {
        element = *selected;
    }
    if (!element && layout && !layout->view2dViews.empty()) {
        element = layout->view2dViews.front();
    }
    if (!element) {
        return;
    }
    editedLayoutViewId_ = element->id;
    // What the element was, for Cancel and for the undo step of OK: the
    // live write-back changes the stored element while the dialog runs.
    editStartElement_ = element;

    ConfigManager& config = services_->GetConfigManager();
    // Taken before the dialog exists: its render options register themselves.
    Viewer2DPanel* previousViewer = Viewer2DPanel::Instance();
    Viewer2DRenderPanel* previousOptions = Viewer2DRenderPanel::Instance();
    Layout2DViewDialog dialog(this, &config, &config);
    // The dialog lives on this method's stack, so this pointer and the two below are valid only
    // until it returns and are cleared at the end.
    layoutViewDialog_ = &dialog;
    dialogViewer_ = dialog.GetViewer();
    dialogRenderPanel_ = dialog.GetRenderPanel();
    if (dialogViewer_) {
        dialogViewer_->SetCursorPositionCallback([this](const std::optional<Viewer2DCursorPosition>& position) {
            if (position) {
                UpdateCursorPositionStatus(std::array<float, 3>{position->x, position->y, position->z});
            } else {
                UpdateCursorPositionStatus(std::nullopt);
            }
        });
    }
    // Comes after the dialog's construction, so the dialog's pair is what Instance() returns from
    // here until the previous pair is put back.
    Viewer2DPanel::SetInstance(dialogViewer_);
    Viewer2DRenderPanel::SetInstance(dialogRenderPanel_);

    Viewer2DSettings settings = viewer2d::MakeViewer2DSettings(*element);
    settings.ResolveTopFixturesInverted(config);
    // Ended before the new scope is built. A plain assignment would construct the new one first
    // and destroy the old one afterwards, so the old scope's ending would act on top of the new
    // state.
    layoutViewScope_.reset();
    layoutViewScope_ = std::make_unique<viewer2d::ScopedViewer2DState>(
        dialogViewer_, dialogRenderPanel_, config, settings, viewport2D_, viewport2DRenderPanel_, true);
    if (dialogViewer_) {
        // The height is the divisor, so it must be positive. A frame of 400 by 200 gives the
        // aspect 2.0 and the size 400 by 200; without a height the viewer gets neither.
        if (element->frame.height > 0) {
            const float aspect = static_cast<float>(element->frame.width) / static_cast<float>(element->frame.height);
            std::optional<wxSize> size;
            if (element->frame.width > 0) {
                size = wxSize(element->frame.width, element->frame.height);
            }
            dialogViewer_->SetLayoutFrame(aspect, size);
        } else {
            dialogViewer_->SetLayoutFrame(std::nullopt, std::nullopt);
        }
    }
    // Set only once the element's settings are in the dialog's viewer: until then
    // StoreLayout2DViewState returns at once, so a half-prepared viewer is not written into the
    // layout.
    editingLayout2DView_ = true;
    SyncViewMenu();

    const int answer = dialog.ShowModal();
    if (answer == wxID_OK) {
        // The commit ends the scope and clears the edit flag itself, so only the cleanup common to
        // both answers is left.
        CommitLayout2DViewEdit();
    } else if (editingLayout2DView_ && layoutViewScope_) {
        // Cancel: the element as it was before the edit, whatever the live
        // write-back stored meanwhile; no undo step.
        if (editStartElement_) {
            layouts::LayoutCollection::Instance().Update2DView(currentLayoutName_, *editStartElement_);
        }
        // The scope was built on the dialog's viewer and options, so it has to end while the
        // dialog still exists.
        layoutViewScope_.reset();
        editedLayoutViewId_ = 0;
        RefreshSummaryForActivePage();
        if (Viewer2DPanel* guided = dialogViewer_ ? dialogViewer_ : viewport2D_) {
            guided->SetLayoutFrame(std::nullopt, std::nullopt);
        }
        editingLayout2DView_ = false;
        SyncViewMenu();
    }
    editStartElement_.reset();
    // Both answers pass through here. The pointers must be gone before the dialog is destroyed at
    // the end of this method.
    dialogViewer_ = nullptr;
    dialogRenderPanel_ = nullptr;
    layoutViewDialog_ = nullptr;
    ShowEmptyCursorPosition();
    // Given back while the dialog is still alive, so the registration does not point at a
    // destroyed viewer.
    Viewer2DPanel::SetInstance(previousViewer);
    Viewer2DRenderPanel::SetInstance(previousOptions);
}

// Turns what the viewer shows into the stored element, as one undo step, and closes the edit. It
// clears the flag and the scope it tests first, so a second call does nothing.
void MainWindow::CommitLayout2DViewEdit() {
    if (!editingLayout2DView_ || !layoutViewScope_) {
        return;
    }
    ConfigManager& config = services_->GetConfigManager();
    Viewer2DPanel* source = dialogViewer_ ? dialogViewer_ : viewport2D_;
    Viewer2DSettings settings = viewer2d::CaptureViewer2DSettings(source, config);
    settings.ResolveTopFixturesInverted(config);
    // The stored zoom belongs to the frame at scale 1.
    const float frameScale = layoutViewDialog_ ? layoutViewDialog_->GetFrameScale() : 1.0f;
    // With a frame scale of 1.5, a zoom of 3.0 on screen is stored as 2.0. A scale of 0 or less
    // leaves the zoom alone, which avoids dividing by zero.
    if (source && frameScale > 0.0f) {
        settings.viewState.zoom /= frameScale;
    }
    const EditedLayoutView edited = FindEditedLayoutView();
    // The stored viewport size is the element's frame, not the size of the dialog's viewer. One
    // positive side is enough to take both values over.
    if (edited.frame.width > 0 || edited.frame.height > 0) {
        settings.viewState.viewportWidth = edited.frame.width;
        settings.viewState.viewportHeight = edited.frame.height;
    } else {
        settings.viewState.viewportWidth = 0;
        settings.viewState.viewportHeight = 0;
    }
    layouts::Layout2DViewDefinition element = viewer2d::MakeLayout2DViewDefinition(settings, edited.frame);
    // MakeLayout2DViewDefinition is given only settings and a frame, so identity and stacking
    // order are carried over by hand.
    element.id = edited.id;
    element.zIndex = edited.zIndex;

    layouts::LayoutCollection& collection = layouts::LayoutCollection::Instance();
    // The undo step holds the element as it was before the edit, not what
    // the live write-back stored meanwhile.
    if (editStartElement_) {
        collection.Update2DView(currentLayoutName_, *editStartElement_);
    }
    // Must stand between the two updates: if the zoom was 1.0 at the start, 1.4 in the last
    // write-back and 1.6 at OK, undo returns to 1.0 and the layout ends with 1.6.
    config.PushUndoState("edit layout 2d view");
    collection.Update2DView(currentLayoutName_, element);
    if (layoutViewer_) {
        if (const layouts::LayoutDefinition* layout = FindLayoutNamed(currentLayoutName_)) {
            layoutViewer_->SetLayout(*layout);
        }
    }
    layoutViewScope_.reset();
    editedLayoutViewId_ = 0;
    RefreshSummaryForActivePage();
    if (source) {
        // The source can be the main viewport, which outlives the edit, so its layout frame has to
        // be taken off.
        source->SetLayoutFrame(std::nullopt, std::nullopt);
    }
    // Until here OnLayoutViewSelected ignores selections and BeginLayout2DViewEdit refuses to
    // start, so nothing set off by the steps above can open another edit.
    editingLayout2DView_ = false;
    SyncViewMenu();
}

// The live write-back: stores the viewer's present state in the edited element without an undo
// step. OK and Cancel both rely on editStartElement_ to get back to the state before it.
void MainWindow::StoreLayout2DViewState() {
    if (currentLayoutName_.empty() || !editingLayout2DView_) {
        return;
    }
    Viewer2DPanel* source = dialogViewer_ ? dialogViewer_ : viewport2D_;
    if (!source) {
        return;
    }
    const EditedLayoutView edited = FindEditedLayoutView();
    layouts::Layout2DViewDefinition element =
        viewer2d::CaptureLayout2DViewDefinition(source, services_->GetConfigManager(), edited.frame);
    element.id = edited.id;
    element.zIndex = edited.zIndex;
    layouts::LayoutCollection::Instance().Update2DView(currentLayoutName_, element);
}
