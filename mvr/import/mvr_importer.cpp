#include "mvr/import/mvr_importer.h"

#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_package.h"

namespace fs = std::filesystem;

namespace {

// "GeneralSceneDescription.xml" directly in the folder, else the first
// regular file directly in it whose lower-case name is
// "generalscenedescription.xml".
fs::path FindSceneDescription(const fs::path& folder) {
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

// What a walk of the system's file tree gathers. That walk keeps one text
// and opens each folder inside the one above; the library's iterator parses
// every path again, which is quadratic in the depth of a folder chain.
struct FileWalk {
    std::size_t prefix = 0;  // bytes of the folder and its slash
    std::string skipped;     // a file left out
    std::string lock;        // the folder's own lock file, left out too
    std::vector<std::string>* files = nullptr;
};
thread_local FileWalk* currentWalk = nullptr;

int NoteWalkedFile(const char* path, const struct stat* info, int kind, struct FTW*) {
    FileWalk& walk = *currentWalk;
    if (kind == FTW_F && S_ISREG(info->st_mode) && walk.skipped != path && walk.lock != path) {
        const std::string_view text(path);
        if (text.size() > walk.prefix)
            walk.files->emplace_back(text.substr(walk.prefix));
    }
    return 0;
}

// The regular files below `folder` (symbolic links are not followed), in no
// particular order, except `skipped` and the lock file that marks the folder
// as in use (it is this program's, not the package's).
void ListFilesBelow(const fs::path& folder, const fs::path& skipped, std::vector<std::string>& files) {
    std::string text = folder.native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    FileWalk walk{text.size() + 1, skipped.native(), text + "/" + scratch_folders::kLockFileName, &files};
    FileWalk* const outer = std::exchange(currentWalk, &walk);
    ::nftw(text.c_str(), NoteWalkedFile, 16, FTW_PHYS);
    currentWalk = outer;
}

}  // namespace

const std::vector<std::string>& GetHoistFunctionNames() {
    static const std::vector<std::string> names(HoistFunctionNames.begin(), HoistFunctionNames.end());
    return names;
}

namespace {

// Whether `path` is a project package (a ZIP archive with config.json and
// scene.mvr at its top) rather than an MVR file.
bool IsProjectPackage(const std::string& path) {
    if (!zip_utils::StartsWithZipMagic(PathFromUtf8(path)))
        return false;
    zip_utils::ZipReader reader(PathFromUtf8(path));
    bool settings = false;
    bool scene = false;
    bool description = false;
    zip_utils::ZipEntryInfo entry;
    while (reader.IsOpen() && reader.Next(entry)) {
        const std::string name = ToLower(entry.name);
        settings = settings || name == "config.json";
        scene = scene || name == "scene.mvr";
        description = description || name == "generalscenedescription.xml";
    }
    return settings && scene && !description;
}

constexpr const char* kProjectGivenToImport = "This is a Corvalume project: open it with File > Load...";

std::string& LastFailureText() {
    static std::string text;
    return text;
}

}  // namespace

const std::string& MvrImporter::LastFailure() { return LastFailureText(); }

bool MvrImporter::ImportFromFile(const std::string& path, bool promptConflicts, bool resolveDictionary,
                                 ProgressCallback progress) {
    MvrImporter importer;
    // Every GDTF file's key is looked up once in the whole import.
    GdtfKeyMemoScope keys;
    LastFailureText().clear();
    try {
        const bool imported = importer.ImportPackage(path, promptConflicts, resolveDictionary, std::move(progress));
        LastFailureText() = imported ? std::string() : importer.failure_;
        return imported;
    } catch (const std::exception& error) {
        LastFailureText() = std::string("MVR import failed: ") + error.what();
        LogMessage(Logger::ERROR, LastFailureText());
    } catch (...) {
        LastFailureText() = "MVR import failed: unknown error";
        LogMessage(Logger::ERROR, LastFailureText());
    }
    return false;
}

bool MvrImporter::Fail(const std::string& reason) {
    failure_ = reason;
    LogMessage(Logger::ERROR, reason);
    return false;
}

std::string MvrImporter::DescribeUnreadablePackage(const std::string& path) const {
    const zip_utils::ArchiveCheck check = zip_utils::CheckArchive(PathFromUtf8(path));
    if (check.state == zip_utils::ArchiveState::NotZip)
        return "Not an MVR file (no ZIP archive): " + path;
    if (check.state == zip_utils::ArchiveState::Damaged)
        return "Damaged MVR file (" + check.problem + "): " + path;
    if (!damagedEntry_.empty())
        return "Damaged MVR file (entry '" + damagedEntry_ + "' is damaged): " + path;
    return {};
}

bool MvrImporter::ImportPackage(const std::string& path, bool promptConflicts, bool resolveDictionary,
                                ProgressCallback progress) {
    longPathRemap_.clear();
    failure_.clear();
    damagedEntry_.clear();
    const std::string extension = core::LowerCaseExtension(PathFromUtf8(path), core::ExtensionRule::kLastDotOfName);
    ReportProgress(progress, "Preparing import...", 0, 0);
    if (!fs::exists(PathFromUtf8(path)))
        return Fail("MVR file does not exist: " + path);
    if (fs::is_directory(PathFromUtf8(path)))
        return Fail(path + " is a folder, not an MVR file.");
    if (extension != ".mvr") {
        if (IsProjectPackage(path))
            return Fail(kProjectGivenToImport);
        return Fail("MVR file has invalid extension: " + extension);
    }
    ReportProgress(progress, "Extracting package resources...", 0, 0);
    const std::string folder = CreateExtractionFolder();
    // A failed import leaves no folder behind; one whose scene was read (in
    // part) stays with that scene.
    struct RemoveUnlessUsed {
        const std::string& folder;
        ~RemoveUnlessUsed() {
            const std::string& base = ConfigManager::Get().GetScene().basePath;
            const fs::path relative = PathFromUtf8(base).lexically_relative(PathFromUtf8(folder));
            if (base.empty() || relative.empty() || *relative.begin() == "..")
                scratch_folders::RemoveNow(PathFromUtf8(folder));
        }
    } removeUnlessUsed{folder};
    // The package's GDTF files are loaded on worker threads as soon as they
    // are written, while the extraction and the scene description go on.
    // Declared after the folder's guard: the workers are done before the
    // folder can go.
    GdtfPreload preload;
    gdtfPreload_ = &preload;
    const bool extracted = ExtractPackage(path, folder);
    gdtfPreload_ = nullptr;
    if (!extracted) {
        // What the extraction refused, when it named it (an oversized entry).
        const std::string refusal = failure_;
        const std::string reason = DescribeUnreadablePackage(path);
        Fail("Failed to extract MVR file.");
        if (!reason.empty())
            Fail(reason);
        else if (!refusal.empty())
            failure_ = refusal;
        return false;
    }
    const fs::path description = FindSceneDescription(PathFromUtf8(folder));
    if (description.empty()) {
        if (IsProjectPackage(path))
            return Fail(kProjectGivenToImport);
        const std::string reason = DescribeUnreadablePackage(path);
        return Fail(reason.empty() ? "Missing GeneralSceneDescription.xml in MVR." : reason);
    }
    ReportProgress(progress, "Parsing scene data...", 0, 0);
    if (!ParseSceneXml(PathToUtf8String(description), promptConflicts, resolveDictionary, progress))
        return false;
    // Every file the package brought, for the export to carry on, also
    // those the scene does not reference.
    MvrScene& scene = ConfigManager::Get().GetScene();
    const fs::path base = PathFromUtf8(scene.basePath);
    ListFilesBelow(base, description, scene.packageFiles);
    std::sort(scene.packageFiles.begin(), scene.packageFiles.end());
    return true;
}
