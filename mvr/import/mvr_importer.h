#pragma once
// The MVR import: one entry point that turns an MVR file (a ZIP package with
// "GeneralSceneDescription.xml" and its resources) into the current scene of
// ConfigManager. Each import unpacks the package into its own new scratch
// folder "cv_..." in the system temporary folder, which stays in place while
// the imported scene is open: the scene refers to the files in it. A failed
// import removes its folder at once.
//
// The import runs on the caller's (GUI) thread and returns when it is done;
// worker threads only write the package's files and load its GDTF files,
// and their results are taken on the caller's thread in the order a walk
// on that thread has them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/zip_utils.h"
#include "mvr/import/mvr_import_progress.h"

class GdtfPreload;
class SceneDocument;

class MvrImporter {
public:
    using ProgressState = MvrImportProgress;
    using ProgressCallback = MvrImportProgressCallback;

    // Imports the MVR file at `path` (UTF-8). With `promptConflicts` GDTF
    // conflicts are put to the user; with `resolveDictionary` the fixtures
    // dictionary takes part in the GDTF stage. False, with a log line, when
    // the file cannot be imported; the scene, the selection and the settings
    // are untouched by every failure found before the description is read.
    // Exceptions do not leave this function: they are logged as
    // "MVR import failed: ..." and give false.
    static bool ImportFromFile(const std::string& path, bool promptConflicts, bool resolveDictionary,
                               ProgressCallback progress = {});

    // Why the last ImportFromFile failed, in the words of its log line
    // ("Not an MVR file (no ZIP archive): ...", "Damaged MVR file (...): ...",
    // "Missing GeneralSceneDescription.xml in MVR.", ...); empty after a
    // success or when the scene reader gave up with lines of its own. GUI
    // thread only.
    static const std::string& LastFailure();
    // Why the last ImportPackage of this importer failed; empty after a success.
    const std::string& Failure() const { return failure_; }

    // The steps of one import on this importer (see ImportFromFile; this one
    // lets exceptions through).
    bool ImportPackage(const std::string& path, bool promptConflicts, bool resolveDictionary,
                       ProgressCallback progress);

    // Unpacks the archive at `mvrPath` into the existing folder
    // `extractionFolder` (both UTF-8). Unsafe entry names are skipped; paths
    // that are too long or cannot be created go to "_long" under a hashed
    // name and are remembered for RemapGdtfSpec. False when the archive
    // cannot be opened, the scene description cannot be written, or the
    // archive exceeds the extraction caps.
    bool ExtractPackage(const std::string& mvrPath, const std::string& extractionFolder);

    // Reads the extracted scene description at `xmlPath` (UTF-8) into the
    // scene of ConfigManager, which it resets first once the document has
    // loaded. False when the file is no XML or has no "GeneralSceneDescription"
    // root (the project is then untouched).
    bool ParseSceneXml(const std::string& xmlPath, bool promptConflicts, bool resolveDictionary,
                       ProgressCallback progress);

    // The reference under which a file of the package is found after the
    // extraction: the "_long" path it was moved to, or `reference` itself.
    std::string RemapGdtfSpec(const std::string& reference) const;

    // Key form of an archive name (NormalizeGdtfKey) to the path, relative
    // to the extraction folder, of the entries moved to "_long".
    const std::unordered_map<std::string, std::string>& GetLongPathRemap() const { return longPathRemap_; }

    // The caps of the extraction (entries and bytes); the defaults suit any
    // real show file.
    void SetExtractionLimits(const zip_utils::ZipLimits& limits) { limits_ = limits; }

    // Whether `path` (UTF-8) exists, answered from what the last
    // ExtractPackage wrote when the path is written plainly below its
    // folder (no empty, "." or ".." components): the folder is this
    // import's own and holds nothing else. Nothing when the path lies
    // elsewhere or is written otherwise.
    std::optional<bool> ExtractedPathExists(const std::string& path) const;

private:
    // Logs the reason at ERROR, keeps it for LastFailure and gives false.
    bool Fail(const std::string& reason);
    // "Not an MVR file ...", "Damaged MVR file ..." for a package that could
    // not be read, empty when the archive itself is sound.
    std::string DescribeUnreadablePackage(const std::string& path) const;

    std::unordered_map<std::string, std::string> longPathRemap_;
    std::string failure_;
    std::string damagedEntry_;  // archive name of a damaged required entry
    zip_utils::ZipLimits limits_;
    // Loads the package's GDTF files ahead while the import goes on; set by
    // ImportPackage for its duration.
    GdtfPreload* gdtfPreload_ = nullptr;
    // The folder of the last extraction and the files and folders it wrote
    // there (relative, "/"-separated).
    std::string extractedFolder_;
    std::unordered_set<std::string> extractedPaths_;
    // The scene description the last extraction read and parsed while its
    // workers wrote the files, and the path it was written to: taken by
    // ParseSceneXml for that path when the file holds the same text.
    std::shared_ptr<SceneDocument> preparedDescription_;
    std::string preparedDescriptionPath_;
};

// The five hoist functions of a support, in the order the supports table
// offers them: "Lighting", "Audio", "Video", "Scenic", "Extra".
const std::vector<std::string>& GetHoistFunctionNames();
