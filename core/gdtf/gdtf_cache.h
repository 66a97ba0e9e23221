#pragma once
// The process-wide cache of loaded GDTF fixture-type archives and the
// accessors through which the rest of the system reads them by path.
//
// An archive is identified by its file name and a 64-bit FNV-1a hash of its
// whole content: copies under the same name share one entry, a file rewritten
// in place is loaded afresh. Failed loads are remembered under their key.
// Every entry keeps its extraction folder (the geometry loaders read model
// files from it); the folders are removed when an entry is dropped and when
// the cache is destroyed at exit.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/console_sink.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_dmx.h"
#include "core/scene/mesh.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// One loaded archive. Pointers to an entry (and into its document) are valid
// only while GdtfCache::mutex is held.
struct GdtfCacheEntry {
    GdtfCacheEntry();
    ~GdtfCacheEntry();
    GdtfCacheEntry(GdtfCacheEntry&&) noexcept;
    GdtfCacheEntry& operator=(GdtfCacheEntry&&) noexcept;

    int64_t lastWriteTime = 0;                        // archive's last-write time at load (file clock ticks)
    std::string extractionFolder;                     // absolute path of the extracted files
    std::unique_ptr<tinyxml2::XMLDocument> document;  // the parsed description.xml
    tinyxml2::XMLElement* fixtureType = nullptr;      // FixtureType element inside document
    std::vector<std::string> modeNames;
    std::unordered_map<std::string, std::vector<GdtfChannelInfo>> channelsByMode;
    std::unordered_map<std::string, int> channelCountByMode;
    std::unordered_map<std::string, Mesh> meshCache;  // model file path to its mesh at the file's own size
    std::string fixtureTypeName;
    bool physicalLoaded = false;
    float weight = 0.0f;            // kilograms
    float powerConsumption = 0.0f;  // watts
    bool colorLoaded = false;
    std::string modelColor;  // "#RRGGBB" of the first model, or empty
    std::set<std::string> reportedMissingModels;
    std::set<std::string> failedModelFiles;
    std::set<std::string> reportedModelsWithoutFile;
    bool reportedGeometryCap = false;  // the geometry loaders warned of too many geometries
    uint64_t noGeometryCount = 0;
};

class GdtfPreload;

class GdtfCache {
public:
    static GdtfCache& Instance();

    // Guards every member below and every entry. Recursive, so a holder may
    // call an accessor again.
    std::recursive_mutex mutex;
    std::unordered_map<std::string, GdtfCacheEntry> entries;
    std::unordered_map<std::string, int64_t> failedKeys;  // key to the file's last-write time
    std::unordered_map<std::string, std::string> failureMessages;
    std::unordered_map<std::string, unsigned> failureReportCounts;  // used by the geometry loaders
    // The loads prepared ahead for the running import, if any.
    GdtfPreload* preload = nullptr;

    // Drops the entry and any remembered failure of a key, removing the
    // entry's extraction folder. The caller holds mutex.
    void Drop(const std::string& key);
    // Drops every entry and remembered failure (folders removed).
    void Clear();

    GdtfCache(const GdtfCache&) = delete;
    GdtfCache& operator=(const GdtfCache&) = delete;

private:
    GdtfCache() = default;
    ~GdtfCache();
};

// The cache key of an archive ("file name|16 hex digits of FNV-1a of the
// whole file"). False with the message of the failing step ("Empty GDTF
// path", "Cannot resolve absolute GDTF path", "Cannot read GDTF file
// metadata", "Cannot open GDTF file for hashing"). absolutePath and
// lastWriteTime receive what the lookup found.
//
// The hash of a file is remembered per absolute path together with the
// file's size, modification time, device and inode; the file is read and
// hashed again only when one of them changed, otherwise the key costs a
// stat. Inside a GdtfKeyMemoScope a path's key is looked up once.
bool ComputeGdtfCacheKey(const std::string& path, std::string& key, std::string& error,
                         std::string* absolutePath = nullptr, int64_t* lastWriteTime = nullptr);

// How many times a GDTF file was opened to hash its content (since the
// start of the process): lets tests see that a file is read once.
uint64_t GdtfContentHashCount();

// For its lifetime on the calling thread (one import or export), the key of
// each path is computed once and then answered from memory, failures
// included. A scope inside another one leaves the outer memo in charge.
class GdtfKeyMemoScope {
public:
    GdtfKeyMemoScope();
    ~GdtfKeyMemoScope();
    GdtfKeyMemoScope(const GdtfKeyMemoScope&) = delete;
    GdtfKeyMemoScope& operator=(const GdtfKeyMemoScope&) = delete;

    struct Memo;

private:
    std::unique_ptr<Memo> memo_;
};

// 64-bit FNV-1a of the bytes, continuing from hash.
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);

// The entry of the archive at path, loading it on first use; null on failure.
// Each output may be null. The caller must hold GdtfCache::Instance().mutex.
// Throws std::filesystem::filesystem_error when no scratch folder can be made.
GdtfCacheEntry* GetOrLoadGdtf(const std::string& path, bool* failureWasCached = nullptr, bool* cacheHit = nullptr,
                              std::string* error = nullptr, std::string* key = nullptr);

// After this application rewrote the archive at path leaving its models as
// they were (plan symbols written into it): the entry loaded for the
// content before, under `previousKey`, serves the new content under its new
// key, with its description parsed from `description` (the text written),
// so that the next reader neither unpacks nor parses the file again. The
// entry's folder keeps the model files. False, changing nothing, when no
// entry has that key, the new key cannot be computed, equals it or is known
// already, or the description does not parse to a FixtureType.
bool CarryGdtfEntryToRewrittenFile(const std::string& path, const std::string& previousKey,
                                   const std::string& description);

// Loads GDTF files ahead of their first use on a pool of worker threads
// (at most `threads`; 0 takes the core count, at most 8). While the preload
// lives, GetOrLoadGdtf takes a file's prepared load when it would load the
// file itself (waiting for the worker when it is not done yet), writes the
// load's console lines at that moment and stores the entry or the failure
// as its own load would: results, failures and lines come in the same
// order as without the preload. Files whose content the cache knows
// already are not loaded again. Loads never asked for are discarded with
// their folders when the preload ends. Construct and destroy it on the
// thread that uses the cache; nothing is loaded ahead while parallel
// loading is switched off.
class GdtfPreload {
public:
    explicit GdtfPreload(unsigned threads = 0);
    ~GdtfPreload();
    GdtfPreload(const GdtfPreload&) = delete;
    GdtfPreload& operator=(const GdtfPreload&) = delete;

    // Queues the file at path for loading and for the fixture-type
    // classifier.
    void Add(const std::string& path);

    // A load done by a worker.
    struct Result {
        GdtfCacheEntry entry;
        std::string failure;  // empty when loaded
        std::vector<console_sink::Line> consoleLines;
        std::vector<std::string> warnings;  // about the file's modes, logged when taken
        std::exception_ptr error;           // raised by the load
    };
    // The prepared load of the file at absolutePath when its content has
    // the key; nothing when it was not queued, not loaded or has changed.
    // Called by GetOrLoadGdtf with the cache lock held.
    std::optional<Result> Take(const std::string& absolutePath, const std::string& key);
    // The classifier's verdict on the file at path when it was queued
    // (waiting for the worker); nothing when it was not.
    std::optional<FixtureCategoryResult> TakeClassification(const std::string& path);

private:
    struct Item;
    void Work();

    bool installed_ = false;
    unsigned maxThreads_ = 0;
    GdtfPreload* previous_ = nullptr;
    std::unordered_set<std::string> knownKeys_;  // in the cache when the preload began
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Item>> items_;
    // A file's load, or its classification.
    struct Task {
        Item* item = nullptr;
        bool classify = false;
    };
    std::vector<Task> tasks_;
    std::size_t next_ = 0;  // first task no worker has taken
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Switches loading ahead on worker threads on (the default) or off, for the
// whole process: with it off, every load runs on the thread that asks.
void SetGdtfParallelLoading(bool enabled);
bool GdtfParallelLoading();

// ClassifyFixtureType of the file at path, from the running import's
// preload when it classified the file already.
FixtureCategoryResult ClassifyGdtfFile(const std::string& path);

// Accessors: each takes the cache lock for its call and returns copies.
std::string GetGdtfFixtureTypeName(const std::string& path);
std::vector<std::string> GetGdtfModeNames(const std::string& path);
// The footprint of a mode: the DMX slots it spans in its first break, its
// geometry references' instances included (see GdtfModeLayout); -1 when the
// archive does not load, the mode name is empty or the mode is unknown.
int GetGdtfModeChannelCount(const std::string& path, const std::string& modeName);
std::vector<GdtfChannelInfo> GetGdtfModeChannels(const std::string& path, const std::string& modeName);
// True with weight (kg) and power (W) for every archive that loads (0 when
// the file states none); false with both 0 otherwise.
bool GetGdtfPhysicalProperties(const std::string& path, float& weight, float& powerConsumption);
std::string GetGdtfModelColor(const std::string& path);
