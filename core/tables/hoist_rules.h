#pragma once
// The rules every view applies to hoists (the scene's supports): how close a
// load is to the capacity, which motor, capacity, weight and function a hoist
// effectively has once inherited values are filled in (and where each came
// from), and the order of hoist rows. No window; the hoist table, the
// rigging panel and the 3D labels share them.

#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"

struct DummyHoistProfile;

// Default values a hoist may inherit, from a linked motor fixture or a dummy
// preset. A text counts when not empty, a number when greater than 0.
struct HoistPropertySource {
    std::string motorName;
    std::string motorManufacturer;
    std::string motorModel;
    float capacityKg = 0.0f;
    float weightKg = 0.0f;
    std::string hoistFunction;
};

// The values a hoist effectively has and where each came from: "Manual"
// (the user's own), "Inherited" (may be filled, or came from a preset) or
// "Fixture" (came from the linked motor fixture).
struct HoistEffectiveProperties {
    std::string motorName;
    std::string motorManufacturer;
    std::string motorModel;
    float capacityKg = 0.0f;
    float weightKg = 0.0f;
    std::string hoistFunction = "Lighting";
    std::string valueSource = "Inherited";
    std::string motorNameSource = "Inherited";
    std::string motorManufacturerSource = "Inherited";
    std::string motorModelSource = "Inherited";
    std::string capacitySource = "Inherited";
    std::string weightSource = "Inherited";
    std::string functionSource = "Inherited";
};

// 0 within capacity (or no capacity), 1 within 75 kg of it, 2 at or above
// it; single precision throughout.
int HoistCapacityStatus(float loadKg, float capacityKg);

// "Load is within 75 kg of hoist capacity.", "Load meets or exceeds hoist
// capacity." or empty.
std::string HoistCapacityStatusText(int status);

// True for "manual" in any case with blanks around it.
bool IsManualValueSource(const std::string& text);

// The hoist's own values with its normalised sources; with "UseMotorDefaults"
// the unset ones are filled from the motor fixture (source "Fixture"), then
// from the preset (source "Inherited").
HoistEffectiveProperties ResolveHoistEffectiveProperties(const Support& support,
                                                         const std::optional<HoistPropertySource>& preset,
                                                         const std::optional<HoistPropertySource>& motorFixture);

// Fills the unset, not manual fields from the source and names it as their
// source; an explicit "Lighting" counts as unset.
void FillUnsetHoistProperties(HoistEffectiveProperties& properties, const HoistPropertySource& source,
                              const std::string& sourceName);

// The source a motor fixture gives: its type name, GDTF mode as model, its
// weight and function; no capacity.
HoistPropertySource MakeMotorFixtureSource(const Fixture& fixture);
// The source of a dummy profile.
HoistPropertySource MakeDummyPresetSource(const DummyHoistProfile& profile);

// The linked motor fixture's source, when the UUID names a scene fixture.
std::optional<HoistPropertySource> FindMotorFixtureSource(const MvrScene& scene, const Support& support);
// The dummy profile of a support: by profile id first, then by preset name;
// null when neither names one of the profiles.
const DummyHoistProfile* FindDummyProfileOf(const Support& support, const std::vector<DummyHoistProfile>& profiles);
// The dummy preset's source (from the library's profiles, read once per
// call, or from the given list).
std::optional<HoistPropertySource> FindDummyPresetSource(const Support& support);
std::optional<HoistPropertySource> FindDummyPresetSource(const Support& support,
                                                         const std::vector<DummyHoistProfile>& profiles);

// Effective properties with both sources looked up.
HoistEffectiveProperties ResolveHoistEffectivePropertiesInScene(const MvrScene& scene, const Support& support);
HoistEffectiveProperties ResolveHoistEffectivePropertiesInScene(const MvrScene& scene, const Support& support,
                                                                const std::vector<DummyHoistProfile>& profiles);

// What a reload writes back into the record: the normalised data source,
// each per-field source (an empty one takes the data source) and the hoist
// function.
void NormalizeSupportSources(Support& support);

// Layer, then hanging position name, then name, each in natural order.
bool HoistRowLess(const Support& a, const Support& b);
// Puts the rows in that order, equal rows by UUID (each text split once).
void SortHoistRows(std::vector<Support*>& supports);

// Sets the six per-field sources to the normalised value.
void SetAllFieldValueSources(Support& support, const std::string& value);
