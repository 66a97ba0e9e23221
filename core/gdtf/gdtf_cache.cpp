/*
 * Loads GDTF files once and answers later questions about them from memory. ComputeGdtfCacheKey
 * turns a path into a key of file name and content hash, GetOrLoadGdtf looks that key up among
 * remembered failures and loaded entries, and otherwise extracts and parses the file, or takes the
 * result a GdtfPreload worker has ready. GetOrLoadGdtf does not lock by itself: callers hold the
 * cache mutex during the call and for as long as they use the returned pointer, as the query
 * functions at the end do. Workers leave the cache alone and hand over results through their
 * items.
 */
#include "core/gdtf/gdtf_cache.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml2.h>

#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_description.h"
#include "core/gdtf/gdtf_log.h"

namespace fs = std::filesystem;

GdtfCacheEntry::GdtfCacheEntry() = default;
// Does not remove extractionFolder from the disk. Whoever discards an entry has to call
// RemoveGdtfFolder for it, as Drop, Clear and the GdtfPreload destructor do.
GdtfCacheEntry::~GdtfCacheEntry() = default;
GdtfCacheEntry::GdtfCacheEntry(GdtfCacheEntry&&) noexcept = default;
GdtfCacheEntry& GdtfCacheEntry::operator=(GdtfCacheEntry&&) noexcept = default;

GdtfCache& GdtfCache::Instance() {
    static GdtfCache cache;
    return cache;
}

// The instance is a function-local static, so this runs at normal process exit and removes the
// scratch folders still held.
GdtfCache::~GdtfCache() { Clear(); }

// Forgets a load and a failure alike, so the next request for the key tries the file afresh.
// Pointers to the entry obtained from GetOrLoadGdtf are invalid afterwards.
void GdtfCache::Drop(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (auto found = entries.find(key); found != entries.end()) {
        RemoveGdtfFolder(found->second.extractionFolder);
        entries.erase(found);
    }
    failedKeys.erase(key);
    failureMessages.erase(key);
    failureReportCounts.erase(key);
}

void GdtfCache::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& [key, entry] : entries) {
        RemoveGdtfFolder(entry.extractionFolder);
    }
    entries.clear();
    failedKeys.clear();
    failureMessages.clear();
    failureReportCounts.clear();
}

// Takes the running hash and returns the new one, so a file hashed block by block gives the same
// value as in one piece. A size of 0 returns hash unchanged.
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

namespace {

// What a file looked like when its content was hashed.
struct ContentStamp {
    uintmax_t size = 0;
    int64_t modifiedNs = 0;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t hash = 0;
};

// Held while a file is being read, not just for the map access; this is what makes a second thread
// wait for the first one's result.
std::mutex& HashMemoMutex() {
    static std::mutex mutex;
    return mutex;
}

// Absolute path to the stamp of its last hash; the whole process.
std::unordered_map<std::string, ContentStamp>& HashMemo() {
    static std::unordered_map<std::string, ContentStamp> memo;
    return memo;
}

// Counts files opened for hashing; answers from the memo do not add to it. Atomic because workers
// hash as well.
std::atomic<uint64_t> contentHashCount{0};

// Reads and hashes the whole file; false when it cannot be opened.
bool HashFileContent(const fs::path& path, uint64_t& hash) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ++contentHashCount;
    hash = 0xcbf29ce484222325ull;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; the same block is asked for again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        hash = Fnv1a64(buffer.data(), static_cast<size_t>(n), hash);
    }
    ::close(fd);
    return true;
}

// The content hash of a file, from the memo when the file's size, time,
// device and inode are those of the last hash. One file is hashed at a
// time, so that threads asking for the same file read it once.
bool ContentHash(const fs::path& absolute, uint64_t& hash) {
    struct stat info {};
    // Taken before the content is read. If the file changes during the reading, its next stamp
    // differs from the stored one and the file is hashed again.
    const bool stamped = ::stat(absolute.c_str(), &info) == 0;
    ContentStamp stamp;
    std::lock_guard<std::mutex> lock(HashMemoMutex());
    if (stamped) {
        stamp.size = static_cast<uintmax_t>(info.st_size);
        // Seconds and nanoseconds in one number: 1700000000 s and 5 ns give 1700000000000000005.
        stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        const auto found = HashMemo().find(absolute.string());
        if (found != HashMemo().end() && found->second.size == stamp.size &&
            found->second.modifiedNs == stamp.modifiedNs && found->second.device == stamp.device &&
            found->second.inode == stamp.inode) {
            hash = found->second.hash;
            return true;
        }
    }
    if (!HashFileContent(absolute, hash)) {
        return false;
    }
    // Without a stamp there is nothing to compare with next time, so the hash is returned but not
    // remembered.
    if (stamped) {
        stamp.hash = hash;
        HashMemo()[absolute.string()] = stamp;
    }
    return true;
}

// One answer of ComputeGdtfCacheKey.
struct KeyAnswer {
    // When false, error says why and the other fields keep their defaults.
    bool ok = false;
    std::string key;
    std::string error;
    std::string absolutePath;
    int64_t lastWriteTime = 0;
};

KeyAnswer ComputeKeyAnswer(const std::string& path) {
    KeyAnswer answer;
    if (path.empty()) {
        answer.error = "Empty GDTF path";
        return answer;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) {
        answer.error = "Cannot resolve absolute GDTF path";
        return answer;
    }
    // Also the step at which a missing file is noticed, since fs::absolute does not need the file
    // to exist.
    const auto writeTime = fs::last_write_time(absolute, ec);
    if (ec) {
        answer.error = "Cannot read GDTF file metadata";
        return answer;
    }
    uint64_t hash = 0;
    if (!ContentHash(absolute, hash)) {
        answer.error = "Cannot open GDTF file for hashing";
        return answer;
    }
    // 16 hex digits and the terminating zero. The leading zeros keep keys at a fixed width after
    // the "|".
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016" PRIx64, hash);
    answer.ok = true;
    // The folder is not part of the key: copies with the same name and content in two folders
    // share one cache entry, while a renamed copy gets its own. An empty "x.gdtf" has the start
    // value as its hash and the key "x.gdtf|cbf29ce484222325".
    answer.key = absolute.filename().string() + "|" + hex;
    answer.absolutePath = absolute.string();
    answer.lastWriteTime = static_cast<int64_t>(writeTime.time_since_epoch().count());
    return answer;
}

// One pointer per thread, so the memo needs no lock and worker threads do not see the memo of the
// thread that started them.
thread_local GdtfKeyMemoScope::Memo* activeKeyMemo = nullptr;

}  // namespace

struct GdtfKeyMemoScope::Memo {
    std::unordered_map<std::string, KeyAnswer> answers;  // path as asked for
};

// The outermost scope on a thread owns the memo; a nested one finds it set and just shares it.
// While it lives, a path already asked for keeps its first answer, failures included, even if the
// file is rewritten.
GdtfKeyMemoScope::GdtfKeyMemoScope() {
    if (!activeKeyMemo) {
        memo_ = std::make_unique<Memo>();
        activeKeyMemo = memo_.get();
    }
}

GdtfKeyMemoScope::~GdtfKeyMemoScope() {
    // A nested scope has no memo of its own and must leave the pointer to the outer one. The reset
    // has to run on the thread that made the scope.
    if (memo_) {
        activeKeyMemo = nullptr;
    }
}

uint64_t GdtfContentHashCount() { return contentHashCount.load(); }

// On failure error is set, and key and the optional outputs stay untouched.
bool ComputeGdtfCacheKey(const std::string& path, std::string& key, std::string& error, std::string* absolutePath,
                         int64_t* lastWriteTime) {
    const KeyAnswer* answer = nullptr;
    // Declared outside the branches because answer may point at it until the function returns.
    KeyAnswer computed;
    if (activeKeyMemo) {
        auto found = activeKeyMemo->answers.find(path);
        if (found == activeKeyMemo->answers.end()) {
            found = activeKeyMemo->answers.emplace(path, ComputeKeyAnswer(path)).first;
        }
        answer = &found->second;
    } else {
        computed = ComputeKeyAnswer(path);
        answer = &computed;
    }
    if (!answer->ok) {
        error = answer->error;
        return false;
    }
    key = answer->key;
    if (absolutePath) {
        *absolutePath = answer->absolutePath;
    }
    if (lastWriteTime) {
        *lastWriteTime = answer->lastWriteTime;
    }
    return true;
}

namespace {

// Accepts a <FixtureType> inside a <GDTF> root or as the root itself. The result points into doc
// and lives as long as doc does.
const tinyxml2::XMLElement* FindFixtureType(const tinyxml2::XMLDocument& doc) {
    if (const tinyxml2::XMLElement* root = doc.RootElement()) {
        if (std::string_view(root->Name()) == "GDTF") {
            if (const tinyxml2::XMLElement* fixtureType = root->FirstChildElement("FixtureType")) {
                return fixtureType;
            }
        }
        if (std::string_view(root->Name()) == "FixtureType") {
            return root;
        }
    }
    return nullptr;
}

}  // namespace

// Extracts and parses the archive into entry; the failure text, or empty.
// The warnings about the file's modes are left in `warnings` for the
// caller to log on its own thread.
static std::string LoadGdtfEntry(const std::string& absolutePath, int64_t lastWriteTime, GdtfCacheEntry& entry,
                                 std::vector<std::string>& warnings) {
    entry.lastWriteTime = lastWriteTime;
    {
        GdtfExtractReport report;
        GdtfExtractOptions options;
        options.report = &report;
        // Each early return in this block leaves the folder to the scope, which removes it.
        GdtfExtractionScope scope(absolutePath, options);
        if (!scope.extracted) {
            if (!report.overLimits.empty()) {
                return "Unable to extract GDTF archive: " + report.overLimits;
            }
            return "Unable to extract GDTF archive (corrupted or unreadable file)";
        }
        entry.document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
        std::string failure;
        if (!LoadExtractedGdtfDescription(scope.extractionFolder, absolutePath, report, *entry.document, failure)) {
            // A failed load must not leave a half-filled document behind in the entry.
            entry.document.reset();
            return failure;
        }
        // The element belongs to entry.document, which is not const; the cast just undoes the
        // const of the search. The document sits on the heap, so the pointer stays good when the
        // entry is moved.
        entry.fixtureType = const_cast<tinyxml2::XMLElement*>(FindFixtureType(*entry.document));
        if (!entry.fixtureType) {
            entry.document.reset();
            return "GDTF description.xml is missing a <FixtureType> element";
        }
        entry.extractionFolder = std::move(scope.extractionFolder);
        // A moved-from string has an unspecified value. Cleared, it keeps the scope's destructor
        // from deleting the folder that the entry now owns.
        scope.extractionFolder.clear();
    }

    entry.fixtureTypeName = ReadGdtfFixtureTypeName(entry.fixtureType);
    GdtfDmxTables tables;
    ReadGdtfDmxModes(entry.fixtureType, tables, absolutePath);
    warnings = std::move(tables.warnings);
    entry.modeNames = std::move(tables.modeNames);
    entry.channelsByMode = std::move(tables.channelsByMode);
    entry.channelCountByMode = std::move(tables.channelCountByMode);
    ReadGdtfPhysicalProperties(entry.fixtureType, entry.weight, entry.powerConsumption);
    entry.physicalLoaded = true;
    entry.modelColor = ComputeGdtfModelColor(entry.fixtureType);
    entry.colorLoaded = true;
    return {};
}

// Returns a pointer into the cache, or null with the reason in error. The order matters:
// remembered failures first, then loaded entries, then a prepared result, and a load on this
// thread last. The caller must hold the cache mutex, and Drop, Clear or a carried-over entry ends
// the pointer's life.
GdtfCacheEntry* GetOrLoadGdtf(const std::string& path, bool* failureWasCached, bool* cacheHit, std::string* error,
                              std::string* key) {
    if (failureWasCached) {
        *failureWasCached = false;
    }
    if (cacheHit) {
        *cacheHit = false;
    }
    const auto fail = [error](const std::string& message) -> GdtfCacheEntry* {
        if (error) {
            *error = message;
        }
        return nullptr;
    };

    std::string cacheKey;
    std::string message;
    std::string absolutePath;
    int64_t lastWriteTime = 0;
    if (!ComputeGdtfCacheKey(path, cacheKey, message, &absolutePath, &lastWriteTime)) {
        return fail(message);
    }
    // Set as soon as it is known, so callers get the key for files that then fail to load too.
    if (key) {
        *key = cacheKey;
    }

    GdtfCache& cache = GdtfCache::Instance();
    // The key contains the content hash, so a repaired file has another key and is tried again.
    // The same content stays failed until Drop or Clear.
    if (cache.failedKeys.count(cacheKey)) {
        if (failureWasCached) {
            *failureWasCached = true;
        }
        const auto found = cache.failureMessages.find(cacheKey);
        return fail(found != cache.failureMessages.end() ? found->second : std::string("unknown error"));
    }
    if (auto found = cache.entries.find(cacheKey); found != cache.entries.end()) {
        if (cacheHit) {
            *cacheHit = true;
        }
        return &found->second;
    }

    // Remembers a failure under the key, so that a broken file is not extracted again at each
    // request.
    const auto remember = [&](const std::string& failure) -> GdtfCacheEntry* {
        // Logged once: later calls answer from the remembered failure.
        // A failure that names the file already is not followed by it again.
        LogGdtfWarning(failure.find(absolutePath) != std::string::npos ? "GDTF: " + failure
                                                                       : "GDTF: " + failure + ": " + absolutePath);
        cache.failedKeys[cacheKey] = lastWriteTime;
        cache.failureMessages[cacheKey] = error ? failure : std::string("unknown error");
        return fail(failure);
    };

    GdtfCacheEntry entry;
    std::string failure;
    std::vector<std::string> warnings;
    if (GdtfPreload* preload = cache.preload) {
        // Loaded ahead by a worker: its console lines come now, where this
        // load would have written them.
        if (std::optional<GdtfPreload::Result> prepared = preload->Take(absolutePath, cacheKey)) {
            for (const console_sink::Line& line : prepared->consoleLines) {
                console_sink::Append(line);
            }
            // An exception from the worker surfaces here as if the load had run on this thread. It
            // is not stored as a failure, and the item counts as taken, so a later request loads
            // directly.
            if (prepared->error) {
                std::rethrow_exception(prepared->error);
            }
            if (!prepared->failure.empty()) {
                return remember(prepared->failure);
            }
            entry = std::move(prepared->entry);
            warnings = std::move(prepared->warnings);
        } else {
            // Nothing usable was prepared: the file was not added, its result has been taken, or
            // its content has changed since.
            failure = LoadGdtfEntry(absolutePath, lastWriteTime, entry, warnings);
        }
    } else {
        failure = LoadGdtfEntry(absolutePath, lastWriteTime, entry, warnings);
    }
    // Logged here and not in LoadGdtfEntry, so the lines come from the requesting thread and in
    // the order of the requests.
    for (const std::string& warning : warnings) {
        LogGdtfWarning(warning);
    }
    if (!failure.empty()) {
        return remember(failure);
    }
    auto [stored, inserted] = cache.entries.emplace(cacheKey, std::move(entry));
    (void)inserted;
    return &stored->second;
}

// Moves a loaded entry to the key of the rewritten file, which saves an extraction. The document,
// fixture type, type name and write time are renewed; mode tables, physical values, colour and the
// scratch folder are taken over unchanged, so it suits rewrites that leave those valid.
bool CarryGdtfEntryToRewrittenFile(const std::string& path, const std::string& previousKey,
                                   const std::string& description) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const auto previous = cache.entries.find(previousKey);
    if (previous == cache.entries.end()) {
        return false;
    }
    std::string key;
    std::string error;
    std::string absolutePath;
    int64_t lastWriteTime = 0;
    // An unchanged key needs no move, and a key that already has an entry or a failure must not be
    // overwritten.
    if (!ComputeGdtfCacheKey(path, key, error, &absolutePath, &lastWriteTime) || key == previousKey ||
        cache.entries.count(key) != 0 || cache.failedKeys.count(key) != 0) {
        return false;
    }
    // Parsed and checked before the old entry is touched, so each false return leaves the cache as
    // it was.
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseGdtfDescriptionText(description, *document)) {
        return false;
    }
    // Capped as a load caps it; its notes were written when it was loaded.
    CapGdtfDescriptionTexts(*document, absolutePath, false);
    auto* fixtureType = const_cast<tinyxml2::XMLElement*>(FindFixtureType(*document));
    if (!fixtureType) {
        return false;
    }
    GdtfCacheEntry entry = std::move(previous->second);
    // Erased after the move, so the old key no longer leads to an emptied entry. The scratch
    // folder now belongs to the moved entry and must not be removed here.
    cache.entries.erase(previous);
    // This frees the old tree that fixtureType still points into, so the pointer is replaced
    // before the name is read through it.
    entry.document = std::move(document);
    entry.fixtureType = fixtureType;
    entry.lastWriteTime = lastWriteTime;
    entry.fixtureTypeName = ReadGdtfFixtureTypeName(entry.fixtureType);
    cache.entries.emplace(key, std::move(entry));
    return true;
}

// --- Loading ahead on worker threads ---------------------------------------

namespace {

std::atomic<bool> parallelLoading{true};

}  // namespace

void SetGdtfParallelLoading(bool enabled) { parallelLoading = enabled; }

bool GdtfParallelLoading() { return parallelLoading.load(); }

// The load task fills key, loaded and result, the classify task fills verdict; they can run at the
// same time since they share no field. A waiting thread reads them after done or classified has
// been set under the mutex.
struct GdtfPreload::Item {
    std::string path;  // absolute
    bool done = false;
    bool taken = false;
    std::string key;  // empty when the key could not be computed
    // True once a load was attempted, even if it failed or threw; result then holds the outcome.
    bool loaded = false;
    Result result;
    bool classified = false;
    FixtureCategoryResult verdict;
};

GdtfPreload::GdtfPreload(unsigned threads) {
    // When parallel loading is off, installed_ stays false: Add does nothing and files are loaded
    // on request.
    if (!GdtfParallelLoading()) {
        return;
    }
    if (threads == 0) {
        // hardware_concurrency may be 0 when unknown. 0 gives 1 thread, 4 gives 4 and 16 gives 8.
        threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    }
    maxThreads_ = threads;
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    // Workers check this copy instead of the cache. GetOrLoadGdtf waits for them in Take while its
    // caller holds the cache mutex, so a worker that needed that mutex would deadlock.
    for (const auto& [key, entry] : cache.entries) {
        knownKeys_.insert(key);
    }
    for (const auto& [key, time] : cache.failedKeys) {
        knownKeys_.insert(key);
    }
    // An outer preload is put back by the destructor, so nested ones must end in reverse order of
    // their creation.
    previous_ = cache.preload;
    cache.preload = this;
    installed_ = true;
}

// Steps aside in the cache first, so that lookups stop finding this object, and then stops the
// workers. A task already running is finished before join returns; queued ones are dropped.
GdtfPreload::~GdtfPreload() {
    if (!installed_) {
        return;
    }
    {
        GdtfCache& cache = GdtfCache::Instance();
        std::lock_guard<std::recursive_mutex> lock(cache.mutex);
        cache.preload = previous_;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    // Loads nobody asked for: their scratch folders go.
    for (const std::unique_ptr<Item>& item : items_) {
        // A taken result has passed its folder to the cache. The others still own theirs; for a
        // failed load the name is empty and nothing happens. No lock is needed, as the workers
        // have ended.
        if (!item->taken) {
            RemoveGdtfFolder(item->result.entry.extractionFolder);
        }
    }
}

void GdtfPreload::Add(const std::string& path) {
    if (!installed_ || path.empty()) {
        return;
    }
    std::error_code ec;
    // Made absolute in the same way as in ComputeKeyAnswer, because Take compares the two paths as
    // plain text.
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto item = std::make_unique<Item>();
        item->path = absolute.string();
        // The load and the classifier are two tasks: a large file keeps two
        // workers busy.
        tasks_.push_back({item.get(), false});
        tasks_.push_back({item.get(), true});
        // tasks_ holds raw pointers to items. Each item has its own heap block, so they stay good
        // while items_ grows.
        items_.push_back(std::move(item));
        // Threads start as work comes in, up to maxThreads_ and not beyond the tasks still
        // waiting. With a limit of 8, the first Add queues two tasks and starts two workers.
        while (workers_.size() < maxThreads_ && workers_.size() < tasks_.size() - next_) {
            workers_.emplace_back([this] { Work(); });
        }
    }
    changed_.notify_all();
}

void GdtfPreload::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || next_ < tasks_.size(); });
        if (stopping_) {
            return;  // what is left was not asked for
        }
        // Copied, not referenced: Add can grow tasks_ once the lock is released.
        const Task task = tasks_[next_++];
        Item& item = *task.item;
        // The slow work runs unlocked, so other workers can fetch tasks and Add does not wait for
        // a load.
        lock.unlock();
        if (task.classify) {
            FixtureCategoryResult verdict = ClassifyFixtureType(item.path);
            lock.lock();
            item.verdict = std::move(verdict);
            item.classified = true;
            changed_.notify_all();
            continue;
        }
        const KeyAnswer answer = ComputeKeyAnswer(item.path);
        if (answer.ok) {
            item.key = answer.key;
            // A file the cache already knows is not loaded again; loaded stays false and Take
            // answers with nothing. The set is filled before any worker starts and not changed
            // later, so it is read without a lock.
            if (!knownKeys_.count(answer.key)) {
                // Console lines of this thread go into the result, and GetOrLoadGdtf writes them
                // out when the file is asked for.
                console_sink::ScopedThreadCapture capture(item.result.consoleLines);
                try {
                    item.result.failure = LoadGdtfEntry(answer.absolutePath, answer.lastWriteTime, item.result.entry,
                                                        item.result.warnings);
                } catch (...) {
                    // An exception leaving a thread function would end the process, so it is kept
                    // for the thread that asks.
                    item.result.error = std::current_exception();
                }
                item.loaded = true;
            }
        }
        lock.lock();
        // Set even when the key or the load failed, since Take waits for it without a time limit.
        item.done = true;
        changed_.notify_all();
    }
}

// Hands out a copy and marks nothing, so the same path can be asked again. Empty when the file was
// not added or the workers were stopped first.
std::optional<FixtureCategoryResult> GdtfPreload::TakeClassification(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) {
        return std::nullopt;
    }
    const std::string wanted = absolute.string();
    std::unique_lock<std::mutex> lock(mutex_);
    for (const std::unique_ptr<Item>& item : items_) {
        if (item->path != wanted) {
            continue;
        }
        changed_.wait(lock, [&] { return item->classified || stopping_; });
        if (!item->classified) {
            return std::nullopt;
        }
        return item->verdict;
    }
    return std::nullopt;
}

FixtureCategoryResult ClassifyGdtfFile(const std::string& path) {
    GdtfPreload* preload = nullptr;
    {
        GdtfCache& cache = GdtfCache::Instance();
        // Held just to read the pointer, so that this function does not block the cache while it
        // waits for a verdict.
        std::lock_guard<std::recursive_mutex> lock(cache.mutex);
        preload = cache.preload;
    }
    if (preload) {
        if (std::optional<FixtureCategoryResult> verdict = preload->TakeClassification(path)) {
            return std::move(*verdict);
        }
    }
    return ClassifyFixtureType(path);
}

// Waits until the worker is done with the file, then gives its result away once, together with the
// scratch folder in it.
std::optional<GdtfPreload::Result> GdtfPreload::Take(const std::string& absolutePath, const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const std::unique_ptr<Item>& item : items_) {
        if (item->path != absolutePath || item->taken) {
            continue;
        }
        changed_.wait(lock, [&] { return item->done; });
        // A different key means the file changed after the worker read it. The stale result stays
        // in the item, and the destructor removes its folder.
        if (!item->loaded || item->key != key) {
            return std::nullopt;
        }
        item->taken = true;
        return std::move(item->result);
    }
    return std::nullopt;
}

// Empty when the file cannot be loaded. As in the queries below, the lock covers the copy of the
// value, because the entry could otherwise be dropped while it is read.
std::string GetGdtfFixtureTypeName(const std::string& path) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    return entry ? entry->fixtureTypeName : std::string();
}

std::vector<std::string> GetGdtfModeNames(const std::string& path) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    return entry ? entry->modeNames : std::vector<std::string>();
}

// Returns -1 for an empty argument, a file that cannot be loaded or an unknown mode, so that 0 can
// stand for a mode without channels.
int GetGdtfModeChannelCount(const std::string& path, const std::string& modeName) {
    if (path.empty() || modeName.empty()) {
        return -1;
    }
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    if (!entry) {
        return -1;
    }
    if (auto count = entry->channelCountByMode.find(modeName); count != entry->channelCountByMode.end()) {
        return count->second;
    }
    // Falls back to the number of listed channels when the mode has no count of its own.
    if (auto channels = entry->channelsByMode.find(modeName); channels != entry->channelsByMode.end()) {
        return static_cast<int>(channels->second.size());
    }
    return -1;
}

// An empty list can mean an unknown file, an unknown mode or a mode without channels;
// GetGdtfModeChannelCount tells the last case apart.
std::vector<GdtfChannelInfo> GetGdtfModeChannels(const std::string& path, const std::string& modeName) {
    if (path.empty() || modeName.empty()) {
        return {};
    }
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    if (!entry) {
        return {};
    }
    auto channels = entry->channelsByMode.find(modeName);
    return channels != entry->channelsByMode.end() ? channels->second : std::vector<GdtfChannelInfo>();
}

bool GetGdtfPhysicalProperties(const std::string& path, float& weight, float& powerConsumption) {
    // Set first, so the caller gets 0 for both values, not leftovers, when the file cannot be
    // loaded.
    weight = 0.0f;
    powerConsumption = 0.0f;
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    if (!entry) {
        return false;
    }
    weight = entry->weight;
    powerConsumption = entry->powerConsumption;
    return true;
}

std::string GetGdtfModelColor(const std::string& path) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    const GdtfCacheEntry* entry = GetOrLoadGdtf(path);
    return entry ? entry->modelColor : std::string();
}
