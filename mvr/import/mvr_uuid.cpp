/*
 * Gives imported objects their uuids and resolves the references that name positions.
 * ResolveObjectUuid takes an object's own uuid when it is valid and free, and otherwise derives
 * one from a seed; what it registers in the shared ImportUuidState makes its results depend on the
 * order of calls. LogUuidCollisions reports the collisions gathered there, so it belongs after the
 * last object. ResolveMemberUuid works out an element's uuid again for a group without registering
 * it, and can reuse what the state remembers of the last object. ResolvePositionReference may add
 * entries to the scene's positions.
 */
#include "mvr/import/mvr_uuid.h"

#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_import_log.h"

namespace {

std::string TrimmedAttribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? Trim(value) : std::string();
}

}  // namespace

// The same kind, layer and matrix must be passed for an object and for its group membership, or
// the two fallback uuids differ.
std::string MakeUuidSeed(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                         const Matrix& world, const std::string& rawUuid) {
    return "mvr:" + kind + ":" + layer + ":" + TrimmedAttribute(element, "name") + ":" + MatrixToString(world) + ":" +
           rawUuid;
}

std::string ResolveObjectUuid(ImportUuidState& state, const std::string& kind, const tinyxml2::XMLElement& element,
                              const std::string& layer, const Matrix& world) {
    const char* uuidText = element.Attribute("uuid");
    const std::string raw = uuidText ? Trim(uuidText) : std::string();
    std::string result = NormalizeUuid(raw);
    state.lastHadUuid = uuidText != nullptr;
    state.lastUuidText.assign(uuidText ? uuidText : "");
    // Stored before any fallback, so it stays empty for a missing or invalid uuid.
    state.lastCanonical.assign(result);
    // The seed (which formats the placement) is only needed for a fallback.
    std::string seed;
    if (result.empty()) {
        if (!raw.empty())
            LogMessage(Logger::WARN,
                       "MVR import: " + kind + " UUID '" + raw + "' is invalid. Applying deterministic fallback.");
        seed = MakeUuidSeed(kind, element, layer, world, raw);
        result = MakeNameBasedUuid(seed);
    }
    // Registered at once when free: one look-up for most objects.
    if (!state.used.insert(result).second) {
        // A built seed starts with "mvr:", so an empty one means the uuid was valid and no
        // fallback has needed the seed yet.
        if (seed.empty())
            seed = MakeUuidSeed(kind, element, layer, world, raw);
        // The size is taken before the push below, so it is the index of the entry about to be
        // added.
        const auto [index, first] = state.collisionIndex.try_emplace(result, state.collisions.size());
        if (first)
            state.collisions.push_back({kind, result, 0});
        ++state.collisions[index->second].count;
        // The suffixes tried for this seed before are all taken (the set
        // only grows): go on from the first one not tried.
        unsigned long& next = state.nextSuffix.try_emplace(seed, 1).first->second;
        // Three identical objects with the valid uuid U: the first keeps U, the second gets the
        // uuid of seed + "#1", the third starts at "#2"; the count for U ends at 2.
        for (;; ++next) {
            std::string candidate = MakeNameBasedUuid(seed + "#" + std::to_string(next));
            if (state.used.insert(candidate).second) {
                result = std::move(candidate);
                // `next` refers into the map, so this step past the suffix just used is kept for
                // the next claimant.
                ++next;
                break;
            }
        }
    }
    state.lastResolved = result;
    return result;
}

void LogUuidCollisions(const ImportUuidState& state) {
    for (const ImportUuidState::Collision& collision : state.collisions) {
        std::string text = "MVR import: UUID collision for " + collision.kind + " '" + collision.uuid +
                           "'. Applying controlled fallback UUID.";
        if (collision.count > 1)
            text += " " + FormatCountWithSeparators(collision.count) + " more objects share it.";
        LogMessage(Logger::WARN, text);
    }
}

std::string ResolveMemberUuid(const std::string& kind, const tinyxml2::XMLElement& element, const std::string& layer,
                              const Matrix& world) {
    const std::string raw = TrimmedAttribute(element, "uuid");
    std::string canonical = NormalizeUuid(raw);
    if (!canonical.empty())
        return canonical;
    return MakeNameBasedUuid(MakeUuidSeed(kind, element, layer, world, raw));
}

std::string ResolveMemberUuid(const ImportUuidState& state, const std::string& kind,
                              const tinyxml2::XMLElement& element, const std::string& layer, const Matrix& world) {
    const char* uuidText = element.Attribute("uuid");
    // Compares the untrimmed texts, which spares normalizing again. An empty canonical form must
    // take the full path, as the fallback needs this element's seed.
    if (uuidText && state.lastHadUuid && !state.lastCanonical.empty() && state.lastUuidText == uuidText)
        return state.lastCanonical;
    return ResolveMemberUuid(kind, element, layer, world);
}

std::string ResolvePositionReference(const std::unordered_map<std::string, std::string>& aliases, MvrScene& scene,
                                     const std::string& reference) {
    if (reference.empty())
        return {};
    const auto alias = aliases.find(reference);
    const std::string& key = alias != aliases.end() ? alias->second : reference;
    std::string candidate = NormalizeUuid(key);
    // A reference that is no uuid serves as the key unchanged.
    if (candidate.empty())
        candidate = key;
    if (const auto it = scene.positions.find(candidate); it != scene.positions.end())
        return it->second;
    // Stored under the resolved key but named by the reference as given, so later references with
    // the same key find this first name.
    scene.positions[candidate] = reference;
    return reference;
}

std::string ReadClassing(const tinyxml2::XMLElement& element) {
    const tinyxml2::XMLElement* classing = element.FirstChildElement("Classing");
    return classing && classing->GetText() ? Trim(classing->GetText()) : std::string();
}
