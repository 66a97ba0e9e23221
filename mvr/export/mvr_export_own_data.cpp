/*
 * Takes from the objects of a scene what the MVR 1.6 schema does not allow on them and keeps it
 * below the root. MoveOwnObjectDataToRoot first collects the objects of the whole scene, then lets
 * MoveOut compare each one with its row of the table of allowed content. What does not fit is
 * moved, not copied, into an ObjectData entry, which is then appended to the root's Data block.
 * Collecting comes first because moving nodes changes the tree that the walk follows. When
 * everything fits, the document stays as it was.
 */
#include "mvr/export/mvr_export_own_data.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "mvr/export/mvr_export_xml.h"

using XMLElement = ExportXmlElement;

namespace {

// What the MVR 1.6 schema allows on an element of one kind.
struct AllowedContent {
    // The element name the row applies to, compared with case.
    std::string_view element;
    // Whether a "multipatch" attribute may stay, besides "uuid" and "name", which may stay on
    // every kind.
    bool multipatch;
    // Names of the child elements that may stay; their order and number are not checked.
    std::vector<std::string_view> children;
};

// Built once and never changed, so the row pointers that FindAllowed returns stay valid. The views
// refer to string literals, which live as long as the program. A child name left out of a row is
// moved out of that element on export.
const std::vector<AllowedContent>& AllowedContents() {
    static const std::vector<AllowedContent> table = {
        {"Fixture",
         true,
         {"Matrix",         "Classing",      "GDTFSpec",      "GDTFMode",  "Focus",        "CastShadow",
          "DMXInvertPan",   "DMXInvertTilt", "Position",      "Function",  "FixtureID",    "FixtureIDNumeric",
          "FixtureTypeId",  "UnitNumber",    "ChildPosition", "Addresses", "Protocols",    "Alignments",
          "CustomCommands", "Overwrites",    "Connections",   "Color",     "CustomIdType", "CustomId",
          "Mappings",       "Gobo",          "ChildList"}},
        {"Truss", true, {"Matrix",      "Classing",      "Position",  "Geometries", "Function",         "GDTFSpec",
                         "GDTFMode",    "CastShadow",    "Addresses", "Alignments", "CustomCommands",   "Overwrites",
                         "Connections", "ChildPosition", "ChildList", "FixtureID",  "FixtureIDNumeric", "FixtureTypeId",
                         "UnitNumber",  "CustomIdType",  "CustomId"}},
        {"SceneObject",
         true,
         {"Matrix", "Classing", "Geometries", "GDTFSpec", "GDTFMode", "CastShadow", "Addresses", "Alignments",
          "CustomCommands", "Overwrites", "Connections", "FixtureID", "FixtureIDNumeric", "FixtureTypeId", "UnitNumber",
          "CustomId", "CustomIdType", "ChildList"}},
        {"VideoScreen", true, {"Matrix",           "Classing",      "Geometries",  "Sources",      "Function",
                               "GDTFSpec",         "GDTFMode",      "CastShadow",  "Addresses",    "Alignments",
                               "CustomCommands",   "Overwrites",    "Connections", "ChildList",    "FixtureID",
                               "FixtureIDNumeric", "FixtureTypeId", "UnitNumber",  "CustomIdType", "CustomId"}},
        {"Projector",
         true,
         {"Matrix", "Classing", "Geometries", "Projections", "GDTFSpec", "GDTFMode", "CastShadow", "Addresses",
          "Alignments", "CustomCommands", "Overwrites", "Connections", "ChildList", "FixtureID", "FixtureIDNumeric",
          "FixtureTypeId", "UnitNumber", "CustomIdType", "CustomId"}},
        {"GroupObject", false, {"Matrix", "Classing", "ChildList"}},
        {"Layer", false, {"Matrix", "ChildList"}},
        {"Symdef", false, {"ChildList"}},
    };
    return table;
}

// Null means that the element is not one of the object kinds; CollectTargets relies on this to
// pick its targets.
const AllowedContent* FindAllowed(std::string_view name) {
    for (const AllowedContent& content : AllowedContents()) {
        if (content.element == name) {
            return &content;
        }
    }
    return nullptr;
}

bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
    for (const std::string_view allowed : names) {
        if (allowed == name) {
            return true;
        }
    }
    return false;
}

// The geometries of an object (Geometries/Geometry3D) or of a symbol
// definition (ChildList/Geometry3D), in document order.
std::vector<XMLElement*> Geometries(XMLElement* element) {
    std::vector<XMLElement*> list;
    const char* holder = std::string_view(element->Name()) == "Symdef" ? "ChildList" : "Geometries";
    if (XMLElement* geometries = element->FirstChildElement(holder)) {
        for (XMLElement* geometry = geometries->FirstChildElement("Geometry3D"); geometry;
             geometry = geometry->NextSiblingElement("Geometry3D")) {
            list.push_back(geometry);
        }
    }
    return list;
}

// Adds a parent before its descendants, which gives document order. The walk also goes down
// through elements without a row, since objects sit inside containers such as ChildList. The
// starting element itself is not added.
void CollectTargets(XMLElement* element, std::vector<XMLElement*>& targets) {
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (FindAllowed(child->Name())) {
            targets.push_back(child);
        }
        CollectTargets(child, targets);
    }
}

// Moves what the schema does not allow on `element` into a new ObjectData
// entry; null when everything is allowed.
XMLElement* MoveOut(ExportXmlDocument& doc, XMLElement* element, const AllowedContent& allowed) {
    // Stays null until the first thing has to be moved, so an object that already fits leaves no
    // empty ObjectData behind.
    XMLElement* entry = nullptr;
    const auto ensureEntry = [&]() {
        if (!entry) {
            entry = doc.NewElement("ObjectData");
            entry->SetAttribute("element", element->Name());
            // An object without a uuid gets an entry with an empty uuid attribute.
            const char* uuid = element->Attribute("uuid");
            entry->SetAttribute("uuid", uuid ? uuid : "");
        }
        return entry;
    };

    // The names are copied first and the attributes deleted afterwards, because deleting one
    // during the walk would take away the node that the walk stands on.
    std::vector<std::string> attributes;
    for (const ExportXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string_view name = attribute->Name();
        if (name != "uuid" && name != "name" && !(allowed.multipatch && name == "multipatch")) {
            attributes.emplace_back(name);
        }
    }
    if (!attributes.empty()) {
        XMLElement* moved = ensureEntry()->InsertNewChildElement("Attributes");
        for (const std::string& name : attributes) {
            // The value has to be copied before the deletion on the next line discards it.
            moved->SetAttribute(name.c_str(), element->Attribute(name.c_str()));
            element->DeleteAttribute(name.c_str());
        }
    }

    XMLElement* children = nullptr;
    for (XMLElement* child = element->FirstChildElement(); child;) {
        // Taken before the move: once the child hangs under Children, its next sibling is no
        // longer the one in this element.
        XMLElement* next = child->NextSiblingElement();
        if (!Contains(allowed.children, child->Name())) {
            if (!children) {
                children = ensureEntry()->InsertNewChildElement("Children");
            }
            children->InsertEndChild(child);  // moves the node
        }
        child = next;
    }

    // Runs after the children were sorted out. Where the row does not allow Geometries, as for
    // Fixture, that whole element has already moved with its attributes, and nothing is found
    // here.
    const std::vector<XMLElement*> geometries = Geometries(element);
    for (std::size_t index = 0; index < geometries.size(); ++index) {
        XMLElement* geometry = geometries[index];
        std::vector<std::string> extra;
        for (const ExportXmlAttribute* attribute = geometry->FirstAttribute(); attribute;
             attribute = attribute->Next()) {
            if (std::string_view(attribute->Name()) != "fileName") {
                extra.emplace_back(attribute->Name());
            }
        }
        if (extra.empty()) {
            continue;
        }
        XMLElement* moved = ensureEntry()->InsertNewChildElement("Geometry3D");
        // The index counts from 0 over the Geometry3D elements alone. With Geometry3D, Symbol,
        // Geometry3D and an extra attribute on the last one, the entry gets index 1. Geometries
        // without extra attributes are skipped but still counted.
        moved->SetAttribute("index", static_cast<int>(index));
        for (const std::string& name : extra) {
            moved->SetAttribute(name.c_str(), geometry->Attribute(name.c_str()));
            geometry->DeleteAttribute(name.c_str());
        }
    }
    return entry;
}

// The root's own Data block, made (in a UserData before Scene) when missing.
XMLElement* RootOwnData(ExportXmlDocument& doc, XMLElement* root) {
    // Looks in the first UserData only and needs the exact provider "Corvalume". Unlike
    // FindOwnUserData, it does not take a Data without a provider as own.
    XMLElement* userData = root->FirstChildElement("UserData");
    if (!userData) {
        userData = doc.NewElement("UserData");
        // Inserted as the first child so that it precedes Scene; a UserData that already exists
        // keeps its place.
        root->InsertFirstChild(userData);
    }
    for (XMLElement* data = userData->FirstChildElement("Data"); data; data = data->NextSiblingElement("Data")) {
        const char* provider = data->Attribute("provider");
        if (provider && std::string_view(provider) == "Corvalume") {
            return data;
        }
    }
    XMLElement* data = userData->InsertNewChildElement("Data");
    data->SetAttribute("provider", "Corvalume");
    data->SetAttribute("ver", "1.0");
    return data;
}

}  // namespace

void MoveOwnObjectDataToRoot(ExportXmlDocument& doc) {
    XMLElement* root = doc.FirstChildElement("GeneralSceneDescription");
    XMLElement* scene = root ? root->FirstChildElement("Scene") : nullptr;
    if (!scene) {
        return;
    }
    // These pointers stay valid throughout the loop below, because MoveOut relocates elements and
    // deletes only attributes. A target that was itself moved out with its parent's children is
    // therefore still processed.
    std::vector<XMLElement*> targets;
    CollectTargets(scene, targets);
    XMLElement* data = nullptr;
    for (XMLElement* element : targets) {
        // FindAllowed cannot return null here, since CollectTargets took only elements that have a
        // row.
        if (XMLElement* entry = MoveOut(doc, element, *FindAllowed(element->Name()))) {
            if (!data) {
                // Made on the first entry only, so a scene with nothing to move gains no root Data
                // block.
                data = RootOwnData(doc, root);
            }
            data->InsertEndChild(entry);
        }
    }
}
