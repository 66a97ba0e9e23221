#pragma once
// Checks the scene description an MVR export has built, before anything is
// written into the archive, against the MVR 1.6 rules and the entries the
// archive will hold. The first failed rule is logged as one error line
// through the GUI framework's log (source "mvr/mvrexporter") and stops the
// export.

#include <string>
#include <string_view>
#include <unordered_set>

#include "mvr/export/mvr_export_archive.h"
#include "mvr/export/mvr_export_resources.h"

namespace tinyxml2 {
class XMLDocument;
}  // namespace tinyxml2
class ExportXmlDocument;

// True when every rule holds; otherwise logs the first failure and returns
// false. Changes nothing. `unpackedGdtfSpecs` are GDTFSpec texts of the
// program's own project package that name files it does not hold (fixtures
// whose GDTF is missing keep their own reference there). The same rules for
// a parsed document.
bool ValidateMvr16Export(const ExportXmlDocument& doc, const GdtfSpecByUuid& gdtfSpecByUuid,
                         const ArchiveEntryCounts& archiveEntryCounts,
                         const std::unordered_set<std::string>& unpackedGdtfSpecs = {});
bool ValidateMvr16Export(const tinyxml2::XMLDocument& doc, const GdtfSpecByUuid& gdtfSpecByUuid,
                         const ArchiveEntryCounts& archiveEntryCounts,
                         const std::unordered_set<std::string>& unpackedGdtfSpecs = {});

// An archive-relative file name: not empty, not starting with "/", no ".."
// component, no byte below 0x20 and none of : \ * ? " < > |.
bool IsValidArchiveFileName(std::string_view name);
