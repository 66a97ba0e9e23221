/*
 * Merges per-object data stored at the root of a scene description back into the scene's elements,
 * and turns single elements into compact text that outlives the document. For the first job,
 * entries are gathered by element name and uuid; a walk in document order then asks for the entry
 * of each element with a uuid and merges it in, with what the element already has winning. The
 * second job works on a clone in a scratch document, so the source stays unchanged: the clone is
 * trimmed, normalised, given its placement and printed.
 */
#include "mvr/import/mvr_own_data.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "core/base/text_utils.h"

using tinyxml2::XMLElement;

// The map holds pointers into the tree of `root`, not copies, so it is usable only while those
// ObjectData elements exist. Entries of the same name and uuid from several UserData or Data
// blocks share one list.
OwnObjectEntries CollectOwnObjectEntries(const XMLElement& root) {
    OwnObjectEntries entries;
    for (const XMLElement* userData = root.FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (const XMLElement* data = userData->FirstChildElement("Data"); data;
             data = data->NextSiblingElement("Data")) {
            const char* provider = data->Attribute("provider");
            // Case and outer spaces do not count, so " Corvalume " matches too; a block without a
            // provider is passed over.
            if (ToLower(Trim(provider ? provider : "")) != "corvalume")
                continue;
            for (const XMLElement* entry = data->FirstChildElement("ObjectData"); entry;
                 entry = entry->NextSiblingElement("ObjectData")) {
                const char* element = entry->Attribute("element");
                const char* uuid = entry->Attribute("uuid");
                // The uuid goes into the key as written: two spellings that differ only in case
                // are two keys.
                if (element && uuid)
                    entries[{element, uuid}].push_back(entry);
            }
        }
    }
    return entries;
}

namespace {

using EntryKey = OwnObjectEntries::key_type;

void CopyAttributes(const XMLElement& from, XMLElement& to, std::string_view skip) {
    for (const tinyxml2::XMLAttribute* attribute = from.FirstAttribute(); attribute; attribute = attribute->Next()) {
        // The target's own value wins, so copying the same source a second time changes nothing.
        if (std::string_view(attribute->Name()) != skip && !to.Attribute(attribute->Name()))
            to.SetAttribute(attribute->Name(), attribute->Value());
    }
}

// An entry's `index` is a position in this list. Only direct Geometry3D children of the holder
// count: in Geometry3D, Symbol, Geometry3D the last one has index 1, not 2. Without a holder the
// list is empty.
std::vector<XMLElement*> Geometries(XMLElement& element) {
    std::vector<XMLElement*> list;
    const char* holder = std::string_view(element.Name()) == "Symdef" ? "ChildList" : "Geometries";
    if (XMLElement* geometries = element.FirstChildElement(holder)) {
        for (XMLElement* geometry = geometries->FirstChildElement("Geometry3D"); geometry;
             geometry = geometry->NextSiblingElement("Geometry3D"))
            list.push_back(geometry);
    }
    return list;
}

void Apply(tinyxml2::XMLDocument& document, const XMLElement& entry, XMLElement& element) {
    if (const XMLElement* attributes = entry.FirstChildElement("Attributes"))
        CopyAttributes(*attributes, element, {});
    if (const XMLElement* children = entry.FirstChildElement("Children")) {
        for (const XMLElement* child = children->FirstChildElement(); child; child = child->NextSiblingElement()) {
            // An element that carries such a child already keeps its own.
            if (!element.FirstChildElement(child->Name()))
                element.InsertEndChild(child->DeepClone(&document));
        }
    }
    // Taken after the children went in, so that geometries the entry itself brought are found as
    // well.
    const std::vector<XMLElement*> geometries = Geometries(element);
    for (const XMLElement* geometry = entry.FirstChildElement("Geometry3D"); geometry;
         geometry = geometry->NextSiblingElement("Geometry3D")) {
        // A missing or unreadable index skips the geometry, as does one outside the list: with two
        // geometries only 0 and 1 are used.
        int index = -1;
        if (geometry->QueryIntAttribute("index", &index) == tinyxml2::XML_SUCCESS && index >= 0 &&
            static_cast<std::size_t>(index) < geometries.size())
            CopyAttributes(*geometry, *geometries[static_cast<std::size_t>(index)], "index");
    }
}

// Puts the entries back on the elements below `parent`, in document order;
// `entryFor` gives the entry of an element (or none).
template <typename EntryFor>
void Restore(tinyxml2::XMLDocument& document, tinyxml2::XMLNode& parent, EntryFor& entryFor) {
    // An element comes before its children and siblings come in order; the counting in
    // RestoreOwnObjectData relies on this to hand out entries of equal keys in document order.
    for (XMLElement* element = parent.FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (const char* uuid = element->Attribute("uuid")) {
            if (const XMLElement* entry = entryFor(*element, uuid))
                Apply(document, *entry, *element);
        }
        // The descent follows Apply, so children just put in are walked too and may take entries
        // of their own.
        Restore(document, *element, entryFor);
    }
}

// Removes text nodes of only white space from elements that hold elements.
void DropLayoutWhitespace(XMLElement& element) {
    // An element without child elements keeps its text even when blank: there the white space is
    // content, not layout.
    if (!element.FirstChildElement())
        return;
    for (tinyxml2::XMLNode* node = element.FirstChild(); node;) {
        // Fetched first, because deleting the node frees it along with its links.
        tinyxml2::XMLNode* next = node->NextSibling();
        if (const tinyxml2::XMLText* text = node->ToText(); text && Trim(text->Value() ? text->Value() : "").empty())
            element.DeleteChild(node);
        else if (XMLElement* child = node->ToElement())
            DropLayoutWhitespace(*child);
        node = next;
    }
}

// Ids the export gave a kept element that had none it could use: the
// element gets its own texts back (or none), and the note goes.
void RestoreOriginalIds(XMLElement& element) {
    for (XMLElement* userData = element.FirstChildElement("UserData"); userData;) {
        // Both loops fetch the next sibling before the work, since the current block may be
        // deleted below.
        XMLElement* nextUserData = userData->NextSiblingElement("UserData");
        for (XMLElement* data = userData->FirstChildElement("Data"); data;) {
            XMLElement* nextData = data->NextSiblingElement("Data");
            const char* provider = data->Attribute("provider");
            const XMLElement* original = data->FirstChildElement("OriginalFixtureIds");
            if (original && ToLower(Trim(provider ? provider : "")) == "corvalume") {
                // For a note with fixtureId "A1" and no fixtureIdNumeric, FixtureID gets the text
                // "A1" back and FixtureIDNumeric is removed. A child the element does not have is
                // not added.
                for (const auto& [child, attribute] :
                     {std::pair{"FixtureID", "fixtureId"}, std::pair{"FixtureIDNumeric", "fixtureIdNumeric"}}) {
                    XMLElement* written = element.FirstChildElement(child);
                    const char* text = original->Attribute(attribute);
                    if (written && text)
                        written->SetText(text);
                    else if (written)
                        element.DeleteChild(written);
                }
                // Must come after the texts are set, as `text` points into this block. The whole
                // Data block goes, not just the note in it.
                userData->DeleteChild(data);
            }
            data = nextData;
        }
        // A UserData with nothing left in it goes too, so that no empty shell ends up in the kept
        // text.
        if (!userData->FirstChild())
            element.DeleteChild(userData);
        userData = nextUserData;
    }
}

// The children of a kept child-list element in the order MVR 1.6 gives
// them (children it does not name keep their order after them).
const std::vector<std::string_view>* SchemaOrder(std::string_view name) {
    // The lists are function statics, so the pointers handed out stay valid after the call.
    static const std::vector<std::string_view> focusPoint = {"Matrix", "Classing", "Geometries"};
    static const std::vector<std::string_view> videoScreen = {
        "Matrix",     "Classing",         "Geometries",    "Sources",        "Function",     "GDTFSpec",    "GDTFMode",
        "CastShadow", "Addresses",        "Alignments",    "CustomCommands", "Overwrites",   "Connections", "ChildList",
        "FixtureID",  "FixtureIDNumeric", "FixtureTypeId", "UnitNumber",     "CustomIdType", "CustomId"};
    static const std::vector<std::string_view> projector = {
        "Matrix",           "Classing",      "Geometries",     "Projections",  "GDTFSpec",    "GDTFMode",  "CastShadow",
        "Addresses",        "Alignments",    "CustomCommands", "Overwrites",   "Connections", "ChildList", "FixtureID",
        "FixtureIDNumeric", "FixtureTypeId", "UnitNumber",     "CustomIdType", "CustomId"};
    // What the kept elements hold of the geometry kinds.
    static const std::vector<std::string_view> geometries = {"Geometry3D", "Symbol"};
    static const std::vector<std::string_view> matrixOnly = {"Matrix"};
    // The AUXData kinds kept as read.
    static const std::vector<std::string_view> symdef = {"ChildList"};
    static const std::vector<std::string_view> mapping = {"SizeX", "SizeY", "Source", "ScaleHandeling"};
    if (name == "Symdef")
        return &symdef;
    if (name == "MappingDefinition")
        return &mapping;
    if (name == "Geometries")
        return &geometries;
    if (name == "Geometry3D" || name == "Symbol")
        return &matrixOnly;
    if (name == "FocusPoint")
        return &focusPoint;
    if (name == "VideoScreen")
        return &videoScreen;
    if (name == "Projector")
        return &projector;
    // Without an order NormalizeKeptElement returns at once: the element stays as it is and the
    // recursion does not go below it.
    return nullptr;
}

// A kept focus point, video screen or projector in the form MVR 1.6 asks
// for, with nothing of it lost: its children in the schema's order, the
// Geometries (and a projector's Projections) it requires, an empty GDTFSpec
// and GDTFMode left out, and the misspelt "ScaleHandling" of some writers
// as the format's ScaleHandeling with its Enum attribute.
// Its parts are brought into their own forms the same way, all the way
// down: a geometry written with an empty GDTFSpec and GDTFMode (as some CAD
// writers do), where the schema has no place for them, loses them.
void NormalizeKeptElement(tinyxml2::XMLDocument& scratch, XMLElement& element) {
    const std::vector<std::string_view>* order = SchemaOrder(element.Name());
    if (!order)
        return;
    // These calls change only what is inside each child, never the child's place here, so the walk
    // over the siblings stays valid.
    for (XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        NormalizeKeptElement(scratch, *child);
    const auto isEmpty = [](const XMLElement* child) { return Trim(child->GetText() ? child->GetText() : "").empty(); };
    // Where the order does not name GDTFSpec, the two fields are judged separately, and one with
    // text or child elements stays.
    if (std::find(order->begin(), order->end(), "GDTFSpec") == order->end()) {
        for (const char* misplaced : {"GDTFSpec", "GDTFMode"}) {
            for (XMLElement* child = element.FirstChildElement(misplaced); child;) {
                XMLElement* next = child->NextSiblingElement(misplaced);
                if (isEmpty(child) && !child->FirstChildElement())
                    element.DeleteChild(child);
                child = next;
            }
        }
    } else if (XMLElement* spec = element.FirstChildElement("GDTFSpec");
               spec && Trim(spec->GetText() ? spec->GetText() : "").empty()) {
        element.DeleteChild(spec);
        // The mode is looked at only once an empty spec has gone: beside a filled spec even a
        // blank mode stays, and a mode with text stays without its spec.
        if (XMLElement* mode = element.FirstChildElement("GDTFMode");
            mode && Trim(mode->GetText() ? mode->GetText() : "").empty())
            element.DeleteChild(mode);
    }
    if (std::string_view(element.Name()) == "Symdef" && !element.FirstChildElement("ChildList"))
        element.InsertEndChild(scratch.NewElement("ChildList"));
    // FocusPoint, VideoScreen and Projector need Geometries, and Projector also needs Projections.
    // Adding them at the end is enough, as the sort below puts them in place.
    for (const char* required : {"Geometries", "Projections"}) {
        const bool needed = std::find(order->begin(), order->end(), required) != order->end();
        if (needed && !element.FirstChildElement(required))
            element.InsertEndChild(scratch.NewElement(required));
    }
    const auto respell = [&scratch](XMLElement& parent) {
        // Each round deletes the element it found, which ends the loop. Text wins over an Enum
        // attribute: ScaleHandling with the text "KeepSizeCenter" becomes ScaleHandeling with that
        // value as Enum. With neither, no Enum is set.
        while (XMLElement* misspelt = parent.FirstChildElement("ScaleHandling")) {
            XMLElement* handling = scratch.NewElement("ScaleHandeling");
            const std::string value = Trim(misspelt->GetText() ? misspelt->GetText() : "");
            if (!value.empty())
                handling->SetAttribute("Enum", value.c_str());
            else if (const char* given = misspelt->Attribute("Enum"))
                handling->SetAttribute("Enum", given);
            parent.InsertAfterChild(misspelt, handling);
            parent.DeleteChild(misspelt);
        }
    };
    // Projections has no order of its own, so the recursion above stopped there and its Projection
    // children are respelled here.
    if (XMLElement* projections = element.FirstChildElement("Projections")) {
        for (XMLElement* projection = projections->FirstChildElement("Projection"); projection;
             projection = projection->NextSiblingElement("Projection"))
            respell(*projection);
    }
    if (std::string_view(element.Name()) == "MappingDefinition") {
        respell(element);
        // Some writers put the source's file name as loose text and the
        // scale handling as its text: both in their elements.
        std::string loose;
        // The pieces are trimmed and joined without a separator. A file name becomes the text of a
        // new Source of type "File"; an existing Source is kept as it is.
        for (tinyxml2::XMLNode* node = element.FirstChild(); node;) {
            tinyxml2::XMLNode* next = node->NextSibling();
            if (tinyxml2::XMLText* text = node->ToText()) {
                loose += Trim(text->Value() ? text->Value() : "");
                element.DeleteChild(text);
            }
            node = next;
        }
        if (!loose.empty() && !element.FirstChildElement("Source")) {
            XMLElement* source = scratch.NewElement("Source");
            source->SetAttribute("linkedGeometry", "");
            source->SetAttribute("type", "File");
            source->SetText(loose.c_str());
            element.InsertEndChild(source);
        }
        if (XMLElement* handling = element.FirstChildElement("ScaleHandeling");
            handling && !handling->Attribute("Enum") && handling->GetText()) {
            // Copied before DeleteChildren, because GetText points into the text node deleted
            // there.
            const std::string value = Trim(handling->GetText());
            handling->DeleteChildren();
            if (!value.empty())
                handling->SetAttribute("Enum", value.c_str());
        }
    }
    // Gathered before anything moves: relinking the elements during a walk over their siblings
    // would upset the walk.
    std::vector<XMLElement*> children;
    for (XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        children.push_back(child);
    // A name the order lacks ranks behind all listed ones. For FocusPoint, Matrix is 0, Classing
    // 1, Geometries 2 and anything else 3; the stable sort keeps equal ranks as they were.
    const auto rank = [order](const XMLElement* child) {
        const auto found = std::find(order->begin(), order->end(), std::string_view(child->Name()));
        return static_cast<std::size_t>(found - order->begin());
    };
    std::stable_sort(children.begin(), children.end(),
                     [&rank](const XMLElement* a, const XMLElement* b) { return rank(a) < rank(b); });
    for (XMLElement* child : children)
        element.InsertEndChild(child);  // moves it to the end, in the new order
}

}  // namespace

std::string KeptElementText(const XMLElement& element, bool withoutChildList, const std::string* placement) {
    tinyxml2::XMLDocument scratch(true, tinyxml2::PRESERVE_WHITESPACE);
    // The clone belongs to `scratch`, as do the elements made later; tinyxml2 links only nodes of
    // the same document.
    XMLElement* copy = element.DeepClone(&scratch)->ToElement();
    scratch.InsertEndChild(copy);
    if (withoutChildList) {
        while (XMLElement* list = copy->FirstChildElement("ChildList"))
            copy->DeleteChild(list);
    }
    RestoreOriginalIds(*copy);
    // AUXData kinds keep their child lists and take the same care.
    const std::string_view name = copy->Name();
    if (withoutChildList || name == "Symdef" || name == "MappingDefinition")
        NormalizeKeptElement(scratch, *copy);
    // Done after the ordering, so a new Matrix goes in directly as the first child, where the
    // orders that place it with other children have it.
    if (placement) {
        XMLElement* matrix = copy->FirstChildElement("Matrix");
        if (!matrix) {
            matrix = scratch.NewElement("Matrix");
            copy->InsertFirstChild(matrix);
        }
        matrix->SetText(placement->c_str());
    }
    DropLayoutWhitespace(*copy);
    tinyxml2::XMLPrinter printer(nullptr, true);
    copy->Accept(&printer);
    // CStrSize counts the terminating null, which must not end up in the string: four characters
    // of text give a size of 5.
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

void RestoreOwnObjectData(tinyxml2::XMLDocument& document) {
    XMLElement* root = document.FirstChildElement("GeneralSceneDescription");
    XMLElement* scene = root ? root->FirstChildElement("Scene") : nullptr;
    if (!scene)
        return;
    // The entries lie in the root's UserData while the restore changes only what is below Scene,
    // so the pointers stay valid during the walk.
    const OwnObjectEntries entries = CollectOwnObjectEntries(*root);
    if (entries.empty())
        return;
    // Each element takes the next entry of its name and uuid.
    std::map<EntryKey, std::size_t> used;
    auto entryFor = [&](const XMLElement& element, const char* uuid) -> const XMLElement* {
        EntryKey key{element.Name(), uuid};
        const auto found = entries.find(key);
        if (found == entries.end())
            return nullptr;
        // The count goes up even when the list is used up. With two entries for one key, the first
        // two elements take 0 and 1; a third gets index 2 and so no entry.
        const std::size_t index = used[key]++;
        return index < found->second.size() ? found->second[index] : nullptr;
    };
    Restore(document, *scene, entryFor);
}

void RestoreOwnObjectData(
    tinyxml2::XMLDocument& document, tinyxml2::XMLNode& parent,
    const std::function<const tinyxml2::XMLElement*(const tinyxml2::XMLElement&, const char*)>& entryFor) {
    // No Scene lookup and no counting here: `entryFor` alone decides. What it returns may belong
    // to another document, since children are cloned into `document`, which must own `parent`.
    Restore(document, parent, entryFor);
}

bool OwnObjectEntriesCarryUuids(const OwnObjectEntries& entries) {
    // Takes itself as a parameter in order to recurse, and stops at the first uuid found at any
    // depth.
    const auto carries = [](const XMLElement& element, const auto& self) -> bool {
        for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (child->Attribute("uuid") || self(*child, self))
                return true;
        }
        return false;
    };
    for (const auto& [key, list] : entries) {
        for (const XMLElement* entry : list) {
            // Only Children matter: an entry's Attributes cannot bring in a new uuid, as the
            // element that takes the entry already has one and keeps it.
            if (const XMLElement* children = entry->FirstChildElement("Children");
                children && carries(*children, carries))
                return true;
        }
    }
    return false;
}
