#include "viewer2d/pdf/layout_pdf_export.h"

#include "core/base/logger.h"

PdfExportResult ExportLayoutToPdf(const std::vector<LayoutViewExportData>& views,
                                  const std::vector<LayoutLegendExportData>& legends,
                                  const std::vector<LayoutEventTableExportData>& eventTables,
                                  const std::vector<LayoutTextExportData>& texts,
                                  const std::vector<LayoutImageExportData>& images, const PdfExportOptions& options,
                                  const std::filesystem::path& path) {
    return ExportLayoutToPdf(views, legends, eventTables, texts, images, options, path, DefaultPdfFontCandidates(),
                             Logger::Instance());
}

PdfExportResult ExportLayoutToPdf(const std::vector<LayoutViewExportData>&, const std::vector<LayoutLegendExportData>&,
                                  const std::vector<LayoutEventTableExportData>&,
                                  const std::vector<LayoutTextExportData>&, const std::vector<LayoutImageExportData>&,
                                  const PdfExportOptions&, const std::filesystem::path&,
                                  const std::vector<PdfFontCandidate>&, Logger&) {
    PdfExportResult result;
    result.message = "The layout PDF export is not available yet.";
    return result;
}
