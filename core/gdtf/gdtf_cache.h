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

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

    int64_t lastWriteTime = 0;                    // archive's last-write time at load (file clock ticks)
    std::string extractionFolder;                 // absolute path of the extracted files
    std::unique_ptr<tinyxml2::XMLDocument> document;  // the parsed description.xml
    tinyxml2::XMLElement* fixtureType = nullptr;  // FixtureType element inside document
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

// The cache key of an archive ("file name|16 hex digits of FNV-1a"), reading
// and hashing the whole file. False with the message of the failing step
// ("Empty GDTF path", "Cannot resolve absolute GDTF path", "Cannot read GDTF
// file metadata", "Cannot open GDTF file for hashing"). absolutePath and
// lastWriteTime receive what the lookup found.
bool ComputeGdtfCacheKey(const std::string& path, std::string& key, std::string& error,
                         std::string* absolutePath = nullptr, int64_t* lastWriteTime = nullptr);

// 64-bit FNV-1a of the bytes, continuing from hash.
uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull);

// The entry of the archive at path, loading it on first use; null on failure.
// Each output may be null. The caller must hold GdtfCache::Instance().mutex.
// Throws std::filesystem::filesystem_error when no scratch folder can be made.
GdtfCacheEntry* GetOrLoadGdtf(const std::string& path, bool* failureWasCached = nullptr, bool* cacheHit = nullptr,
                              std::string* error = nullptr, std::string* key = nullptr);

// Accessors: each takes the cache lock for its call and returns copies.
std::string GetGdtfFixtureTypeName(const std::string& path);
std::vector<std::string> GetGdtfModeNames(const std::string& path);
// The footprint of a mode (channels that take a DMX address); -1 when the
// archive does not load, the mode name is empty or the mode is unknown.
int GetGdtfModeChannelCount(const std::string& path, const std::string& modeName);
std::vector<GdtfChannelInfo> GetGdtfModeChannels(const std::string& path, const std::string& modeName);
// True with weight (kg) and power (W) for every archive that loads (0 when
// the file states none); false with both 0 otherwise.
bool GetGdtfPhysicalProperties(const std::string& path, float& weight, float& powerConsumption);
std::string GetGdtfModelColor(const std::string& path);
