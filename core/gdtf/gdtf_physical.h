#pragma once
// Writing a fixture type's weight and power consumption back into its GDTF
// description: into a document held in memory, or into a GDTF file on disk.

#include <functional>
#include <optional>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// Sets "Value" of the first PhysicalDescriptions/Properties/Weight and
// .../PowerConsumption of fixtureType (each created as a last child when
// missing) for each value given. Numbers are written in the classic locale.
// False, with nothing changed, when fixtureType is null or no value is given.
bool WriteGdtfPhysicalProperties(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc,
                                 std::optional<float> weight, std::optional<float> powerConsumption);

// As WriteGdtfPhysicalProperties; when a value was written, also updates the
// mutation audit and appends a revision with the given text and label.
bool WriteGdtfPhysicalPropertiesWithAudit(tinyxml2::XMLElement* fixtureType, tinyxml2::XMLDocument& doc,
                                          std::optional<float> weight, std::optional<float> powerConsumption,
                                          const std::string& revisionText, const std::string& modifiedBy);

// Rewrites the GDTF file with the given weight (kg) and power (W), written as
// "%.3f", together with an audit element and a revision. The file is either
// replaced by a complete archive holding the same file names or left byte for
// byte as it was (false). The cache entry of the old content is dropped.
bool UpdateGdtfPhysicalProperties(const std::string& gdtfPath, float weight, float powerConsumption,
                                  const std::string& modifiedBy);

// How a rewrite of a GDTF description went.
enum class GdtfRewriteStatus {
    Ok,
    ReadFailed,   // the source could not be opened or was damaged (strict extraction)
    ParseFailed,  // description.xml is missing or not XML
    WriteFailed,  // the changed description or the new archive could not be written
};

// Extracts the source archive strictly into a private scratch folder, hands
// its description (and its FixtureType element, created when missing) to
// edit, saves it and writes a new archive of every extracted file to target:
// beside it under a temporary name first, renamed over it when complete, so
// that a failure leaves target (and always the source, unless it is the
// target) as it was. With keepNames, the rebuilt archive must hold exactly
// the source's file names. The scratch folder is removed on every way out.
using GdtfDescriptionEdit = std::function<void(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* fixtureType)>;
GdtfRewriteStatus RewriteGdtfDescription(const std::string& sourcePath, const std::string& targetPath,
                                         const GdtfDescriptionEdit& edit, bool keepNames);

// The text of the revision an exported fixture type gets.
inline constexpr const char* kExportedFixtureRevisionText =
    "Exported fixture with updated physical properties from Corvalume";

// Writes a copy of the source GDTF to target with the given weight (kg) and
// power (W) written as WriteGdtfPhysicalPropertiesWithAudit writes them; with
// neither given the copy holds the source's entries unchanged in content.
GdtfRewriteStatus ExportGdtfWithPhysicalProperties(const std::string& sourcePath, const std::string& targetPath,
                                                   std::optional<float> weight, std::optional<float> powerConsumption);
