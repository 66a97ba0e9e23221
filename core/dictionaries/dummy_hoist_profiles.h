#pragma once
// Dummy hoist profiles: named presets of chain hoists (motor name, maker,
// model, load capacity, own weight, hoist function) that a support can take
// its motor data from when no real motor fixture is linked. They live in
// "dummy_profiles.json" of the library's "hoists" folder, a JSON array of
// objects, which the program only reads. Each call reads the file again, so
// a changed file is seen by the next lookup. GUI thread; no locks.

#include <optional>
#include <string>
#include <vector>

struct DummyHoistProfile {
    std::string id;
    std::string displayName;
    std::string motorName;
    std::string motorManufacturer;
    std::string motorModel;
    float capacityKg = 0.0f;
    float weightKg = 0.0f;
    std::string hoistFunction = "Lighting";

    bool operator==(const DummyHoistProfile&) const = default;
};

// The profiles of the library's file in file order; only objects with a
// non-empty "id" and "displayName" count. Texts are kept exactly as written;
// "capacityKg" and "weightKg" read as 0 unless they are JSON numbers;
// "hoistFunction" is normalised (missing or empty gives "Lighting"). A
// missing file, a root other than an array, a file that is no valid JSON or
// a text member of another JSON type give the empty list; the last two are
// logged once as a WARN naming the file.
std::vector<DummyHoistProfile> LoadDummyHoistProfiles();

// The first profile whose display name equals `displayName` byte for byte;
// nothing for an empty text (without reading the file).
std::optional<DummyHoistProfile> FindDummyHoistProfileByName(const std::string& displayName);

// The first profile whose id equals `id` byte for byte; nothing for an empty
// text.
std::optional<DummyHoistProfile> FindDummyHoistProfileById(const std::string& id);
