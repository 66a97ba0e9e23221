#include "core/gdtf/gdtf_cache.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_description.h"
#include "core/gdtf/gdtf_log.h"

namespace fs = std::filesystem;

GdtfCacheEntry::GdtfCacheEntry() = default;
GdtfCacheEntry::~GdtfCacheEntry() = default;
GdtfCacheEntry::GdtfCacheEntry(GdtfCacheEntry&&) noexcept = default;
GdtfCacheEntry& GdtfCacheEntry::operator=(GdtfCacheEntry&&) noexcept = default;

GdtfCache& GdtfCache::Instance() {
    static GdtfCache cache;
    return cache;
}

GdtfCache::~GdtfCache() { Clear(); }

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

uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool ComputeGdtfCacheKey(const std::string& path, std::string& key, std::string& error, std::string* absolutePath,
                         int64_t* lastWriteTime) {
    if (path.empty()) {
        error = "Empty GDTF path";
        return false;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) {
        error = "Cannot resolve absolute GDTF path";
        return false;
    }
    const auto writeTime = fs::last_write_time(absolute, ec);
    if (ec) {
        error = "Cannot read GDTF file metadata";
        return false;
    }
    std::ifstream in(absolute, std::ios::binary);
    if (!in) {
        error = "Cannot open GDTF file for hashing";
        return false;
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[4096];
    while (in) {
        in.read(buffer, sizeof(buffer));
        const std::streamsize n = in.gcount();
        if (n <= 0) {
            break;
        }
        hash = Fnv1a64(buffer, static_cast<size_t>(n), hash);
    }
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016" PRIx64, hash);
    key = absolute.filename().string() + "|" + hex;
    if (absolutePath) {
        *absolutePath = absolute.string();
    }
    if (lastWriteTime) {
        *lastWriteTime = static_cast<int64_t>(writeTime.time_since_epoch().count());
    }
    return true;
}

namespace {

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
    if (key) {
        *key = cacheKey;
    }

    GdtfCache& cache = GdtfCache::Instance();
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

    const auto remember = [&](const std::string& failure) -> GdtfCacheEntry* {
        // Logged once: later calls answer from the remembered failure.
        LogGdtfWarning(failure.rfind("GDTF: ", 0) == 0 ? failure : "GDTF: " + failure + ": " + absolutePath);
        cache.failedKeys[cacheKey] = lastWriteTime;
        cache.failureMessages[cacheKey] = error ? failure : std::string("unknown error");
        return fail(failure);
    };

    GdtfCacheEntry entry;
    entry.lastWriteTime = lastWriteTime;
    {
        GdtfExtractReport report;
        GdtfExtractOptions options;
        options.report = &report;
        GdtfExtractionScope scope(absolutePath, options);
        if (!scope.extracted) {
            return remember("Unable to extract GDTF archive (corrupted or unreadable file)");
        }
        entry.document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
        std::string failure;
        if (!LoadExtractedGdtfDescription(scope.extractionFolder, absolutePath, report, *entry.document, failure)) {
            return remember(failure);
        }
        entry.fixtureType = const_cast<tinyxml2::XMLElement*>(FindFixtureType(*entry.document));
        if (!entry.fixtureType) {
            return remember("GDTF description.xml is missing a <FixtureType> element");
        }
        entry.extractionFolder = std::move(scope.extractionFolder);
        scope.extractionFolder.clear();
    }

    entry.fixtureTypeName = ReadGdtfFixtureTypeName(entry.fixtureType);
    GdtfDmxTables tables;
    ReadGdtfDmxModes(entry.fixtureType, tables, absolutePath);
    for (const std::string& warning : tables.warnings) {
        LogGdtfWarning(warning);
    }
    entry.modeNames = std::move(tables.modeNames);
    entry.channelsByMode = std::move(tables.channelsByMode);
    entry.channelCountByMode = std::move(tables.channelCountByMode);
    ReadGdtfPhysicalProperties(entry.fixtureType, entry.weight, entry.powerConsumption);
    entry.physicalLoaded = true;
    entry.modelColor = ComputeGdtfModelColor(entry.fixtureType);
    entry.colorLoaded = true;

    auto [stored, inserted] = cache.entries.emplace(cacheKey, std::move(entry));
    (void)inserted;
    return &stored->second;
}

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
    if (auto channels = entry->channelsByMode.find(modeName); channels != entry->channelsByMode.end()) {
        return static_cast<int>(channels->second.size());
    }
    return -1;
}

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
