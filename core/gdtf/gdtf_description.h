#pragma once
// Small readers of a GDTF description shared by the cache, the physical-value
// reader and the physical-property update.

#include <initializer_list>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// Loads a description.xml into the document. A file that does not parse but
// holds line breaks and tabs stored as the escapes \n, \r and \t is repaired
// (escapes turned into the characters) and parsed again; the document then
// keeps the repaired text. True when the document holds the description.
bool LoadGdtfDescription(const std::string& path, tinyxml2::XMLDocument& doc);
// The same for the bytes of a description.xml held in memory.
bool ParseGdtfDescriptionText(const std::string& bytes, tinyxml2::XMLDocument& doc);

// The sRGB colour ("#RRGGBB", upper case) of the fixture type's first model,
// from its CIE x, y, Y "Color" attribute; empty when there is no usable colour.
// Y is read on GDTF's 0 to 100 scale when above 1, else as 0 to 1.
std::string ComputeGdtfModelColor(const tinyxml2::XMLElement* fixtureType);

// Adds to total the positive electrical payloads of every WiringObject with
// ComponentType "Consumer" in the subtree below element (any depth).
void SumGdtfConsumerPower(const tinyxml2::XMLElement* element, float& total);

// Reads the first attribute among names whose trimmed text parses completely
// as a number (classic form, no "+"); false and value untouched when none does.
bool ReadGdtfFloatAttribute(const tinyxml2::XMLElement* element, std::initializer_list<const char*> names,
                            float& value);
