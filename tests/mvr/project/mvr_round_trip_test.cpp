// Scenes through an MVR export and import again, and through a project save
// and load: every record comes back field by field as the first import read
// it (placements to the bit), the exported description follows the MVR 1.6
// schema, and an unchanged scene exports to the same description again.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/scene/glb_writer.h"
#include "core/scene_edit/scene_add.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"
#include "generated_rig_mvr.h"
#include "raw_zip_writer.h"
#include "test_support.h"
#include "tests/mvr/export/mvr_export_test_support.h"

namespace {

namespace fs = std::filesystem;

// Carries scenes through an MVR export or a project save and back, and checks that nothing is
// lost, changed or added on the way. Describe turns a scene into named text records that can be
// compared after the scene itself is gone, while ViewOf reads an exported description straight
// from its XML, so the writer is not judged through the importer. RoundTrip in the MvrRoundTrip
// class joins these checks, and the tests call it with written or corpus files or make their own
// edits between exports. The scene lives in the one ConfigManager, so an import, edit, export or
// load works on what the step before it left. Floats are compared as the shortest text that reads
// back as the same float.
std::string Exact(float value) {
    char buffer[64];
    // Without a format or precision, to_chars writes the fewest digits that still give back the
    // same float: 0.1f becomes "0.1", and neighbouring floats get different texts. It writes no
    // end mark, so the string is cut at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Kept XML compared as XML: parsed and printed compactly again.
std::string CanonicalXml(const std::string& text) {
    tinyxml2::XMLDocument doc;
    // A text that cannot be parsed is no failure here. It comes back marked and whole, so two such
    // texts compare equal when they are the same, and a broken one differs from a good one with
    // the broken text in the message.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return "unparsable: " + text;
    // No file means printing into memory, and true means compact. Line breaks and indentation
    // between elements then do not count in a comparison, but the order of attributes and of
    // elements still does.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// The folder part differs from one import to the next, so a full path could not be compared.
// "/tmp/x/models/box.glb" gives "box.glb", and an empty path gives an empty name.
std::string FileName(const std::string& path) { return PathToUtf8String(PathFromUtf8(path).filename()); }

// One "name=value" line per field.
class Fields {
public:
    // The other overloads end here, so the line format is set in one place. The object is returned
    // so that calls can be chained.
    Fields& operator()(const char* name, const std::string& value) {
        out_ << name << '=' << value << '\n';
        return *this;
    }
    Fields& operator()(const char* name, int value) { return (*this)(name, std::to_string(value)); }
    // The std::string around the literal is needed. A plain const char* converts to bool before it
    // converts to std::string, so without it this overload would call itself without end.
    Fields& operator()(const char* name, bool value) { return (*this)(name, std::string(value ? "true" : "false")); }
    Fields& operator()(const char* name, float value) { return (*this)(name, Exact(value)); }
    Fields& operator()(const char* name, const Matrix& value) { return (*this)(name, MatrixToExactString(value)); }
    // Writes one line per text under the same name, so the number of kept texts and their order
    // count in the comparison. An empty list writes no line.
    Fields& Xml(const char* name, const std::vector<std::string>& texts) {
        for (const std::string& text : texts)
            (*this)(name, CanonicalXml(text));
        return *this;
    }
    std::string Text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// Every field of every record, keyed by kind and uuid (layers by name).
// Left out, each for its reason: the scene's folder and the model paths
// resolved into it (the file names are compared); the Matrix text as it
// stood in the file read (its placement is compared); the truss type GDTF,
// mode and type key, which the export gives every truss type.
std::map<std::string, std::string> Describe(const MvrScene& scene) {
    std::map<std::string, std::string> records;
    // The table key names the record and the uuid is a field inside it, so an element stored under
    // a key that does not belong to it shows up as a difference.
    for (const auto& [key, f] : scene.fixtures) {
        Fields d;
        d("uuid", f.uuid)("name", f.name)("typeName", f.typeName)("gdtfSpec", f.gdtfSpec)("gdtfMode", f.gdtfMode);
        d("focus", f.focus)("function", f.function)("layer", f.layer)("position", f.position);
        d("positionName", f.positionName)("address", f.address)("addressBreak", f.addressBreak);
        // Further DMX breaks are written as "break:absolute address" in list order, so a lost
        // break, a changed address and a changed order each alter the record.
        for (const core::dmx::Slot& extra : f.breakAddresses)
            d("breakAddress", std::to_string(extra.dmxBreak) + ":" + std::to_string(core::dmx::Absolute(extra)));
        d.Xml("network", f.addressNetworks);
        d("transform", f.transform)("color", f.color)("fixtureIdText", f.fixtureIdText)("fixtureId", f.fixtureId);
        d("fixtureIdNumeric", f.fixtureIdNumeric)("unitNumber", f.unitNumber)("customId", f.customId);
        d("customIdType", f.customIdType)("dmxInvertPan", f.dmxInvertPan)("dmxInvertTilt", f.dmxInvertTilt);
        d("power", f.powerConsumptionW)("weight", f.weightKg)("category", f.category);
        d("categorySource", f.categorySource)("categoryReason", f.categoryReason).Xml("kept", f.extraTexts);
        d("nestParent", f.nestParent);
        records["Fixture " + key] = d.Text();
    }
    for (const auto& [key, t] : scene.trusses) {
        Fields d;
        d("uuid", t.uuid)("name", t.name)("symbolFile", FileName(t.symbolFile))("function", t.function);
        d("layer", t.layer)("manufacturer", t.manufacturer)("model", t.model)("length", t.lengthMm);
        d("width", t.widthMm)("height", t.heightMm)("weight", t.weightKg)("crossSection", t.crossSection);
        d("position", t.position)("positionName", t.positionName)("unitNumber", t.unitNumber);
        d("customId", t.customId)("customIdType", t.customIdType)("transform", t.transform);
        d("localTransform", t.localTransform)("symbolTransform", t.symbolTransform);
        // The model's form is compared as a number next to its three placements, because a truss
        // could keep its world placement and still come back with the local, symbol and geometry
        // parts split in another way.
        d("geometryTransform", t.geometryTransform)("representation", static_cast<int>(t.representation));
        d("symdef", t.symdefUuid)("geometryType", t.geometryType)("group", t.parentGroupUuid);
        d("classing", t.classing)("nestParent", t.nestParent);
        records["Truss " + key] = d.Text();
    }
    for (const auto& [key, s] : scene.supports) {
        Fields d;
        d("uuid", s.uuid)("name", s.name)("gdtfSpec", FileName(s.gdtfSpec))("gdtfMode", s.gdtfMode);
        d("function", s.function)("chainLength", s.chainLength)("position", s.position);
        d("positionName", s.positionName)("layer", s.layer)("capacity", s.capacityKg)("weight", s.weightKg);
        d("load", s.loadKg)("motorName", s.motorName)("motorManufacturer", s.motorManufacturer);
        d("motorModel", s.motorModel)("motorFixture", s.motorFixtureUuid)("useMotorDefaults", s.useMotorDefaults);
        d("dummyProfileId", s.dummyProfileId)("dummyPreset", s.dummyPreset)("valueSource", s.valueSource);
        d("motorNameSource", s.motorNameSource)("motorManufacturerSource", s.motorManufacturerSource);
        d("motorModelSource", s.motorModelSource)("capacitySource", s.capacitySource);
        d("weightSource", s.weightSource)("functionSource", s.functionSource);
        d("hoistFunction", s.hoistFunction)("transform", s.transform);
        d("classing", s.classing)("nestParent", s.nestParent);
        records["Support " + key] = d.Text();
    }
    for (const auto& [key, o] : scene.sceneObjects) {
        Fields d;
        d("uuid", o.uuid)("name", o.name)("layer", o.layer)("modelFile", FileName(o.modelFile))("transform",
                                                                                                o.transform);
        // File name and placement share a line, so two parts that swapped their placements are
        // noticed even though both files and both matrices are still there.
        for (const SceneObjectGeometry& part : o.geometries)
            d("part", FileName(part.fileName) + " " + MatrixToExactString(part.transform));
        d("classing", o.classing)("nestParent", o.nestParent);
        records["SceneObject " + key] = d.Text();
    }
    for (const auto& [key, g] : scene.groupObjects) {
        Fields d;
        d("uuid", g.uuid)("name", g.name)("layer", g.layer)("parent", g.parentGroupUuid)("transform", g.transform);
        d("localTransform", g.localTransform).Xml("kept", g.extraTexts)("classing", g.classing);
        d("nestParent", g.nestParent);
        // Members are written in list order with their kind, so a group whose members were only
        // reordered does not pass as unchanged.
        for (const GroupChildRef& child : g.children)
            d("child", std::to_string(child.kind) + ":" + child.uuid);
        records["GroupObject " + key] = d.Text();
    }
    for (const auto& [key, layer] : scene.layers) {
        Fields d;
        // An unnamed layer is called "No Layer" in the scene, so its name alone could not tell it
        // from a layer that really bears that name. The flag keeps the two apart.
        d("color", layer.color).Xml("kept", layer.extraTexts)("unnamed", layer.unnamed);
        // Nested kept elements by their holder (their order in the list
        // follows the order the holders are written in).
        std::vector<std::string> nested;
        for (const NestedKeptElement& kept : layer.nestedTexts)
            nested.push_back(kept.nestParent + " " + MatrixToExactString(kept.world) + " " + CanonicalXml(kept.text));
        // Sorting takes the order out of the comparison. Equal lines stay in the list twice, so a
        // kept element that was doubled still shows.
        std::sort(nested.begin(), nested.end());
        for (const std::string& text : nested)
            d("nestedKept", text);
        // Appends rather than assigns: records are keyed by layer name, and of two layers with one
        // name the later would otherwise hide the earlier. The uuid is not part of this record;
        // ExpectSaysWhatTheSourceSaid compares layer uuids in the descriptions.
        records["Layer " + layer.name] += d.Text();
    }
    // The record of a position is its bare name, so a renamed position shows as a changed text and
    // a dropped one as lost.
    for (const auto& [uuid, name] : scene.positions)
        records["Position " + uuid] = name;
    return records;
}

void ExpectSameRecords(const std::map<std::string, std::string>& after,
                       const std::map<std::string, std::string>& before) {
    // Goes through the expected records first and reports lost and changed ones. The failures do
    // not end the test, so one run lists the differences of a whole file, record by record, rather
    // than printing two full maps.
    for (const auto& [key, text] : before) {
        const auto found = after.find(key);
        if (found == after.end())
            ADD_FAILURE() << "lost: " << key;
        else
            EXPECT_EQ(found->second, text) << key;
    }
    // Records found in both maps were compared above, so this pass needs the keys alone, to find
    // elements that the trip added.
    for (const auto& [key, text] : after) {
        if (!before.count(key))
            ADD_FAILURE() << "new: " << key;
    }
}

// Every element of the description that has a uuid and a Matrix: its
// Matrix text, by element name and uuid.
void CollectMatrices(const tinyxml2::XMLElement* element, std::map<std::string, std::string>& out) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Looks at direct children, so a Matrix that belongs to a geometry deeper inside is not
        // taken for the element's own placement.
        const tinyxml2::XMLElement* matrix = child->FirstChildElement("Matrix");
        if (const char* uuid = child->Attribute("uuid"); uuid && matrix && matrix->GetText())
            out[std::string(child->Name()) + " " + uuid] = matrix->GetText();
        // Goes down into elements without a uuid or Matrix too, because the placed elements sit
        // below plain holders such as Layers and ChildList. The element passed in at the start is
        // not recorded itself.
        CollectMatrices(child, out);
    }
}

// Every element below `element` (itself included) of that name.
void CollectElements(const tinyxml2::XMLElement* element, std::string_view name,
                     std::vector<const tinyxml2::XMLElement*>& out) {
    // Elements come in document order, a holder before what it holds. The pointers belong to the
    // document, so the list may be used only while that document lives.
    if (name == element->Name())
        out.push_back(element);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        CollectElements(child, name, out);
}

std::string TextOf(const tinyxml2::XMLElement* element) {
    // A missing element, one without text and one with only blanks give the same empty string, so
    // callers can pass the result of FirstChildElement without a check.
    return element && element->GetText() ? Trim(element->GetText()) : std::string();
}

std::string CompactXml(const tinyxml2::XMLElement& element) {
    tinyxml2::XMLDocument doc;
    // A tinyxml2 node belongs to the document that made it, so the element is cloned into the new
    // document before it is inserted. The source document stays as it was, and siblings of the
    // element are not printed.
    doc.InsertEndChild(element.DeepClone(&doc));
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    // Parsed and printed once more, so that the text has the same form as other XML passed through
    // CanonicalXml.
    return CanonicalXml(printer.CStr());
}

// The root Data blocks of other programs than this one, as XML.
std::vector<std::string> OtherProvidersData(const tinyxml2::XMLDocument& doc) {
    std::vector<std::string> blocks;
    // A description may have several UserData elements with several Data blocks in each. The
    // blocks go into one list in document order, so the comparison sees their order but not how
    // they were spread over UserData elements.
    for (const tinyxml2::XMLElement* userData = doc.RootElement()->FirstChildElement("UserData"); userData;
         userData = userData->NextSiblingElement("UserData")) {
        for (const tinyxml2::XMLElement* data = userData->FirstChildElement("Data"); data;
             data = data->NextSiblingElement("Data")) {
            const char* provider = data->Attribute("provider");
            // The provider is compared without case and outer blanks. A block that names no
            // provider counts as another program's, so its loss in an export is noticed as well.
            if (ToLower(Trim(provider ? provider : "")) != "corvalume")
                blocks.push_back(CompactXml(*data));
        }
    }
    return blocks;
}

// The description of an MVR archive (its entry named so in any case).

// What a description says of its elements, as another program reads it:
// by uuid (compared without case), the element's name, Classing, Matrix and
// the uuid of the element whose ChildList holds it; the layers' uuids in
// document order. Uuids that are no uuids, or that several elements carry,
// are left out (the import gives those elements uuids of their own).
struct DescriptionView {
    // One element as the description states it, without the importer's reading: classing and
    // parent in lower case, the matrix text as written apart from outer blanks.
    struct Item {
        std::string kind;
        std::string classing;
        std::string matrix;
        std::string parent;  // lower-case uuid, empty at layer or group level
        bool direct = true;  // the parent's own ChildList holds it (not a focus point's in it)
    };
    std::map<std::string, Item> items;
    std::vector<std::string> layerUuids;  // as written
    std::size_t bytes = 0;                // without the indentation of its lines
    // Set when this program's provider attribute stands in the text, at the root or in a Data
    // block. The size limits are then not applied, since such a source already carries the
    // program's own data.
    bool ownData = false;
};

// The size of a text without the blanks and tabs that begin its lines: the
// indentation is the printer's (the export indents by four blanks a level,
// writers of other programs by a tab or two blanks), not the file's data.
std::size_t SizeWithoutIndentation(const std::string& text) {
    std::size_t size = 0;
    // Stays true through a whole run of blanks, because the continue below skips the line that
    // would clear it. "  a b" followed by a line break, a tab and "c" gives 5: "a b" is 3, the
    // line break 1 and "c" 1. The blank between a and b counts.
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == ' ' || c == '\t'))
            continue;
        lineStart = c == '\n';
        ++size;
    }
    return size;
}

DescriptionView ViewOf(const std::string& text) {
    DescriptionView view;
    // Taken before the parse, so a text that is no XML still has its size. Such a view has no
    // elements and no layers.
    view.bytes = SizeWithoutIndentation(text);
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return view;
    // Uuids met more than once. They are gathered during the walk and taken out of the view after
    // it.
    std::set<std::string> repeated;
    // A std::function, because the lambda has to call itself for nested lists. It captures by
    // reference and is used only within this call.
    const std::function<void(const tinyxml2::XMLElement*, const std::string&, bool)> walk =
        [&](const tinyxml2::XMLElement* list, const std::string& parent, bool direct) {
            for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
                const std::string uuid = ToLower(Trim(e->Attribute("uuid") ? e->Attribute("uuid") : ""));
                const std::string kind = e->Name();
                const bool object = kind == "Fixture" || kind == "Truss" || kind == "Support" || kind == "SceneObject";
                // An element with an unusable uuid gets no item, but the walk still goes into its
                // ChildList below, so what it holds is not lost from the view.
                if (!NormalizeUuid(uuid).empty()) {
                    DescriptionView::Item item;
                    item.kind = kind;
                    item.classing = ToLower(TextOf(e->FirstChildElement("Classing")));
                    item.matrix = TextOf(e->FirstChildElement("Matrix"));
                    item.parent = parent;
                    item.direct = direct;
                    // The first element with a uuid is kept for now and the uuid noted as
                    // repeated. Erasing it at once would let a third element with that uuid enter
                    // as if it were the only one.
                    if (!view.items.emplace(uuid, item).second)
                        repeated.insert(uuid);
                }
                // A focus point holds nothing in MVR: what a file nests in
                // one belongs to the focus point's holder.
                const bool holder = object || kind == "VideoScreen" || kind == "Projector";
                // Chooses the parent for the next level. A fixture, truss, support, scene object,
                // video screen or projector passes its own uuid on. A group passes an empty
                // parent, so a member of a group inside a fixture has no parent here, while the
                // group itself has the fixture.
                if (const tinyxml2::XMLElement* nested = e->FirstChildElement("ChildList")) {
                    // The focus point's own parent is handed through, with direct set to false
                    // because the placements in this list are relative to the focus point. One
                    // level further down, under an ordinary holder, direct is true again.
                    if (kind == "FocusPoint")
                        walk(nested, parent, false);
                    else
                        walk(nested, holder && !NormalizeUuid(uuid).empty() ? uuid : std::string(), true);
                }
            }
        };
    const tinyxml2::XMLElement* scene = doc.RootElement()->FirstChildElement("Scene");
    // Each step allows for a missing element, so a description without a Scene or Layers gives an
    // empty list of layers and no crash.
    const tinyxml2::XMLElement* layers = scene ? scene->FirstChildElement("Layers") : nullptr;
    for (const tinyxml2::XMLElement* layer = layers ? layers->FirstChildElement("Layer") : nullptr; layer;
         layer = layer->NextSiblingElement("Layer")) {
        // Kept in the case of the file and without a check, so unusable uuids are listed too. The
        // comparison sorts them out, because it must know the original spelling.
        view.layerUuids.push_back(Trim(layer->Attribute("uuid") ? layer->Attribute("uuid") : ""));
        if (const tinyxml2::XMLElement* list = layer->FirstChildElement("ChildList"))
            walk(list, std::string(), true);
    }
    // Done after the whole walk, when it is known which uuids stand for more than one element.
    // What remains maps one uuid to exactly one element.
    for (const std::string& uuid : repeated)
        view.items.erase(uuid);
    view.ownData = text.find("provider=\"Corvalume\"") != std::string::npos;
    return view;
}

// The twelve numbers of a Matrix text, equal to a few parts in a million.
bool SamePlacement(const std::string& a, const std::string& b) {
    Matrix ma;
    Matrix mb;
    // An empty text means the element has no Matrix, which stands for no movement or turn. It
    // equals another empty text or the identity spelled exactly like this, so "" matches
    // "{1,0,0}{0,1,0}{0,0,1}{0,0,0}" but not "{1,0,0}{0,1,0}{0,0,1}{0,0,5}".
    if (a.empty() || b.empty())
        return a.empty() == b.empty() || (a.empty() ? b : a) == "{1,0,0}{0,1,0}{0,0,1}{0,0,0}";
    if (!ParseMatrixText(a, ma) || !ParseMatrixText(b, mb))
        return false;
    const auto near = [](const std::array<float, 3>& x, const std::array<float, 3>& y) {
        for (int i = 0; i < 3; ++i) {
            // The allowed difference grows with the first number but does not fall below 0.0001.
            // For 1000 it is 0.1, for 0.5 it is 0.0001, so values near zero are not held to an
            // impossible precision.
            if (std::abs(x[i] - y[i]) > 1e-4f * std::max(1.0f, std::abs(x[i])))
                return false;
        }
        return true;
    };
    // The three axes and the origin are compared separately, so a large position does not widen
    // the tolerance for the axes.
    return near(ma.u, mb.u) && near(ma.v, mb.v) && near(ma.w, mb.w) && near(ma.o, mb.o);
}

// The export says what the source said of its elements: each Classing on
// the same uuid, each layer's uuid as written and in the source's order, each
// nested element under the same parent with the same placement; and without
// the program's data in the source, a scene description of at most 1.5 times
// the source's (with and without indentation) for a rig (a file of some size:
// small files are mostly the elements MVR 1.6 requires).
void ExpectSaysWhatTheSourceSaid(const std::string& sourceText, const std::string& exportedText) {
    const DescriptionView source = ViewOf(sourceText);
    const DescriptionView exported = ViewOf(exportedText);
    // Walks the source's elements, so an element that only the export has is not reported here.
    // Comparing the records of the two scenes finds those.
    for (const auto& [uuid, item] : source.items) {
        const auto found = exported.items.find(uuid);
        if (item.kind == "GroupObject" || item.kind == "FocusPoint" || item.kind == "Fixture" || item.kind == "Truss" ||
            item.kind == "Support" || item.kind == "SceneObject" || item.kind == "VideoScreen" ||
            item.kind == "Projector") {
            // Reported without ending the check, so that one run names the other missing elements
            // too. The continue is needed because the lines below read the found element.
            if (found == exported.items.end()) {
                ADD_FAILURE() << item.kind << " " << uuid << " is not in the export";
                continue;
            }
            EXPECT_EQ(found->second.classing, item.classing) << item.kind << " " << uuid;
            // The parent is checked only if the holder is in the source's view. A holder whose
            // uuid was repeated was taken out of it and gets another uuid on import, so the child
            // could not name the old one.
            if (!item.parent.empty() && source.items.count(item.parent)) {
                EXPECT_EQ(found->second.parent, item.parent) << item.kind << " " << uuid << " left its parent";
                // An element nested in a focus point is written in the focus point's holder, so
                // its numbers rightly change. At {1,2,3} in a focus point at {0,200,0} it becomes
                // {1,202,3}.
                if (item.direct) {
                    EXPECT_TRUE(SamePlacement(found->second.matrix, item.matrix))
                        << item.kind << " " << uuid << ": " << found->second.matrix << " for " << item.matrix;
                }
            }
        }
    }
    std::vector<std::string> sourceLayers;
    std::set<std::string> seen;
    for (const std::string& uuid : source.layerUuids) {
        // Keeps the first layer for each usable uuid. "ZZ000000-not-a-uuid" is dropped, as is a
        // uuid that came up before in another case, since the import gives such layers new ones.
        if (!NormalizeUuid(uuid).empty() && seen.insert(ToLower(uuid)).second)
            sourceLayers.push_back(uuid);
    }
    std::vector<std::string> exportedLayers;
    for (const std::string& uuid : exported.layerUuids) {
        // Layers the source did not have under that uuid, such as replaced or added ones, are
        // passed over. Membership is tested without case but the spelling is kept, so a layer
        // written back in another case fails the comparison below.
        if (seen.count(ToLower(uuid)))
            exportedLayers.push_back(uuid);
    }
    EXPECT_EQ(exportedLayers, sourceLayers) << "the source's layers, by uuid as written, in order";
    // The limit starts at 100000 bytes without indentation, where the source may grow to 150000.
    if (!source.ownData && source.bytes >= 100000) {
        EXPECT_LE(exported.bytes, source.bytes * 3 / 2)
            << "scene description " << exported.bytes << " bytes for " << source.bytes;
        // Also as written, with the printer's four blanks a level.
        EXPECT_LE(exportedText.size(), sourceText.size() * 3 / 2)
            << "scene description " << exportedText.size() << " bytes for " << sourceText.size() << " as written";
    }
}

std::string DescriptionOf(const mvrtest::ZipListing& listing) {
    // Names and contents run in parallel, so the index of the name is that of the data. The first
    // match wins, and an archive without a description gives an empty text, which then fails to
    // parse.
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        if (ToLower(listing.names[i]) == "generalscenedescription.xml")
            return listing.contents[i];
    }
    return {};
}

// Declared ahead because WriteMadeUpMvr in the class below uses it, while the text stands further
// down beside the test that reads it.
std::string MadeUpScene();

// The first line where two texts differ, with its number; empty when equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    std::string x;
    std::string y;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, x));
        const bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!moreLeft && !moreRight)
            return {};
        // The ends are tested before the lines, because a line variable still holds old text once
        // its input has run out. The shorter text is shown as "(end)".
        if (!moreLeft || !moreRight || x != y)
            return "line " + std::to_string(line) + ":\n  " + (moreLeft ? x : "(end)") + "\n  " +
                   (moreRight ? y : "(end)");
    }
}

// Gives a test its own TMPDIR and work folder. The scene is shared by the whole program through
// ConfigManager, so it is reset before and after each test.
class MvrRoundTrip : public ::testing::Test {
protected:
    MvrRoundTrip() : tmpEnv_("TMPDIR", PathToUtf8String(tmp_.path())) {
        // Decides which type stands in for a fixture whose GDTF file is missing. The fallback test
        // expects "Dummy 1ch.gdtf" from it, so the set-up must come before an export.
        mvrtest::UseSourceLibraryFallbackGdtf();
        InstallMvrProjectSceneIo();
        ConfigManager::Get().Reset();
    }
    // The body of a destructor runs before the members are destroyed, so the scene is dropped
    // while the temporary folders it may point into are still there.
    ~MvrRoundTrip() override { ConfigManager::Get().Reset(); }

    // A reference to the shared scene and no copy: what a test erases or adds through it goes into
    // the next export.
    MvrScene& Scene() { return ConfigManager::Get().GetScene(); }

    bool Import(const fs::path& file) { return MvrImporter::ImportFromFile(PathToUtf8String(file), false, true); }

    // Exports the current scene; returns the description written.
    std::string Export(const std::string& name) {
        const fs::path output = work_.path() / name;
        // The failures here do not end the test. If the archive cannot be read back, the caller
        // gets an empty description and fails on that as well.
        EXPECT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(output))) << name;
        const mvrtest::ZipListing listing = mvrtest::ReadZip(output);
        EXPECT_TRUE(listing.opened && !listing.names.empty()) << name;
        // Relies on the exporter writing the description as the first entry of the archive. The
        // texts returned here are what the tests compare line by line.
        return listing.names.empty() ? std::string() : listing.contents[0];
    }

    fs::path Path(const std::string& name) const { return work_.path() / name; }

    // The schema's report on a description. Two elements are emptied first,
    // where mvr.xsd declares no content though the format gives them some:
    // Data (each provider's own data) and Gobo (the name of its image file).
    std::string SchemaProblems(const std::string& description, const std::string& name) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(description.data(), description.size()) != tinyxml2::XML_SUCCESS)
            return "unparsable description";
        // Walks the tree with a list of open elements instead of recursion. The order of the
        // visits does not matter, since elements are only emptied.
        std::vector<tinyxml2::XMLElement*> stack{doc.RootElement()};
        while (!stack.empty()) {
            tinyxml2::XMLElement* element = stack.back();
            stack.pop_back();
            // The children are deleted while the attributes stay and are still checked by the
            // schema. The continue matters: pointers to deleted children must not get onto the
            // stack.
            if (std::string_view(element->Name()) == "Data" || std::string_view(element->Name()) == "Gobo") {
                element->DeleteChildren();
                continue;
            }
            for (tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
                stack.push_back(child);
        }
        // The schema check reads a file, so the changed document is written to the work folder.
        // The name keeps the files of several checks in one test apart.
        const fs::path file = work_.path() / (name + ".xml");
        doc.SaveFile(file.string().c_str());
        // An empty result means that the schema found nothing, which is what the callers compare
        // with.
        return schema_.Problems(file);
    }

    // What an export must carry on from the file it read: the classes its
    // Classing names, the other programs' root data, the source's files
    // (under their names, or the same bytes under the name the description
    // gives them), every fixture's mode a mode of its packed type, and this
    // program as the provider.
    void ExpectKeptFromSource(const fs::path& source, const fs::path& exportedFile) {
        const mvrtest::ZipListing from = mvrtest::ReadZip(source);
        const mvrtest::ZipListing to = mvrtest::ReadZip(exportedFile);
        // An ASSERT in a helper returns from the helper alone. The test is marked as failed, but
        // its caller goes on with the next step.
        ASSERT_TRUE(from.opened && to.opened);
        const std::string fromText = DescriptionOf(from);
        const std::string toText = DescriptionOf(to);
        tinyxml2::XMLDocument read;
        tinyxml2::XMLDocument written;
        ASSERT_EQ(read.Parse(fromText.data(), fromText.size()), tinyxml2::XML_SUCCESS);
        ASSERT_EQ(written.Parse(toText.data(), toText.size()), tinyxml2::XML_SUCCESS);
        EXPECT_STREQ(written.RootElement()->Attribute("provider"), "Corvalume");
        EXPECT_STREQ(written.RootElement()->Attribute("providerVersion"), "1.0");

        // The classes declared in AUXData, in lower case. The Classing texts below are lowered as
        // well, because files write the same uuid in either case.
        std::set<std::string> classes;
        if (const tinyxml2::XMLElement* scene = written.RootElement()->FirstChildElement("Scene")) {
            if (const tinyxml2::XMLElement* aux = scene->FirstChildElement("AUXData"))
                for (const tinyxml2::XMLElement* c = aux->FirstChildElement("Class"); c;
                     c = c->NextSiblingElement("Class"))
                    classes.insert(ToLower(Trim(c->Attribute("uuid") ? c->Attribute("uuid") : "")));
        }
        std::vector<const tinyxml2::XMLElement*> classings;
        CollectElements(written.RootElement(), "Classing", classings);
        // The set holds a uuid once at most, so the count is 1 for a declared class and 0 for a
        // Classing that points nowhere, such as a class the export forgot to carry on.
        for (const tinyxml2::XMLElement* classing : classings)
            EXPECT_EQ(classes.count(ToLower(TextOf(classing))), 1u) << "Classing " << TextOf(classing);

        // Both sides are ordered lists of compact XML, so a block that was dropped, changed,
        // doubled or moved before another one fails.
        EXPECT_EQ(OtherProvidersData(written), OtherProvidersData(read));

        // Points at the contents held in the listing of the export, so that listing must stay
        // unchanged while the map is in use.
        std::map<std::string, const std::string*> contentByName;
        std::set<std::string> contents;
        for (std::size_t i = 0; i < to.names.size(); ++i) {
            contentByName[to.names[i]] = &to.contents[i];
            contents.insert(to.contents[i]);
        }
        for (std::size_t i = 0; i < from.names.size(); ++i) {
            const std::string& name = from.names[i];
            // Entries without a name, folder entries (which end in a slash) and the description
            // have no file to carry on. The description is compared on its own.
            if (name.empty() || name.back() == '/' || ToLower(name) == "generalscenedescription.xml")
                continue;
            // The name alone is enough here, and so are the bytes alone. A file that the export
            // renamed to fit its description therefore passes, and one found under neither does
            // not.
            EXPECT_TRUE(contentByName.count(name) != 0 || contents.count(from.contents[i]) != 0)
                << "the source's " << name << " is not in the export";
        }

        // Mode names by GDTF file. Many fixtures share a type, and each file is unpacked and read
        // just once.
        std::map<std::string, std::vector<std::string>> modesBySpec;
        std::vector<const tinyxml2::XMLElement*> fixtures;
        CollectElements(written.RootElement(), "Fixture", fixtures);
        for (const tinyxml2::XMLElement* fixture : fixtures) {
            const std::string spec = TextOf(fixture->FirstChildElement("GDTFSpec"));
            // A fixture that names no type has no packed file whose modes could be looked up.
            if (spec.empty())
                continue;
            auto modes = modesBySpec.find(spec);
            if (modes == modesBySpec.end()) {
                const auto packed = contentByName.find(spec);
                // The type named in the description must be an entry of the same archive, written
                // exactly the same way. The lines below read its data, so the check has to end
                // here if it is missing.
                ASSERT_NE(packed, contentByName.end()) << spec;
                // Reading the mode names needs a path, so the packed bytes are written out first.
                // The number of types seen so far makes the name unique: packed_0.gdtf, then
                // packed_1.gdtf.
                const fs::path copy = work_.path() / ("packed_" + std::to_string(modesBySpec.size()) + ".gdtf");
                ASSERT_TRUE(testsupport::WriteFileBytes(copy, *packed->second));
                modes = modesBySpec.emplace(spec, GetGdtfModeNames(PathToUtf8String(copy))).first;
            }
            const std::string mode = TextOf(fixture->FirstChildElement("GDTFMode"));
            // When no mode names could be read from the file there is nothing to compare with, and
            // the fixture's mode is not checked.
            if (!modes->second.empty()) {
                EXPECT_NE(std::find(modes->second.begin(), modes->second.end(), mode), modes->second.end())
                    << "Fixture " << fixture->Attribute("uuid") << " names mode '" << mode << "' of " << spec;
            }
        }
    }

    // Import -> export -> import, and import -> project save -> load: the
    // same records as the first import; the export validates and an
    // unchanged scene exports alike again.
    void RoundTrip(const fs::path& file) {
        ASSERT_TRUE(Import(file)) << file;
        // Text taken from the scene now, because the imports below change the shared scene.
        // Comparing the scene with itself later would find nothing.
        const auto first = Describe(Scene());
        // Two empty sets of records would be equal, so a file that gave no scene at all has to
        // fail here.
        ASSERT_FALSE(first.empty());

        const std::string exported = Export("first.mvr");
        // Exports twice with nothing in between, so an export that changes the scene, or writes
        // something new each time such as a fresh uuid, is caught before the file is read back.
        EXPECT_EQ(FirstDifference(Export("again.mvr"), exported), "") << "a second export of the unchanged scene";
        // An empty skip reason means that the schema check can run here. Where it cannot, the rest
        // of the trip is still tested.
        if (schema_.SkipReason().empty())
            EXPECT_EQ(SchemaProblems(exported, "first"), "");
        ExpectKeptFromSource(file, Path("first.mvr"));
        const std::string sourceText = DescriptionOf(mvrtest::ReadZip(file));
        ExpectSaysWhatTheSourceSaid(sourceText, exported);

        // From here on the scene is what the importer made of the export, no longer what it made
        // of the source file.
        ASSERT_TRUE(Import(Path("first.mvr")));
        ExpectSameRecords(Describe(Scene()), first);
        // Read and written again without an edit: the same description.
        const std::string second = Export("second.mvr");
        // Catches slow drift: a value that changes a little on each trip could still look right
        // after the first one.
        EXPECT_EQ(FirstDifference(second, exported), "") << "an export of the export";
        tinyxml2::XMLDocument a;
        tinyxml2::XMLDocument b;
        ASSERT_EQ(a.Parse(exported.data(), exported.size()), tinyxml2::XML_SUCCESS);
        ASSERT_EQ(b.Parse(second.data(), second.size()), tinyxml2::XML_SUCCESS);
        // Compares the placement texts by element, so that a rounding difference is reported with
        // the element's name and uuid and not just as a differing line.
        std::map<std::string, std::string> matricesA;
        std::map<std::string, std::string> matricesB;
        CollectMatrices(a.RootElement(), matricesA);
        CollectMatrices(b.RootElement(), matricesB);
        EXPECT_EQ(matricesB, matricesA);

        // The source is read again, so the project trip starts from the same scene as the MVR trip
        // and not from one that has already been exported.
        ASSERT_TRUE(Import(file));
        ConfigManager& config = ConfigManager::Get();
        const fs::path package = Path("show.cvlm");
        ASSERT_TRUE(config.SaveProject(PathToUtf8String(package)));
        // Empties the program's state between save and load. Without it, records left in memory
        // could hide something that the package failed to store.
        config.Reset();
        ASSERT_TRUE(config.LoadProject(PathToUtf8String(package)));
        ExpectSameRecords(Describe(Scene()), first);
        // The export has to come first: it writes loaded.mvr, which the next line reads. After
        // this the scene is still the one loaded from the package, and some tests go on to look at
        // its fields.
        ExpectSaysWhatTheSourceSaid(sourceText, Export("loaded.mvr"));
        ExpectKeptFromSource(file, Path("loaded.mvr"));
    }

    fs::path WriteMvr(const std::string& name, const std::string& xml,
                      const std::vector<std::pair<std::string, std::string>>& files = {}) {
        const fs::path path = work_.path() / name;
        // The description goes in first and the other files follow in the given order. An entry
        // name may hold a folder, as in "unused/stage.3ds".
        std::vector<testsupport::RawZipEntry> entries{{"GeneralSceneDescription.xml", xml, true}};
        for (const auto& [entry, data] : files)
            entries.push_back({entry, data, true});
        EXPECT_TRUE(testsupport::WriteRawZip(path, entries));
        return path;
    }

    // The made-up scene's archive: its description, the model its focus
    // point uses and files nothing in it references.
    fs::path WriteMadeUpMvr() {
        return WriteMvr("made_up.mvr", MadeUpScene(),
                        {{"focus.3ds", mvrtest::Make3ds({})},
                         {"unused/stage.3ds", mvrtest::Make3ds({})},
                         {"photo.jpg", std::string("\xFF\xD8\xFF\xE0 not really a picture")},
                         {"Unused@Type.gdtf", testsupport::ReadFileBytes(testsupport::SourceRoot() / "resources" /
                                                                         "library" / "fixtures" / "Dummy 1ch.gdtf")}});
    }

    mvrtest::SchemaCheck schema_{"mvr.xsd"};
    // Must stay declared before tmpEnv_. Members are built in the order of their declaration, and
    // the constructor passes the path of this folder to tmpEnv_.
    testsupport::TempDir tmp_;
    testsupport::TempDir work_;
    testsupport::ScopedEnv tmpEnv_;
};

// Spliced into the focus point and into the Focus of two fixtures, so the three places cannot come
// to differ by a typing error.
constexpr const char kFocus[] = "b0000000-0000-4000-8000-0000000000f1";

// What real files hold and the scene model did not keep: an unpatched
// address, three DMX breaks, focus points with references to them, custom
// commands and classing, a GDTF that is not in the file, a truss without a
// name, a placement far from the origin, a group with a placement of its own.
std::string MadeUpScene() {
    const std::string focus = kFocus;
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Other" providerVersion="2">
<UserData><Data provider="Other CAD" ver="3"><Drawing units="mm"><Sheet name="A">plan</Sheet></Drawing></Data>
<Data provider="Other CAD" ver="3"><Views count="2"/></Data></UserData>
<Scene><AUXData><Class uuid="c1000000-0000-4000-8000-000000000001" name="Front"/>
<Class uuid="00000000-0000-0000-0000-000002000000" name="None"/>
<Symdef uuid="d1000000-0000-4000-8000-000000000001" name="Unused Stage"><ChildList>
  <Geometry3D fileName="unused/stage.3ds"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></Geometry3D></ChildList></Symdef>
<MappingDefinition uuid="d2000000-0000-4000-8000-000000000001" name="Screen"><SizeX>1920</SizeX><SizeY>1080</SizeY><Source linkedGeometry="Screen" type="File">movie.mp4</Source></MappingDefinition>
</AUXData>
<Layers><Layer uuid="a1000000-0000-4000-8000-000000000001" name="Rig"><ChildList>
<FocusPoint uuid=")") +
           focus +
           R"(" name="Centre"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1500.25,-2000.125,0}</Matrix><Classing>00000000-0000-0000-0000-000002000000</Classing>
<Geometries><Geometry3D fileName="focus.3ds"><GDTFSpec></GDTFSpec><GDTFMode/><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></Geometry3D></Geometries></FocusPoint>
<Fixture uuid="f1000000-0000-4000-8000-000000000001" name="Unpatched">
  <Matrix>{1,0,0}{0,1,0}{0,0,1}{1234567.891,33000.25,-0.1}</Matrix>
  <Classing>c1000000-0000-4000-8000-000000000001</Classing>
  <GDTFSpec>Missing Maker@Type.gdtf</GDTFSpec><GDTFMode>Mode 7</GDTFMode>
  <Focus>)" +
           focus + R"(</Focus><FixtureID>1</FixtureID><UnitNumber>0</UnitNumber>
  <Addresses><Address break="0">0</Address></Addresses>
  <CustomCommands><CustomCommand>Body_Pan,f 50</CustomCommand><CustomCommand>Yoke_Tilt,f 20</CustomCommand></CustomCommands>
  <Gobo rotation="32.5"/>
</Fixture>
<Fixture uuid="f1000000-0000-4000-8000-000000000002" name=" Three Breaks ">
  <Matrix>{0.70710677,0.70710677,0}{-0.70710677,0.70710677,0}{0,0,1}{0.1,0.2,12345.678}</Matrix>
  <FixtureID>2</FixtureID><UnitNumber>0</UnitNumber><Focus>)" +
           focus + R"(</Focus>
  <Addresses><Address break="0">1</Address><Address break="1">10</Address><Address break="2">513</Address>
    <Network geometry="Ethernet_1" ipv4="192.168.1.20" subnetmask="255.255.255.0"/></Addresses>
</Fixture>
<Fixture uuid="f1000000-0000-4000-8000-000000000003" name=""><FixtureID>3</FixtureID><UnitNumber>0</UnitNumber>
  <Addresses><Address break="0">1025</Address></Addresses></Fixture>
<Truss uuid="f2000000-0000-4000-8000-000000000001"><Matrix>{1,0,0}{0,1,0}{0,0,1}{100.5,0,7000.75}</Matrix><Geometries/><FixtureID>9</FixtureID></Truss>
<GroupObject uuid="f5000000-0000-4000-8000-000000000001" name="Pod"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{333.3,777.7,5000.5}</Matrix><ChildList>
  <Fixture uuid="f1000000-0000-4000-8000-000000000004" name="In Pod"><Matrix>{1,0,0}{0,1,0}{0,0,1}{10.1,20.2,-30.3}</Matrix><FixtureID>4</FixtureID><UnitNumber>0</UnitNumber></Fixture>
  <FocusPoint uuid="b0000000-0000-4000-8000-0000000000f2" name="Pod Focus"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1,2,3}</Matrix><Geometries/></FocusPoint>
</ChildList></GroupObject>
</ChildList></Layer></Layers></Scene></GeneralSceneDescription>
)";
}

// Runs the whole trip first and then looks at single values. Comparing before with after would not
// notice a value that the first import already read wrongly.
TEST_F(MvrRoundTrip, MadeUpFileKeepsWhatTheModelDoesNotHold) {
    // Has to exist before the trip starts, so that the warnings of its imports and exports are
    // captured for the check at the end.
    mvrtest::ExportLogCapture log;
    RoundTrip(WriteMadeUpMvr());

    // Checked on the scene as the project package brought it back.
    const MvrScene& scene = Scene();
    const Fixture& unpatched = scene.fixtures.at("f1000000-0000-4000-8000-000000000001");
    // The source gives this fixture address 0 in break 0, which means unpatched. It must stay an
    // empty address and not turn into a patch or a warning.
    EXPECT_EQ(unpatched.address, "");
    EXPECT_EQ(unpatched.gdtfSpec, "Missing Maker@Type.gdtf");
    EXPECT_EQ(unpatched.gdtfMode, "Mode 7");
    // A float cannot hold 1234567.891; at this size the steps are 0.125, so both the literal and
    // the value read become 1234567.875. The comparison is exact and would show one more rounding.
    EXPECT_EQ(unpatched.transform.o[0], 1234567.891f);
    EXPECT_EQ(unpatched.transform.o[1], 33000.25f);
    // The source's Classing, CustomCommands and Gobo are the three elements of this fixture that
    // Describe has no field for. They are kept as texts, with the Classing first as in the file.
    ASSERT_EQ(unpatched.extraTexts.size(), 3u);
    EXPECT_EQ(unpatched.extraTexts[0], "<Classing>c1000000-0000-4000-8000-000000000001</Classing>");
    EXPECT_EQ(unpatched.focus, kFocus);
    const Fixture& breaks = scene.fixtures.at("f1000000-0000-4000-8000-000000000002");
    // The first break goes into the address as universe and channel: absolute address 1 is channel
    // 1 of universe 1.
    EXPECT_EQ(breaks.address, "1.1");
    // The other breaks as universe, channel and break. Address 10 in break 1 is {1, 10, 1}.
    // Address 513 in break 2 is one past the 512 channels of the first universe, hence {2, 1, 2}.
    EXPECT_EQ(breaks.breakAddresses, (std::vector<core::dmx::Slot>{{1, 10, 1}, {2, 1, 2}}));
    EXPECT_EQ(breaks.addressNetworks.size(), 1u);
    // The outer blanks belong to the name and must come through. The two checks after this one do
    // the same for an empty name and for a truss that has no name attribute.
    EXPECT_EQ(breaks.name, " Three Breaks ");
    EXPECT_EQ(scene.fixtures.at("f1000000-0000-4000-8000-000000000003").name, "");
    EXPECT_EQ(scene.trusses.at("f2000000-0000-4000-8000-000000000001").name, "");
    // The focus points kept their uuids: the fixtures' references resolve.
    std::string rig;
    // Looks for the layer by name and joins its kept texts, so the check does not depend on the
    // place of the focus point in the list.
    for (const auto& [key, layer] : scene.layers) {
        if (layer.name == "Rig")
            for (const std::string& text : layer.extraTexts)
                rig += text;
    }
    EXPECT_NE(rig.find(std::string("<FocusPoint uuid=\"") + kFocus + "\""), std::string::npos) << rig;
    // A focus point inside a group is kept by that group and not by the layer around it.
    EXPECT_NE(scene.groupObjects.at("f5000000-0000-4000-8000-000000000001").extraTexts.at(0).find("Pod Focus"),
              std::string::npos);
    for (const std::string& line : log.At(Logger::WARN))
        EXPECT_EQ(line.find("Skipping invalid DMX patch"), std::string::npos) << line;
}

// An MVR file has to name a type that is packed in it, while a project package has to remember
// what the user's file asked for. The same scene is exported both ways.
TEST_F(MvrRoundTrip, MvrExportWritesTheFallbackAndTheProjectKeepsTheOwnType) {
    ASSERT_TRUE(Import(WriteMadeUpMvr()));
    // Gives "type / mode" of the one fixture whose GDTF is missing, read from the description
    // itself. It returns a string because the document ends with the lambda.
    const auto specOf = [](const std::string& description) {
        tinyxml2::XMLDocument doc;
        doc.Parse(description.data(), description.size());
        std::vector<const tinyxml2::XMLElement*> stack{doc.RootElement()};
        while (!stack.empty()) {
            const tinyxml2::XMLElement* element = stack.back();
            stack.pop_back();
            const char* uuid = element->Attribute("uuid");
            if (std::string_view(element->Name()) == "Fixture" && uuid &&
                std::string_view(uuid) == "f1000000-0000-4000-8000-000000000001") {
                const tinyxml2::XMLElement* spec = element->FirstChildElement("GDTFSpec");
                const tinyxml2::XMLElement* mode = element->FirstChildElement("GDTFMode");
                return std::string(spec && spec->GetText() ? spec->GetText() : "") + " / " +
                       (mode && mode->GetText() ? mode->GetText() : "");
            }
            for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
                 child = child->NextSiblingElement())
                stack.push_back(child);
        }
        return std::string("no fixture");
    };
    // The stand-in type is written with its own mode; the fixture's own
    // type and mode come back on import.
    EXPECT_EQ(specOf(Export("show.mvr")), "Dummy 1ch.gdtf / 1ch");
    ASSERT_TRUE(Import(Path("show.mvr")));
    EXPECT_EQ(Scene().fixtures.at("f1000000-0000-4000-8000-000000000001").gdtfSpec, "Missing Maker@Type.gdtf");
    EXPECT_EQ(Scene().fixtures.at("f1000000-0000-4000-8000-000000000001").gdtfMode, "Mode 7");

    const fs::path project = Path("project.mvr");
    MvrExportOptions options;
    // With this option the description itself names the missing type. The Export helper sets no
    // options, so the exporter is called directly.
    options.projectPackage = true;
    ASSERT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(project), options));
    const mvrtest::ZipListing listing = mvrtest::ReadZip(project);
    ASSERT_FALSE(listing.contents.empty());
    EXPECT_EQ(specOf(listing.contents[0]), "Missing Maker@Type.gdtf / Mode 7");
    // The type is named but its file was not available, so the archive must not contain an entry
    // that pretends to be it.
    EXPECT_EQ(std::count(listing.names.begin(), listing.names.end(), "Missing Maker@Type.gdtf"), 0);
}

// A file as another program writes it: layer uuids in upper case, in an
// order no table keeps, an unnamed layer, classed scene objects, trusses,
// supports and groups, a fixture nested in another with a local placement
// and a scene object nested in a truss.
std::string AsAnotherProgramWrites() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Other" providerVersion="2">
<Scene><AUXData>
<Class uuid="C1000000-0000-4000-8000-000000000001" name="Stage"/>
<Class uuid="c1000000-0000-4000-8000-000000000002" name="Rigging"/>
</AUXData>
<Layers>
<Layer uuid="ZZ000000-not-a-uuid" name="Broken"/>
<Layer uuid="A9000000-0000-4000-8000-00000000000F" name="Zulu"><ChildList>
  <SceneObject uuid="E1000000-0000-4000-8000-000000000001" name="Riser"><Matrix>{1,0,0}{0,1,0}{0,0,1}{100,200,0}</Matrix>
    <Classing>C1000000-0000-4000-8000-000000000001</Classing><Geometries/></SceneObject>
  <Truss uuid="e2000000-0000-4000-8000-000000000001" name="Pipe"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,6000}</Matrix>
    <Classing>c1000000-0000-4000-8000-000000000002</Classing><Geometries/><ChildList>
    <SceneObject uuid="e1000000-0000-4000-8000-000000000002" name="Clamp"><Matrix>{1,0,0}{0,1,0}{0,0,1}{250,0,-50}</Matrix><Geometries/></SceneObject>
  </ChildList></Truss>
  <Support uuid="e3000000-0000-4000-8000-000000000001" name="Motor"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,9000}</Matrix>
    <Classing>c1000000-0000-4000-8000-000000000002</Classing><Geometries/><ChainLength>5000</ChainLength></Support>
  <GroupObject uuid="e5000000-0000-4000-8000-000000000001" name="Pod"><Matrix>{1,0,0}{0,1,0}{0,0,1}{10,20,30}</Matrix>
    <Classing>C1000000-0000-4000-8000-000000000001</Classing><ChildList>
    <SceneObject uuid="e1000000-0000-4000-8000-000000000003" name="Box"><Classing>C1000000-0000-4000-8000-000000000001</Classing><Geometries/></SceneObject>
  </ChildList></GroupObject>
</ChildList></Layer>
<Layer uuid="A1000000-0000-4000-8000-00000000000A"><ChildList>
  <Fixture uuid="F1000000-0000-4000-8000-000000000001" name="Head"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{1000,2000,7000}</Matrix>
    <FixtureID>1</FixtureID><UnitNumber>0</UnitNumber><Addresses><Address break="0">1</Address></Addresses><ChildList>
    <Fixture uuid="f1000000-0000-4000-8000-000000000002" name="Tracker"><Matrix>{1,0,0}{0,1,0}{0,0,1}{12.5,-40,-310.25}</Matrix>
      <FixtureID>2</FixtureID><UnitNumber>0</UnitNumber><Addresses><Address break="0">513</Address></Addresses></Fixture>
  </ChildList></Fixture>
</ChildList></Layer>
<Layer uuid="A5000000-0000-4000-8000-000000000005" name="Middle"/>
</Layers></Scene></GeneralSceneDescription>
)";
}

// Checks the scene after the project trip and then the layers and nesting of a new export of it.
TEST_F(MvrRoundTrip, AnotherProgramsFileIsWrittenAsItWasRead) {
    const fs::path file = WriteMvr("other.mvr", AsAnotherProgramWrites());
    RoundTrip(file);

    // The scene as the project package brought it back.
    const MvrScene& scene = Scene();
    // The element is found under its lower-case uuid though the source writes it with a capital E,
    // while the Classing keeps the capitals of the file.
    EXPECT_EQ(scene.sceneObjects.at("e1000000-0000-4000-8000-000000000001").classing,
              "C1000000-0000-4000-8000-000000000001");
    EXPECT_EQ(scene.trusses.at("e2000000-0000-4000-8000-000000000001").classing,
              "c1000000-0000-4000-8000-000000000002");
    EXPECT_EQ(scene.supports.at("e3000000-0000-4000-8000-000000000001").classing,
              "c1000000-0000-4000-8000-000000000002");
    EXPECT_EQ(scene.groupObjects.at("e5000000-0000-4000-8000-000000000001").classing,
              "C1000000-0000-4000-8000-000000000001");
    const Fixture& tracker = scene.fixtures.at("f1000000-0000-4000-8000-000000000002");
    // The parent is named by the lower-case form, the key under which the fixture table holds it,
    // although the source writes the head's uuid with a capital F.
    EXPECT_EQ(tracker.nestParent, "f1000000-0000-4000-8000-000000000001");
    EXPECT_EQ(tracker.layer, "No Layer");
    EXPECT_EQ(scene.sceneObjects.at("e1000000-0000-4000-8000-000000000002").nestParent,
              "e2000000-0000-4000-8000-000000000001");
    // The unnamed layer holds "No Layer" under its own uuid.
    ASSERT_EQ(scene.layers.count("A1000000-0000-4000-8000-00000000000A"), 1u);
    EXPECT_EQ(scene.layers.at("A1000000-0000-4000-8000-00000000000A").name, "No Layer");
    // No second default layer may appear beside the unnamed one, or the file would gain a layer
    // with each trip.
    EXPECT_EQ(scene.layers.count("layer_default"), 0u);

    // Written: the layers in the source's order, the broken uuid replaced,
    // the unnamed layer without a name; the tracker inside the head, placed
    // as the source placed it.
    const std::string written = Export("as_read.mvr");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(written.data(), written.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* layers = doc.RootElement()->FirstChildElement("Scene")->FirstChildElement("Layers");
    std::vector<std::string> order;
    for (const tinyxml2::XMLElement* layer = layers->FirstChildElement("Layer"); layer;
         layer = layer->NextSiblingElement("Layer"))
        order.push_back(std::string(layer->Attribute("uuid")) + " " +
                        (layer->Attribute("name") ? layer->Attribute("name") : "(unnamed)"));
    ASSERT_EQ(order.size(), 4u);
    // A uuid has 36 characters and a blank follows it, so the name starts at index 37. Only the
    // form of the uuid is checked, because the source's was unusable and had to be replaced.
    EXPECT_EQ(order[0].substr(37), "Broken");
    EXPECT_FALSE(NormalizeUuid(order[0].substr(0, 36)).empty());
    EXPECT_EQ(order[1], "A9000000-0000-4000-8000-00000000000F Zulu");
    EXPECT_EQ(order[2], "A1000000-0000-4000-8000-00000000000A (unnamed)");
    EXPECT_EQ(order[3], "A5000000-0000-4000-8000-000000000005 Middle");
    const DescriptionView view = ViewOf(written);
    const DescriptionView::Item& nested = view.items.at("f1000000-0000-4000-8000-000000000002");
    EXPECT_EQ(nested.parent, "f1000000-0000-4000-8000-000000000001");
    // Compared as text. The scene holds the tracker's world placement, so the export has to work
    // its way back through the turned and moved head to exactly these numbers.
    EXPECT_EQ(nested.matrix, "{1,0,0}{0,1,0}{0,0,1}{12.5,-40,-310.25}");
}

// Video screens, projectors and a fixture that hold other elements in
// their child lists: items, kept elements, and a fixture in a focus point
// (which MVR lets hold nothing), at layer level and in a group, and a
// multipatch projector without ids of its own.
std::string HoldersAsAnotherProgramWrites() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Other" providerVersion="2">
<Scene><Layers>
<Layer uuid="a2000000-0000-4000-8000-000000000001" name="Screens"><ChildList>
  <VideoScreen uuid="B1000000-0000-4000-8000-000000000001" name="Wall"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{0,0,5000}</Matrix>
    <Geometries/><ChildList>
      <Fixture uuid="b2000000-0000-4000-8000-000000000001" name="Wall Light"><Matrix>{1,0,0}{0,1,0}{0,0,1}{100,0,0}</Matrix>
        <FixtureID>1</FixtureID><UnitNumber>0</UnitNumber></Fixture>
      <FocusPoint uuid="b3000000-0000-4000-8000-000000000001" name="Wall Focus"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,200,0}</Matrix>
        <Geometries/><ChildList>
          <Fixture uuid="b2000000-0000-4000-8000-000000000002" name="Focus Light"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1,2,3}</Matrix>
            <FixtureID>2</FixtureID><UnitNumber>0</UnitNumber></Fixture>
        </ChildList></FocusPoint>
      <Projector uuid="b4000000-0000-4000-8000-000000000001" name="Beamer"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-100}</Matrix>
        <Geometries/><Projections/><ChildList>
          <SceneObject uuid="b5000000-0000-4000-8000-000000000001" name="Lens Hood"><Matrix>{1,0,0}{0,1,0}{0,0,1}{5,5,5}</Matrix><Geometries/></SceneObject>
        </ChildList><FixtureID>21</FixtureID><FixtureIDNumeric>21</FixtureIDNumeric></Projector>
    </ChildList><FixtureID>20</FixtureID><FixtureIDNumeric>20</FixtureIDNumeric></VideoScreen>
  <Fixture uuid="b2000000-0000-4000-8000-000000000003" name="Host"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1000,0,0}</Matrix>
    <FixtureID>3</FixtureID><UnitNumber>0</UnitNumber><ChildList>
      <VideoScreen uuid="b1000000-0000-4000-8000-000000000002" name="Monitor"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-50}</Matrix>
        <Geometries/><FixtureID>22</FixtureID><FixtureIDNumeric>22</FixtureIDNumeric></VideoScreen>
    </ChildList></Fixture>
  <GroupObject uuid="b6000000-0000-4000-8000-000000000001" name="Booth"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,100}</Matrix><ChildList>
    <Projector uuid="b4000000-0000-4000-8000-000000000002" name="Booth Beamer"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1,1,1}</Matrix>
      <Geometries/><Projections/><ChildList>
        <Fixture uuid="b2000000-0000-4000-8000-000000000004" name="Booth Light"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-10}</Matrix>
          <FixtureID>4</FixtureID><UnitNumber>0</UnitNumber></Fixture>
      </ChildList><FixtureID>23</FixtureID><FixtureIDNumeric>23</FixtureIDNumeric></Projector>
    <Projector uuid="b4000000-0000-4000-8000-000000000003" name="Patch Beamer" multipatch="b4000000-0000-4000-8000-000000000002">
      <Geometries/><Projections/><ChildList>
        <SceneObject uuid="b5000000-0000-4000-8000-000000000002" name="Cap"><Geometries/></SceneObject>
      </ChildList><UnitNumber>2</UnitNumber></Projector>
  </ChildList></GroupObject>
</ChildList></Layer>
</Layers></Scene></GeneralSceneDescription>
)";
}

// The importer keeps video screens and projectors as texts and not as records of their own, so
// their nesting has to be checked in a written description.
TEST_F(MvrRoundTrip, VideoScreensAndProjectorsHoldWhatTheFileNestedInThem) {
    RoundTrip(WriteMvr("holders.mvr", HoldersAsAnotherProgramWrites()));

    const DescriptionView view = ViewOf(Export("held.mvr"));
    // Child and the holder it is written in. The focus point holds nothing:
    // its fixture goes to the focus point's holder, placed there as it stood.
    const std::pair<const char*, const char*> held[] = {
        {"b2000000-0000-4000-8000-000000000001", "b1000000-0000-4000-8000-000000000001"},
        {"b4000000-0000-4000-8000-000000000001", "b1000000-0000-4000-8000-000000000001"},
        {"b5000000-0000-4000-8000-000000000001", "b4000000-0000-4000-8000-000000000001"},
        {"b1000000-0000-4000-8000-000000000002", "b2000000-0000-4000-8000-000000000003"},
        {"b2000000-0000-4000-8000-000000000004", "b4000000-0000-4000-8000-000000000002"},
        {"b5000000-0000-4000-8000-000000000002", "b4000000-0000-4000-8000-000000000003"},
        {"b3000000-0000-4000-8000-000000000001", "b1000000-0000-4000-8000-000000000001"},
        {"b2000000-0000-4000-8000-000000000002", "b1000000-0000-4000-8000-000000000001"}};
    // The uuids in the table are in lower case because the view's keys are, although the file
    // writes one of them in capitals.
    for (const auto& [child, holder] : held) {
        const auto found = view.items.find(child);
        // An element that was not written gives a text in place of its parent, so the comparison
        // fails for that pair and the remaining pairs are still checked.
        EXPECT_EQ(found == view.items.end() ? std::string("(not written)") : found->second.parent, holder) << child;
    }
    // The light stood at {1,2,3} in a focus point at {0,200,0}. Neither is turned, so in the video
    // screen it stands at {1,202,3}.
    EXPECT_TRUE(
        SamePlacement(view.items.at("b2000000-0000-4000-8000-000000000002").matrix, "{1,0,0}{0,1,0}{0,0,1}{1,202,3}"));
    // Each held element keeps the placement the file gave it in its holder.
    EXPECT_EQ(view.items.at("b1000000-0000-4000-8000-000000000002").matrix, "{1,0,0}{0,1,0}{0,0,1}{0,0,-50}");
    EXPECT_EQ(view.items.at("b5000000-0000-4000-8000-000000000001").matrix, "{1,0,0}{0,1,0}{0,0,1}{5,5,5}");

    // The host goes: its monitor stands on the layer where it stood.
    Scene().fixtures.erase("b2000000-0000-4000-8000-000000000003");
    const std::string without = Export("without_host.mvr");
    if (schema_.SkipReason().empty()) {
        EXPECT_EQ(SchemaProblems(without, "without_host"), "");
    }
    const DescriptionView orphaned = ViewOf(without);
    const DescriptionView::Item& monitor = orphaned.items.at("b1000000-0000-4000-8000-000000000002");
    // An empty parent means that the element stands directly in a layer or a group.
    EXPECT_EQ(monitor.parent, "");
    // The host stood at {1000,0,0} and the monitor at {0,0,-50} in it. With the host gone, the
    // written placement must be the sum of both.
    EXPECT_TRUE(SamePlacement(monitor.matrix, "{1,0,0}{0,1,0}{0,0,1}{1000,0,-50}")) << monitor.matrix;
}

// Groups that another program nested in a fixture, truss, support, scene
// object, video screen and projector, one of them with a group of its own,
// one in a fixture that a group holds, and one holding a focus point.
std::string GroupsInHoldersAsAnotherProgramWrites() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<GeneralSceneDescription verMajor="1" verMinor="6" provider="Other" providerVersion="2">
<Scene><AUXData><Class uuid="C7000000-0000-4000-8000-000000000001" name="Set"/></AUXData><Layers>
<Layer uuid="a7000000-0000-4000-8000-000000000001" name="Held"><ChildList>
  <Fixture uuid="c2000000-0000-4000-8000-000000000001" name="Host"><Matrix>{0,1,0}{-1,0,0}{0,0,1}{1000,0,8000}</Matrix>
    <FixtureID>1</FixtureID><UnitNumber>0</UnitNumber><ChildList>
      <GroupObject uuid="C6000000-0000-4000-8000-000000000001" name="In Fixture"><Matrix>{1,0,0}{0,1,0}{0,0,1}{10,20,-30}</Matrix>
        <Classing>C7000000-0000-4000-8000-000000000001</Classing><ChildList>
        <Fixture uuid="c2000000-0000-4000-8000-000000000002" name="Member"><Matrix>{1,0,0}{0,1,0}{0,0,1}{1,0,0}</Matrix>
          <FixtureID>2</FixtureID><UnitNumber>0</UnitNumber></Fixture>
        <GroupObject uuid="c6000000-0000-4000-8000-000000000002" name="Sub"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,5,0}</Matrix><ChildList>
          <SceneObject uuid="c5000000-0000-4000-8000-000000000001" name="Sub Box"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,2}</Matrix><Geometries/></SceneObject>
        </ChildList></GroupObject>
        <FocusPoint uuid="c3000000-0000-4000-8000-000000000001" name="Group Focus"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-500}</Matrix><Geometries/></FocusPoint>
      </ChildList></GroupObject>
    </ChildList></Fixture>
  <Truss uuid="c4000000-0000-4000-8000-000000000001" name="Pipe"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,6000}</Matrix><Geometries/><ChildList>
      <GroupObject uuid="c6000000-0000-4000-8000-000000000003" name="On Truss"><Matrix>{1,0,0}{0,1,0}{0,0,1}{500,0,-100}</Matrix><ChildList>
        <SceneObject uuid="c5000000-0000-4000-8000-000000000002" name="Clamp"><Geometries/></SceneObject>
      </ChildList></GroupObject>
    </ChildList></Truss>
  <Support uuid="c8000000-0000-4000-8000-000000000001" name="Motor"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,9000}</Matrix><Geometries/><ChildList>
      <GroupObject uuid="c6000000-0000-4000-8000-000000000004" name="On Motor"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-250}</Matrix><ChildList/></GroupObject>
    </ChildList><ChainLength>5000</ChainLength></Support>
  <SceneObject uuid="c5000000-0000-4000-8000-000000000003" name="Riser"><Matrix>{1,0,0}{0,1,0}{0,0,1}{-300,0,0}</Matrix><Geometries/><ChildList>
      <GroupObject uuid="c6000000-0000-4000-8000-000000000005" name="On Riser"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,400}</Matrix><ChildList>
        <Fixture uuid="c2000000-0000-4000-8000-000000000003" name="Floor Light"><FixtureID>3</FixtureID><UnitNumber>0</UnitNumber></Fixture>
      </ChildList></GroupObject>
    </ChildList></SceneObject>
  <VideoScreen uuid="c9000000-0000-4000-8000-000000000001" name="Wall"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,-2000,3000}</Matrix><Geometries/><ChildList>
      <GroupObject uuid="c6000000-0000-4000-8000-000000000006" name="On Wall"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,100}</Matrix><ChildList/></GroupObject>
      <Projector uuid="c9000000-0000-4000-8000-000000000002" name="Beamer"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,300,0}</Matrix><Geometries/><Projections/><ChildList>
        <GroupObject uuid="c6000000-0000-4000-8000-000000000007" name="On Beamer"><Matrix>{1,0,0}{0,1,0}{0,0,1}{7,7,7}</Matrix><ChildList/></GroupObject>
      </ChildList><FixtureID>31</FixtureID><FixtureIDNumeric>31</FixtureIDNumeric></Projector>
    </ChildList><FixtureID>30</FixtureID><FixtureIDNumeric>30</FixtureIDNumeric></VideoScreen>
  <GroupObject uuid="c6000000-0000-4000-8000-000000000008" name="Outer"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,50}</Matrix><ChildList>
    <Fixture uuid="c2000000-0000-4000-8000-000000000004" name="Grouped Host"><Matrix>{1,0,0}{0,1,0}{0,0,1}{2000,0,0}</Matrix>
      <FixtureID>4</FixtureID><UnitNumber>0</UnitNumber><ChildList>
        <GroupObject uuid="c6000000-0000-4000-8000-000000000009" name="In Grouped Host"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,-60}</Matrix><ChildList>
          <Fixture uuid="c2000000-0000-4000-8000-000000000005" name="Deep"><Matrix>{1,0,0}{0,1,0}{0,0,1}{3,0,0}</Matrix><FixtureID>5</FixtureID><UnitNumber>0</UnitNumber></Fixture>
        </ChildList></GroupObject>
      </ChildList></Fixture>
  </ChildList></GroupObject>
</ChildList></Layer>
</Layers></Scene></GeneralSceneDescription>
)";
}

// Checks the nesting both ways: a group inside its holder, and the members inside their group. It
// then edits the scene so that a holder is missing and two elements hold each other.
TEST_F(MvrRoundTrip, GroupsStayInTheElementsThatHeldThem) {
    RoundTrip(WriteMvr("groups_held.mvr", GroupsInHoldersAsAnotherProgramWrites()));

    const std::string written = Export("groups_held_out.mvr");
    const DescriptionView view = ViewOf(written);
    // Group, the holder it is written in and the placement the file gave it
    // there; members of a group stand in the group's own list.
    const std::tuple<const char*, const char*, const char*> held[] = {
        {"c6000000-0000-4000-8000-000000000001", "c2000000-0000-4000-8000-000000000001",
         "{1,0,0}{0,1,0}{0,0,1}{10,20,-30}"},
        {"c6000000-0000-4000-8000-000000000003", "c4000000-0000-4000-8000-000000000001",
         "{1,0,0}{0,1,0}{0,0,1}{500,0,-100}"},
        {"c6000000-0000-4000-8000-000000000004", "c8000000-0000-4000-8000-000000000001",
         "{1,0,0}{0,1,0}{0,0,1}{0,0,-250}"},
        {"c6000000-0000-4000-8000-000000000005", "c5000000-0000-4000-8000-000000000003",
         "{1,0,0}{0,1,0}{0,0,1}{0,0,400}"},
        {"c6000000-0000-4000-8000-000000000006", "c9000000-0000-4000-8000-000000000001",
         "{1,0,0}{0,1,0}{0,0,1}{0,0,100}"},
        {"c6000000-0000-4000-8000-000000000007", "c9000000-0000-4000-8000-000000000002",
         "{1,0,0}{0,1,0}{0,0,1}{7,7,7}"},
        {"c6000000-0000-4000-8000-000000000009", "c2000000-0000-4000-8000-000000000004",
         "{1,0,0}{0,1,0}{0,0,1}{0,0,-60}"},
        {"c6000000-0000-4000-8000-000000000002", "", "{1,0,0}{0,1,0}{0,0,1}{0,5,0}"},
        {"c2000000-0000-4000-8000-000000000002", "", "{1,0,0}{0,1,0}{0,0,1}{1,0,0}"},
        {"c2000000-0000-4000-8000-000000000005", "", "{1,0,0}{0,1,0}{0,0,1}{3,0,0}"},
        {"c3000000-0000-4000-8000-000000000001", "", "{1,0,0}{0,1,0}{0,0,1}{0,0,-500}"}};
    for (const auto& [uuid, holder, matrix] : held) {
        const auto found = view.items.find(uuid);
        // Ends the test, because the lines below read the found element.
        ASSERT_NE(found, view.items.end()) << uuid << " is not written";
        // The view names no parent for members of a group, so the rows with an empty holder check
        // only that the member did not end up directly in a fixture or another holder.
        EXPECT_EQ(found->second.parent, holder) << uuid;
        EXPECT_TRUE(SamePlacement(found->second.matrix, matrix)) << uuid << ": " << found->second.matrix;
    }
    EXPECT_EQ(view.items.at("c6000000-0000-4000-8000-000000000001").classing, "c7000000-0000-4000-8000-000000000001");
    // Each member is written once, inside its own group.
    tinyxml2::XMLDocument doc;
    // Reads the description a second time, because the view does not say which group an element
    // belongs to. The document must live as long as the list of groups.
    ASSERT_EQ(doc.Parse(written.data(), written.size()), tinyxml2::XML_SUCCESS);
    std::vector<const tinyxml2::XMLElement*> groups;
    CollectElements(doc.RootElement(), "GroupObject", groups);
    std::map<std::string, std::string> groupOf;
    for (const tinyxml2::XMLElement* group : groups) {
        const tinyxml2::XMLElement* list = group->FirstChildElement("ChildList");
        // Takes only the direct children of a group. A group inside a group is in the list itself,
        // so its members are recorded under it. A second entry for the same uuid makes emplace
        // fail, which is how a doubled member is found.
        for (const tinyxml2::XMLElement* e = list ? list->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
            EXPECT_TRUE(groupOf.emplace(ToLower(e->Attribute("uuid")), ToLower(group->Attribute("uuid"))).second)
                << e->Attribute("uuid") << " written twice";
    }
    EXPECT_EQ(groupOf["c2000000-0000-4000-8000-000000000002"], "c6000000-0000-4000-8000-000000000001");
    EXPECT_EQ(groupOf["c5000000-0000-4000-8000-000000000001"], "c6000000-0000-4000-8000-000000000002");
    EXPECT_EQ(groupOf["c2000000-0000-4000-8000-000000000005"], "c6000000-0000-4000-8000-000000000009");
    EXPECT_EQ(groupOf["c2000000-0000-4000-8000-000000000004"], "c6000000-0000-4000-8000-000000000008");

    // The host goes: its group stands on the layer where it stood, with its
    // members. The grouped host joins the group it held: each is written
    // once all the same.
    MvrScene& scene = Scene();
    // Copied before the host is erased. The host stands turned at {1000,0,8000} and the group at
    // {10,20,-30} in it, so the group's world origin is {980,10,7970}.
    const Matrix groupWorld = scene.groupObjects.at("c6000000-0000-4000-8000-000000000001").transform;
    scene.fixtures.erase("c2000000-0000-4000-8000-000000000001");
    // The fixture still holds this group as its nested element, and now the group lists the
    // fixture as a member. Following either link without a stop would not end, and the outer group
    // lists the fixture too.
    scene.groupObjects.at("c6000000-0000-4000-8000-000000000009")
        .children.push_back(GroupChildRef{0, "c2000000-0000-4000-8000-000000000004"});
    const std::string edited = Export("groups_edited.mvr");
    if (schema_.SkipReason().empty()) {
        EXPECT_EQ(SchemaProblems(edited, "groups_edited"), "");
    }
    // With holders missing and circular, the export must still choose the same place for each
    // element the next time.
    EXPECT_EQ(FirstDifference(Export("groups_edited_again.mvr"), edited), "");
    const DescriptionView after = ViewOf(edited);
    const DescriptionView::Item& orphan = after.items.at("c6000000-0000-4000-8000-000000000001");
    EXPECT_EQ(orphan.parent, "");
    // Without its host the group's written placement has to be the world placement saved above, so
    // that nothing moves on the stage.
    EXPECT_TRUE(SamePlacement(orphan.matrix, MatrixToExactString(groupWorld))) << orphan.matrix;
    for (const char* uuid : {"c2000000-0000-4000-8000-000000000002", "c2000000-0000-4000-8000-000000000004",
                             "c2000000-0000-4000-8000-000000000005", "c6000000-0000-4000-8000-000000000009"})
        EXPECT_EQ(after.items.count(uuid), 1u) << uuid << " is not written";
    for (const std::string uuid : {"c2000000-0000-4000-8000-000000000004", "c6000000-0000-4000-8000-000000000009"}) {
        const std::string attribute = "uuid=\"" + uuid + "\"";
        // In the scene (the program's own data before it names it too).
        const std::size_t first = edited.find(attribute, edited.find("<Scene>"));
        // Starting the search at the Scene element is needed because the uuid also stands in the
        // program's own data before it.
        ASSERT_NE(first, std::string::npos) << uuid;
        // Searches on from one character past the first hit. Elsewhere the uuid may stand as text,
        // but as a uuid attribute it may appear once.
        EXPECT_EQ(edited.find(attribute, first + 1), std::string::npos) << uuid << " written twice";
    }
}

// Two edits at once, a new layer and a removed holder, followed by two exports that must agree.
TEST_F(MvrRoundTrip, NewLayersAndItemsFollowTheReadOnesInEveryExport) {
    ASSERT_TRUE(Import(WriteMvr("other.mvr", AsAnotherProgramWrites())));
    MvrScene& scene = Scene();
    Layer added;
    // Begins with zeros, so an order by uuid would put this layer ahead of those beginning with A.
    // Written last, it shows that the order of the file is kept and new layers follow it.
    added.uuid = "00000000-0000-4000-8000-0000000000aa";
    added.name = "Added";
    scene.layers[added.uuid] = added;
    // The head goes: its tracker stands on the layer, where it was.
    const Matrix world = scene.fixtures.at("f1000000-0000-4000-8000-000000000002").transform;
    // The head stood turned at {1000,2000,7000} with the tracker at {12.5,-40,-310.25} in it, so
    // the tracker's world origin is {1040,2012.5,6689.75}. That placement was copied above, before
    // the head goes.
    scene.fixtures.erase("f1000000-0000-4000-8000-000000000001");
    const std::string first = Export("edited.mvr");
    EXPECT_EQ(FirstDifference(Export("edited_again.mvr"), first), "");
    const DescriptionView view = ViewOf(first);
    // Four layers from the file and the new one. The size is asserted first because the next line
    // reads the fifth.
    ASSERT_EQ(view.layerUuids.size(), 5u);
    EXPECT_EQ(view.layerUuids[4], "00000000-0000-4000-8000-0000000000aa");
    const DescriptionView::Item& tracker = view.items.at("f1000000-0000-4000-8000-000000000002");
    EXPECT_EQ(tracker.parent, "");
    // Compared as exact text: without its holder the tracker's world placement is written as it
    // is, with no calculation that could round it.
    EXPECT_EQ(tracker.matrix, MatrixToExactString(world));
}

// Guards the size of the description for a large scene, where a few needless characters for each
// element add up.
TEST_F(MvrRoundTrip, AGeneratedRigStaysSmall) {
    const std::string source = testsupport::GeneratedRigDescription(5000);
    const fs::path file =
        WriteMvr("rig.mvr", source,
                 {{"Dummy 1ch.gdtf", testsupport::ReadFileBytes(testsupport::SourceRoot() / "resources" / "library" /
                                                                "fixtures" / "Dummy 1ch.gdtf")}});
    ASSERT_TRUE(Import(file));
    const std::string exported = Export("rig_out.mvr");
    // Applied here whatever the size of the source, while the shared check further down has a
    // lower bound. The second limit leaves out the indentation, so growth in the data cannot hide
    // behind a source with deep indentation.
    EXPECT_LE(exported.size(), source.size() * 3 / 2) << exported.size() << " bytes for " << source.size();
    EXPECT_LE(SizeWithoutIndentation(exported), SizeWithoutIndentation(source) * 3 / 2);
    ExpectSaysWhatTheSourceSaid(source, exported);
    ASSERT_TRUE(Import(Path("rig_out.mvr")));
    // The export is read and written again and has to come out the same, so the size does not
    // creep up with repeated trips either.
    EXPECT_EQ(FirstDifference(Export("rig_again.mvr"), exported), "") << "an export of the export";
}

// Trusses of two types with a model of their own, typed on export by the
// GDTF files the export makes for them, and read back typed by those.
TEST_F(MvrRoundTrip, TrussesTypedByTheirOwnGdtfExportAlikeAgain) {
    const fs::path model = Path("box.glb");
    // The model must really exist on disk before the export, since the trusses point to it and the
    // export makes their types from it.
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", model));
    MvrScene& scene = Scene();
    Layer rig;
    rig.uuid = "a3000000-0000-4000-8000-000000000001";
    rig.name = "Rig";
    scene.layers[rig.uuid] = rig;
    // Odd numbers get the 2.5 m type and even ones the 3 m type, so three trusses share each type
    // and the two are mixed in the table.
    for (int i = 1; i <= 6; ++i) {
        Truss truss;
        char uuid[40];
        // The number fills the last twelve digits with leading zeros, so 3 ends in 000000000003. A
        // uuid of 36 characters and the end mark fit in the 40 bytes.
        std::snprintf(uuid, sizeof(uuid), "a4000000-0000-4000-8000-%012d", i);
        truss.uuid = uuid;
        truss.name = "Truss " + std::to_string(i);
        truss.layer = "Rig";
        truss.manufacturer = "Halvenco";
        truss.model = i % 2 ? "Box 2.5m" : "Box 3m";
        truss.lengthMm = i % 2 ? 2500.0f : 3000.0f;
        truss.widthMm = 290.0f;
        truss.heightMm = 290.0f;
        truss.weightKg = 15.5f;
        truss.symbolFile = PathToUtf8String(model);
        truss.representation = TrussRepresentation::Geometry3D;
        // Places the trusses 1000 apart along x, so no two have the same placement and a mix-up
        // between them would show.
        truss.transform.o = {1000.0f * static_cast<float>(i), 0.0f, 6000.0f};
        scene.trusses[truss.uuid] = truss;
    }
    const std::string first = Export("trusses.mvr");
    ASSERT_NE(first.find("<TrussSidecarManifest>"), std::string::npos);
    // Read back each time from a folder of its own: the descriptions stay
    // the same to the byte, type keys and model files included.
    std::string previous = first;
    // Each round reads the file that the round before it wrote, so the order of the pairs matters:
    // trusses_2.mvr does not exist until the first round has ended.
    for (const auto& [from, name] :
         {std::pair{"trusses.mvr", "trusses_2.mvr"}, std::pair{"trusses_2.mvr", "trusses_3.mvr"}}) {
        ASSERT_TRUE(Import(Path(from)));
        for (const auto& [key, truss] : Scene().trusses) {
            // The scene above set no GDTF type, so a type found here can only have come from the
            // exported file.
            EXPECT_FALSE(truss.gdtfSpec.empty()) << key;
            // An absolute path would lead into the folder of this one import. It would change with
            // the next one, and the descriptions could no longer be equal.
            EXPECT_FALSE(PathFromUtf8(truss.modelFile).is_absolute()) << key << " " << truss.modelFile;
        }
        const std::string again = Export(name);
        EXPECT_EQ(FirstDifference(again, previous), "") << name;
        // Comparing with the export just before names the round in which a change first appears.
        // If the rounds agree, the last file also equals the first.
        previous = again;
    }
    if (schema_.SkipReason().empty()) {
        EXPECT_EQ(SchemaProblems(previous, "trusses_3"), "");
    }
}

// Covers fixtures made in the program and not read from a file: their uuids have to be good enough
// to be written unchanged.
TEST_F(MvrRoundTrip, AnAddedFixtureIsSavedUnderItsOwnUuid) {
    mvrtest::ExportLogCapture log;
    ConfigManager& config = ConfigManager::Get();
    NewFixtures request;
    request.typeName = "Dummy 1ch";
    request.gdtfPath =
        PathToUtf8String(testsupport::SourceRoot() / "resources" / "library" / "fixtures" / "Dummy 1ch.gdtf");
    request.name = "Added";
    request.unitCount = 2;
    const AddResult added = AddFixtures(config, request, ReadCommandClock());
    ASSERT_EQ(added.uuids.size(), 2u);
    // A uuid that equals its own normalized form needs no repair on the way out. If it did, the
    // saved fixture would get another identity than the one the caller was given.
    for (const std::string& uuid : added.uuids)
        EXPECT_EQ(NormalizeUuid(uuid), uuid);
    ASSERT_TRUE(config.SaveProject(PathToUtf8String(Path("added.cvlm"))));
    // Exported after the project was saved, so it also shows that saving did not change the uuids
    // in the scene.
    const std::string written = Export("added.mvr");
    for (const std::string& uuid : added.uuids)
        EXPECT_NE(written.find("uuid=\"" + uuid + "\""), std::string::npos) << uuid;
    // The line is lowered before the search, so a warning about a uuid is found however it is
    // spelled. Such a warning would mean that the export had to replace one.
    for (const std::string& line : log.At(Logger::WARN))
        EXPECT_EQ(ToLower(line).find("uuid"), std::string::npos) << line;
}

// The full trip over the show files that other programs wrote, for the combinations the texts
// above do not have.
TEST_F(MvrRoundTrip, EveryCorpusFile) {
    // The corpus is optional, so the test is skipped without it and does not fail.
    const auto corpus = testsupport::CorpusRoot();
    if (!corpus)
        GTEST_SKIP() << "corpus not available";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(*corpus)) {
        // The extension is compared in lower case, so files ending in ".MVR" are taken too.
        if (entry.is_regular_file() && ToLower(entry.path().extension().string()) == ".mvr")
            files.push_back(entry.path());
    }
    // The order in which a folder is listed is not fixed. Sorting makes the runs and their
    // messages comparable.
    std::sort(files.begin(), files.end());
    // A corpus folder without show files must fail, since the loop below would otherwise test
    // nothing and pass.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        // Adds the path of the file to the failures inside RoundTrip, whose own messages name only
        // elements and differences.
        SCOPED_TRACE(file.string());
        // An ASSERT that fails inside ends the trip of that file alone and the loop goes on. The
        // files share one work folder, so first.mvr and the others are written anew for each.
        RoundTrip(file);
    }
}

}  // namespace
