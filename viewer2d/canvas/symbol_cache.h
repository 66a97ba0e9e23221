#pragma once
// Cached 2D symbols of one renderer: a drawing shared by many items (every
// fixture of a type, every truss of a model, seen from one side) is recorded
// once under a SymbolKey and placed by "SymbolInstance" commands. Replayers
// resolve those ids through an immutable snapshot of the cache.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene/symbol_view_kind.h"
#include "viewer2d/canvas/command_buffer.h"

struct SymbolKey {
    std::string modelKey;
    SymbolViewKind viewKind = SymbolViewKind::Top;
    // 1 for the plain drawing, 0x01000000 + 0xRRGGBB for one in a single colour.
    std::uint32_t variant = 1;

    bool operator==(const SymbolKey&) const = default;
};

struct SymbolKeyHash {
    std::size_t operator()(const SymbolKey& key) const;
};

struct SymbolDefinition {
    SymbolKey key;
    std::uint32_t id = 0;                                 // from 1 upwards within one cache; 0 is never valid
    std::array<float, 4> bounds{0.0f, 0.0f, 0.0f, 0.0f};  // minX, minY, maxX, maxY in symbol metres
    CommandBuffer buffer;
};

// Symbol id to a copy of its definition, shared and never changed.
using SymbolSnapshot = std::shared_ptr<const std::unordered_map<std::uint32_t, SymbolDefinition>>;

// The symbol ids a recording places (its SymbolInstance commands), each
// once, in the order they first come.
std::vector<std::uint32_t> PlacedSymbolIds(const CommandBuffer& buffer);

class SymbolCache {
public:
    using Creator = std::function<SymbolDefinition(const SymbolKey& key, std::uint32_t id)>;

    // The definition stored under `key`; on a miss the next id is taken (also
    // when the creator throws) and the creator's definition, or an empty one,
    // is stored with this key and, unless the creator set one, this id. The
    // reference stays valid until Clear.
    const SymbolDefinition& GetOrCreate(const SymbolKey& key, const Creator& creator);
    // Forgets every definition; ids start at 1 again.
    void Clear();
    SymbolSnapshot Snapshot() const;
    // A snapshot of only the definitions `keep` selects and of every symbol
    // those place in turn (their SymbolInstance commands, at any depth), so
    // that each of them replays as it does from the whole cache; ids and
    // drawings as in the cache. A view that shows a few of the symbols keeps
    // those instead of a copy of all.
    SymbolSnapshot Snapshot(const std::function<bool(const SymbolDefinition&)>& keep) const;
    // The definitions moved into a snapshot, without a copy; the cache is
    // left empty (as after Clear) with its memory given back.
    SymbolSnapshot TakeSnapshot();

private:
    std::unordered_map<SymbolKey, SymbolDefinition, SymbolKeyHash> definitions_;
    std::uint32_t nextId_ = 1;
};
