#pragma once
// Small readers of a GDTF description shared by the cache, the physical-value
// reader and the physical-property update.

#include <cstdint>
#include <initializer_list>
#include <string>

struct GdtfExtractReport;

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// Largest description.xml that is read (64 MiB); a larger one counts as
// missing.
inline constexpr uint64_t kMaxGdtfDescriptionBytes = 64ull * 1024 * 1024;

// Loads a description.xml into the document. A file that does not parse but
// holds line breaks and tabs stored as the escapes \n, \r and \t is repaired
// (escapes turned into the characters) and parsed again; the document then
// keeps the repaired text. True when the document holds the description.
// On failure, parseError (when given) receives "line <n>: <tinyxml2 error>"
// of the file as it is stored. A file larger than kMaxGdtfDescriptionBytes
// is not read: false, with the warning "GDTF: <path> is larger than 64 MiB
// (<n> bytes); it is not read" in the log and on the console.
bool LoadGdtfDescription(const std::string& path, tinyxml2::XMLDocument& doc, std::string* parseError = nullptr);
// The same for the bytes of a description.xml held in memory.
bool ParseGdtfDescriptionText(const std::string& bytes, tinyxml2::XMLDocument& doc);

// Cuts the texts of a parsed description to their caps (a fixture type's
// Description and a revision's Text 4 MiB, every other attribute value and
// text 4 KiB; see core/gdtf/xml_text_caps), on a whole UTF-8 character.
// With `warn`, each cut text gives the warning "GDTF <fileName>: the <attribute>
// of <element> is <n> bytes long; only its first <k> bytes are read." in the
// log and on the console. Readers that write a description back do not call
// it: they keep the file's texts whole.
void CapGdtfDescriptionTexts(tinyxml2::XMLDocument& doc, const std::string& fileName, bool warn = true);

// The failure of an archive whose description.xml is missing or does not
// read; what was found follows it after ": ".
inline constexpr const char* kInvalidGdtfDescription = "Missing or invalid description.xml inside GDTF file";

// Loads the description.xml of an archive extracted into folder. On failure
// `failure` is kInvalidGdtfDescription, ": " and what was found, with
// archivePath as the file: "damaged archive (<what the ZIP reader found>):
// <file>", "description.xml uses compression method <n>, which is not
// supported: <file>", "no description.xml in <file>", "description.xml of
// <file> is larger than 64 MiB; it is not read" or "description.xml of
// <file> is not XML (line <n>: <tinyxml2 error>)". The texts of a description
// read are held to their caps (CapGdtfDescriptionTexts, naming archivePath).
bool LoadExtractedGdtfDescription(const std::string& folder, const std::string& archivePath,
                                  const GdtfExtractReport& report, tinyxml2::XMLDocument& doc, std::string& failure);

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
