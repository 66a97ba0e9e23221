// The written file as a whole: a failed export leaves the old file alone,
// and the description follows the MVR 1.6 schema.

#include <fstream>

#include "core/scene/glb_writer.h"
#include "core/dictionaries/truss_gdtf.h"
#include "mvr_export_driver_test_support.h"

namespace {

using mvrtest::ExportDriverTest;

// Runs whole exports and judges what is left on disk: a refused export must leave the old file and
// no stray files, a good one must replace the old file, and the description must pass the schema.
// Each test fills Scene(), exports into Work(), then looks at the folder, at Listing() or at the
// parsed description. The schema test checks a saved copy of that description, so
// StripOwnExtensions has to run on the parsed document before the copy is written.
TEST_F(ExportDriverTest, FailedExportLeavesTheExistingFileAsItWas) {
    // A model file called like the scene description makes the archive's
    // entry names clash: the validator refuses the export.
    const auto model = Work() / "models" / "GeneralSceneDescription.xml";
    // The file has to exist for the clash to arise: a model that cannot be found is left out of
    // the export with a warning, and then no second entry of that name would reach the archive.
    ASSERT_TRUE(testsupport::WriteFileBytes(model, "not a model"));
    SceneObject object;
    object.uuid = "e0000000-0000-4000-8000-000000000001";
    object.modelFile = PathToUtf8String(model);
    Scene().sceneObjects[object.uuid] = object;

    const auto output = Work() / "show.mvr";
    const std::string before = "previous show file bytes";
    // The target is filled before the export, so an exporter that emptied or overwrote it before
    // validating would fail the byte comparison below even if it returned false.
    ASSERT_TRUE(testsupport::WriteFileBytes(output, before));
    EXPECT_FALSE(MvrExporter::ExportToFile(PathToUtf8String(output)));
    EXPECT_EQ(testsupport::ReadFileBytes(output), before);
    // Looks at the direct entries of the folder only. A temporary file written next to show.mvr
    // shows up here by name, while the content of models is not looked into.
    for (const auto& item : std::filesystem::directory_iterator(Work())) {
        const std::string name = item.path().filename().string();
        EXPECT_TRUE(name == "show.mvr" || name == "models") << "left beside the output: " << name;
    }
    // The return value alone is not enough: the failure must also have been reported as an error.
    EXPECT_FALSE(wxLog_.Errors().empty());
    // The scratch folders are gone as well.
    EXPECT_TRUE(std::filesystem::is_empty(Tmp()));
}

TEST_F(ExportDriverTest, ExportReplacesAnExistingFile) {
    const auto output = Work() / "show.mvr";
    ASSERT_TRUE(testsupport::WriteFileBytes(output, "old"));
    ASSERT_TRUE(Export("show.mvr"));
    // The scene is empty, so the description is the only entry expected. The three old bytes are
    // no archive, so a readable listing also proves that they were replaced.
    EXPECT_EQ(Listing().names, std::vector<std::string>{"GeneralSceneDescription.xml"});
}

// Empties the Data blocks: the MVR 1.6 schema declares Data without
// content, though the format lets each provider keep its data there. Every
// other element and attribute, the program's own included, must be where
// the schema allows it.
void StripOwnExtensions(tinyxml2::XMLElement* element) {
    // RootElement() gives null for a document without elements, and the caller passes its result
    // straight in.
    if (!element) {
        return;
    }
    // Only the content of Data goes. The element and its attributes stay in the tree, so the
    // schema still judges where Data stands and what it carries.
    if (std::string_view(element->Name()) == "Data") {
        element->DeleteChildren();
        return;
    }
    // A call deletes nodes below child but never child itself, so asking it for its next sibling
    // afterwards is valid.
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        StripOwnExtensions(child);
    }
}

TEST_F(ExportDriverTest, DescriptionFollowsTheMvrSchemaApartFromOwnData) {
    const mvrtest::SchemaCheck schema("mvr.xsd");
    // A reason means the check cannot be made here, so the test is skipped, not failed, before any
    // of the scene is built.
    if (const std::string reason = schema.SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    MvrScene& scene = Scene();
    const auto model = Work() / "truss.glb";
    ASSERT_TRUE(WritePrimitiveSpecGlb("primitive:cube", model));
    scene.positions["f0000000-0000-4000-8000-000000000001"] = "LX1";
    const std::string symdef = "f0000000-0000-4000-8000-000000000002";
    // A symdef is spread over two tables under one uuid: its model file here and its type in the
    // next line. The second truss below refers to the same uuid.
    scene.symdefFiles[symdef] = PathToUtf8String(model);
    scene.symdefTypes[symdef] = "Truss";
    Layer layer;
    layer.uuid = "f0000000-0000-4000-8000-000000000003";
    layer.name = "Rig";
    layer.color = "#00FF00";
    scene.layers[layer.uuid] = layer;

    // Many fields are filled at once so that the elements they lead to stand side by side in one
    // Fixture, where the schema can catch one that is out of place.
    Fixture fixture;
    fixture.uuid = "f1000000-0000-4000-8000-000000000001";
    fixture.name = "Spot";
    fixture.layer = "Rig";
    // A fixture names its position by the uuid key of scene.positions, while the trusses and the
    // support below give the name "LX1".
    fixture.position = "f0000000-0000-4000-8000-000000000001";
    fixture.address = "1.1";
    fixture.color = "#FFFFFF";
    fixture.weightKg = 20;
    fixture.powerConsumptionW = 500;
    fixture.customId = 4;
    fixture.customIdType = 2;
    fixture.dmxInvertTilt = true;
    fixture.gdtfMode = "1ch";
    fixture.transform = mvrtest::TurnedAndMoved(1, 100, 200, 300);
    scene.fixtures[fixture.uuid] = fixture;
    Truss direct;
    direct.uuid = "f2000000-0000-4000-8000-000000000001";
    direct.layer = "Rig";
    direct.model = "Box 2.5m";
    direct.lengthMm = 2500;
    direct.symbolFile = PathToUtf8String(model);
    direct.representation = TrussRepresentation::Geometry3D;
    direct.geometryType = "Truss";
    direct.positionName = "LX1";
    direct.unitNumber = 9;
    scene.trusses[direct.uuid] = direct;
    // The copy keeps layer, length, model and unit number, so the two trusses differ only in uuid
    // and in how they refer to their geometry. Without a new uuid it would overwrite the first one
    // in the table.
    Truss symbol = direct;
    symbol.uuid = "f2000000-0000-4000-8000-000000000002";
    symbol.representation = TrussRepresentation::SymbolSymdef;
    symbol.symdefUuid = symdef;
    scene.trusses[symbol.uuid] = symbol;
    Support support;
    support.uuid = "f3000000-0000-4000-8000-000000000001";
    support.layer = "Rig";
    support.chainLength = 8;
    support.positionName = "LX1";
    scene.supports[support.uuid] = support;
    SceneObject object;
    object.uuid = "f4000000-0000-4000-8000-000000000001";
    object.geometries = {{"primitive:cube", Matrix{}}, {PathToUtf8String(model), Matrix{}}};
    scene.sceneObjects[object.uuid] = object;
    GroupObject group;
    group.uuid = "f5000000-0000-4000-8000-000000000001";
    group.layer = "Rig";
    group.children = {{3, object.uuid}};
    scene.groupObjects[group.uuid] = group;
    // This group has no layer, name or children, so the schema also sees what the export makes of
    // an empty group.
    GroupObject emptyGroup;
    emptyGroup.uuid = "f5000000-0000-4000-8000-000000000002";
    scene.groupObjects[emptyGroup.uuid] = emptyGroup;
    ASSERT_TRUE(Export());
    ASSERT_NE(Root(), nullptr);

    // Works on the parsed document in memory. The exported archive keeps its Data content, and
    // only the copy saved below goes to the schema check.
    StripOwnExtensions(RawDoc().RootElement());
    const auto description = Work() / "description.xml";
    ASSERT_EQ(RawDoc().SaveFile(description.string().c_str()), tinyxml2::XML_SUCCESS);
    // Problems returns text, so comparing with the empty string prints what the schema objects to
    // when the test fails.
    EXPECT_EQ(schema.Problems(description), "");
}

}  // namespace
