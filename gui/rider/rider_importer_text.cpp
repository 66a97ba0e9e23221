/*
 * Connects the rider text importer interface to RiderImporter, passing paths, texts and progress
 * through and keeping the outcome of the last import for LastImportSummary. Both import methods
 * fill a fresh report and hand it to Remember, which replaces the earlier summary.
 */
#include "gui/rider/rider_importer_text.h"

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/rider/rider_importer.h"

namespace {

class CoreRiderTextImporter : public RiderTextImporter {
public:
    std::string LoadRiderText(const std::string& path) override { return RiderImporter::LoadRiderText(path); }
    std::string FilterText(const std::string& text) override { return RiderImporter::FilterText(text); }
    bool ImportRiderFile(const std::string& path, ImportProgress progress) override {
        RiderImportReport report;
        const bool imported = RiderImporter::Import(path, Forward(std::move(progress)), report);
        Remember(imported, report);
        // Set after Remember, which resets last_ and would wipe the message. It names the file
        // without its folders.
        if (!imported)
            last_.failure = NoRiderTextMessage(PathToUtf8String(PathFromUtf8(path).filename()));
        return imported;
    }
    bool ImportRiderText(const std::string& text, ImportProgress progress) override {
        RiderImportReport report;
        const bool imported = RiderImporter::ImportText(text, Forward(std::move(progress)), Logger::Instance(), report);
        Remember(imported, report);
        return imported;
    }
    ImportSummary LastImportSummary() const override { return last_; }

private:
    // Starts from an empty summary, so a failed import does not show the lines of the one before
    // it.
    void Remember(bool imported, const RiderImportReport& report) {
        last_ = {};
        if (!imported)
            return;
        last_.consoleLines = report.ConsoleLines();
        if (report.MadeNothing())
            last_.nothingMade = report.NothingMadeText();
    }

    ImportSummary last_;

    // An empty callback stays empty instead of being wrapped, because calling the empty function
    // inside the wrapper would throw.
    static RiderImporter::ProgressCallback Forward(ImportProgress progress) {
        if (!progress)
            return {};
        return [progress = std::move(progress)](const RiderImporter::ProgressState& state) {
            progress(state.message, state.current, state.total);
        };
    }
};

}  // namespace

std::shared_ptr<RiderTextImporter> MakeCoreRiderTextImporter() { return std::make_shared<CoreRiderTextImporter>(); }

void InstallCoreRiderTextImporter() { SetRiderTextImporter(MakeCoreRiderTextImporter()); }
