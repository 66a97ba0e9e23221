#include "mvr/import/mvr_package.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/base/atomic_file.h"
#include "core/config/project_session.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/import/mvr_scene_document.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kSceneDescriptionKey[] = "generalscenedescription.xml";
// An entry's data is gathered up to this much before it is written: most
// files go to disk in one write.
constexpr std::size_t kWriteBuffer = 1024 * 1024;
// Threads that write the files of one extraction beside the caller, by
// default. Files made in one folder wait for each other (the file system
// locks the folder while it adds a name): a package of many small files in
// one folder gains little from more writers.
constexpr unsigned kDefaultExtractionWorkers = 4;
constexpr int kLongNameAttempts = 64;

// The extension of the last component of an archive name: its last dot and
// what follows; empty without a dot.
std::string LastComponentExtension(const std::string& name) {
    const std::vector<std::string> parts = zip_utils::SplitArchivePath(name);
    if (parts.empty())
        return {};
    const std::string& last = parts.back();
    const std::size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

bool IsSceneDescriptionKey(const std::string& key) {
    if (key == kSceneDescriptionKey)
        return true;
    const std::size_t slash = key.rfind('/');
    return slash != std::string::npos && key.compare(slash + 1, std::string::npos, kSceneDescriptionKey) == 0;
}

bool IsGdtfName(const std::string& key) { return key.size() >= 5 && key.compare(key.size() - 5, 5, ".gdtf") == 0; }

std::string WithForwardSlashes(std::string text) {
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

std::atomic<bool> parallelExtraction{true};
std::atomic<unsigned> extractionWorkerLimit{kDefaultExtractionWorkers};
std::atomic<DescriptionReadAhead> descriptionReadAhead{DescriptionReadAhead::Beside};
std::atomic<std::size_t> descriptionsTakenAsReadAhead{0};

// One archive entry as the extraction names it.
struct PlannedEntry {
    std::string name;        // with forward slashes, for the log
    std::string key;         // NormalizeGdtfKey of the name
    bool safe = false;       // the name has a target (unsafe names have none)
    std::string targetText;  // the target as UTF-8 (the joined name when unsafe)
    // The target below the folder, its components joined by "/", when the
    // folder is written plainly (see PlainFolderText); else empty.
    std::string relative;

    // The target of a safe name.
    fs::path Target() const { return PathFromUtf8(targetText); }
};

// Whether `text` names a folder as an absolute path whose components are
// neither empty nor "." or "..": a target below it is the text, "/" and the
// entry's components, and the target relative to it those components.
bool PlainFolderText(std::string_view text) {
    if (text.size() < 2 || text.front() != '/' || text.back() == '/')
        return false;
    for (std::size_t start = 1; start <= text.size();) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

std::vector<PlannedEntry> PlanEntries(const std::vector<zip_utils::ZipEntryInfo>& entries, const fs::path& folder,
                                      const std::string& extractionFolder) {
    const bool plainFolder = PlainFolderText(extractionFolder);
    std::vector<PlannedEntry> plan;
    plan.reserve(entries.size());
    for (const zip_utils::ZipEntryInfo& entry : entries) {
        PlannedEntry planned;
        planned.name = WithForwardSlashes(entry.name);
        planned.key = NormalizeGdtfKey(entry.name);
        if (!plainFolder) {
            if (const std::optional<fs::path> target = zip_utils::SafeArchiveTarget(folder, entry.name)) {
                planned.safe = true;
                planned.targetText = PathToUtf8String(*target);
            }
        } else if (!zip_utils::IsUnsafeArchivePath(entry.name)) {
            // What SafeArchiveTarget gives, without joining path by path.
            for (const std::string& part : zip_utils::SplitArchivePath(entry.name)) {
                if (!planned.relative.empty())
                    planned.relative += '/';
                planned.relative += part;
            }
            if (!planned.relative.empty()) {
                planned.safe = true;
                planned.targetText = extractionFolder + '/' + planned.relative;
            }
        }
        if (!planned.safe)
            planned.targetText = extractionFolder + "/" + planned.name;
        plan.push_back(std::move(planned));
    }
    return plan;
}

// The target of `planned` relative to `folder`, "/"-separated.
std::string RelativeTarget(const PlannedEntry& planned, const fs::path& folder) {
    return planned.relative.empty() ? planned.Target().lexically_relative(folder).generic_string() : planned.relative;
}

// Whether the files of the archive can be written in any order with the
// same result: every file has a target of its own (also when case is
// ignored) that is no folder of another entry, nothing goes to "_long"
// under its own name, and the declared data stays within the caps (so that
// only an entry delivering more than it declares can reach one; such an
// entry is read again in order).
bool PlanIsPlain(const std::vector<PlannedEntry>& plan, const std::vector<zip_utils::ZipEntryInfo>& entries,
                 const fs::path& folder, const zip_utils::ZipLimits& limits) {
    if (entries.size() > limits.maxEntries)
        return false;
    std::uint64_t total = 0;
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].size > limits.maxTotalBytes - total)
            return false;
        total += entries[i].size;
        if (!plan[i].safe)
            continue;
        // Compared without case, for file systems that ignore it.
        std::string relative = ToLower(RelativeTarget(plan[i], folder));
        if (relative.empty() || relative.substr(0, relative.find('/')) == "_long")
            return false;
        if (entries[i].isDirectory)
            folders.insert(relative);
        else if (!files.insert(relative).second)
            return false;
        for (std::size_t slash = relative.rfind('/'); slash != std::string::npos && slash > 0;
             slash = relative.rfind('/', slash - 1)) {
            if (!folders.insert(relative.substr(0, slash)).second)
                break;
        }
    }
    for (const std::string& file : files) {
        if (folders.count(file))
            return false;
    }
    return files.size() >= 2;
}

int OpenForWriting(const fs::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Where an entry's data gathers before it is written (left uninitialised:
// most entries fill a small part of it).
struct WriteBuffer {
    std::unique_ptr<char[]> data{new char[kWriteBuffer]};
    std::size_t size = kWriteBuffer;
};

// What writing one file entry did.
struct EntryWrite {
    bool folderMade = false;  // its folder exists (made by this write or before)
    bool opened = false;      // its own target was opened
    bool damaged = false;
    bool writeFailed = false;
    int writeError = 0;     // the error number of the failed write
    bool tooLarge = false;  // a cap of the reader was reached
    std::uint64_t produced = 0;
    bool accepted = false;  // a worker's write that stands as done in order
};

// Streams entry `index` of `archive` into the open file `fd`, gathering up
// to the buffer's size per write, and closes it. Stops early once more than
// `stopAbove` bytes came.
void CopyEntryToFile(zip_utils::ZipArchive& archive, std::size_t index, int fd, WriteBuffer& buffer,
                     std::uint64_t stopAbove, EntryWrite& write) {
    const std::unique_ptr<zip_utils::ZipArchive::EntryStream> stream = archive.OpenEntry(index);
    std::size_t held = 0;
    bool failed = false;
    const auto flush = [&] {
        if (held > 0 && !failed && !WriteAllToDescriptor(fd, std::string_view(buffer.data.get(), held))) {
            failed = true;
            write.writeError = LastDescriptorWriteError();
        }
        held = 0;
    };
    for (;;) {
        if (held == buffer.size)
            flush();
        const std::size_t got = stream->Read(buffer.data.get() + held, buffer.size - held);
        if (got == 0)
            break;
        held += got;
        write.produced += got;
        if (write.produced > stopAbove)
            break;
    }
    flush();
    if (::close(fd) != 0 && !failed) {
        failed = true;
        write.writeError = errno;
    }
    write.writeFailed = failed;
    if (stream->Ended()) {
        write.damaged = stream->Result() == zip_utils::ZipEntryRead::Damaged;
        write.tooLarge = stream->Result() == zip_utils::ZipEntryRead::TooLarge;
    }
}

// Makes the folder `path` and the missing ones above it in one walk down its
// components, each made and opened inside the one above: the library's walk
// takes the parent of the parent again and again, and every call by full
// path makes the system walk the whole text again, both quadratic in the
// depth of a name. A text the system could not name as a whole is refused.
bool MakeFolders(const fs::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.size() >= PATH_MAX)
        return false;
    struct stat info;
    if (::stat(text.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    int dir = ::open(text.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t start = 0; dir >= 0 && start < text.size();) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        int next = -1;
        if (::mkdirat(dir, part.c_str(), 0777) == 0 || errno == EEXIST)
            next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return false;
    ::close(dir);
    return true;
}

// Makes the folder of a file entry with a safe target (unless it is
// `madeFolder`, made before) and writes the entry to its own target when
// that is short enough and opens.
void WriteEntryToTarget(zip_utils::ZipArchive& archive, std::size_t index, const PlannedEntry& planned,
                        fs::path& madeFolder, WriteBuffer& buffer, std::uint64_t stopAbove, EntryWrite& write) {
    const fs::path target = planned.Target();
    fs::path parent = target.parent_path();
    if (parent == madeFolder) {
        write.folderMade = true;
    } else {
        if (MakeFolders(parent)) {
            write.folderMade = true;
            madeFolder = std::move(parent);
        }
    }
    if (planned.targetText.size() > kMaxDirectTargetPathBytes)
        return;
    const int fd = OpenForWriting(target);
    if (fd < 0)
        return;
    write.opened = true;
    CopyEntryToFile(archive, index, fd, buffer, stopAbove, write);
}

bool SameEntries(const std::vector<zip_utils::ZipEntryInfo>& a, const std::vector<zip_utils::ZipEntryInfo>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].headerOffset != b[i].headerOffset || a[i].size != b[i].size)
            return false;
    }
    return true;
}

// Writes the file entries of a plain archive on threads of its own, each
// through its own reader of the file, while the caller takes the results in
// archive order: the caller makes every log line, note and decision, so the
// outcome is the one of a walk in order.
class ExtractionWorkers {
public:
    ExtractionWorkers(const fs::path& archive, const zip_utils::ZipLimits& limits,
                      const std::vector<zip_utils::ZipEntryInfo>& entries, const std::vector<PlannedEntry>& plan)
        : archive_(archive), limits_(limits), entries_(entries), plan_(plan), records_(entries.size()),
          done_(entries.size(), 0) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, ExtractionWorkerLimit());
        try {
            for (unsigned t = 0; t < threads; ++t)
                threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started write every entry.
        }
    }
    ~ExtractionWorkers() { Stop(); }
    ExtractionWorkers(const ExtractionWorkers&) = delete;
    ExtractionWorkers& operator=(const ExtractionWorkers&) = delete;

    // At least one worker runs (none may start when the system has no
    // threads to give).
    bool Running() const { return !threads_.empty(); }

    // The write of file entry `index` once it is done, when it stands;
    // nothing when the caller is to write the entry itself. While the entry
    // is not done yet, `idle` is called for work of the caller's own until
    // it says there is none left.
    template <typename Idle>
    const EntryWrite* Take(std::size_t index, Idle&& idle) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_[index] && idleWork_) {
            lock.unlock();
            idleWork_ = idle();
            lock.lock();
        }
        ready_.wait(lock, [&] { return done_[index] != 0; });
        return records_[index].accepted ? &records_[index] : nullptr;
    }

    // Stops the workers and removes the files they wrote for entries from
    // `taken` on, and the folders they made for them that `kept` (relative
    // to `folder`) does not name.
    void RemoveBeyond(std::size_t taken, const std::unordered_set<std::string>& kept, const fs::path& folder) {
        Stop();
        std::vector<fs::path> folders;
        std::error_code ec;
        for (std::size_t i = taken; i < entries_.size(); ++i) {
            if (!done_[i])
                continue;
            if (records_[i].opened)
                fs::remove(plan_[i].Target(), ec);
            if (!records_[i].folderMade)
                continue;
            std::string up = plan_[i].Target().parent_path().lexically_relative(folder).generic_string();
            while (!up.empty() && up != ".") {
                if (kept.count(up))
                    break;  // and so are the folders above it
                folders.push_back(folder / PathFromUtf8(up));
                const std::size_t slash = up.rfind('/');
                if (slash == std::string::npos)
                    break;
                up.resize(slash);
            }
        }
        std::sort(folders.begin(), folders.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
        for (const fs::path& made : folders)
            fs::remove(made, ec);  // only when empty
    }

private:
    void Stop() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
    }

    void Run() {
        // A worker that cannot set itself up leaves its entries to the caller.
        std::optional<zip_utils::ZipArchive> archive;
        std::optional<WriteBuffer> buffer;
        bool same = false;
        try {
            archive.emplace(archive_, zip_utils::ZipReadOptions(limits_));
            same = archive->IsOpen() && SameEntries(archive->Entries(), entries_);
            buffer.emplace();
        } catch (...) {
            same = false;
        }
        fs::path madeFolder;
        for (std::size_t i; !stop_ && (i = next_.fetch_add(1)) < entries_.size();) {
            EntryWrite write;
            try {
                if (same && !entries_[i].isDirectory && plan_[i].safe) {
                    WriteEntryToTarget(*archive, i, plan_[i], madeFolder, *buffer, entries_[i].size, write);
                    write.accepted = !write.tooLarge && write.produced <= entries_[i].size;
                }
            } catch (...) {
                write.accepted = false;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                records_[i] = write;
                done_[i] = 1;
            }
            ready_.notify_all();
        }
    }

    const fs::path archive_;
    const zip_utils::ZipLimits limits_;
    const std::vector<zip_utils::ZipEntryInfo>& entries_;
    const std::vector<PlannedEntry>& plan_;
    std::vector<EntryWrite> records_;
    std::vector<char> done_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
    bool idleWork_ = true;  // the caller's idle work is not done yet
};

// Reads the scene description from the archive into memory and parses it,
// step by step, while the workers write the files: the importing thread
// would only wait meanwhile. The result is the scene reader's to take once
// the written file holds the same text.
class DescriptionAhead {
public:
    DescriptionAhead(const fs::path& archive, const zip_utils::ZipLimits& limits,
                     const std::vector<zip_utils::ZipEntryInfo>& entries, std::size_t index)
        : archive_(archive), limits_(limits), entries_(entries), index_(index) {}

    // One step of the work; false when nothing is left to do.
    bool Step() {
        try {
            switch (stage_) {
            case Stage::Read:
                return Read();
            case Stage::Parse:
                document_ = std::make_shared<SceneDocument>();
                if (!document_->LoadText(std::move(text_), true))
                    return Finish(false);
                stage_ = Stage::Ahead;
                return true;
            case Stage::Ahead:
                return document_->ParseNextPieceAhead() || Finish(true);
            case Stage::Done:
                return false;
            }
        } catch (...) {
            return Finish(false);
        }
        return false;
    }

    // The document read so far (nothing when it was not read whole).
    std::shared_ptr<SceneDocument> Document() const {
        return stage_ == Stage::Ahead || (stage_ == Stage::Done && kept_) ? document_ : nullptr;
    }

private:
    enum class Stage { Read, Parse, Ahead, Done };

    bool Read() {
        zip_utils::ZipArchive reader(archive_, zip_utils::ZipReadOptions(limits_));
        if (!reader.IsOpen() || !SameEntries(reader.Entries(), entries_))
            return Finish(false);
        text_.reserve(static_cast<std::size_t>(entries_[index_].size));
        const zip_utils::ZipEntryRead read = reader.ReadEntry(index_, [this](const char* data, std::size_t size) {
            text_.append(data, size);
            return true;
        });
        if (read != zip_utils::ZipEntryRead::Whole)
            return Finish(false);
        stage_ = Stage::Parse;
        return true;
    }

    bool Finish(bool keep) {
        kept_ = keep;
        if (!keep)
            document_.reset();
        std::string().swap(text_);
        stage_ = Stage::Done;
        return false;
    }

    const fs::path archive_;
    const zip_utils::ZipLimits limits_;
    const std::vector<zip_utils::ZipEntryInfo>& entries_;
    const std::size_t index_;
    Stage stage_ = Stage::Read;
    bool kept_ = false;
    std::string text_;
    std::shared_ptr<SceneDocument> document_;
};

}  // namespace

void SetParallelExtraction(bool enabled) { parallelExtraction = enabled; }

void SetExtractionWorkerLimit(unsigned limit) {
    extractionWorkerLimit = limit == 0 ? kDefaultExtractionWorkers : limit;
}

unsigned ExtractionWorkerLimit() { return extractionWorkerLimit.load(); }

bool ParallelExtraction() { return parallelExtraction.load(); }

void SetDescriptionReadAhead(DescriptionReadAhead mode) { descriptionReadAhead = mode; }

std::size_t DescriptionsTakenAsReadAhead() { return descriptionsTakenAsReadAhead.load(); }

void NoteDescriptionTakenAsReadAhead() { ++descriptionsTakenAsReadAhead; }

std::string CreateExtractionFolder() {
    // Four characters of our own before the six that mkdtemp picks, so that
    // the name is "cv_" and ten characters, as before.
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937_64 generator(device());
    std::uniform_int_distribution<int> pick(0, 35);
    std::string prefix = "cv_";
    for (int i = 0; i < 4; ++i)
        prefix += kAlphabet[pick(generator)];
    const fs::path folder = zip_utils::CreateScratchFolder(prefix);
    // Held while the import and then the scene use it; a sweep at the next
    // start removes it should this run end without doing so.
    scratch_folders::Hold(folder);
    return PathToUtf8String(folder);
}

std::string NormalizeGdtfKey(const std::string& reference) {
    std::string text = reference;
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    text = Trim(text);
    const std::size_t at = ToLower(text).find(".gdtf");
    if (at != std::string::npos && at > 0) {
        std::size_t start = at;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        text.erase(start, at - start);
    }
    return ToLower(std::move(text));
}

std::optional<bool> MvrImporter::ExtractedPathExists(const std::string& path) const {
    if (extractedFolder_.empty() || path.size() <= extractedFolder_.size() + 1 ||
        path.compare(0, extractedFolder_.size(), extractedFolder_) != 0 || path[extractedFolder_.size()] != '/')
        return std::nullopt;
    const std::string_view relative = std::string_view(path).substr(extractedFolder_.size() + 1);
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        start = slash + 1;
    }
    return extractedPaths_.count(std::string(relative)) > 0;
}

std::string MvrImporter::RemapGdtfSpec(const std::string& reference) const {
    if (longPathRemap_.empty())
        return reference;
    const auto it = longPathRemap_.find(NormalizeGdtfKey(reference));
    return it != longPathRemap_.end() ? it->second : reference;
}

bool MvrImporter::ExtractPackage(const std::string& mvrPath, const std::string& extractionFolder) {
    zip_utils::ZipArchive archive(PathFromUtf8(mvrPath), zip_utils::ZipReadOptions(limits_));
    if (!archive.IsOpen()) {
        LogMessage(Logger::ERROR, "Failed to open MVR file.");
        return false;
    }
    // The caps as they apply to this file (its size bounds the data).
    const zip_utils::ZipLimits limits = archive.Options().limits;
    const fs::path folder = PathFromUtf8(extractionFolder);
    extractedFolder_ = extractionFolder;
    extractedPaths_.clear();
    // A written file or folder and the folders above it, relative to the
    // extraction folder. The folders are cut from the relative text at its
    // slashes: taking the parent of a path parses every component again,
    // which a deep name makes quadratic in its depth.
    const auto noteWritten = [&](const fs::path& written) {
        std::string relative = written.lexically_relative(folder).generic_string();
        while (!relative.empty() && relative != "." && extractedPaths_.insert(relative).second) {
            const std::size_t slash = relative.rfind('/');
            if (slash == std::string::npos)
                break;
            relative.resize(slash);
        }
    };
    const std::vector<zip_utils::ZipEntryInfo>& entries = archive.Entries();
    // A text member that declares more than the cap is refused before anything
    // is inflated; one whose data runs beyond its declared size stops as
    // damaged while it inflates.
    for (std::size_t index = 0; index < entries.size() && index < limits.maxEntries; ++index) {
        const zip_utils::ZipEntryInfo& entry = entries[index];
        if (!entry.isDirectory && zip_utils::IsTextMemberName(entry.name) &&
            entry.size > zip_utils::kMaxTextEntryBytes) {
            if (IsSceneDescriptionKey(NormalizeGdtfKey(entry.name))) {
                return Fail(zip_utils::DescribeOversizedTextMember(entry.name, entry.size));
            }
        }
    }
    const std::vector<PlannedEntry> plan = PlanEntries(entries, folder, extractionFolder);
    std::optional<ExtractionWorkers> workers;
    if (ParallelExtraction() && PlanIsPlain(plan, entries, folder, limits)) {
        workers.emplace(PathFromUtf8(mvrPath), limits, entries, plan);
        if (!workers->Running())
            workers.reset();
    }
    preparedDescription_.reset();
    preparedDescriptionPath_.clear();
    // While the workers write, this thread reads the scene description from
    // the archive (the file a plain plan writes for it in the folder itself).
    std::optional<DescriptionAhead> descriptionAhead;
    std::size_t descriptionIndex = entries.size();
    const DescriptionReadAhead readAhead = descriptionReadAhead.load();
    if (workers && readAhead != DescriptionReadAhead::Off) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isDirectory && plan[i].safe && plan[i].key == kSceneDescriptionKey) {
                descriptionIndex = i;
                break;
            }
        }
        if (descriptionIndex < entries.size())
            descriptionAhead.emplace(PathFromUtf8(mvrPath), limits, entries, descriptionIndex);
        if (descriptionAhead && readAhead == DescriptionReadAhead::Whole) {
            while (descriptionAhead->Step()) {
            }
        }
    }
    // Beside the workers, a thread of its own reads it (the extracting
    // thread only waits for the workers meanwhile); it is waited for before
    // the document is taken, and told to stop when the extraction fails.
    std::atomic<bool> stopReadingAhead{false};
    struct AheadThread {
        std::thread thread;
        std::atomic<bool>& stop;
        void Join() {
            if (thread.joinable())
                thread.join();
        }
        ~AheadThread() {
            stop = true;
            Join();
        }
    } aheadThread{{}, stopReadingAhead};
    if (descriptionAhead && readAhead == DescriptionReadAhead::Beside) {
        try {
            aheadThread.thread = std::thread([&descriptionAhead, &stopReadingAhead] {
                while (!stopReadingAhead && descriptionAhead->Step()) {
                }
            });
        } catch (const std::system_error&) {
            // No thread to give: read while waiting instead.
        }
    }
    const bool readingBeside = aheadThread.thread.joinable();
    const auto workAhead = [&] { return !readingBeside && descriptionAhead && descriptionAhead->Step(); };

    WriteBuffer buffer;
    // The folder the previous file went into: most entries share theirs,
    // which then needs no second look.
    fs::path madeFolder;
    // Entries taken in order so far; what the workers wrote beyond them is
    // removed again when the extraction stops early.
    std::size_t taken = 0;
    const auto stopEarly = [&] {
        if (workers)
            workers->RemoveBeyond(taken, extractedPaths_, folder);
    };
    zip_utils::ZipReader::LimitHit limitHit = zip_utils::ZipReader::LimitHit::None;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index >= limits.maxEntries) {
            limitHit = zip_utils::ZipReader::LimitHit::Entries;
            break;
        }
        if (archive.ExceedsCaps(index)) {
            limitHit = zip_utils::ZipReader::LimitHit::Bytes;
            break;
        }
        taken = index + 1;
        const zip_utils::ZipEntryInfo& entry = entries[index];
        const PlannedEntry& planned = plan[index];
        const std::string& name = planned.name;
        const std::string& key = planned.key;
        const std::optional<fs::path> safeTarget =
            planned.safe ? std::optional<fs::path>(planned.Target()) : std::nullopt;
        const std::size_t length = planned.targetText.size();
        std::error_code ec;

        if (entry.isDirectory) {
            if (safeTarget) {
                fs::create_directories(*safeTarget, ec);
                if (!ec)
                    noteWritten(*safeTarget);
            }
            continue;
        }

        EntryWrite write;
        if (safeTarget) {
            if (const EntryWrite* done = workers ? workers->Take(index, workAhead) : nullptr) {
                write = *done;
                archive.CountDelivered(write.produced);
            } else {
                WriteEntryToTarget(archive, index, planned, madeFolder, buffer, UINT64_MAX, write);
            }
        }
        if (write.folderMade)
            noteWritten(safeTarget->parent_path());
        std::string remapped;
        int longFd = -1;
        if (safeTarget && !write.opened) {
            const fs::path longFolder = folder / "_long";
            fs::create_directories(longFolder, ec);
            const std::string hash = std::to_string(Fnv1a64(key.data(), key.size()));
            const std::string extension = LastComponentExtension(entry.name);
            for (int n = 0; n < kLongNameAttempts && !write.opened; ++n) {
                std::string fileName = hash;
                if (n > 0) {
                    fileName += '_';
                    fileName += std::to_string(n);
                }
                fileName += extension;
                longFd = OpenForWriting(longFolder / PathFromUtf8(fileName));
                if (longFd >= 0) {
                    write.opened = true;
                    remapped = "_long/" + fileName;
                }
            }
        }

        if (!write.opened) {
            const std::string cannotCreate = "Cannot create file while extracting MVR entry. entry='" + name +
                                             "', path='" + planned.targetText +
                                             "', pathLength=" + std::to_string(length);
            if (IsSceneDescriptionKey(key)) {
                LogMessage(Logger::ERROR, cannotCreate + " (required scene XML; aborting import)");
                stopEarly();
                return false;
            }
            LogMessage(Logger::WARN, cannotCreate + " (asset entry skipped, continuing import)");
            continue;
        }
        if (!remapped.empty()) {
            longPathRemap_[key] = remapped;
            LogMessage(Logger::WARN, "MVR extraction remapped long path entry. entry='" + name + "', remapped='" +
                                         remapped + "', originalLength=" + std::to_string(length));
            CopyEntryToFile(archive, index, longFd, buffer, UINT64_MAX, write);
        }
        if (write.tooLarge) {
            limitHit = zip_utils::ZipReader::LimitHit::Bytes;
            break;
        }
        const bool damaged = write.damaged;
        const bool writeFailed = write.writeFailed;
        const fs::path written = remapped.empty() ? *safeTarget : folder / PathFromUtf8(remapped);
        if (gdtfPreload_ && !damaged && !writeFailed && IsGdtfName(key))
            gdtfPreload_->Add(PathToUtf8String(written));
        if (!damaged && !writeFailed)
            noteWritten(written);
        if (damaged || writeFailed) {
            fs::remove(written, ec);
            extractedPaths_.erase(written.lexically_relative(folder).generic_string());
            const std::string what = std::string(damaged ? "Damaged" : "Cannot write") +
                                     " MVR entry while extracting. entry='" + name + "', path='" +
                                     PathToUtf8String(written) + "'";
            if (IsSceneDescriptionKey(key)) {
                if (damaged)
                    damagedEntry_ = name;
                else if (write.writeError != 0)
                    failure_ = DescribeTemporaryFolderFailure(write.writeError, "the MVR file");
                LogMessage(Logger::ERROR, what + " (required scene XML; aborting import)");
                stopEarly();
                return false;
            }
            LogMessage(Logger::WARN, what + " (asset entry skipped, continuing import)");
        }
    }
    if (limitHit != zip_utils::ZipReader::LimitHit::None) {
        stopEarly();
        const std::string cap = zip_utils::DescribeZipLimitHit(limitHit, limits);
        LogMessage(Logger::ERROR, "MVR extraction stopped: " + cap + ".");
        failure_ = "The MVR file is too large to unpack safely: " + cap + ".";
        return false;
    }
    aheadThread.Join();
    if (descriptionAhead) {
        if ((preparedDescription_ = descriptionAhead->Document()))
            preparedDescriptionPath_ = plan[descriptionIndex].targetText;
    }
    return true;
}
