/*
 * Shows traced views in a two-by-two grid and offers them for export or storing. Painting and the
 * context menu both take their cells from LayoutCells, so a click hits the cell that was drawn
 * there. A right click on a drawable view records its slot in selected_, which the SVG export
 * reads later, while applying hands over the whole set. The views are fixed at construction; a
 * resize only moves the button and repaints.
 */
#include "gui/symbols/symbol_preview_window.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/symbol_store/symbol_apply.h"
#include "core/symbols/symbol_svg_writer.h"
#include "gui/symbols/fixture_symbol_services.h"
#include "gui/symbols/symbol_flow_host.h"

namespace {

// The pointer leads into the given vector and holds while that vector is unchanged. If a slot
// occurs twice, the first view wins; null means the slot has no view.
const TracedSymbolView* FindView(const std::vector<TracedSymbolView>& views, SymbolViewSlot slot) {
    const auto found =
        std::find_if(views.begin(), views.end(), [slot](const TracedSymbolView& v) { return v.view == slot; });
    return found == views.end() ? nullptr : &*found;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

const char* SlotName(SymbolViewSlot slot) {
    switch (slot) {
    case SymbolViewSlot::Front:
        return "Front";
    case SymbolViewSlot::Top:
        return "Top";
    case SymbolViewSlot::Bottom:
        return "Bottom";
    case SymbolViewSlot::Left:
        return "Left";
    }
    // Reached just for a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new slot is not handled.
    return "View";
}

}  // namespace

std::vector<PreviewCell> LayoutSymbolPreviewCells(int clientWidth, int clientHeight) {
    // 42 is three 14-pixel strips: left margin, gap and right margin. A 1000 by 760 area gives
    // cells of 479 by 359, the right column at x = 507 and the lower row at y = 387, so the right
    // edge falls at 986. A tiny area still gives cells of at least one pixel.
    const int cw = std::max(1, (clientWidth - 42) / 2);
    const int ch = std::max(1, (clientHeight - 42) / 2);
    return {{14, 14, cw, ch, SymbolViewSlot::Front, "Front"},
            {cw + 28, 14, cw, ch, SymbolViewSlot::Top, "Top"},
            {14, ch + 28, cw, ch, SymbolViewSlot::Left, "Left"},
            {cw + 28, ch + 28, cw, ch, SymbolViewSlot::Bottom, "Bottom"}};
}

std::string ProposedSymbolSvgName(SymbolViewSlot slot) {
    std::string name = SlotName(slot);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "fixture_symbol_" + name + ".svg";
}

void DrawPreviewPolyline(wxDC& dc, const std::vector<wxPoint>& points) {
    if (points.size() >= 2) {
        dc.DrawLines(static_cast<int>(points.size()), points.data());
    }
}

SymbolPreviewWindow::SymbolPreviewWindow(wxWindow* parent, std::vector<TracedSymbolView> views, std::string fixtureUuid)
    : wxFrame(parent, wxID_ANY, "Fixture Symbol Preview", wxDefaultPosition, wxSize(1000, 760),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      views_(std::move(views)), fixtureUuid_(std::move(fixtureUuid)) {
    // wxAutoBufferedPaintDC in OnPaint needs this style, which leaves the background to the paint
    // handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SymbolPreviewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &SymbolPreviewWindow::OnSize, this);
    Bind(wxEVT_CONTEXT_MENU, &SymbolPreviewWindow::OnContextMenu, this);
    Bind(wxEVT_MENU, &SymbolPreviewWindow::OnExportSvg, this, kSymbolPreviewExportId);
    Bind(wxEVT_MENU, &SymbolPreviewWindow::OnApplyViews, this, kSymbolPreviewApplyId);
    // A way out besides the title bar: the Close button and Escape.
    closeButton_ = new wxButton(this, wxID_CLOSE, "Close");
    closeButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // The char hook sees a key before the focused child does, so Escape works while the button has
    // the focus. Other keys must be skipped, or they would never reach their controls.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        event.Skip();
    });
    PlaceCloseButton();
}

int SymbolPreviewWindow::ButtonRowHeight() const {
    // The button is null until the constructor has made it, and the size and paint handlers are
    // bound before that, hence the check here and in PlaceCloseButton. A button 30 pixels high
    // gives a row of 46.
    return closeButton_ ? closeButton_->GetBestSize().GetHeight() + 2 * kSymbolPreviewButtonMargin : 0;
}

void SymbolPreviewWindow::PlaceCloseButton() {
    if (!closeButton_) {
        return;
    }
    const wxSize client = GetClientSize();
    const wxSize best = closeButton_->GetBestSize();
    closeButton_->SetSize(client.GetWidth() - best.GetWidth() - 14,
                          client.GetHeight() - best.GetHeight() - kSymbolPreviewButtonMargin, best.GetWidth(),
                          best.GetHeight());
}

std::vector<PreviewCell> SymbolPreviewWindow::LayoutCells() const {
    const wxSize size = GetClientSize();
    // The button's row is taken off the height before the grid is laid out, so the cells stay
    // clear of it; a window lower than that row counts as height 0.
    return LayoutSymbolPreviewCells(size.GetWidth(), std::max(0, size.GetHeight() - ButtonRowHeight()));
}

void SymbolPreviewWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(248, 248, 248)));
    dc.Clear();
    // The largest width and the largest height over the drawable views, which may come from
    // different views. Sharing them gives every cell the same scale, so sizes can be compared
    // across views; starting at 1 keeps the later division away from zero.
    double refW = 1.0;
    double refH = 1.0;
    for (const TracedSymbolView& view : views_) {
        if (view.hasBounds) {
            refW = std::max(refW, std::max(1.0, static_cast<double>(view.maxX) - view.minX));
            refH = std::max(refH, std::max(1.0, static_cast<double>(view.maxY) - view.minY));
        }
    }
    for (const PreviewCell& cell : LayoutCells()) {
        DrawCell(dc, cell, FindView(views_, cell.slot), refW, refH);
    }
}

void SymbolPreviewWindow::DrawCell(wxDC& dc, const PreviewCell& cell, const TracedSymbolView* view, double refW,
                                   double refH) const {
    dc.SetPen(wxPen(wxColour(210, 210, 210), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(cell.x, cell.y, cell.width, cell.height);
    dc.DrawText(cell.caption, cell.x + 8, cell.y + 8);
    if (!view || !view->hasBounds) {
        return;
    }
    // The insets are 12 pixels left, right and below, and 24 above to leave room for the caption;
    // hence 24 off the width and 36 off the height.
    const int ax = cell.x + 12;
    const int ay = cell.y + 24;
    const int aw = std::max(1, cell.width - 24);
    const int ah = std::max(1, cell.height - 36);
    // The pen stays transparent through the polygon pass as well, so the fills get no outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(ax, ay, aw, ah);
    // The tighter direction decides. In a 479 by 359 cell the area is 455 by 323; with references
    // 200 by 400 the ratios are 2.275 and 0.8075, so 0.8075 is used. A view of 100 by 200 is then
    // drawn 81 by 162 and centred in the area.
    const double scale = std::min(ah / refH, aw / refW);
    const double width = std::max(1.0, static_cast<double>(view->maxX) - view->minX);
    const double height = std::max(1.0, static_cast<double>(view->maxY) - view->minY);
    const int drawnW = std::max(1, RoundHalfAway(width * scale));
    const int drawnH = std::max(1, RoundHalfAway(height * scale));
    const int left = ax + (aw - drawnW) / 2;
    const int top = ay + (ah - drawnH) / 2;
    // Shifts the view's minimum x to the left edge and turns y over, since view y grows upwards
    // and screen y downwards: a point at maxY lands on top.
    const auto toScreen = [&](const SymbolPointList& points) {
        std::vector<wxPoint> out;
        out.reserve(points.size());
        for (const SymbolPoint& p : points) {
            out.emplace_back(left + RoundHalfAway((static_cast<double>(p.x) - view->minX) * scale),
                             top + RoundHalfAway((static_cast<double>(view->maxY) - p.y) * scale));
        }
        return out;
    };
    const wxBrush grey(wxColour(224, 224, 224));
    dc.SetBrush(grey);
    for (const TracedPolygon& polygon : view->polygons) {
        if (polygon.outer.size() < 3) {
            continue;
        }
        const std::vector<wxPoint> ring = toScreen(polygon.outer);
        dc.DrawPolygon(static_cast<int>(ring.size()), ring.data(), 0, 0, wxODDEVEN_RULE);
        // Holes are painted white over the fill, not cut out, so they also hide whatever was drawn
        // there before. A polygon lying inside a hole shows only if it comes later in the list.
        // The brush must return to grey for the next polygon.
        if (!polygon.holes.empty()) {
            dc.SetBrush(*wxWHITE_BRUSH);
            for (const SymbolPointList& hole : polygon.holes) {
                if (hole.size() >= 3) {
                    const std::vector<wxPoint> points = toScreen(hole);
                    dc.DrawPolygon(static_cast<int>(points.size()), points.data(), 0, 0, wxODDEVEN_RULE);
                }
            }
            dc.SetBrush(grey);
        }
    }
    // The stroke width is taken as pixels and not scaled with the view; 0.4 rounds to 0 and is
    // raised to 1. Lines come after all fills so that no fill covers them.
    dc.SetPen(wxPen(*wxBLACK, std::max(1, RoundHalfAway(view->strokeWidth)), wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const SymbolPointList& line : view->polylines) {
        if (line.size() >= 2) {
            DrawPreviewPolyline(dc, toScreen(line));
        }
    }
}

void SymbolPreviewWindow::OnSize(wxSizeEvent&) {
    // Not passed on: the frame would stretch its only child, the button,
    // over the whole window.
    PlaceCloseButton();
    // No background erase is needed, because OnPaint clears the whole area itself.
    Refresh(false);
}

void SymbolPreviewWindow::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint point = event.GetPosition();
    // A menu opened from the keyboard carries no position, so the mouse position stands in. Both
    // are screen coordinates, which the hit test needs turned into client ones.
    if (point == wxDefaultPosition) {
        point = wxGetMousePosition();
    }
    ShowContextMenu(ScreenToClient(point));
}

std::vector<int> SymbolPreviewWindow::ShowContextMenu(const wxPoint& point, bool popup) {
    const std::vector<PreviewCell> cells = LayoutCells();
    const auto cell = std::find_if(cells.begin(), cells.end(), [&](const PreviewCell& c) {
        return wxRect(c.x, c.y, c.width, c.height).Contains(point);
    });
    if (cell == cells.end()) {
        return {};
    }
    std::vector<int> items;
    wxMenu menu;
    const TracedSymbolView* view = FindView(views_, cell->slot);
    if (view && view->hasBounds) {
        // Set before the menu pops up, because the export command arrives while PopupMenu is
        // running. A click on a cell without a drawable view keeps the earlier selection but
        // offers no export.
        selected_ = cell->slot;
        menu.Append(kSymbolPreviewExportId, "Export this view as SVG...");
        items.push_back(kSymbolPreviewExportId);
    }
    // Applying covers all views, so it is offered on an empty cell too, as long as some view can
    // be drawn.
    if (std::any_of(views_.begin(), views_.end(), [](const TracedSymbolView& v) { return v.hasBounds; })) {
        menu.Append(kSymbolPreviewApplyId, "Apply views to fixture...");
        items.push_back(kSymbolPreviewApplyId);
    }
    if (items.empty()) {
        GetFixtureSymbolAsker().ShowMessage(this, "Fixture Symbol Preview", "No valid symbol views are available.",
                                            SymbolMessageIcon::Information);
    } else if (popup) {
        PopupMenu(&menu, point);
    }
    return items;
}

void SymbolPreviewWindow::OnExportSvg(wxCommandEvent&) {
    // The handler is public and can be called without a menu, so it checks the selection and the
    // view again.
    if (!selected_) {
        return;
    }
    const TracedSymbolView* view = FindView(views_, *selected_);
    if (!view || !view->hasBounds) {
        return;
    }
    FixtureSymbolAsker& asker = GetFixtureSymbolAsker();
    const std::optional<std::string> path = asker.AskSvgExportPath(this, ProposedSymbolSvgName(*selected_));
    if (!path) {
        return;
    }
    std::string error;
    if (ExportSymbolViewSvg(*view, *path, error)) {
        asker.ShowMessage(this, "Export Symbol View", "Symbol view exported successfully.",
                          SymbolMessageIcon::Information);
    } else {
        asker.ShowMessage(this, "Export Symbol View", error, SymbolMessageIcon::Error);
    }
}

void SymbolPreviewWindow::OnApplyViews(wxCommandEvent&) {
    SymbolApplyOptions options;
    options.writeSceneCopy = true;
    options.updateLibrary = true;
    std::string error;
    SymbolApplyReport report;
    ConfigManager& config = ConfigManagerGuiConfigServices::Instance().GetConfigManager();
    FixtureSymbolAsker& asker = GetFixtureSymbolAsker();
    // The views hear of the new symbols through the scene notice.
    if (!ApplySymbolViewsAndTell(config, views_, fixtureUuid_, error, options, &report)) {
        asker.ShowMessage(this, "Apply Views to Fixture", error, SymbolMessageIcon::Error);
        return;
    }
    // A library error does not count as a failed apply: the message still reports success, with
    // the error as its second line in place of the hint.
    const std::string second =
        report.libraryError.empty() ? "Check the file in your fixtures library." : report.libraryError;
    asker.ShowMessage(this, "Apply Views to Fixture", "Symbol views applied to fixture GDTF successfully.\n" + second,
                      SymbolMessageIcon::Information);
}
