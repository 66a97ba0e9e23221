#include "mvr/import/mvr_importer.h"

#include <exception>
#include <filesystem>

#include "core/base/path_utils.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_package.h"

namespace fs = std::filesystem;

namespace {

// The extension of the last path component (its last dot and what follows),
// ASCII lower-case; empty without a dot.
std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return ToLower(path.substr(dot));
}

// "GeneralSceneDescription.xml" directly in the folder, else the first
// regular file directly in it whose lower-case name is
// "generalscenedescription.xml".
fs::path FindSceneDescription(const fs::path& folder)
{
    const fs::path exact = folder / "GeneralSceneDescription.xml";
    if (fs::exists(exact))
        return exact;
    for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
        if (item.is_regular_file() &&
            ToLower(PathToUtf8String(item.path().filename())) == "generalscenedescription.xml")
            return item.path();
    }
    return {};
}

}  // namespace

const std::vector<std::string>& GetHoistFunctionNames()
{
    static const std::vector<std::string> names(HoistFunctionNames.begin(), HoistFunctionNames.end());
    return names;
}

bool MvrImporter::ImportFromFile(const std::string& path, bool promptConflicts, bool resolveDictionary,
                                 ProgressCallback progress)
{
    MvrImporter importer;
    // Every GDTF file's key is looked up once in the whole import.
    GdtfKeyMemoScope keys;
    try {
        return importer.ImportPackage(path, promptConflicts, resolveDictionary, std::move(progress));
    } catch (const std::exception& error) {
        LogMessage(Logger::ERROR, std::string("MVR import failed: ") + error.what());
    } catch (...) {
        LogMessage(Logger::ERROR, "MVR import failed: unknown error");
    }
    return false;
}

bool MvrImporter::ImportPackage(const std::string& path, bool promptConflicts, bool resolveDictionary,
                                ProgressCallback progress)
{
    longPathRemap_.clear();
    modelFileMemo_.clear();
    const std::string extension = LowerExtension(path);
    ReportProgress(progress, "Preparing import...", 0, 0);
    if (!fs::exists(PathFromUtf8(path))) {
        LogMessage(Logger::INFO, "MVR file does not exist: " + path);
        return false;
    }
    if (extension != ".mvr") {
        LogMessage(Logger::INFO, "MVR file has invalid extension: " + extension);
        return false;
    }
    ReportProgress(progress, "Extracting package resources...", 0, 0);
    const std::string folder = CreateExtractionFolder();
    // The package's GDTF files are loaded on worker threads as soon as they
    // are written, while the extraction and the scene description go on.
    GdtfPreload preload;
    gdtfPreload_ = &preload;
    const bool extracted = ExtractPackage(path, folder);
    gdtfPreload_ = nullptr;
    if (!extracted) {
        LogMessage(Logger::INFO, "Failed to extract MVR file.");
        return false;
    }
    const fs::path description = FindSceneDescription(PathFromUtf8(folder));
    if (description.empty()) {
        LogMessage(Logger::INFO, "Missing GeneralSceneDescription.xml in MVR.");
        return false;
    }
    ReportProgress(progress, "Parsing scene data...", 0, 0);
    return ParseSceneXml(PathToUtf8String(description), promptConflicts, resolveDictionary, progress);
}
