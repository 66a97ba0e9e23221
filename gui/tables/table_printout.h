#pragma once
// The printed form of a data table: a bordered grid with a grey header row
// and rows alternating "#F2F2F2" and "#FFFFFF", 8 pt "Helvetica", 5 mm from
// the paper's edges. The preview and the printer draw the same pages. The
// whole table shrinks by one factor until every chosen column fits the
// page's width, so no cell is cut off or wrapped; rows go on over as many
// pages as they need, each page beginning with the header row. Everything
// is drawn with plain rectangles and text, so that a printer that writes a
// file keeps every cell's text as text.

#include <string>
#include <vector>

#include <wx/print.h>

class wxDC;
class wxWindow;

struct TablePrintDocument {
    std::vector<std::string> titles;             // UTF-8, the chosen columns in order
    std::vector<std::vector<std::string>> rows;  // per row, the cells of those columns
};

class TablePrintout : public wxPrintout {
public:
    explicit TablePrintout(TablePrintDocument document);

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool OnPrintPage(int page) override;

    // After OnPreparePrinting: the number of pages and the factor by which
    // the table was shrunk to fit the page's width (1 when it fits).
    int PageCount() const { return static_cast<int>(pages_.size()); }
    double FitScale() const { return fit_; }

private:
    struct Page {
        std::size_t first = 0;
        std::size_t end = 0;
    };
    // Maps the DC to screen pixels at paper size and returns the table's
    // area inside the margins in those units.
    wxRect MapToPaper();
    void Measure(wxDC& dc);
    void Paginate();
    void DrawRow(wxDC& dc, const std::vector<wxString>& cells, int x, int y, int height, bool header,
                 std::size_t index) const;

    std::vector<wxString> titles_;
    std::vector<std::vector<wxString>> rows_;
    std::vector<int> widths_;
    std::vector<int> heights_;
    int headerHeight_ = 0;
    int tableWidth_ = 0;
    double fit_ = 1.0;
    std::vector<Page> pages_;
};

// The width of the whole table in screen pixels at its print size.
int MeasureTablePrintWidth(const TablePrintDocument& document);

// The page setup every table print starts from, kept for the process: A4;
// the orientation is set per table (landscape for a table wider than a
// portrait page). Tests point it at a file.
wxPrintData& TablePrintData();
// Drops it; the application calls this on its way out, while the framework
// still exists.
void ReleaseTablePrintData();

// Opens the framework's print preview frame ("Table Printer Preview") on
// the document, from which the user prints; the orientation is chosen for
// the table's width and every page is offered for printing.
void ShowTablePrintPreview(wxWindow* parent, const TablePrintDocument& document);
