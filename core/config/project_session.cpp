#include "core/config/project_session.h"

#include <fstream>
#include <iostream>
#include <new>
#include <system_error>
#include <vector>

#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "core/base/zip_writer.h"

namespace {

constexpr const char* kScratchPrefix = "cvp_";
constexpr const char* kConfigEntryName = "config.json";
constexpr const char* kSceneEntryName = "scene.mvr";
constexpr const char* kSceneDescriptionName = "generalscenedescription.xml";
constexpr int kPackageEntryCount = 2;
constexpr std::size_t kCopyBlock = 4096;

void Report(const ProjectSession::ProgressCallback& progress, const std::string& message, int current, int total) {
    if (progress)
        progress(message, current, total);
}

// The last component of an entry name, lower-cased (ASCII).
std::string EntryLeafName(const std::string& name) {
    const std::vector<std::string> parts = zip_utils::SplitArchivePath(name);
    return parts.empty() ? std::string() : ToLower(parts.back());
}

// Streams the current entry into `target` (created or truncated). False when
// the entry is damaged, a cap is reached or the file cannot be written.
// A settings file read as it stands is held to the cap of a package's
// config.json.
bool LooseSettingsFileFits(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > zip_utils::kMaxTextEntryBytes) {
        std::cerr << "ProjectSession::LoadProject: the settings file '" << PathToUtf8String(file) << "' is larger than "
                  << zip_utils::kMaxTextEntryBytes / (1024 * 1024) << " MiB; it is not read." << std::endl;
        return false;
    }
    return true;
}

bool ExtractCurrentEntry(zip_utils::ZipReader& reader, const std::filesystem::path& target) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    char buffer[kCopyBlock];
    for (;;) {
        const std::size_t count = reader.Read(buffer, sizeof(buffer));
        if (count == 0)
            break;
        if (!out.write(buffer, static_cast<std::streamsize>(count)))
            return false;
    }
    if (reader.EntryDamaged() || reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None)
        return false;
    out.close();
    return !out.fail();
}

}  // namespace

// --- Scratch folder ---------------------------------------------------------

ProjectScratchFolder::ProjectScratchFolder(const std::string& prefix) {
    try {
        path_ = zip_utils::CreateScratchFolder(prefix);
        created_ = true;
        scratch_folders::Hold(path_);
    } catch (const std::exception&) {
        path_.clear();
    }
}

ProjectScratchFolder::~ProjectScratchFolder() {
    if (!created_)
        return;
    scratch_folders::RemoveNow(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// --- Recognition --------------------------------------------------------------

bool LooksLikeJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char buffer[kCopyBlock];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        const std::streamsize count = in.gcount();
        for (std::streamsize i = 0; i < count; ++i) {
            switch (buffer[i]) {
            case ' ':
            case '\t':
            case '\n':
            case '\v':
            case '\f':
            case '\r':
                continue;
            case '{':
            case '[':
                return true;
            default:
                return false;
            }
        }
    }
    return false;
}

// --- Saving -----------------------------------------------------------------------

bool ProjectSession::SaveProject(const std::string& path, const SettingsWriter& settingsWriter,
                                 const SceneWriter& sceneWriter) {
    saveError_.clear();
    if (!settingsWriter || !sceneWriter || path.empty()) {
        saveError_ = path.empty() ? "no file name was given" : "nothing can write the project";
        return false;
    }
    ProjectScratchFolder scratch(kScratchPrefix);
    if (!scratch.Created()) {
        saveError_ = "no working folder could be made in the temporary folder";
        return false;
    }
    const std::filesystem::path configFile = scratch.Path() / kConfigEntryName;
    const std::filesystem::path sceneFile = scratch.Path() / kSceneEntryName;
    if (!settingsWriter(PathToUtf8String(configFile))) {
        saveError_ = "the settings could not be written";
        return false;
    }
    if (!sceneWriter(PathToUtf8String(sceneFile))) {
        saveError_ = "the scene could not be written";
        return false;
    }
    std::string reason;
    const bool written = WriteZipFileAtomically(
        PathFromUtf8(path),
        [&](wxZipOutputStream& zip) {
            return AddZipEntryFromFile(zip, configFile, kConfigEntryName) &&
                   AddZipEntryFromFile(zip, sceneFile, kSceneEntryName);
        },
        nullptr, &reason);
    if (!written)
        saveError_ = "the package could not be written (" + (reason.empty() ? std::string("unknown") : reason) + ")";
    return written;
}

// --- Loading ----------------------------------------------------------------------

bool ProjectSession::LoadProject(const std::string& path, const SettingsLoader& settingsLoader,
                                 const SceneLoader& sceneLoader, const ProgressCallback& progress) try {
    if (!settingsLoader || !sceneLoader)
        return false;
    Report(progress, "Opening project package...", 0, 0);

    const std::filesystem::path file = PathFromUtf8(path);
    if (!zip_utils::StartsWithZipMagic(file))
        return LooseSettingsFileFits(file) && LooksLikeJsonFile(file) && settingsLoader(path);

    zip_utils::ZipReader reader(file);
    if (!reader.IsOpen())
        return false;
    ProjectScratchFolder scratch(kScratchPrefix);
    if (!scratch.Created())
        return false;

    std::filesystem::path configFile;
    std::filesystem::path sceneFile;
    bool isMvr = false;
    int extracted = 0;
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry)) {
        if (entry.isDirectory)
            continue;
        const std::string leaf = EntryLeafName(entry.name);
        std::filesystem::path* remembered = nullptr;
        if (leaf == kConfigEntryName)
            remembered = &configFile;
        else if (leaf == kSceneEntryName)
            remembered = &sceneFile;
        else if (leaf == kSceneDescriptionName)
            isMvr = true;
        if (!remembered)
            continue;
        if (zip_utils::IsTextMemberName(leaf) && entry.size > zip_utils::kMaxTextEntryBytes) {
            std::cerr << "ProjectSession::LoadProject: "
                      << zip_utils::DescribeOversizedTextMember(entry.name, entry.size) << std::endl;
            return false;
        }
        // The entry is always written under its own fixed name: whatever
        // folders its archive name holds never reach the disk.
        const std::filesystem::path target = scratch.Path() / leaf;
        if (!ExtractCurrentEntry(reader, target))
            return false;
        *remembered = target;
        Report(progress, "Extracting project package...", ++extracted, kPackageEntryCount);
    }
    if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None)
        return false;

    if (!configFile.empty() || !sceneFile.empty()) {
        // The scene first: its import resets the project, settings included.
        // The settings are loaded also when the scene failed.
        bool ok = true;
        const auto run = [&](const std::function<bool(const std::string&)>& loader, const std::filesystem::path& file,
                             const char* stage, const char* entryName) {
            if (file.empty())
                return;
            Report(progress, stage, 0, 0);
            if (!loader(PathToUtf8String(file))) {
                std::cerr << "ProjectSession::LoadProject failed while loading " << entryName
                          << " from extracted project package." << std::endl;
                ok = false;
            }
        };
        run(sceneLoader, sceneFile, "Importing project scene...", kSceneEntryName);
        run(settingsLoader, configFile, "Loading project configuration...", kConfigEntryName);
        return ok;
    }
    if (isMvr)
        return sceneLoader(path);
    return LooseSettingsFileFits(file) && LooksLikeJsonFile(file) && settingsLoader(path);
} catch (const std::bad_alloc&) {
    // A package that needs more memory than there is fails like any other
    // unreadable one instead of ending the program.
    std::cerr << "ProjectSession::LoadProject: out of memory while loading the project." << std::endl;
    return false;
}
