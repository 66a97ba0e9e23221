/*
 * Opens and saves project packages by way of a scratch folder, and marks an open package with a
 * file lock. A load sorts the file by its content: a ZIP archive is unpacked, another file must
 * begin like JSON, and the caller's loaders then run; a refusal leaves its sentence in
 * loadFailure_. A save lets the caller's writers fill two scratch files and then packs them over
 * the target. ProjectScratchFolder clears its folder on each way out of both. ProjectLock stands
 * apart and pairs its flock descriptor with a process-wide set of held paths.
 */
#include "core/config/project_session.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "core/base/zip_writer.h"

namespace {

constexpr const char* kScratchPrefix = "cvp_";
constexpr const char* kConfigEntryName = "config.json";
constexpr const char* kSceneEntryName = "scene.mvr";
// Spelled in lower case because it is compared with the result of EntryLeafName, which has
// lower-cased the archive's own spelling.
constexpr const char* kSceneDescriptionName = "generalscenedescription.xml";
constexpr int kPackageEntryCount = 2;
constexpr std::size_t kCopyBlock = 4096;

void Report(const ProjectSession::ProgressCallback& progress, const std::string& message, int current, int total) {
    if (progress)
        progress(message, current, total);
}

// The last component of an entry name, lower-cased (ASCII).
std::string EntryLeafName(const std::string& name) {
    // Folders and letter case in the archive do not matter to the caller: "Tour/Config.JSON" gives
    // "config.json". A name without components gives an empty text, which matches none of the
    // known entries.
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
    // A file of exactly the cap still passes. When the size cannot be found out the file passes
    // too, and the later steps decide about it.
    if (!ec && size > zip_utils::kMaxTextEntryBytes) {
        std::cerr << "ProjectSession::LoadProject: the settings file '" << PathToUtf8String(file) << "' is larger than "
                  << zip_utils::kMaxTextEntryBytes / (1024 * 1024) << " MiB; it is not read." << std::endl;
        return false;
    }
    return true;
}

enum class EntryExtraction { Ok, Damaged, WriteFailed };

// Streams the current entry into `target` (created or truncated). Damaged
// when the entry cannot be read whole or a cap is reached; WriteFailed, with
// the error number in `writeError`, when the file cannot be written.
EntryExtraction ExtractCurrentEntry(zip_utils::ZipReader& reader, const std::filesystem::path& target,
                                    int& writeError) {
    writeError = 0;
    // O_TRUNC lets a second entry with the same leaf name replace the first one's content, so the
    // last such entry in the archive counts. Mode 0600 keeps the unpacked file to the user.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        writeError = errno;
        return EntryExtraction::WriteFailed;
    }
    char buffer[kCopyBlock];
    bool written = true;
    for (;;) {
        const std::size_t count = reader.Read(buffer, sizeof(buffer));
        // A count of 0 stands for the end of the entry as well as for damage or a cap; which of
        // them it was is asked from the reader after the loop.
        if (count == 0)
            break;
        if (!WriteAllToDescriptor(fd, std::string_view(buffer, count))) {
            writeError = LastDescriptorWriteError();
            written = false;
            break;
        }
    }
    // Some file systems report a failed write only at close, so its result counts as well. An
    // earlier write error is kept, since it names the first cause.
    if (::close(fd) != 0 && written) {
        writeError = errno;
        written = false;
    }
    // The write failure is tested first: the loop then stopped early, and what the reader says
    // about the entry would not explain why.
    if (!written)
        return EntryExtraction::WriteFailed;
    if (reader.EntryDamaged() || reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None)
        return EntryExtraction::Damaged;
    return EntryExtraction::Ok;
}

std::string TemporaryFolderText() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("The temporary folder") : "The temporary folder " + PathToUtf8String(folder);
}

}  // namespace

// --- Scratch folder ---------------------------------------------------------

ProjectScratchFolder::ProjectScratchFolder(const std::string& prefix) {
    // The constructor does not throw for a folder that cannot be made; callers must ask Created()
    // before they use Path(). A filesystem_error also leaves its number in error_, while other
    // exceptions leave it at 0, which the messages treat as an unknown cause.
    try {
        path_ = zip_utils::CreateScratchFolder(prefix);
        created_ = true;
        scratch_folders::Hold(path_);
    } catch (const std::filesystem::filesystem_error& error) {
        path_.clear();
        error_ = error.code().value();
    } catch (const std::exception&) {
        path_.clear();
    }
}

// Joins folder, cause and reassurance into one sentence. With ENOSPC and the folder /tmp it reads
// "The temporary folder /tmp has no space left; the project file is not damaged." An error of 0
// gives the plain "cannot be written" without a reason in brackets.
std::string DescribeTemporaryFolderFailure(int error, const std::string& file) {
    std::string cause;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        cause = " has no space left";
        break;
    case EROFS:
        cause = " is read-only";
        break;
    case EACCES:
    case EPERM:
        cause = " cannot be written (permission denied)";
        break;
    default:
        cause = error != 0 ? " cannot be written (" + FileErrorInUserWords(error) + ")" : " cannot be written";
    }
    return TemporaryFolderText() + cause + "; " + file + " is not damaged.";
}

ProjectScratchFolder::~ProjectScratchFolder() {
    if (!created_)
        return;
    scratch_folders::RemoveNow(path_);
    // The error_code form keeps a file system error from leaving the destructor as an exception,
    // which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// --- Lock ------------------------------------------------------------------------

std::filesystem::path ProjectLockFile(const std::filesystem::path& package) {
    // For "/data/tour.zip" this gives "/data/.tour.zip.lock". Programs must derive the same name
    // to see each other's lock, so changing the pattern separates them.
    return package.parent_path() / ("." + PathToUtf8String(package.filename()) + ".lock");
}

namespace {

// The paths this program holds the lock of: flock conflicts between two
// descriptors of one process too, so the question asks about other holders.
std::mutex& HeldMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& HeldPaths() {
    static std::set<std::string> paths;
    return paths;
}

// Makes one key out of different spellings of a path: "/data/x/../tour.zip" becomes
// "/data/tour.zip". The normalisation is purely textual, so symbolic links are not followed and
// two links to one package give two keys.
std::string LockKey(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
    return PathToUtf8String(ec ? PathFromUtf8(path) : absolute.lexically_normal());
}

}  // namespace

ProjectLock::~ProjectLock() { Release(); }

bool ProjectLock::Acquire(const std::string& path) {
    const std::string key = LockKey(path);
    // Taking the same package again keeps the lock as it is. Releasing and retaking it would leave
    // a moment in which another program could get it.
    if (fd_ >= 0 && key == path_)
        return true;
    // The old lock goes before the new one is tried, so a failure below leaves the object holding
    // nothing, not the former package.
    Release();
    const std::filesystem::path file = ProjectLockFile(PathFromUtf8(key));
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // LOCK_NB makes a taken lock an immediate false instead of a wait for the other holder to
    // finish.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The members are set only once flock has succeeded; fd_ >= 0 therefore means that the lock is
    // held and path_ is its key.
    fd_ = fd;
    path_ = key;
    const std::lock_guard<std::mutex> lock(HeldMutex());
    HeldPaths().insert(key);
    return true;
}

void ProjectLock::Release() {
    if (fd_ < 0)
        return;
    {
        // The key leaves the set before the descriptor is closed. The other way round, another
        // thread could take the freed lock and enter the same key, and this erase would then
        // remove that thread's entry.
        const std::lock_guard<std::mutex> lock(HeldMutex());
        HeldPaths().erase(path_);
    }
    ::close(fd_);  // lets go of the lock
    fd_ = -1;
    path_.clear();
}

bool ProjectLock::HeldElsewhere(const std::string& path) {
    const std::string key = LockKey(path);
    {
        const std::lock_guard<std::mutex> lock(HeldMutex());
        // This program's own locks are sorted out first, because the flock trial below would
        // conflict with them and report them as foreign.
        if (HeldPaths().count(key))
            return false;
    }
    const std::filesystem::path file = ProjectLockFile(PathFromUtf8(key));
    // Opened without O_CREAT, so merely asking about a package leaves no lock file beside it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;  // nobody ever locked it, or it cannot be asked
    // The trial takes a shared lock, which an exclusive holder blocks; only EWOULDBLOCK means
    // held, and other errors count as not held. If the trial succeeds, closing the descriptor
    // gives the shared lock back at once.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// --- Recognition --------------------------------------------------------------

bool LooksLikeJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char buffer[kCopyBlock];
    // The last block is usually short: read() then fails although gcount() is above 0, and the
    // second condition still has it examined. The next read gives 0 bytes and ends the loop.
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
                // Goes on with the for loop, not the switch, so white space of any length, even
                // across blocks, is skipped until another byte decides.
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
    // Both writers and a path are required before anything is created. An empty path is named as
    // the reason even when a writer is missing as well.
    if (!settingsWriter || !sceneWriter || path.empty()) {
        saveError_ = path.empty() ? "no file name was given" : "nothing can write the project";
        return false;
    }
    ProjectScratchFolder scratch(kScratchPrefix);
    if (!scratch.Created()) {
        saveError_ = "no working folder could be made in the temporary folder";
        if (scratch.CreationError() != 0)
            saveError_ += " (" + FileErrorInUserWords(scratch.CreationError()) + ")";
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
    // The target is touched only here, after both writers have succeeded. The callback stops at
    // the first entry that cannot be added, and its false makes the whole write fail.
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

bool ProjectSession::FailLoad(std::string reason) {
    // Gives false in each case, so that a caller can store the reason and leave in one statement.
    loadFailure_ = std::move(reason);
    return false;
}

namespace {

// Why `file` cannot be a project at all (missing, a folder, unreadable,
// empty); empty when it is a readable file with content.
std::string DescribeUnopenableFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    const std::string shown = PathToUtf8String(file);
    if (!std::filesystem::exists(status))
        return "The file " + shown + " does not exist.";
    // Kinds other than regular files are turned away before the open: a folder can be opened as a
    // stream on Linux, and opening a named pipe would wait for a writer.
    if (std::filesystem::is_directory(status))
        return shown + " is a folder, not a project file.";
    if (!std::filesystem::is_regular_file(status))
        return shown + " is not a regular file.";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "The file " + shown + " cannot be read (permission denied?).";
    if (in.peek() == std::ifstream::traits_type::eof())
        return "The file is empty (0 bytes): it holds no project.";
    return {};
}

// A file that starts like a ZIP archive but cannot be read as one.
std::string DescribeDamagedArchive(const std::filesystem::path& file) {
    // The check's own finding is preferred; the general sentence covers an archive that would not
    // open but in which the check names no problem.
    const zip_utils::ArchiveCheck check = zip_utils::CheckArchive(file);
    if (check.state == zip_utils::ArchiveState::Damaged && !check.problem.empty())
        return "The file is damaged: " + check.problem + ".";
    return "The file is damaged: it starts like a ZIP archive but cannot be read as one.";
}

}  // namespace

bool ProjectSession::LoadProject(const std::string& path, const SettingsLoader& settingsLoader,
                                 const SceneLoader& sceneLoader, const ProgressCallback& progress) try {
    // Cleared first, so that a reason from an earlier load cannot outlive a later success.
    loadFailure_.clear();
    if (!settingsLoader || !sceneLoader)
        return FailLoad("Projects cannot be opened: no project reader is installed.");
    Report(progress, "Opening project package...", 0, 0);

    const std::filesystem::path file = PathFromUtf8(path);
    if (std::string reason = DescribeUnopenableFile(file); !reason.empty())
        return FailLoad(std::move(reason));
    // What a save that was killed left beside the package goes now.
    RemoveStaleTemporaryFiles(file);
    // The content decides, not the file's extension. What does not start like a ZIP archive can
    // only be a loose settings file, and its size is checked before its text.
    if (!zip_utils::StartsWithZipMagic(file)) {
        if (!LooseSettingsFileFits(file))
            return FailLoad("The settings file is larger than " +
                            std::to_string(zip_utils::kMaxTextEntryBytes / (1024 * 1024)) + " MiB; it is not read.");
        if (!LooksLikeJsonFile(file))
            return FailLoad("The file is not a Corvalume project: it is neither a project package (a ZIP "
                            "archive) nor a settings file.");
        if (!settingsLoader(path))
            return FailLoad("The settings file is damaged: it holds no readable settings.");
        return true;
    }

    zip_utils::ZipReader reader(file);
    if (!reader.IsOpen())
        return FailLoad(DescribeDamagedArchive(file));
    ProjectScratchFolder scratch(kScratchPrefix);
    if (!scratch.Created())
        return FailLoad(DescribeTemporaryFolderFailure(scratch.CreationError()));

    std::filesystem::path configFile;
    std::filesystem::path sceneFile;
    bool isMvr = false;
    int extracted = 0;
    zip_utils::ZipEntryInfo entry;
    // Both files are unpacked before a loader runs, so an entry that is damaged or too large ends
    // the load while the current project is still as it was. Entries with other names are passed
    // over without being unpacked.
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
        // The size the archive declares is enough to refuse the entry before any of it is written
        // to disk.
        if (zip_utils::IsTextMemberName(leaf) && entry.size > zip_utils::kMaxTextEntryBytes) {
            std::cerr << "ProjectSession::LoadProject: "
                      << zip_utils::DescribeOversizedTextMember(entry.name, entry.size) << std::endl;
            return FailLoad(zip_utils::DescribeOversizedTextMember(entry.name, entry.size));
        }
        // The entry is always written under its own fixed name: whatever
        // folders its archive name holds never reach the disk.
        const std::filesystem::path target = scratch.Path() / leaf;
        int writeError = 0;
        const EntryExtraction extraction = ExtractCurrentEntry(reader, target, writeError);
        if (extraction == EntryExtraction::WriteFailed)
            return FailLoad(DescribeTemporaryFolderFailure(writeError));
        if (extraction == EntryExtraction::Damaged)
            return FailLoad("The project package is damaged: its entry " + entry.name + " cannot be unpacked.");
        *remembered = target;
        Report(progress, "Extracting project package...", ++extracted, kPackageEntryCount);
    }
    // Reaching a cap can end the loop just as the last entry does, so the two are told apart here,
    // before a loader sees an incomplete set of files.
    if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None)
        return FailLoad("The project package is too large to unpack safely.");

    if (!configFile.empty() || !sceneFile.empty()) {
        // The scene first: its import resets the project, settings included.
        // The settings are loaded also when the scene failed.
        std::string failure;
        // Runs one loader if its file was found. Only the first failure keeps its sentence: when
        // scene and settings both fail, the user reads about the scene, while the error stream
        // gets a line for each.
        const auto run = [&](const std::function<bool(const std::string&)>& loader, const std::filesystem::path& file,
                             const char* stage, const char* entryName, const char* reason) {
            if (file.empty())
                return;
            Report(progress, stage, 0, 0);
            if (!loader(PathToUtf8String(file))) {
                std::cerr << "ProjectSession::LoadProject failed while loading " << entryName
                          << " from extracted project package." << std::endl;
                if (failure.empty())
                    failure = reason;
            }
        };
        run(sceneLoader, sceneFile, "Importing project scene...", kSceneEntryName,
            "The project's scene (scene.mvr) cannot be read.");
        run(settingsLoader, configFile, "Loading project configuration...", kConfigEntryName,
            "The project's settings (config.json) are damaged: they are no readable settings.");
        // True without a recorded failure; otherwise FailLoad stores the sentence and supplies the
        // false.
        return failure.empty() || FailLoad(std::move(failure));
    }
    if (isMvr) {
        // An MVR file under another name is refused by the import; say what
        // the file is instead.
        if (ToLower(PathToUtf8String(file.extension())) != ".mvr")
            return FailLoad("The file is an MVR file, not a Corvalume project: open it with File > Import MVR...");
        if (!sceneLoader(path))
            return FailLoad("The MVR file cannot be read.");
        return true;
    }
    // No known entry was found. The full check tells an archive whose listing broke off through
    // damage from an intact one that holds something else.
    if (zip_utils::CheckArchive(file).state != zip_utils::ArchiveState::Ok)
        return FailLoad(DescribeDamagedArchive(file));
    return FailLoad("The archive holds no project: it has neither config.json nor scene.mvr.");
} catch (const std::bad_alloc&) {
    // A package that needs more memory than there is fails like any other
    // unreadable one instead of ending the program.
    std::cerr << "ProjectSession::LoadProject: out of memory while loading the project." << std::endl;
    // The locals of the function body are destroyed before this handler runs, so the scratch
    // folder has been removed and their memory released by the time the message is built.
    return FailLoad("There is not enough memory to load the project.");
}
