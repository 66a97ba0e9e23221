/*
 * Builds the tables that give each hanging position one canonical uuid and looks up the uuid to
 * write for an object. BuildExportPositionMaps enters the scene's own positions first, then
 * indexes them by name, and only then registers the references of the objects, which depend on
 * both. ResolveExportPosition reads the finished tables and creates nothing, so it has to come
 * after the build.
 */
#include "mvr/export/mvr_export_positions.h"

#include "core/scene/scene_types.h"
#include "core/base/uuid_utils.h"
#include "mvr/export/mvr_export_helpers.h"

// The pointer leads into the entry vector; a later Set that adds a key may move the entries and
// leave it dangling.
const std::string* OrderedTextMap::Find(const std::string& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void OrderedTextMap::Set(const std::string& key, const std::string& value) {
    // The current size is the index that a new entry will get. Entries are never removed, so
    // stored indexes stay right.
    const auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) {
        entries_.emplace_back(key, value);
    } else {
        entries_[it->second].second = value;
    }
}

std::string MakeUniqueExportUuid(std::unordered_set<std::string>& used, const std::string& candidate,
                                 const std::string& seed) {
    std::string uuid = NormalizeUuid(candidate);
    // An empty or taken candidate leads to seed + "#0", then "#1" and so on. Name-based uuids
    // depend on their text alone, so the same seeds in the same order give the same result in each
    // export.
    for (unsigned n = 0; uuid.empty() || used.count(uuid) != 0; ++n) {
        uuid = MakeNameBasedUuid(seed + "#" + std::to_string(n));
    }
    used.insert(uuid);
    return uuid;
}

// Tries three cases in turn: a reference already converted, one with a canonical form, and a
// position known by name alone. In the first two, a different name already recorded for the uuid
// takes the place of the object's name.
void RegisterPositionReference(ExportPositionMaps& maps, const std::string& reference, std::string name) {
    if (const auto legacy = maps.legacy.find(reference); legacy != maps.legacy.end()) {
        const std::string& canonical = legacy->second;
        if (!name.empty()) {
            if (const std::string* known = maps.nameByUuid.Find(canonical); known && *known != name) {
                name = *known;
            }
            maps.uuidByName[name] = canonical;
        }
        return;
    }
    if (const std::string uuid = NormalizeUuid(reference); !uuid.empty()) {
        if (const std::string* known = maps.nameByUuid.Find(uuid)) {
            if (!name.empty() && *known != name) {
                name = *known;
            }
        } else {
            maps.nameByUuid.Set(uuid, name);
            maps.used.insert(uuid);
        }
        if (!name.empty()) {
            // A name that already leads to some uuid keeps it.
            maps.uuidByName.try_emplace(name, uuid);
        }
        return;
    }
    // Without a name there is nothing to define the position by, and a known name already has its
    // uuid.
    if (name.empty() || maps.uuidByName.count(name) != 0) {
        return;
    }
    // The seed holds only the name, so it does not depend on which object mentions the position
    // first.
    const std::string uuid = MakeUniqueExportUuid(maps.used, "", "mvr:position:name:" + name);
    maps.nameByUuid.Set(uuid, name);
    maps.uuidByName[name] = uuid;
    if (!reference.empty()) {
        LogExportWarning("MVR export normalized legacy Position uuid '" + reference + "' -> '" + uuid + "' (name='" +
                         name + "')");
    }
}

// Follows the same order as the registration: converted reference, canonical reference, then name.
// An object with an unusable reference and an unknown or empty name gets no position.
std::string ResolveExportPosition(const ExportPositionMaps& maps, const std::string& reference,
                                  const std::string& name) {
    if (const auto legacy = maps.legacy.find(reference); legacy != maps.legacy.end()) {
        return legacy->second;
    }
    if (const std::string uuid = NormalizeUuid(reference); !uuid.empty() && maps.nameByUuid.Contains(uuid)) {
        return uuid;
    }
    if (name.empty()) {
        return {};
    }
    const auto byName = maps.uuidByName.find(name);
    if (byName == maps.uuidByName.end()) {
        return {};
    }
    if (!reference.empty() && reference != byName->second) {
        LogExport(Logger::INFO, "MVR export remapped non-canonical Position '" + reference + "' to '" + byName->second +
                                    "' by name '" + name + "'");
    }
    return byName->second;
}

ExportPositionMaps BuildExportPositionMaps(const MvrScene& scene) {
    ExportPositionMaps maps;
    for (const std::string& uuid : KeysInReadOrder(scene.positions, scene.positionOrder)) {
        const std::string name = TrimWhitespace(scene.positions.at(uuid));
        const std::string canonical = NormalizeUuid(uuid);
        if (!canonical.empty()) {
            // Two keys that differ only in letter case share one canonical form. The first in read
            // order keeps it, and the second gets a uuid made from the seed.
            const std::string exportUuid =
                MakeUniqueExportUuid(maps.used, canonical, "mvr:position:canonical:" + canonical + ":" + name);
            maps.nameByUuid.Set(exportUuid, name);
            // Also holds for a canonical key whose uuid was taken; the entry leads references in
            // the old spelling to the new uuid.
            if (exportUuid != uuid) {
                maps.legacy[uuid] = exportUuid;
            }
            continue;
        }
        const std::string exportUuid = MakeUniqueExportUuid(maps.used, "", "mvr:position:legacy:" + uuid + ":" + name);
        // A position without a name takes its old reference as its name, so that text still
        // appears in the export.
        const std::string recorded = name.empty() ? uuid : name;
        maps.nameByUuid.Set(exportUuid, recorded);
        maps.legacy[uuid] = exportUuid;
        LogExportWarning("MVR export converted legacy Position uuid '" + uuid + "' to canonical '" + exportUuid +
                         "' (name='" + recorded + "')");
    }
    for (const auto& [uuid, name] : maps.nameByUuid.Entries()) {
        if (!name.empty()) {
            // When several positions share a name, the last one in entry order is the one reached
            // by name.
            maps.uuidByName[name] = uuid;
        }
    }
    for (const auto& [key, fixture] : scene.fixtures) {
        RegisterPositionReference(maps, fixture.position, fixture.positionName);
    }
    for (const auto& [key, truss] : scene.trusses) {
        RegisterPositionReference(maps, truss.position, truss.positionName);
    }
    for (const auto& [key, support] : scene.supports) {
        RegisterPositionReference(maps, support.position, support.positionName);
    }
    return maps;
}
