/*
 * Turns a JSON array of hoist presets into a vector and searches it from front to back by id or by
 * name. Both look-ups go through FindFirst, which loads the list anew, so nothing is cached
 * between calls. JSON errors end in LoadDummyHoistProfiles as an empty list, while a file-system
 * error other than a missing path is thrown on to the caller.
 */
#include "core/dictionaries/dummy_hoist_profiles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/base/logger.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/scene/scene_types.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kProfilesFileName[] = "dummy_profiles.json";

// A text member as written; a member of another JSON type throws the JSON
// library's type error.
void ReadText(const nlohmann::json& object, const char* name, std::string& target) {
    // A missing member leaves `target` alone, so whatever default the caller put there survives.
    if (const auto it = object.find(name); it != object.end())
        target = it->get<std::string>();
}

float ReadKilograms(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return 0.0f;
    // Numbers arrive in two forms: 250.5 is read as a float, while 500 is read as an integer and
    // converted to 500.0f. A text such as "500" has already given 0 above instead of throwing as
    // ReadText does.
    if (it->is_number_float())
        return it->get<float>();
    return static_cast<float>(it->get<std::int32_t>());
}

std::vector<DummyHoistProfile> ParseProfiles(std::istream& in) {
    std::vector<DummyHoistProfile> profiles;
    nlohmann::json root;
    // Text after the first complete value is ignored.
    in >> root;
    CapDictionaryTexts(root, kProfilesFileName);
    if (!root.is_array())
        return profiles;
    for (const nlohmann::json& item : root) {
        if (!item.is_object())
            continue;
        DummyHoistProfile profile;
        // The texts are read before the id and name are checked, so a wrongly typed member, say
        // "motorModel": 12, throws and costs the whole list even in an object that would have been
        // skipped.
        ReadText(item, "id", profile.id);
        ReadText(item, "displayName", profile.displayName);
        ReadText(item, "motorName", profile.motorName);
        ReadText(item, "motorManufacturer", profile.motorManufacturer);
        ReadText(item, "motorModel", profile.motorModel);
        profile.capacityKg = ReadKilograms(item, "capacityKg");
        profile.weightKg = ReadKilograms(item, "weightKg");
        std::string function = "Lighting";
        ReadText(item, "hoistFunction", function);
        profile.hoistFunction = NormalizeHoistFunction(function);
        if (!profile.id.empty() && !profile.displayName.empty())
            profiles.push_back(std::move(profile));
    }
    return profiles;
}

template <typename Matches>
std::optional<DummyHoistProfile> FindFirst(const std::string& text, Matches matches) {
    if (text.empty())
        return std::nullopt;
    for (DummyHoistProfile& profile : LoadDummyHoistProfiles()) {
        // Moving out is fine because the vector is a temporary that lives just as long as this
        // loop.
        if (matches(profile))
            return std::move(profile);
    }
    return std::nullopt;
}

}  // namespace

std::vector<DummyHoistProfile> LoadDummyHoistProfiles() {
    const std::string folder = ProjectUtils::GetDefaultLibraryPath("hoists");
    if (folder.empty())
        return {};
    const fs::path file = PathFromUtf8(folder) / kProfilesFileName;
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    // A missing file or folder means no profiles. Other failures, such as a denied permission,
    // throw here, outside the try block below, and so reach the caller.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw fs::filesystem_error("cannot test for the dummy hoist profiles file", file, ec);
    if (!exists)
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // One broken file must not break the imports, exports and tables that
    // look a profile up: it counts as an empty list.
    try {
        // An existing but empty file is a parse error too, so it ends in the warning below.
        return ParseProfiles(in);
    } catch (const nlohmann::json::exception& error) {
        Logger::Instance().Log(Logger::WARN, "Dummy hoist profiles file '" + PathToUtf8String(file) +
                                                 "' could not be read, no profiles are available: " + error.what());
        return {};
    }
}

std::optional<DummyHoistProfile> FindDummyHoistProfileByName(const std::string& displayName) {
    return FindFirst(displayName, [&](const DummyHoistProfile& p) { return p.displayName == displayName; });
}

std::optional<DummyHoistProfile> FindDummyHoistProfileById(const std::string& id) {
    return FindFirst(id, [&](const DummyHoistProfile& p) { return p.id == id; });
}
