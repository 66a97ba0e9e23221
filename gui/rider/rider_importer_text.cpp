#include "gui/rider/rider_importer_text.h"

#include "core/rider/rider_importer.h"

namespace {

class CoreRiderTextImporter : public RiderTextImporter {
public:
    std::string LoadRiderText(const std::string& path) override { return RiderImporter::LoadRiderText(path); }
    std::string FilterText(const std::string& text) override { return RiderImporter::FilterText(text); }
};

}  // namespace

std::shared_ptr<RiderTextImporter> MakeCoreRiderTextImporter() { return std::make_shared<CoreRiderTextImporter>(); }

void InstallCoreRiderTextImporter() { SetRiderTextImporter(MakeCoreRiderTextImporter()); }
