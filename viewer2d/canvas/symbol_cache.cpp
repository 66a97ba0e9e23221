/*
 * Keeps one symbol definition per key and hands out snapshots indexed by symbol id, the number
 * that placement commands carry. GetOrCreate fills the cache; a snapshot then either copies the
 * definitions or, with TakeSnapshot, moves them out and leaves the cache empty. Clear and
 * TakeSnapshot restart the ids at 1, so an id has meaning only together with the snapshot it
 * belongs to.
 */
#include "viewer2d/canvas/symbol_cache.h"

#include <unordered_set>

std::size_t SymbolKeyHash::operator()(const SymbolKey& key) const {
    std::uint64_t h = std::hash<std::string>{}(key.modelKey);
    for (const std::uint32_t value : {static_cast<std::uint32_t>(key.viewKind), key.variant}) {
        const std::uint64_t v = std::hash<std::uint32_t>{}(value);
        h ^= v + 0x9e3779b9ull + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

const SymbolDefinition& SymbolCache::GetOrCreate(const SymbolKey& key, const Creator& creator) {
    if (const auto found = definitions_.find(key); found != definitions_.end()) {
        return found->second;
    }
    // The id is used up before the creator runs, so a creator that requests another symbol from
    // this cache gets a different id for it.
    const std::uint32_t id = nextId_++;
    SymbolDefinition definition = creator ? creator(key, id) : SymbolDefinition{};
    definition.key = key;
    // An id of 0 counts as not set; a nonzero id chosen by the creator is kept.
    if (definition.id == 0) {
        definition.id = id;
    }
    return definitions_.emplace(key, std::move(definition)).first->second;
}

void SymbolCache::Clear() {
    definitions_.clear();
    nextId_ = 1;
}

SymbolSnapshot SymbolCache::TakeSnapshot() {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    map->reserve(definitions_.size());
    for (auto& [key, definition] : definitions_) {
        // Read before the definition is moved from.
        const std::uint32_t id = definition.id;
        map->emplace(id, std::move(definition));
    }
    std::unordered_map<SymbolKey, SymbolDefinition, SymbolKeyHash>().swap(definitions_);
    nextId_ = 1;
    return map;
}

SymbolSnapshot SymbolCache::Snapshot() const {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    map->reserve(definitions_.size());
    for (const auto& [key, definition] : definitions_) {
        map->emplace(definition.id, definition);
    }
    return map;
}

std::vector<std::uint32_t> PlacedSymbolIds(const CommandBuffer& buffer) {
    std::vector<std::uint32_t> ids;
    std::unordered_set<std::uint32_t> seen;
    for (const CanvasCommand& command : buffer.commands) {
        if (const auto* instance = std::get_if<SymbolInstanceCommand>(&command)) {
            // Insertion succeeds for the first sighting only, so ids keep the order of first
            // placement: 3, 1, 3 gives 3, 1.
            if (seen.insert(instance->symbolId).second) {
                ids.push_back(instance->symbolId);
            }
        }
    }
    return ids;
}

// If a kept symbol places B and B places C, all three are included. An empty `keep` selects
// nothing.
SymbolSnapshot SymbolCache::Snapshot(const std::function<bool(const SymbolDefinition&)>& keep) const {
    auto map = std::make_shared<std::unordered_map<std::uint32_t, SymbolDefinition>>();
    std::unordered_map<std::uint32_t, const SymbolDefinition*> byId;
    byId.reserve(definitions_.size());
    std::vector<const SymbolDefinition*> pending;
    for (const auto& [key, definition] : definitions_) {
        byId.emplace(definition.id, &definition);
        if (keep && keep(definition)) {
            pending.push_back(&definition);
        }
    }
    // The kept symbols first, then whatever they place that is not in yet.
    while (!pending.empty()) {
        const SymbolDefinition* definition = pending.back();
        pending.pop_back();
        // A symbol already in the map is not expanded again, which ends the loop even if symbols
        // place each other.
        if (!map->emplace(definition->id, *definition).second) {
            continue;
        }
        for (const std::uint32_t id : PlacedSymbolIds(definition->buffer)) {
            const auto placed = byId.find(id);
            // Ids that the cache does not hold are skipped.
            if (placed != byId.end() && !map->count(id)) {
                pending.push_back(placed->second);
            }
        }
    }
    return map;
}
