#pragma once
// The program's own per-object data kept at the root of a scene description
// (the ObjectData entries of the root UserData's own Data block, written by
// the export, mvr/export/mvr_export_own_data) put back on the objects they
// belong to before the description is read: attributes onto the element,
// children (its UserData blocks, fixture weight and power, layer colours)
// into the element, geometryType attributes onto its geometries. The
// readers then find the data on the objects, where files written before it
// moved to the root carry it too.

#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// Entries are matched by element name and uuid attribute (as written), in
// document order; an entry that matches no element is ignored, an element
// keeps what it already has.
void RestoreOwnObjectData(tinyxml2::XMLDocument& document);

// An element the scene model does not hold, as compact XML text to keep on
// a record: white space between elements dropped, its own ChildList left out
// when `withoutChildList` (its children are read as objects of their own).
// `placement`, when given, replaces the text of its Matrix child (added when
// missing).
std::string KeptElementText(const tinyxml2::XMLElement& element, bool withoutChildList,
                            const std::string* placement = nullptr);
