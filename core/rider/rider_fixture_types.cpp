/*
 * Gives a fixture a category from the cheapest evidence first: keywords in its type name, then
 * keywords in its GDTF file name, then a classification of the file itself. Channel hints come
 * last and can fill a gap or turn a Hybrid into a Wash. A category that is already set is kept,
 * and each newly chosen one gets a reason text. The results of file checks and reads go into a
 * cache passed by the caller, so fixtures that share a file do not read it again.
 */
#include "core/rider/rider_fixture_types.h"

#include <filesystem>
#include <system_error>

#include "core/base/file_utils.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/scene_types.h"

namespace fs = std::filesystem;

namespace rider {
namespace {

struct KeywordGroup {
    // These must be lower case, since matching lowers only the fixture's name.
    std::initializer_list<const char*> keywords;
    const char* category;
};

// Tried top to bottom; the first group with a hit decides.
const KeywordGroup kKeywordGroups[] = {
    {{"blinder", "cegadora"}, "Blinder"},
    {{"strobe", "estrobo"}, "Strobe"},
    {{"hybrid", "hibrido",
      "h\xC3\xAD"
      "brido"},
     "Hybrid"},
    {{"beam"}, "Beam"},
    {{"spot", "profile"}, "Spot"},
    {{"wash"}, "Wash"},
    {{"fresnel", "fresnell", "pc", "par"}, "Conventional"},
    {{"haze", "hazer", "smoke", "humo", "fog", "niebla", "fan", "turbina", "turbine", "ventilador"}, "Smoke"},
};

// The channel hint of the fixture's own mode when it has channels, else of
// any mode of the file.
bool ChannelHint(const std::string& path, const std::string& ownMode) {
    // The fixture's own mode decides alone once it has channels: if it has a gobo, the answer is
    // false even when another mode of the file has none.
    if (!ownMode.empty()) {
        const ModeChannelHints own = GetModeChannelHints(path, ownMode);
        if (own.hasChannels)
            return own.panTiltWithoutGobo;
    }
    for (const std::string& mode : GetGdtfModeNames(path)) {
        if (GetModeChannelHints(path, mode).panTiltWithoutGobo)
            return true;
    }
    return false;
}

}  // namespace

bool NameContainsKeyword(const std::string& name, const std::string& keyword) {
    // A plain substring search, so a keyword also hits inside a longer word.
    return ToLower(name).find(keyword) != std::string::npos;
}

std::string GuessFixtureTypeFromName(const std::string& name) {
    if (name.empty())
        return {};
    // The order settles names that hit several groups: "Beam Wash" gives Beam, because that group
    // comes before Wash.
    for (const KeywordGroup& group : kKeywordGroups) {
        for (const char* keyword : group.keywords) {
            if (NameContainsKeyword(name, keyword))
                return group.category;
        }
    }
    return {};
}

ModeChannelHints GetModeChannelHints(const std::string& gdtfPath, const std::string& modeName) {
    ModeChannelHints hints;
    if (gdtfPath.empty() || modeName.empty())
        return hints;
    const std::vector<GdtfChannelInfo> channels = GetGdtfModeChannels(gdtfPath, modeName);
    hints.hasChannels = !channels.empty();
    bool pan = false, tilt = false, gobo = false;
    for (const GdtfChannelInfo& channel : channels) {
        const std::string label = ToLower(channel.label);
        pan = pan || label.find("pan") != std::string::npos;
        tilt = tilt || label.find("tilt") != std::string::npos;
        gobo = gobo || label.find("gobo") != std::string::npos;
    }
    // A mode without channels leaves all three flags false and so gives no hint.
    hints.panTiltWithoutGobo = pan && tilt && !gobo;
    return hints;
}

std::string ResolveGdtfSpecPath(const MvrScene& scene, const std::string& gdtfSpec) {
    if (gdtfSpec.empty())
        return {};
    // An absolute path, or any path when the scene has no base folder, is returned unchanged.
    if (PathFromUtf8(gdtfSpec).is_absolute() || scene.basePath.empty())
        return gdtfSpec;
    return PathToUtf8String(PathFromUtf8(scene.basePath) / PathFromUtf8(gdtfSpec));
}

void ResolveFixtureType(const MvrScene& scene, Fixture& fixture) {
    // This cache lasts for one call only. When typing many fixtures, pass a shared one to the
    // other overload.
    FixtureTypeCache cache;
    ResolveFixtureType(scene, fixture, cache);
}

void ResolveFixtureType(const MvrScene& scene, Fixture& fixture, FixtureTypeCache& cache) {
    if (fixture.category.empty()) {
        fixture.category = GuessFixtureTypeFromName(fixture.typeName);
        if (!fixture.category.empty())
            fixture.categoryReason = "name hint typeName";
    }
    // A category found from the type name skips this whole block, so a Hybrid from the type name
    // is not subject to the channel override below.
    if (fixture.category.empty() && !fixture.gdtfSpec.empty()) {
        const std::string path = ResolveGdtfSpecPath(scene, fixture.gdtfSpec);
        // The hint needs only the path text, so it works for a missing file too.
        const std::string stemHint = GuessFixtureTypeFromName(PathToUtf8String(PathFromUtf8(path).stem()));
        bool channelHint = false;
        FixtureCategoryResult classified;
        // The answer is kept as long as the cache lives; a file that appears later still counts as
        // missing there.
        auto exists = cache.exists.find(path);
        // A file that cannot be checked counts as missing: the fixture is then
        // typed from its names alone, and the import goes on.
        if (exists == cache.exists.end())
            exists = cache.exists.emplace(path, core::PathExists(PathFromUtf8(path))).first;
        if (exists->second) {
            // A file that does not read gives no hint and no class.
            const std::string hintKey = path + '\n' + fixture.gdtfMode;
            // The line break in the key keeps path and mode apart, so two different pairs do not
            // run together into one key.
            auto hint = cache.channelHints.find(hintKey);
            if (hint == cache.channelHints.end()) {
                bool value = false;
                try {
                    value = ChannelHint(path, fixture.gdtfMode);
                } catch (const std::exception&) {
                    // The failure is cached as false like any other answer, so an unreadable file
                    // is not tried again for this mode.
                    value = false;
                }
                hint = cache.channelHints.emplace(hintKey, value).first;
            }
            channelHint = hint->second;
            // A file name hint wins over the classification, so the file is classified only when
            // there is none.
            if (stemHint.empty()) {
                auto known = cache.classes.find(path);
                if (known == cache.classes.end()) {
                    FixtureCategoryResult value;
                    try {
                        value = ClassifyGdtfFile(path);
                    } catch (const std::exception&) {
                        value = {};
                    }
                    known = cache.classes.emplace(path, std::move(value)).first;
                }
                classified = known->second;
            }
        }
        fixture.category = stemHint;
        if (!fixture.category.empty())
            fixture.categoryReason = "name hint gdtf filename";
        // "Unknown" from the classifier counts as no result, which leaves the category empty for
        // the channel hint to fill.
        if (fixture.category.empty() && !classified.category.empty() && classified.category != "Unknown") {
            fixture.category = classified.category;
            fixture.categoryReason = classified.reason;
        }
        if (channelHint && (fixture.category.empty() || fixture.category == "Hybrid")) {
            // The reason has to be set before the category, because its choice depends on the old
            // value.
            fixture.categoryReason = fixture.category == "Hybrid"
                                         ? "channel hints override hybrid: pan+tilt without gobo"
                                         : "channel hints: pan+tilt without gobo";
            fixture.category = "Wash";
        }
    }
    if (fixture.category.empty()) {
        fixture.category = "Unknown";
        fixture.categoryReason = "no hints";
    }
    // Runs for a category that was already set as well; an existing source is not replaced.
    if (fixture.categorySource.empty())
        fixture.categorySource = "AutoFallback";
    // A manual choice carries no automatic reason, so one left from before or set above is
    // dropped.
    if (fixture.categorySource == "Manual")
        fixture.categoryReason.clear();
}

}  // namespace rider
