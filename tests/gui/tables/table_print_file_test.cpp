// Print Table as a user prints it to a file: the preview frame's Print
// button, the toolkit's print dialog answered with its "Print to File"
// printer, and the PDF that the toolkit writes read back by pdftotext. The
// cells' texts must be in the file, every page must be printed without
// choosing a range, and a table wider than the paper must shrink to fit
// instead of losing its right-hand columns.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include "gui/tables/table_printout.h"
#include "pdf_check_tools.h"
#include "test_support.h"
#include "tests/gui/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// Answers the toolkit's print dialog once its printer is chosen: notes
// whether it offered every page, then presses Print. A dialog that never
// gets a printer is cancelled after about 20 s, so that a test fails
// rather than hangs.
struct DialogAnswer {
    bool shown = false;
    bool printed = false;
    bool allPages = false;
    int ticks = 0;
};

gboolean AnswerPrintDialog(gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    const GType dialogType = g_type_from_name("GtkPrintUnixDialog");
    GList* windows = gtk_window_list_toplevels();
    gboolean again = ++answer->ticks < 400 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (dialogType == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(item->data, dialogType) ||
            !gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            continue;
        }
        answer->shown = true;
        GObject* printer = nullptr;
        g_object_get(item->data, "selected-printer", &printer, nullptr);
        if (printer != nullptr) {
            GtkPrintSettings* settings = nullptr;
            g_object_get(item->data, "print-settings", &settings, nullptr);
            answer->allPages =
                settings != nullptr && gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_ALL;
            if (settings != nullptr) {
                g_object_unref(settings);
            }
            g_object_unref(printer);
            answer->printed = true;
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
            again = G_SOURCE_REMOVE;
        } else if (again == G_SOURCE_REMOVE) {
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
        }
        break;
    }
    g_list_free(windows);
    return again;
}

struct PdfWord {
    std::string text;
    double xMax = 0;
};

struct PdfText {
    int pages = 0;
    double pageWidth = 0;
    std::vector<PdfWord> words;
    bool Has(const std::string& word) const {
        return std::any_of(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == word; });
    }
};

// The words of the file with their right edges, as pdftotext sees them.
PdfText ReadPdfWords(const fs::path& pdf) {
    PdfText text;
    const std::string command = "pdftotext -bbox " + testsupport::ShellQuote(pdf.string()) + " - 2>/dev/null";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    const std::regex page(R"re(<page width="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), page); it != std::sregex_iterator(); ++it) {
        ++text.pages;
        text.pageWidth = std::stod((*it)[1]);
    }
    const std::regex word(R"re(<word xMin="[0-9.]+" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it) {
        text.words.push_back({(*it)[2], std::stod((*it)[1])});
    }
    return text;
}

wxPreviewFrame* FindPreviewFrame() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(window); frame && !frame->IsBeingDeleted()) {
            return frame;
        }
    }
    return nullptr;
}

class TablePrintToFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HasTool("pdftotext")) {
            GTEST_SKIP() << "pdftotext is not installed";
        }
        // Only the file printer: a print server that is not there would
        // keep the dialog waiting for its printer list.
        gchar* backends = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-print-backends", &backends, nullptr);
        previousBackends_ = backends ? backends : "";
        g_free(backends);
        g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);

        parent_ = new wxFrame(nullptr, wxID_ANY, "Tables");
        parent_->Show();
        shelltest::Pump(3);
    }
    void TearDown() override {
        if (wxPreviewFrame* preview = FindPreviewFrame()) {
            preview->Destroy();
        }
        if (parent_) {
            parent_->Destroy();
        }
        shelltest::Pump(3);
        ReleaseTablePrintData();
        if (!previousBackends_.empty()) {
            g_object_set(gtk_settings_get_default(), "gtk-print-backends", previousBackends_.c_str(), nullptr);
        }
    }

    // Print Table's preview, then its Print button, the dialog answered
    // with the file printer writing `pdf`.
    void PrintThroughThePreview(const TablePrintDocument& document, const fs::path& pdf) {
        wxPrintData& data = TablePrintData();
        data.SetPrinterName("Print to File");
        data.SetPrintMode(wxPRINT_MODE_FILE);
        data.SetFilename(wxString::FromUTF8(pdf.string()));
        GtkPrintSettings* settings = static_cast<wxGtkPrintNativeData*>(data.GetNativeData())->GetPrintConfig();
        gtk_print_settings_set_printer(settings, "Print to File");
        const std::string uri = "file://" + pdf.string();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");

        ShowTablePrintPreview(parent_, document);
        preview_ = FindPreviewFrame();
        ASSERT_NE(preview_, nullptr);
        shelltest::Pump(3);
        answer_ = DialogAnswer{};
        g_timeout_add(50, AnswerPrintDialog, &answer_);
        preview_->GetControlBar()->OnPrint();
        // A stray answer must not outlive the test's record.
        while (g_source_remove_by_user_data(&answer_)) {
        }
    }
    TablePrintout* Printed() const {
        return dynamic_cast<TablePrintout*>(preview_->GetControlBar()->GetPrintPreview()->GetPrintoutForPrinting());
    }
    TablePrintout* Previewed() const {
        return dynamic_cast<TablePrintout*>(preview_->GetControlBar()->GetPrintPreview()->GetPrintout());
    }

    testsupport::TempDir dir_;
    wxFrame* parent_ = nullptr;
    wxPreviewFrame* preview_ = nullptr;
    DialogAnswer answer_;
    std::string previousBackends_;
};

TEST_F(TablePrintToFile, PrintedPagesCarryTheCellTextsOfEveryPage) {
    TablePrintDocument document;
    document.titles = {"Name", "Type", "Address"};
    for (int i = 0; i < 150; ++i) {
        document.rows.push_back({"Spot" + std::to_string(i), "Mover<&>", "1." + std::to_string(i + 1)});
    }
    document.rows[3][0] = "\xC5\x81\xC3\xB3"
                          "d\xC5\xBA";  // Łódź
    document.rows[4][1] = "\"quoted\"";
    const fs::path pdf = dir_.path() / "table.pdf";
    PrintThroughThePreview(document, pdf);

    ASSERT_TRUE(answer_.shown);
    ASSERT_TRUE(answer_.printed);
    EXPECT_TRUE(answer_.allPages) << "the dialog must offer every page by default";
    ASSERT_TRUE(fs::exists(pdf));
    const PdfText text = ReadPdfWords(pdf);
    ASSERT_NE(Printed(), nullptr);
    EXPECT_GT(Printed()->PageCount(), 1);
    EXPECT_EQ(text.pages, Printed()->PageCount());
    EXPECT_EQ(Previewed()->PageCount(), Printed()->PageCount());
    // The header on every page, the first and the last row, the texts as
    // the table shows them.
    EXPECT_EQ(std::count_if(text.words.begin(), text.words.end(), [](const PdfWord& w) { return w.text == "Address"; }),
              text.pages);
    for (const char* cell : {"Spot0", "Spot149", "1.150", "Mover&lt;&amp;&gt;",
                             "\xC5\x81\xC3\xB3"
                             "d\xC5\xBA",
                             "&quot;quoted&quot;"}) {
        EXPECT_TRUE(text.Has(cell)) << cell;
    }
    EXPECT_DOUBLE_EQ(Printed()->FitScale(), 1.0);
    EXPECT_EQ(TablePrintData().GetOrientation(), wxPORTRAIT);
}

TEST_F(TablePrintToFile, WideTableShrinksToThePageInsteadOfLosingColumns) {
    TablePrintDocument document;
    for (int c = 0; c < 28; ++c) {
        document.titles.push_back("Column heading " + std::to_string(c));
    }
    for (int r = 0; r < 5; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 28; ++c) {
            row.push_back("value-" + std::to_string(r) + "-" + std::to_string(c));
        }
        document.rows.push_back(row);
    }
    const fs::path pdf = dir_.path() / "wide.pdf";
    PrintThroughThePreview(document, pdf);

    ASSERT_TRUE(answer_.printed);
    EXPECT_EQ(TablePrintData().GetOrientation(), wxLANDSCAPE);
    ASSERT_NE(Printed(), nullptr);
    EXPECT_LT(Printed()->FitScale(), 1.0);
    const PdfText text = ReadPdfWords(pdf);
    EXPECT_EQ(text.pages, 1);
    ASSERT_GT(text.pageWidth, 800) << "landscape A4 is 842 points wide";
    // The last column is on the paper, not cut off at its edge; cells stay
    // on one line (each value one word).
    EXPECT_TRUE(text.Has("value-4-27"));
    for (const PdfWord& word : text.words) {
        EXPECT_LE(word.xMax, text.pageWidth) << word.text;
    }
}

}  // namespace
