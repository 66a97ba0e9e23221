#include "gui/tables/table_printout.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/tables/table_print_layout.h"

namespace {

constexpr double kMarginMm = 5.0;
constexpr double kA4WidthMm = 210.0;
constexpr int kCellPadding = 2;
constexpr int kFontPoints = 8;
// The share of the printable width that a shrunk table may fill.
constexpr double kWidthReserve = 0.98;

wxFont CellFont(bool header) {
    wxFontInfo info(kFontPoints);
    info.FaceName("Helvetica");
    if (header) {
        info.Bold();
    }
    return wxFont(info);
}

wxString Display(const std::string& text) {
    const std::string valid = Utf8ForDisplay(text);
    return wxString::FromUTF8(valid.data(), valid.size());
}

// Widths of the columns and heights of the header and the rows, each with
// the padding on both sides, as the DC measures them.
void MeasureCells(wxDC& dc, const std::vector<wxString>& titles, const std::vector<std::vector<wxString>>& rows,
                  std::vector<int>& widths, int& headerHeight, std::vector<int>& heights) {
    widths.assign(titles.size(), 0);
    heights.assign(rows.size(), 0);
    const auto measure = [&dc](const wxString& text, int& width, int& height) {
        wxCoord w = 0;
        wxCoord h = 0;
        dc.GetMultiLineTextExtent(text.empty() ? wxString(" ") : text, &w, &h);
        width = std::max(width, static_cast<int>(w) + 2 * kCellPadding + 1);
        height = std::max(height, static_cast<int>(h) + 2 * kCellPadding + 1);
    };
    headerHeight = 0;
    dc.SetFont(CellFont(true));
    for (std::size_t c = 0; c < titles.size(); ++c) {
        measure(titles[c], widths[c], headerHeight);
    }
    dc.SetFont(CellFont(false));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < titles.size() && c < rows[r].size(); ++c) {
            measure(rows[r][c], widths[c], heights[r]);
        }
        if (heights[r] == 0) {
            int unused = 0;
            measure(wxString(), unused, heights[r]);
        }
    }
}

int Sum(const std::vector<int>& values) {
    int total = 0;
    for (const int v : values) {
        total += v;
    }
    return total;
}

std::vector<wxString> DisplayAll(const std::vector<std::string>& texts) {
    std::vector<wxString> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        out.push_back(Display(text));
    }
    return out;
}

}  // namespace

TablePrintout::TablePrintout(TablePrintDocument document) : wxPrintout("Table Printer") {
    titles_ = DisplayAll(document.titles);
    rows_.reserve(document.rows.size());
    for (const std::vector<std::string>& row : document.rows) {
        rows_.push_back(DisplayAll(row));
        rows_.back().resize(titles_.size());
    }
}

wxRect TablePrintout::MapToPaper() {
    MapScreenSizeToPaper();
    const wxRect paper = GetLogicalPaperRect();
    int ppiX = 0;
    int ppiY = 0;
    GetPPIScreen(&ppiX, &ppiY);
    const int marginX = static_cast<int>(std::lround(kMarginMm / 25.4 * ppiX));
    const int marginY = static_cast<int>(std::lround(kMarginMm / 25.4 * ppiY));
    wxRect area = paper;
    area.Deflate(marginX, marginY);
    // Never into the part of the paper the printer cannot reach.
    const wxRect printable = GetLogicalPageRect();
    if (printable.GetWidth() > 0 && printable.GetHeight() > 0) {
        area.Intersect(printable);
    }
    return area;
}

void TablePrintout::Measure(wxDC& dc) {
    MeasureCells(dc, titles_, rows_, widths_, headerHeight_, heights_);
    tableWidth_ = Sum(widths_);
}

void TablePrintout::Paginate() {
    wxDC* dc = GetDC();
    pages_.clear();
    if (!dc) {
        return;
    }
    const wxRect area = MapToPaper();
    // Measured at full size, where the rounding of text extents is small
    // against the text; shrunk text is drawn in proportion, and a little
    // room is kept for what rounding remains. The preview's DC and the
    // printer's measure text a little differently: both printouts measure
    // on the same screen-sized DC (the units the page is mapped to), so
    // that the preview counts the pages the printer makes.
    wxBitmap bitmap(1, 1);
    wxMemoryDC measuring(bitmap);
    Measure(measuring);
    fit_ = FitTableScale(tableWidth_, area.GetWidth() * kWidthReserve);
    std::vector<double> heights(heights_.begin(), heights_.end());
    for (const TablePageRows& rows : SplitTableRows(heights, headerHeight_, area.GetHeight() / fit_)) {
        pages_.push_back({rows.first, rows.end});
    }
}

void TablePrintout::OnPreparePrinting() { Paginate(); }

bool TablePrintout::HasPage(int page) { return page >= 1 && page <= PageCount(); }

void TablePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    const int count = std::max(1, PageCount());
    *minPage = 1;
    *maxPage = count;
    *pageFrom = 1;
    *pageTo = count;
}

void TablePrintout::DrawRow(wxDC& dc, const std::vector<wxString>& cells, int x, int y, int height, bool header,
                            std::size_t index) const {
    const wxColour fill = header ? wxColour(0xC8, 0xC8, 0xC8)
                                 : (index % 2 == 0 ? wxColour(0xF2, 0xF2, 0xF2) : wxColour(0xFF, 0xFF, 0xFF));
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(wxPen(wxColour(0x60, 0x60, 0x60), 1));
    dc.SetFont(CellFont(header));
    int left = x;
    for (std::size_t c = 0; c < widths_.size(); ++c) {
        dc.DrawRectangle(left, y, widths_[c], height);
        if (c < cells.size() && !cells[c].empty()) {
            dc.DrawText(cells[c], left + kCellPadding, y + kCellPadding);
        }
        left += widths_[c];
    }
}

bool TablePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page)) {
        return false;
    }
    const wxRect area = MapToPaper();
    double scaleX = 1.0;
    double scaleY = 1.0;
    dc->GetUserScale(&scaleX, &scaleY);
    dc->SetUserScale(scaleX * fit_, scaleY * fit_);
    // The colours are set on each drawing call: a printer DC may paint its
    // whole page when given a background brush, so none is set here.
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc->SetTextForeground(*wxBLACK);
    // The table's corner stays where it was before the shrinking.
    wxCoord originX = 0;
    wxCoord originY = 0;
    dc->GetLogicalOrigin(&originX, &originY);
    const int x = static_cast<int>(std::lround(originX + (area.GetLeft() - originX) / fit_));
    int y = static_cast<int>(std::lround(originY + (area.GetTop() - originY) / fit_));
    DrawRow(*dc, titles_, x, y, headerHeight_, true, 0);
    y += headerHeight_;
    const Page& rows = pages_[static_cast<std::size_t>(page - 1)];
    for (std::size_t r = rows.first; r < rows.end; ++r) {
        DrawRow(*dc, rows_[r], x, y, heights_[r], false, r);
        y += heights_[r];
    }
    return true;
}

int MeasureTablePrintWidth(const TablePrintDocument& document) {
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    std::vector<std::vector<wxString>> rows;
    rows.reserve(document.rows.size());
    for (const std::vector<std::string>& row : document.rows) {
        rows.push_back(DisplayAll(row));
    }
    std::vector<int> widths;
    std::vector<int> heights;
    int header = 0;
    MeasureCells(dc, DisplayAll(document.titles), rows, widths, header, heights);
    return Sum(widths);
}

namespace {
std::unique_ptr<wxPrintData> gTablePrintData;
}  // namespace

wxPrintData& TablePrintData() {
    if (!gTablePrintData) {
        gTablePrintData = std::make_unique<wxPrintData>();
        gTablePrintData->SetPaperId(wxPAPER_A4);
    }
    return *gTablePrintData;
}

void ReleaseTablePrintData() { gTablePrintData.reset(); }

void ShowTablePrintPreview(wxWindow* parent, const TablePrintDocument& document) {
    wxPrintData& data = TablePrintData();
    const double ppi = wxGetDisplayPPI().GetWidth() > 0 ? wxGetDisplayPPI().GetWidth() : 96.0;
    const double portraitWidth = (kA4WidthMm - 2 * kMarginMm) / 25.4 * ppi;
    data.SetOrientation(PrefersLandscape(MeasureTablePrintWidth(document), portraitWidth) ? wxLANDSCAPE : wxPORTRAIT);
    wxPrintDialogData dialogData(data);
    // Every page by default; the user may still choose a range.
    dialogData.SetAllPages(true);
    auto* preview = new wxPrintPreview(new TablePrintout(document), new TablePrintout(document), &dialogData);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox("The table cannot be previewed: no printer is set up.", "Print Table", wxOK | wxICON_ERROR,
                     parent);
        return;
    }
    wxSize size(900, 700);
    const int display = wxDisplay::GetFromWindow(parent);
    if (display != wxNOT_FOUND) {
        const wxRect work = wxDisplay(static_cast<unsigned int>(display)).GetClientArea();
        size = wxSize(work.GetWidth() * 4 / 5, work.GetHeight() * 4 / 5);
    }
    auto* frame = new wxPreviewFrame(preview, parent, "Table Printer Preview", wxDefaultPosition, size);
    frame->Centre();
    frame->Initialize();
    frame->Show();
}
