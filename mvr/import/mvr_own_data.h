#pragma once
// The program's own per-object data kept at the root of a scene description
// (the ObjectData entries of the root UserData's own Data block, written by
// the export, mvr/export/mvr_export_own_data) put back on the objects they
// belong to before the description is read: attributes onto the element,
// children (its UserData blocks, fixture weight and power, layer colours)
// into the element, geometryType attributes onto its geometries. The
// readers then find the data on the objects, where files written before it
// moved to the root carry it too.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// The entries of a root element, by element name and uuid, each list in
// document order.
using OwnObjectEntries = std::map<std::pair<std::string, std::string>, std::vector<const tinyxml2::XMLElement*>>;
OwnObjectEntries CollectOwnObjectEntries(const tinyxml2::XMLElement& root);

// Whether an entry brings children that carry a uuid of their own (which
// could take entries in turn once they are put in place).
bool OwnObjectEntriesCarryUuids(const OwnObjectEntries& entries);

// Entries are matched by element name and uuid attribute (as written), in
// document order; an entry that matches no element is ignored, an element
// keeps what it already has.
void RestoreOwnObjectData(tinyxml2::XMLDocument& document);

// The same for the elements below `parent` (a part of a description read on
// its own), where `entryFor` says which entry an element with that uuid
// takes (none: nullptr).
void RestoreOwnObjectData(
    tinyxml2::XMLDocument& document, tinyxml2::XMLNode& parent,
    const std::function<const tinyxml2::XMLElement*(const tinyxml2::XMLElement&, const char*)>& entryFor);

// An element the scene model does not hold, as compact XML text to keep on
// a record: white space between elements dropped, its own ChildList left out
// when `withoutChildList` (its children are read as objects of their own).
// `placement`, when given, replaces the text of its Matrix child (added when
// missing).
std::string KeptElementText(const tinyxml2::XMLElement& element, bool withoutChildList,
                            const std::string* placement = nullptr);
