#include "gui/rider/rider_importer_text.h"

#include "core/rider/rider_importer.h"

namespace {

class CoreRiderTextImporter : public RiderTextImporter {
public:
    std::string LoadRiderText(const std::string& path) override { return RiderImporter::LoadRiderText(path); }
    std::string FilterText(const std::string& text) override { return RiderImporter::FilterText(text); }
    bool ImportRiderFile(const std::string& path, ImportProgress progress) override {
        return RiderImporter::Import(path, Forward(std::move(progress)));
    }
    bool ImportRiderText(const std::string& text, ImportProgress progress) override {
        return RiderImporter::ImportText(text, Forward(std::move(progress)));
    }

private:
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
