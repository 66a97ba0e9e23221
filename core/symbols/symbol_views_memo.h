#pragma once
// The plan symbols made in this session, kept by what they were made from:
// the bytes of the fixture type's GDTF file, the fixture's mode and its
// scale. A type that comes back unchanged (the same rig loaded again as a
// project, the same file in another scene) gets the views it had without a
// second capture; a changed file, mode or scale is captured anew.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/symbols/symbol_views.h"

class SymbolViewsMemo {
public:
    // What the views of `fixture` are made from when its type's GDTF is
    // `gdtfPath`; nothing when that file cannot be read.
    static std::optional<std::string> KeyFor(const std::string& gdtfPath, const Fixture& fixture);

    // The views kept under `key`, or null.
    const std::vector<TracedSymbolView>* Find(const std::string& key) const;
    // Keeps `views` under `key`; the oldest half goes once more than
    // kCapacity keys are kept.
    void Remember(const std::string& key, std::vector<TracedSymbolView> views);
    void Clear();
    std::size_t Size() const { return views_.size(); }

    static constexpr std::size_t kCapacity = 256;

private:
    std::unordered_map<std::string, std::vector<TracedSymbolView>> views_;
    std::unordered_map<std::string, std::size_t> order_;
    std::size_t next_ = 0;
};
