#pragma once
// Builders for the fixture reader and GDTF stage tests: small GDTF archives
// with chosen modes and physical values, fixture elements, and a private
// fixtures dictionary library.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/config_manager.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace mvrtest {

struct GdtfModeSpec {
    std::string name;
    int channels = 1;
};

// A GDTF archive (its bytes) of a fixture type with the modes (one channel
// per footprint slot) and, when given, weight and power.
inline std::string GdtfArchive(const std::string& typeName, const std::vector<GdtfModeSpec>& modes,
                               std::optional<std::string> weight = std::nullopt,
                               std::optional<std::string> power = std::nullopt) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\">\n<FixtureType Name=\"" +
                      typeName + "\" ShortName=\"short\" FixtureTypeID=\"11111111-2222-3333-4444-555555555555\">\n";
    if (weight || power) {
        xml += "<PhysicalDescriptions><Properties>";
        if (weight)
            xml += "<Weight Value=\"" + *weight + "\"/>";
        if (power)
            xml += "<PowerConsumption Value=\"" + *power + "\"/>";
        xml += "</Properties></PhysicalDescriptions>\n";
    }
    xml += "<AttributeDefinitions><Attributes><Attribute Name=\"Dimmer\" Feature=\"Dimmer.Dimmer\"/>"
           "</Attributes></AttributeDefinitions>\n<DMXModes>";
    for (const GdtfModeSpec& mode : modes) {
        xml += "<DMXMode Name=\"" + mode.name + "\" Geometry=\"Body\"><DMXChannels>";
        for (int i = 1; i <= mode.channels; ++i)
            xml += "<DMXChannel Offset=\"" + std::to_string(i) +
                   "\" Geometry=\"Body\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>";
        xml += "</DMXChannels></DMXMode>";
    }
    xml += "</DMXModes>\n</FixtureType>\n</GDTF>\n";
    return testsupport::BuildRawZip({{"description.xml", xml, true}});
}

// A Fixture element with the given children.
inline std::string FixtureElement(const std::string& uuid, const std::string& name, const std::string& children) {
    return "<Fixture uuid=\"" + uuid + "\" name=\"" + name + "\">" + children + "</Fixture>";
}

// The program's own category block.
inline std::string FixtureInfoBlock(const std::string& children) {
    return "<UserData><Data provider=\"Corvalume\" ver=\"1\"><FixtureInfo>" + children +
           "</FixtureInfo></Data></UserData>";
}

// A private installed library (empty base dictionary) and writable library
// for the fixtures dictionary, for the life of the object.
class DictionaryLibrary {
public:
    DictionaryLibrary() : libraryEnv_("CORVALUME_LIBRARY_PATH", PathToUtf8String(dir_.path() / "User Library")) {
        const std::string empty =
            R"({"kind": "corvalume.dictionary", "schema_version": 1, "dictionary_type": "fixtures", "entries": {}})";
        testsupport::WriteFileBytes(dir_.path() / "installed/library/fixtures/gdtf_dictionary.json", empty);
        std::filesystem::create_directories(dir_.path() / "installed/bin");
        testsupport::WriteFileBytes(UserDictionaryPath(), empty);
        ProjectUtils::SetExecutableDirForTesting(dir_.path() / "installed/bin");
        ConfigManager::Get().RemoveValue("fixtures_dictionary_active_path");
    }
    ~DictionaryLibrary() { ProjectUtils::SetExecutableDirForTesting({}); }

    // The writable "fixtures" folder (that of the user dictionary) below
    // a folder whose name has capitals, as the user-data folder's has.
    std::filesystem::path UserFolder() const { return dir_.path() / "User Library/fixtures"; }
    std::filesystem::path UserDictionaryPath() const { return UserFolder() / "gdtf_dictionary.json"; }

    void WriteUserEntries(const nlohmann::json& entries) const {
        testsupport::WriteFileBytes(UserDictionaryPath(),
                                    DumpDictionaryJson(BuildDictionaryRootJson("fixtures", entries)));
    }
    nlohmann::json UserEntries() const {
        return nlohmann::json::parse(testsupport::ReadFileBytes(UserDictionaryPath())).at("entries");
    }
    // Writes a file beside the user dictionary and returns its full path.
    std::string WriteLibraryFile(const std::string& name, const std::string& bytes) const {
        testsupport::WriteFileBytes(UserFolder() / name, bytes);
        return PathToUtf8String(UserFolder() / name);
    }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv libraryEnv_;
};

}  // namespace mvrtest
