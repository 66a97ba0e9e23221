#pragma once
// The four traced views of a fixture type side by side at one scale, in a
// free-standing frame, closed by its Close button or Escape. Its context menu exports one view as SVG or stores
// all of them in the fixture's GDTF files.

#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "core/symbols/symbol_views.h"

class wxButton;
class wxDC;

struct PreviewCell {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SymbolViewSlot slot = SymbolViewSlot::Front;
    const char* caption = "";
};

inline constexpr int kSymbolPreviewExportId = 6240;
inline constexpr int kSymbolPreviewApplyId = 6241;
// Above and below the Close button at the bottom right.
inline constexpr int kSymbolPreviewButtonMargin = 8;

// Front, Top, Left, Bottom cells of a client area, 14-pixel margins and gaps.
std::vector<PreviewCell> LayoutSymbolPreviewCells(int clientWidth, int clientHeight);
// "fixture_symbol_front.svg" and so on.
std::string ProposedSymbolSvgName(SymbolViewSlot slot);

class SymbolPreviewWindow : public wxFrame {
public:
    SymbolPreviewWindow(wxWindow* parent, std::vector<TracedSymbolView> views, std::string fixtureUuid);

    std::vector<PreviewCell> LayoutCells() const;
    // The menu for a client point: its item ids, none for a margin (and then
    // the message when no view can be drawn). Pops the menu up unless
    // popup is false.
    std::vector<int> ShowContextMenu(const wxPoint& point, bool popup = true);
    void OnExportSvg(wxCommandEvent& event);
    void OnApplyViews(wxCommandEvent& event);
    const std::vector<TracedSymbolView>& GetViews() const { return views_; }
    std::optional<SymbolViewSlot> GetSelectedView() const { return selected_; }
    wxButton* GetCloseButton() const { return closeButton_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    // The row of the Close button under the cells.
    int ButtonRowHeight() const;
    void PlaceCloseButton();
    void DrawCell(wxDC& dc, const PreviewCell& cell, const TracedSymbolView* view, double refW, double refH) const;

    std::vector<TracedSymbolView> views_;
    std::string fixtureUuid_;
    std::optional<SymbolViewSlot> selected_;
    wxButton* closeButton_ = nullptr;
};

// A connected line through the points (not closed).
void DrawPreviewPolyline(wxDC& dc, const std::vector<wxPoint>& points);
