/*
 * Checks a scene description against MVR 1.6 rules and against the counted archive entries,
 * stopping at the first failure, which is reported and returned as false. Both public overloads
 * run the same templates, one over the export's own document type and one over tinyxml2's.
 * ValidateDocument tests the root and gathers the defined positions, then walks the tree once,
 * checking fixtures and collecting references. Only after that walk does it test the other object
 * kinds, the file references, the entry counts and the position references, in that order.
 */
#include "mvr/export/mvr_export_validator.h"

#include <iterator>
#include <set>
#include <vector>

#include <tinyxml2.h>

#include "core/base/text_utils.h"
#include "core/scene/dmx_address.h"
#include "mvr/export/mvr_export_helpers.h"
#include "mvr/export/mvr_export_xml.h"

namespace {

constexpr const char* kPrefix = "MVR export validation failed: ";

// Returns false so that a check can report and leave in one statement. Callers must stop at once,
// or one export would report several errors.
bool Fail(const std::string& message) {
    ReportExportError("ValidateMvr16Export", kPrefix + message);
    return false;
}

// The template parameter XMLElement stands for ExportXmlElement or tinyxml2::XMLElement, so both
// must offer the members used here. `missing` replaces an absent attribute only; an empty one
// comes back empty.
template <typename XMLElement>
std::string Attr(const XMLElement* element, const char* name, const char* missing = "") {
    const char* value = element->Attribute(name);
    return value ? value : missing;
}

// Looks only at the first child of that name. An absent child and one without text both give an
// empty string, so a caller that must tell them apart tests FirstChildElement first, as
// CheckFixture does for UnitNumber.
template <typename XMLElement>
std::string ChildText(const XMLElement* element, const char* name) {
    const XMLElement* child = element->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return TrimWhitespace(text ? text : "");
}

// Absent and unparsable both read as 0. That is enough for the version test, because neither
// expected number, 1 or 6, is 0.
template <typename XMLElement>
int IntAttributeOrZero(const XMLElement* element, const char* name) {
    int value = 0;
    const char* text = element->Attribute(name);
    return text && TryParseInt(text, value) ? value : 0;
}

// Visits every element below `parent`, depth first in document order, until
// `visit` returns false; false then.
template <typename XMLElement, typename Visit>
bool VisitDescendants(const XMLElement* parent, Visit& visit) {
    for (const XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // The child is visited before the Data test, so attributes on a foreign Data element
        // itself are still seen; only what lies below it is left out. A Data element without a
        // provider counts as foreign.
        if (!visit(child)) {
            return false;
        }
        // Another program's data block is its own: what it names is not
        // this description's references.
        if (std::string_view(child->Name()) == "Data") {
            const char* provider = child->Attribute("provider");
            if (!provider || ToLower(TrimWhitespace(provider)) != "corvalume") {
                continue;
            }
        }
        if (!VisitDescendants(child, visit)) {
            return false;
        }
    }
    return true;
}

// "FileName" in any case.
bool IsFileNameAttribute(const char* name) {
    static constexpr char kLower[] = "filename";
    // A shorter name stops at its terminator, which matches no letter, so nothing past its end is
    // read. The test after the loop refuses longer names such as "FileNames".
    for (std::size_t i = 0; i < sizeof kLower - 1; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kLower[i]) {
            return false;
        }
    }
    return name[sizeof kLower - 1] == '\0';
}

// Tells a reference from a definition: a Position under one of these objects refers to a position
// by uuid, while one under AUXData defines it.
template <typename XMLElement>
bool IsPositionOwner(const XMLElement* parent) {
    if (!parent) {
        return false;
    }
    const std::string_view name = parent->Name();
    return name == "Fixture" || name == "Truss" || name == "Support" || name == "VideoScreen" || name == "Projector";
}

template <typename XMLElement>
bool CheckFixture(const XMLElement* fixture) {
    const std::string id = ChildText(fixture, "FixtureID");
    const std::string numeric = ChildText(fixture, "FixtureIDNumeric");
    // Named only in a failure.
    const auto who = [fixture] {
        return "Fixture '" + Attr(fixture, "name", "(unnamed fixture)") +
               "' (uuid=" + Attr(fixture, "uuid", "(missing uuid)") + ")";
    };
    int number = 0;
    if (id.empty() || !TryParseInt(numeric, number) || number <= 0) {
        return Fail(who() + " must have a non-empty FixtureID and a positive integer FixtureIDNumeric");
    }
    // UnitNumber may be absent, but once present it must hold an integer; zero and negative values
    // pass.
    if (fixture->FirstChildElement("UnitNumber")) {
        const std::string unit = ChildText(fixture, "UnitNumber");
        int value = 0;
        if (unit.empty() || !TryParseInt(unit, value)) {
            return Fail(who() + " has non-integer UnitNumber");
        }
    }
    if (const XMLElement* addresses = fixture->FirstChildElement("Addresses")) {
        std::set<int> breaks;
        for (const XMLElement* address = addresses->FirstChildElement("Address"); address;
             address = address->NextSiblingElement("Address")) {
            const char* breakAttr = address->Attribute("break");
            // An Address without a break attribute counts as break 0, so it collides with a second
            // one that says break="0".
            const std::string breakText = breakAttr ? TrimWhitespace(breakAttr) : "0";
            int breakValue = 0;
            if (!TryParseInt(breakText, breakValue) || breakValue < 0) {
                return Fail(who() + " has invalid Address break '" + breakText + "'");
            }
            if (!breaks.insert(breakValue).second) {
                return Fail(who() + " has duplicate Address break " + std::to_string(breakValue));
            }
            const char* text = address->GetText();
            const std::string value = TrimWhitespace(text ? text : "");
            if (!core::dmx::InRange(core::dmx::Read(value, core::dmx::Form::ExportCheck))) {
                return Fail(who() + " has invalid Address value '" + value + "'");
            }
        }
    }
    return true;
}

template <typename XMLElement>
bool CheckNonFixture(const XMLElement* element, const std::string& kind, const GdtfSpecByUuid& gdtfSpecByUuid,
                     const ArchiveEntryCounts& counts, std::set<int>& usedNumbers) {
    // A multipatch object skips the ID and number checks, but its GDTFSpec and the Support rules
    // are still tested.
    const std::string multipatch = Attr(element, "multipatch");
    if (multipatch != "true" && multipatch != "1") {
        const XMLElement* numericChild = element->FirstChildElement("FixtureIDNumeric");
        if (ChildText(element, "FixtureID").empty() || !numericChild || !numericChild->GetText()) {
            return Fail(kind + " is missing FixtureID/FixtureIDNumeric");
        }
        int number = 0;
        // The insert comes last, so only a positive number is ever stored. The caller passes one
        // set for all kinds: 7 on a Truss and again on a Support fails at the Support.
        if (!TryParseInt(numericChild->GetText(), number) || number <= 0 || !usedNumbers.insert(number).second) {
            return Fail("FixtureIDNumeric must be globally unique positive integer");
        }
    }
    const std::string uuid = Attr(element, "uuid");
    if (const XMLElement* specChild = element->FirstChildElement("GDTFSpec")) {
        // An element without text gives an empty name, which IsValidArchiveFileName refuses, so an
        // empty GDTFSpec is a failure.
        const std::string spec = specChild->GetText() ? specChild->GetText() : "";
        if (!IsValidArchiveFileName(spec)) {
            return Fail("GDTFSpec '" + spec + "' is not a valid archive-relative FileName");
        }
        // An object whose uuid has no recorded spec passes this test; a recorded one must match
        // character for character.
        if (const auto recorded = gdtfSpecByUuid.find(uuid);
            recorded != gdtfSpecByUuid.end() && recorded->second != spec) {
            return Fail("GDTFSpec mismatch for object uuid '" + uuid + "'");
        }
        if (const auto count = counts.find(spec); count == counts.end() || count->second != 1) {
            return Fail("GDTFSpec '" + spec + "' must be present exactly once in archive");
        }
    }
    if (kind == "Support") {
        if (!element->FirstChildElement("Geometries")) {
            return Fail("Support uuid '" + uuid + "' has no Geometries");
        }
        if (!element->FirstChildElement("ChainLength")) {
            return Fail("Support uuid '" + uuid + "' has no ChainLength");
        }
        // The negations turn both pointers into yes or no, so this fails when just one of the two
        // elements is present; both or neither pass.
        if (!element->FirstChildElement("GDTFSpec") != !element->FirstChildElement("GDTFMode")) {
            return Fail("Support uuid '" + uuid + "' has inconsistent GDTFSpec/GDTFMode");
        }
    }
    return true;
}

}  // namespace

bool IsValidArchiveFileName(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    std::size_t componentStart = 0;
    // Runs one step past the last character so that the final component is tested as well: in
    // "a/.." the end at i = 4 closes the component that starts at 2. Only a whole ".." is refused;
    // "..a" passes.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (name.substr(componentStart, i - componentStart) == "..") {
                return false;
            }
            componentStart = i + 1;
            continue;
        }
        // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // be taken for control characters.
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || std::string_view(":\\*?\"<>|").find(name[i]) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

namespace {

// XMLElement appears in no parameter and cannot be deduced, so it comes first and callers name it;
// Document is deduced.
template <typename XMLElement, typename Document>
bool ValidateDocument(const Document& doc, const GdtfSpecByUuid& gdtfSpecByUuid,
                      const ArchiveEntryCounts& archiveEntryCounts,
                      const std::unordered_set<std::string>& unpackedGdtfSpecs) {
    const XMLElement* root = doc.FirstChildElement("GeneralSceneDescription");
    if (!root) {
        return Fail("missing GeneralSceneDescription root");
    }
    if (IntAttributeOrZero(root, "verMajor") != 1 || IntAttributeOrZero(root, "verMinor") != 6) {
        return Fail("root version must be 1.6");
    }
    if (Attr(root, "provider").empty() || Attr(root, "providerVersion").empty()) {
        return Fail("provider/providerVersion are required for MVR 1.6");
    }
    std::set<std::string> definedPositions;
    // A missing Scene or AUXData is no failure in itself, but definedPositions then stays empty
    // and any position reference fails at the end.
    if (const XMLElement* scene = root->FirstChildElement("Scene")) {
        if (scene->FirstChildElement("UserData")) {
            return Fail("Scene/UserData is not valid in MVR 1.6");
        }
        if (const XMLElement* aux = scene->FirstChildElement("AUXData")) {
            for (const XMLElement* position = aux->FirstChildElement("Position"); position;
                 position = position->NextSiblingElement("Position")) {
                const std::string uuid = TrimWhitespace(Attr(position, "uuid"));
                if (!IsCanonicalUuid(uuid)) {
                    return Fail("Position uuid '" + uuid + "' is not canonical");
                }
                definedPositions.insert(uuid);
            }
        }
    }

    // One walk in document order: fixtures and position references are
    // checked as they come (the first failure ends the check), file
    // references and the kinds checked below are collected.
    // All trusses first, then all supports, video screens and projectors,
    // each kind in document order.
    static const std::string_view kKinds[] = {"Truss", "Support", "VideoScreen", "Projector"};
    // These pointers lead into the document and are used only after the walk, so a bad fixture
    // anywhere is reported before a bad truss.
    std::vector<const XMLElement*> byKind[std::size(kKinds)];
    std::vector<std::string> referencedPositions;
    std::vector<std::string> fileReferences;
    const auto visit = [&](const XMLElement* element) {
        const std::string_view name = element->Name();
        if (name == "Fixture" && !CheckFixture(element)) {
            return false;
        }
        if (name == "Position" && IsPositionOwner(element->Parent() ? element->Parent()->ToElement() : nullptr)) {
            const char* text = element->GetText();
            const std::string reference = TrimWhitespace(text ? text : "");
            // An empty Position is passed over, not treated as a broken reference.
            if (!reference.empty()) {
                if (!IsCanonicalUuid(reference)) {
                    return Fail("Position reference '" + reference + "' is not canonical");
                }
                referencedPositions.push_back(reference);
            }
        }
        // A spec listed in unpackedGdtfSpecs stays off this list, so the file reference loop below
        // does not look for it in the archive.
        if (name == "GDTFSpec" && element->GetText() && unpackedGdtfSpecs.count(element->GetText()) == 0) {
            fileReferences.emplace_back(element->GetText());
        }
        for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (IsFileNameAttribute(attribute->Name())) {
                fileReferences.emplace_back(attribute->Value());
            }
        }
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            if (name == kKinds[k]) {
                byKind[k].push_back(element);
                break;
            }
        }
        return true;
    };
    if (!VisitDescendants(root, visit)) {
        return false;
    }
    std::set<int> usedNumbers;
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        for (const XMLElement* element : byKind[k]) {
            if (!CheckNonFixture(element, std::string(kKinds[k]), gdtfSpecByUuid, archiveEntryCounts, usedNumbers)) {
                return false;
            }
        }
    }

    for (const std::string& reference : fileReferences) {
        if (!IsValidArchiveFileName(reference)) {
            return Fail("invalid FileName reference '" + reference + "'");
        }
        // A name absent from the counts fails just like one counted twice: the reference must lead
        // to exactly one entry.
        if (const auto count = archiveEntryCounts.find(reference);
            count == archiveEntryCounts.end() || count->second != 1) {
            return Fail("FileName reference '" + reference + "' must be present exactly once in archive");
        }
    }
    // Covers entries that no reference names, which the loop above cannot see.
    for (const auto& [name, count] : archiveEntryCounts) {
        if (name.empty()) {
            return Fail("found empty ZIP entry path");
        }
        if (count != 1) {
            return Fail("duplicate ZIP entry '" + name + "'");
        }
    }
    // References and definitions were both trimmed before being stored, so they are compared as
    // plain text.
    for (const std::string& reference : referencedPositions) {
        if (definedPositions.count(reference) == 0) {
            return Fail("Position reference '" + reference + "' has no AUXData/Position definition");
        }
    }
    return true;
}

}  // namespace

bool ValidateMvr16Export(const ExportXmlDocument& doc, const GdtfSpecByUuid& gdtfSpecByUuid,
                         const ArchiveEntryCounts& archiveEntryCounts,
                         const std::unordered_set<std::string>& unpackedGdtfSpecs) {
    return ValidateDocument<ExportXmlElement>(doc, gdtfSpecByUuid, archiveEntryCounts, unpackedGdtfSpecs);
}

// Applies the same rules to a document held by tinyxml2, such as one parsed from XML text.
bool ValidateMvr16Export(const tinyxml2::XMLDocument& doc, const GdtfSpecByUuid& gdtfSpecByUuid,
                         const ArchiveEntryCounts& archiveEntryCounts,
                         const std::unordered_set<std::string>& unpackedGdtfSpecs) {
    return ValidateDocument<tinyxml2::XMLElement>(doc, gdtfSpecByUuid, archiveEntryCounts, unpackedGdtfSpecs);
}
