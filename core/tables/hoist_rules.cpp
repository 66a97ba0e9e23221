/*
 * Works out which values a hoist effectively has and how near its load comes to its capacity. A
 * lookup turns the linked fixture or the dummy profile into an optional HoistPropertySource; the
 * resolver copies the hoist's own values, then fills the unset ones from those sources and notes
 * for each field where its value came from. Resolving leaves the support itself as it was, while
 * NormalizeSupportSources and SetAllFieldValueSources write to it. A field marked "Manual" is not
 * filled, even when it is empty or 0.
 */
#include "core/tables/hoist_rules.h"

#include "core/base/natural_order.h"
#include "core/dictionaries/dummy_hoist_profiles.h"

// The capacity test is written as a negated comparison so that a NaN capacity counts as no
// capacity, like 0 or a negative one.
int HoistCapacityStatus(float loadKg, float capacityKg) {
    if (!(capacityKg > 0.0f)) {
        return 0;
    }
    // The 0.001 kg of slack lets float rounding just below the limit still count as full: 499.9995
    // against 500 gives 2. This test has to come before the 75 kg one, which a full load would
    // pass as well.
    if (loadKg + 0.001f >= capacityKg) {
        return 2;
    }
    // With a capacity of 500 this band starts at exactly 425, so 425 gives 1 and 424 gives 0.
    if (loadKg >= capacityKg - 75.0f) {
        return 1;
    }
    return 0;
}

std::string HoistCapacityStatusText(int status) {
    switch (status) {
    case 1:
        return "Load is within 75 kg of hoist capacity.";
    case 2:
        return "Load meets or exceeds hoist capacity.";
    default:
        return {};
    }
}

bool IsManualValueSource(const std::string& text) { return NormalizeValueSource(text) == "Manual"; }

namespace {

// The fallback is returned as it stands, so the caller has to pass one that is already normalised.
std::string SourceOr(const std::string& own, const std::string& fallback) {
    return own.empty() ? fallback : NormalizeValueSource(own);
}

// Value and source name change together or not at all, so a field that finds nothing to take keeps
// the source it had.
void FillText(std::string& value, std::string& source, const std::string& from, const std::string& name) {
    if (IsManualValueSource(source))
        return;
    if (value.empty() && !from.empty()) {
        value = from;
        source = name;
    }
}

// Zero, negative and NaN values count as unset here, and a source without a number above 0 changes
// nothing.
void FillNumber(float& value, std::string& source, float from, const std::string& name) {
    if (IsManualValueSource(source))
        return;
    if (!(value > 0.0f) && from > 0.0f) {
        value = from;
        source = name;
    }
}

}  // namespace

// A text or number filled by one call is no longer unset for the next, so the first source wins.
// The function differs: if the first source gave "Lighting", it still counts as unset and a later
// source may replace it.
void FillUnsetHoistProperties(HoistEffectiveProperties& p, const HoistPropertySource& source,
                              const std::string& sourceName) {
    FillText(p.motorName, p.motorNameSource, source.motorName, sourceName);
    FillText(p.motorManufacturer, p.motorManufacturerSource, source.motorManufacturer, sourceName);
    FillText(p.motorModel, p.motorModelSource, source.motorModel, sourceName);
    FillNumber(p.capacityKg, p.capacitySource, source.capacityKg, sourceName);
    FillNumber(p.weightKg, p.weightSource, source.weightKg, sourceName);
    if (!IsManualValueSource(p.functionSource) && NormalizeHoistFunction(p.hoistFunction) == "Lighting" &&
        !source.hoistFunction.empty()) {
        p.hoistFunction = NormalizeHoistFunction(source.hoistFunction);
        p.functionSource = sourceName;
    }
    // One field carrying the name is enough to make it the overall source. The match is on the
    // name and not on a fill made by this call, so a field that was "Inherited" from the start
    // also sets the overall source to "Inherited".
    for (const std::string* fieldSource : {&p.motorNameSource, &p.motorManufacturerSource, &p.motorModelSource,
                                           &p.capacitySource, &p.weightSource, &p.functionSource}) {
        if (*fieldSource == sourceName) {
            p.valueSource = sourceName;
            break;
        }
    }
}

// The fixture goes before the preset. With an own weight and capacity of 0, a fixture of 35 kg and
// a preset of 40 kg and 500 kg capacity, the result is 35 kg from "Fixture" and 500 kg from
// "Inherited", because a fixture gives no capacity.
HoistEffectiveProperties ResolveHoistEffectiveProperties(const Support& support,
                                                         const std::optional<HoistPropertySource>& preset,
                                                         const std::optional<HoistPropertySource>& motorFixture) {
    HoistEffectiveProperties p;
    // Has to be set before the per-field sources, which fall back to it when their own text is
    // empty.
    p.valueSource = NormalizeValueSource(support.valueSource);
    p.motorNameSource = SourceOr(support.motorNameSource, p.valueSource);
    p.motorManufacturerSource = SourceOr(support.motorManufacturerSource, p.valueSource);
    p.motorModelSource = SourceOr(support.motorModelSource, p.valueSource);
    p.capacitySource = SourceOr(support.capacitySource, p.valueSource);
    p.weightSource = SourceOr(support.weightSource, p.valueSource);
    p.functionSource = SourceOr(support.functionSource, p.valueSource);
    p.motorName = support.motorName;
    p.motorManufacturer = support.motorManufacturer;
    p.motorModel = support.motorModel;
    p.capacityKg = support.capacityKg;
    p.weightKg = support.weightKg;
    p.hoistFunction = NormalizeHoistFunction(!support.hoistFunction.empty() ? support.hoistFunction : support.function);
    // Without this flag the fixture and the preset are ignored, and unset values stay empty or 0
    // in the result.
    if (support.useMotorDefaults) {
        if (motorFixture)
            FillUnsetHoistProperties(p, *motorFixture, "Fixture");
        if (preset)
            FillUnsetHoistProperties(p, *preset, "Inherited");
    }
    return p;
}

// The manufacturer stays empty like the capacity stays 0, which leaves both open for a preset.
HoistPropertySource MakeMotorFixtureSource(const Fixture& fixture) {
    HoistPropertySource source;
    source.motorName = fixture.typeName;
    source.motorModel = fixture.gdtfMode;
    source.weightKg = fixture.weightKg;
    source.hoistFunction = NormalizeHoistFunction(fixture.function);
    return source;
}

HoistPropertySource MakeDummyPresetSource(const DummyHoistProfile& profile) {
    HoistPropertySource source;
    source.motorName = profile.motorName;
    source.motorManufacturer = profile.motorManufacturer;
    source.motorModel = profile.motorModel;
    source.capacityKg = profile.capacityKg;
    source.weightKg = profile.weightKg;
    source.hoistFunction = profile.hoistFunction;
    return source;
}

// A link to a fixture that is not in the scene is treated like no link.
std::optional<HoistPropertySource> FindMotorFixtureSource(const MvrScene& scene, const Support& support) {
    if (support.motorFixtureUuid.empty())
        return std::nullopt;
    const auto it = scene.fixtures.find(support.motorFixtureUuid);
    if (it == scene.fixtures.end())
        return std::nullopt;
    return MakeMotorFixtureSource(it->second);
}

// An id that matches no profile falls through to the name. The pointer refers into the given list,
// so it holds only while that list lives unchanged.
const DummyHoistProfile* FindDummyProfileOf(const Support& support, const std::vector<DummyHoistProfile>& profiles) {
    if (!support.dummyProfileId.empty()) {
        for (const DummyHoistProfile& profile : profiles) {
            if (profile.id == support.dummyProfileId)
                return &profile;
        }
    }
    if (!support.dummyPreset.empty()) {
        for (const DummyHoistProfile& profile : profiles) {
            if (profile.displayName == support.dummyPreset)
                return &profile;
        }
    }
    return nullptr;
}

std::optional<HoistPropertySource> FindDummyPresetSource(const Support& support,
                                                         const std::vector<DummyHoistProfile>& profiles) {
    if (const DummyHoistProfile* profile = FindDummyProfileOf(support, profiles)) {
        return MakeDummyPresetSource(*profile);
    }
    return std::nullopt;
}

// Returning early spares hoists without a preset the loading of the library. The loaded list is a
// temporary, which is fine because the result holds its own strings and no pointer into the list.
std::optional<HoistPropertySource> FindDummyPresetSource(const Support& support) {
    if (support.dummyProfileId.empty() && support.dummyPreset.empty()) {
        return std::nullopt;
    }
    return FindDummyPresetSource(support, LoadDummyHoistProfiles());
}

// Takes a loaded list, so a caller that goes through many hoists can load the profiles once; the
// overload below loads them again for each hoist that names a preset.
HoistEffectiveProperties ResolveHoistEffectivePropertiesInScene(const MvrScene& scene, const Support& support,
                                                                const std::vector<DummyHoistProfile>& profiles) {
    return ResolveHoistEffectiveProperties(support, FindDummyPresetSource(support, profiles),
                                           FindMotorFixtureSource(scene, support));
}

HoistEffectiveProperties ResolveHoistEffectivePropertiesInScene(const MvrScene& scene, const Support& support) {
    return ResolveHoistEffectiveProperties(support, FindDummyPresetSource(support),
                                           FindMotorFixtureSource(scene, support));
}

// The data source is normalised first because empty field sources copy it: " manual " with an
// empty capacity source makes both "Manual".
void NormalizeSupportSources(Support& support) {
    support.valueSource = NormalizeValueSource(support.valueSource);
    for (std::string* source : {&support.motorNameSource, &support.motorManufacturerSource, &support.motorModelSource,
                                &support.capacitySource, &support.weightSource, &support.functionSource}) {
        *source = source->empty() ? support.valueSource : NormalizeValueSource(*source);
    }
    support.hoistFunction = NormalizeHoistFunction(support.hoistFunction);
}

namespace {

// The views point into the support's own strings, so they must not outlive it or a change to those
// texts.
std::array<std::string_view, 3> HoistOrderTexts(const Support& support) {
    return {support.layer, support.positionName, support.name};
}

}  // namespace

bool HoistRowLess(const Support& a, const Support& b) {
    return CompareNaturalKeys(MakeNaturalKeys(HoistOrderTexts(a)), MakeNaturalKeys(HoistOrderTexts(b))) < 0;
}

void SortHoistRows(std::vector<Support*>& supports) {
    SortRowsByNaturalTexts<Support*, 3>(
        supports, [](const Support* s) { return HoistOrderTexts(*s); },
        [](const Support* s) -> const std::string& { return s->uuid; });
}

// The data source itself is not touched; a caller that changes it sets valueSource separately.
void SetAllFieldValueSources(Support& support, const std::string& value) {
    const std::string normal = NormalizeValueSource(value);
    for (std::string* source : {&support.motorNameSource, &support.motorManufacturerSource, &support.motorModelSource,
                                &support.capacitySource, &support.weightSource, &support.functionSource}) {
        *source = normal;
    }
}
