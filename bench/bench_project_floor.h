#pragma once
// The floor of a project save: the MVR export of the current scene to
// `exported`, and that file packed as the one entry "scene.mvr" of `zipped`
// with the same ZIP writer.

#include <filesystem>

#include "core/base/path_utils.h"
#include "core/base/zip_writer.h"
#include "mvr/export/mvr_export_driver.h"

namespace bench {

inline bool ExportAndZip(const std::filesystem::path& exported, const std::filesystem::path& zipped) {
    return MvrExporter::ExportToFile(PathToUtf8String(exported)) &&
           WriteZipFileAtomically(
               zipped, [&exported](wxZipOutputStream& zip) { return AddZipEntryFromFile(zip, exported, "scene.mvr"); });
}

}  // namespace bench
