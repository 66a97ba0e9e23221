#pragma once
// The rider text dialog's importer over the rider import of core/rider:
// rider files are read with RiderImporter::LoadRiderText (".txt" whole, ".pdf"
// page text in reading order) and texts reduced with RiderImporter::FilterText.
// The application installs it at start-up in place of the least form.

#include <memory>

#include "gui/seams/rider_text_importer.h"

std::shared_ptr<RiderTextImporter> MakeCoreRiderTextImporter();
// SetRiderTextImporter(MakeCoreRiderTextImporter()).
void InstallCoreRiderTextImporter();
