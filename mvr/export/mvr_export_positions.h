#pragma once
// Hanging positions of an MVR export. Every object's "Position" reference
// must name a canonical uuid that the scene's "AUXData" defines, while the
// scene may hold legacy (non-canonical) references and positions known only
// by name. These tables turn them into canonical, unique uuids, reached by
// reference or by name, for one export.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct MvrScene;

// Text keys to text values, iterated in the order the keys were first set.
class OrderedTextMap {
public:
    const std::string* Find(const std::string& key) const;
    bool Contains(const std::string& key) const { return Find(key) != nullptr; }
    // Sets the value; a key already present keeps its place.
    void Set(const std::string& key, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

struct ExportPositionMaps {
    // Position reference as stored in the scene -> canonical uuid written for it.
    std::unordered_map<std::string, std::string> legacy;
    // Canonical uuid -> position name (may be empty); the AUXData Position
    // elements, in this order.
    OrderedTextMap nameByUuid;
    // Position name -> canonical uuid.
    std::unordered_map<std::string, std::string> uuidByName;
    // Every position uuid handed out.
    std::unordered_set<std::string> used;
};

// The canonical form of the candidate when it is not used yet, else the
// first name-based uuid of seed + "#0", "#1", ... that is free; recorded as
// used.
std::string MakeUniqueExportUuid(std::unordered_set<std::string>& used, const std::string& candidate,
                                 const std::string& seed);

// Records the position one object refers to (reference and name), so that
// positions known only by an object's reference or name are defined too.
void RegisterPositionReference(ExportPositionMaps& maps, const std::string& reference, std::string name);

// The canonical uuid to write as the object's Position, or empty for none.
std::string ResolveExportPosition(const ExportPositionMaps& maps, const std::string& reference,
                                  const std::string& name);

// The position tables of a scene: its position table (each uuid canonical
// and unique, legacy ones converted with a WARN line), then the references
// of every fixture, truss and support, in that order.
ExportPositionMaps BuildExportPositionMaps(const MvrScene& scene);
