// Supports, scene objects with primitive parts, groups and layers in the MVR
// export.

#include <algorithm>
#include <map>
#include <set>

#include "core/scene/glb_writer.h"
#include "core/base/uuid_utils.h"
#include "mvr/export/mvr_export_writers.h"
#include "mvr_export_driver_test_support.h"

namespace {

using mvrtest::ExportDriverTest;

// Checks how supports, scene objects, groups and layers are laid out in the exported description
// and which files go into the archive with them. Each test fills Scene(), exports, and walks the
// XML from elements found by uuid or by name. ChildNames pins down which children an element has
// and in what order. Matrices are parsed back and compared as placements, not as text, and
// warnings are counted per file name so that a missing file is reported once.
constexpr const char kSupportUuid[] = "a0000000-0000-4000-8000-000000000001";

// Keeps document order and repeats, so comparing the result with a list proves that nothing is
// missing, added or moved. A null element gives an empty list, the same as an element without
// children.
std::vector<std::string> ChildNames(const tinyxml2::XMLElement* element) {
    std::vector<std::string> names;
    for (const auto* child = element ? element->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        names.emplace_back(child->Name());
    }
    return names;
}

// Nothing but uuid and name is set, so this shows what a support leads to by default.
TEST_F(ExportDriverTest, DefaultSupportIsASceneObjectWithHoistInfo) {
    Support support;
    support.uuid = kSupportUuid;
    support.name = "Hoist 1";
    Scene().supports[support.uuid] = support;
    ASSERT_TRUE(Export());
    const tinyxml2::XMLElement* element = ByUuid("SceneObject", support.uuid);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->Attribute("geometryType"), "support");
    // Geometries must be present although this support names no model.
    ASSERT_NE(element->FirstChildElement("Geometries"), nullptr);
    const tinyxml2::XMLElement* data = element->FirstChildElement("UserData")->FirstChildElement("Data");
    EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"SupportInfo", "HoistInfo"}));
    EXPECT_EQ(ChildNames(data->FirstChildElement("SupportInfo")), std::vector<std::string>{"HoistFunction"});
    const tinyxml2::XMLElement* hoist = data->FirstChildElement("HoistInfo");
    // The full list also proves that values left unset, such as Capacity, Weight and Load, are not
    // written as zeros. The source elements are written even so.
    EXPECT_EQ(ChildNames(hoist),
              (std::vector<std::string>{"RiggingPoint", "Function", "ValueSource", "DataSource", "MotorNameSource",
                                        "MotorManufacturerSource", "MotorModelSource", "CapacitySource", "WeightSource",
                                        "RiggingPointSource", "FunctionSource"}));
    EXPECT_EQ(Text(hoist, "RiggingPoint"), "Lighting");
    EXPECT_EQ(Text(hoist, "Function"), "Lighting");
    for (const char* source :
         {"ValueSource", "DataSource", "MotorNameSource", "MotorManufacturerSource", "MotorModelSource",
          "CapacitySource", "WeightSource", "RiggingPointSource", "FunctionSource"}) {
        EXPECT_EQ(Text(hoist, source), "Inherited") << source;
    }
    const auto infos = log_.At(Logger::INFO);
    EXPECT_NE(std::find(infos.begin(), infos.end(),
                        std::string("MVR export support uuid=") + kSupportUuid +
                            " uses SceneObject fallback to keep XML MVR 1.6-compliant"),
              infos.end());
}

// Sources are matched without regard to case and written in one spelling, so "manual" and "MANUAL"
// both become "Manual". A text that is not known, "other", becomes "Inherited". The cleared motor
// name source comes out as "Manual", the same as the support's overall value source.
TEST_F(ExportDriverTest, SupportHoistValuesAndSources) {
    Support support;
    support.uuid = kSupportUuid;
    support.capacityKg = 1000.0f;
    support.loadKg = 250.0f;
    support.chainLength = 12.5f;
    support.valueSource = "manual";
    support.capacitySource = "MANUAL";
    support.weightSource = "other";
    support.motorNameSource.clear();
    support.useMotorDefaults = false;
    support.dummyProfileId = "no-such-profile";
    support.hoistFunction = "audio";
    support.gdtfSpec = PathToUtf8String(Work() / "Gone Hoist.gdtf");
    Scene().supports[support.uuid] = support;
    ASSERT_TRUE(Export());
    const tinyxml2::XMLElement* hoist = All("HoistInfo").at(0);
    // Hoist values have six fixed decimals, unlike a fixture's Weight, so the expected text must
    // carry them.
    EXPECT_EQ(Text(hoist, "Capacity"), "1000.000000");
    // No weight was set, so there is no Weight element, though WeightSource is still written
    // further down.
    EXPECT_EQ(hoist->FirstChildElement("Weight"), nullptr);
    EXPECT_EQ(Text(hoist, "Load"), "250.000000");
    // The rigging point takes the function in its display spelling, "Audio", while SupportInfo
    // below keeps "audio" exactly as stored.
    EXPECT_EQ(Text(hoist, "RiggingPoint"), "Audio");
    EXPECT_EQ(Text(hoist, "UseMotorDefaults"), "false");
    // An unknown profile id is passed on unchanged, so it is not lost, but no DummyPreset is
    // written for it.
    EXPECT_EQ(Text(hoist, "DummyProfileId"), "no-such-profile");
    EXPECT_EQ(hoist->FirstChildElement("DummyPreset"), nullptr);
    EXPECT_EQ(Text(hoist, "ValueSource"), "Manual");
    EXPECT_EQ(Text(hoist, "MotorNameSource"), "Manual");
    EXPECT_EQ(Text(hoist, "CapacitySource"), "Manual");
    EXPECT_EQ(Text(hoist, "WeightSource"), "Inherited");
    const tinyxml2::XMLElement* info = All("SupportInfo").at(0);
    EXPECT_EQ(Text(info, "ChainLength"), "12.500000");
    EXPECT_EQ(Text(info, "HoistFunction"), "audio");
    // The missing GDTF is not referenced.
    EXPECT_EQ(info->FirstChildElement("GDTFSpec"), nullptr);
    int naming = 0;
    for (const std::string& line : log_.At(Logger::WARN)) {
        naming += line.find("Gone Hoist.gdtf") != std::string::npos;
    }
    EXPECT_EQ(naming, 1);
}

// A cylinder with equal ends is written as a shared unit cylinder, and its size moves into the
// part's matrix. The expected numbers give the unit as 500 for the ends and 1000 for the height:
// 50 / 500 = 0.1 across and 2000 / 1000 = 2 along. A cylinder with different ends keeps its full
// description and gets no scale.
TEST_F(ExportDriverTest, UniformCylindersBecomeScaledUnitCylinders) {
    SceneObject object;
    object.uuid = "b0000000-0000-4000-8000-000000000001";
    // Repeats the first part. Only three parts are expected below, so modelFile must not be
    // written as a fourth when geometries are given.
    object.modelFile = "primitive:cylinder;top=50;bottom=50;height=2000";
    object.geometries = {
        {"primitive:cylinder;top=50;bottom=50;height=2000", Matrix{}},
        {"primitive:cylinder;top=25;bottom=25;height=500;axis=x", mvrtest::TurnedAndMoved(0, 0, 0, 300)},
        {"primitive:cylinder;top=50;bottom=20;height=100", Matrix{}}};
    Scene().sceneObjects[object.uuid] = object;
    SceneObject twin = object;
    twin.uuid = "b0000000-0000-4000-8000-000000000002";
    // Keeps only the first cylinder, which both objects then have in common.
    twin.geometries.resize(1);
    Scene().sceneObjects[twin.uuid] = twin;
    ASSERT_TRUE(Export());

    const tinyxml2::XMLElement* element = ByUuid("SceneObject", object.uuid);
    ASSERT_NE(element, nullptr);
    std::vector<const tinyxml2::XMLElement*> parts;
    for (const auto* part = element->FirstChildElement("Geometries")->FirstChildElement("Geometry3D"); part;
         part = part->NextSiblingElement("Geometry3D")) {
        parts.push_back(part);
    }
    ASSERT_EQ(parts.size(), 3u);
    Matrix first;
    Matrix second;
    ASSERT_TRUE(ParseMatrixText(Text(parts[0], "Matrix"), first));
    ASSERT_TRUE(ParseMatrixText(Text(parts[1], "Matrix"), second));
    // The identity is written as no Matrix, which MVR reads as the identity.
    EXPECT_EQ(parts[2]->FirstChildElement("Matrix"), nullptr);
    // Without an axis in its text the cylinder stands along v, so v takes the height's factor 2
    // and the other two take 0.1.
    Matrix expectFirst;
    expectFirst.u = {0.1f, 0, 0};
    expectFirst.v = {0, 2.0f, 0};
    expectFirst.w = {0, 0, 0.1f};
    EXPECT_TRUE(mvrtest::PlacedAt(first, expectFirst, 1e-6f));
    // With axis=x the height runs along u: 500 / 1000 = 0.5, and 25 / 500 = 0.05 across. The
    // offset stays at 300 because the scale acts inside the part, before its placement.
    Matrix expectSecond;
    expectSecond.u = {0.5f, 0, 0};
    expectSecond.v = {0, 0.05f, 0};
    expectSecond.w = {0, 0, 0.05f};
    expectSecond.o = {0, 0, 300};
    EXPECT_TRUE(mvrtest::PlacedAt(second, expectSecond, 1e-6f));

    // The map tells the reader which primitive each file stands for.
    std::map<std::string, std::string> map;
    for (const auto* entry : All("Entry")) {
        // Climbs from the entry through its list, Data and UserData to the object that owns them.
        // The twin has entries of its own, and without this test they would be mixed into the map.
        if (entry->Parent()->Parent()->Parent()->Parent() == element) {
            map[entry->Attribute("fileName")] = entry->Attribute("corvalumeModelRef");
        }
    }
    // The unit cylinders are named without sizes, since the matrix already holds them and a reader
    // would otherwise apply them twice. The axis stays in the name because it selects a different
    // mesh.
    EXPECT_EQ(map.at(parts[0]->Attribute("fileName")), "primitive:cylinder");
    EXPECT_EQ(map.at(parts[1]->Attribute("fileName")), "primitive:cylinder;axis=x");
    EXPECT_EQ(map.at(parts[2]->Attribute("fileName")), "primitive:cylinder;top=50;bottom=20;height=100");
    EXPECT_EQ(element->FirstChildElement("UserData")->FirstChildElement("Data")->Attribute("ver"), nullptr);

    // The twin shares the unit cylinder's archive entry; three GLBs in all.
    const tinyxml2::XMLElement* twinPart =
        ByUuid("SceneObject", twin.uuid)->FirstChildElement("Geometries")->FirstChildElement("Geometry3D");
    EXPECT_STREQ(twinPart->Attribute("fileName"), parts[0]->Attribute("fileName"));
    const auto glbs = std::count_if(Listing().names.begin(), Listing().names.end(), [](const std::string& name) {
        // The length is tested first because size() - 4 would wrap round for a shorter name and
        // compare would throw.
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".glb") == 0;
    });
    // Four parts in two objects, but only three different shapes: the unit cylinder, the one along
    // x and the tapered one.
    EXPECT_EQ(glbs, 3);
    // The generated files lived in the export's own folder, gone now.
    for (const auto& item : std::filesystem::directory_iterator(Tmp())) {
        ADD_FAILURE() << "left behind: " << item.path();
    }
}

// One object has a good and a missing part, the other has only a missing modelFile. The export
// goes through in both cases and drops just the parts it cannot find.
TEST_F(ExportDriverTest, MissingModelPartsAreLeftOutWithOneWarningEach) {
    const auto model = Work() / "chair.glb";
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:sphere", model));
    SceneObject object;
    object.uuid = "b0000000-0000-4000-8000-000000000003";
    object.geometries = {{PathToUtf8String(model), Matrix{}}, {PathToUtf8String(Work() / "table.3ds"), Matrix{}}};
    Scene().sceneObjects[object.uuid] = object;
    SceneObject bare;
    bare.uuid = "b0000000-0000-4000-8000-000000000004";
    bare.modelFile = PathToUtf8String(Work() / "lamp.3ds");
    Scene().sceneObjects[bare.uuid] = bare;
    ASSERT_TRUE(Export());
    const auto files = All("Geometry3D");
    ASSERT_EQ(files.size(), 1u);
    // The entry carries the bare file name, without the folder it was taken from.
    EXPECT_STREQ(files[0]->Attribute("fileName"), "chair.glb");
    // An object that lost its only model still gets a Geometries element, and the count of one
    // Geometry3D above shows that it is empty.
    ASSERT_NE(ByUuid("SceneObject", bare.uuid)->FirstChildElement("Geometries"), nullptr);
    for (const char* name : {"table.3ds", "lamp.3ds"}) {
        int naming = 0;
        for (const std::string& line : log_.At(Logger::WARN)) {
            naming += line.find(name) != std::string::npos;
        }
        EXPECT_EQ(naming, 1) << name;
    }
}

// Adds a short way to put groups into the scene. The transform it stores is the group's world
// placement, also for a nested group, and the export has to work out the local one.
class GroupExportTest : public ExportDriverTest {
protected:
    // Returns the entry in the scene's table, not a copy, so a test can fill in children and
    // parent afterwards. The tests hold such references while adding further groups, so the table
    // must keep them valid on insertion, as the node-based standard maps do.
    GroupObject& AddGroup(const std::string& uuid, const Matrix& world, const std::string& layer = "No Layer") {
        GroupObject group;
        group.uuid = uuid;
        group.layer = layer;
        group.transform = world;
        return Scene().groupObjects[uuid] = group;
    }
};

TEST_F(GroupExportTest, GroupContainingItselfIsWrittenOnce) {
    GroupObject& group = AddGroup("c0000000-0000-4000-8000-000000000001", Matrix{});
    GroupObject& other = AddGroup("c0000000-0000-4000-8000-000000000002", Matrix{});
    // The first group lists itself and the second one, which lists the first again. Following the
    // lists blindly would never end. Two references lead back to a group already being written,
    // and each gives one of the two warnings expected.
    group.children = {{4, group.uuid}, {4, other.uuid}};
    other.children = {{4, group.uuid}};
    ASSERT_TRUE(Export());
    EXPECT_EQ(All("GroupObject").size(), 2u);
    EXPECT_EQ(log_.At(Logger::WARN).size(), 2u);
}

TEST_F(GroupExportTest, ItemsInGroupsAreWrittenOnceInTheGroupsFrame) {
    const Matrix outerWorld = mvrtest::TurnedAndMoved(1, 1000, 2000, 3000);
    // The inner world placement is the outer one times a local step of 500, so the local matrix
    // written for the inner group has to lead back to that step.
    const Matrix innerWorld = MultiplyMatrix(outerWorld, mvrtest::TurnedAndMoved(2, 500, 0, 0));
    GroupObject& outer = AddGroup("c0000000-0000-4000-8000-000000000011", outerWorld);
    GroupObject& inner = AddGroup("c0000000-0000-4000-8000-000000000012", innerWorld);
    inner.parentGroupUuid = outer.uuid;
    Fixture fixture;
    fixture.uuid = "c1000000-0000-4000-8000-000000000001";
    fixture.layer = "No Layer";
    // Also a world placement, chosen without regard to the groups. The export must express it in
    // the inner group's frame for the fixture to stay where it is.
    fixture.transform = mvrtest::TurnedAndMoved(3, 4000, 5000, 6000);
    Scene().fixtures[fixture.uuid] = fixture;
    // The second reference names a fixture that is not in the scene. The export must pass over it
    // and still succeed.
    outer.children = {{4, inner.uuid}, {0, "c1000000-0000-4000-8000-00000000dead"}};
    // Listed twice: written once, inside the first group that lists it.
    inner.children = {{0, fixture.uuid}};
    // Comes after the inner group in the list, so a walk in list order has already gone down into
    // that group and written the fixture when it meets this mention.
    outer.children.push_back({0, fixture.uuid});
    ASSERT_TRUE(Export());
    const auto fixtures = All("Fixture");
    ASSERT_EQ(fixtures.size(), 1u);
    // The first parent is the ChildList, the second the group that holds it.
    EXPECT_STREQ(fixtures[0]->Parent()->Parent()->ToElement()->Attribute("uuid"), inner.uuid.c_str());
    Matrix outerLocal;
    Matrix innerLocal;
    Matrix fixtureLocal;
    ASSERT_TRUE(ParseMatrixText(Text(ByUuid("GroupObject", outer.uuid), "Matrix"), outerLocal));
    ASSERT_TRUE(ParseMatrixText(Text(ByUuid("GroupObject", inner.uuid), "Matrix"), innerLocal));
    ASSERT_TRUE(ParseMatrixText(Text(fixtures[0], "Matrix"), fixtureLocal));
    // Multiplying from the outside in, outer, inner, fixture, turns the three local matrices back
    // into the world placement. An error in any one of them would move the result.
    EXPECT_TRUE(
        mvrtest::PlacedAt(MultiplyMatrix(MultiplyMatrix(outerLocal, innerLocal), fixtureLocal), fixture.transform));
    // The outer group stands directly in its layer, which adds no placement, so its local matrix
    // is its world placement.
    EXPECT_TRUE(mvrtest::PlacedAt(outerLocal, outerWorld));
}

// Four layers are expected: the two with records, "Balcony", which exists only as a name on an
// object, and "No Layer" for the object that names none. An item is therefore never dropped
// because its layer has no record.
TEST_F(ExportDriverTest, LayersWithoutRecordsAndDefaultLayer) {
    Layer red;
    red.uuid = "not-a-uuid";
    red.name = "Red";
    red.color = "#FF0000";
    Scene().layers[red.uuid] = red;
    Layer empty;
    empty.uuid = "d0000000-0000-4000-8000-000000000001";
    empty.name = "Empty";
    Scene().layers[empty.uuid] = empty;
    SceneObject onRed;
    onRed.uuid = "d1000000-0000-4000-8000-000000000001";
    onRed.layer = "Red";
    Scene().sceneObjects[onRed.uuid] = onRed;
    SceneObject orphan;
    orphan.uuid = "d1000000-0000-4000-8000-000000000002";
    orphan.layer = "Balcony";
    Scene().sceneObjects[orphan.uuid] = orphan;
    SceneObject plain;
    plain.uuid = "d1000000-0000-4000-8000-000000000003";
    Scene().sceneObjects[plain.uuid] = plain;
    ASSERT_TRUE(Export());
    std::map<std::string, const tinyxml2::XMLElement*> layers;
    for (const auto* layer : All("Layer")) {
        layers[layer->Attribute("name")] = layer;
    }
    ASSERT_EQ(layers.size(), 4u);
    // A stored id that is not a uuid is not thrown away but goes into the name the new uuid is
    // made from, so the result is the same on every export. Layers without a record have nothing
    // after the last colon.
    EXPECT_STREQ(layers["Red"]->Attribute("uuid"), MakeNameBasedUuid("mvr:layer:Red:not-a-uuid").c_str());
    EXPECT_EQ(Text(layers["Red"], "Color"), "0.640074,0.329971,0.212600");
    // A layer without items is still written, but without an empty ChildList.
    EXPECT_EQ(layers["Empty"]->FirstChildElement("ChildList"), nullptr);
    EXPECT_STREQ(layers["Balcony"]->Attribute("uuid"), MakeNameBasedUuid("mvr:layer:Balcony:").c_str());
    EXPECT_NE(ByUuid("SceneObject", orphan.uuid), nullptr);
    EXPECT_STREQ(layers["No Layer"]->Attribute("uuid"), MakeNameBasedUuid("mvr:layer:No Layer:").c_str());
    // Two steps up, over the ChildList, must reach the very element found by name, not just one
    // that looks like it.
    EXPECT_EQ(ByUuid("SceneObject", plain.uuid)->Parent()->Parent(), layers["No Layer"]);
}

TEST_F(ExportDriverTest, EmptySceneHoldsOnlyTheDescription) {
    ASSERT_TRUE(Export());
    EXPECT_EQ(Listing().names, std::vector<std::string>{"GeneralSceneDescription.xml"});
    const tinyxml2::XMLElement* root = Root();
    EXPECT_STREQ(root->Attribute("provider"), "Corvalume");
    EXPECT_STREQ(root->Attribute("providerVersion"), "1.0");
    // An empty scene has no data of the program's own to keep, so nothing stands beside Scene, and
    // inside it there is only Layers.
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"Scene"});
    EXPECT_EQ(ChildNames(root->FirstChildElement("Scene")), std::vector<std::string>{"Layers"});

    // These are the values an import leaves behind from the file it read. They must not reach the
    // export's root element.
    Scene().provider = "Other Tool";
    Scene().providerVersion = "7.2";
    // A scene read from another program's file is still written by this one.
    ASSERT_TRUE(Export("read.mvr"));
    EXPECT_STREQ(Root()->Attribute("provider"), "Corvalume");
    EXPECT_STREQ(Root()->Attribute("providerVersion"), "1.0");
}

}  // namespace
