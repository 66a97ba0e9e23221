#pragma once
// Writing a fixture type's weight and power consumption back into its GDTF
// description: into a document held in memory, or into a GDTF file on disk.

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
