// Truss elements and truss type GDTFs of the MVR export.

#include <algorithm>
#include <set>

#include "core/scene/glb_writer.h"
#include "core/dictionaries/truss_gdtf.h"
#include "core/dictionaries/truss_loader.h"
#include "mvr/export/mvr_export_writers.h"
#include "mvr_export_driver_test_support.h"

namespace {

using mvrtest::ExportDriverTest;

// Tests take a truss from MakeTruss, change the fields they are about, and only then store it in
// Scene().trusses. The map holds a copy, so later changes to the local truss do not reach the
// export.
class TrussExportTest : public ExportDriverTest {
protected:
    // A GLB model in the work folder.
    std::string Model(const std::string& name = "truss.glb") {
        const auto path = Work() / name;
        // An ASSERT macro cannot be used here because the function returns a value. Calls with the
        // same name give the same path, so several trusses can share one model file.
        EXPECT_TRUE(WritePrimitiveSpecGlb("primitive:cube", path));
        return PathToUtf8String(path);
    }

    Truss MakeTruss(int index, const std::string& model) {
        Truss truss;
        // The prefix has 24 characters and the number is padded to 12, which with the terminator
        // makes 37 bytes. Index 3 gives "70000000-0000-4000-8000-000000000003".
        char uuid[40];
        std::snprintf(uuid, sizeof(uuid), "70000000-0000-4000-8000-%012d", index);
        truss.uuid = uuid;
        truss.name = "Truss " + std::to_string(index);
        truss.layer = "Rig";
        truss.model = model;
        truss.manufacturer = "Halvenco";
        truss.lengthMm = 2500.0f;
        truss.widthMm = 290.0f;
        truss.heightMm = 290.0f;
        truss.weightKg = 15.0f;
        truss.symbolFile = Model();
        truss.representation = TrussRepresentation::Geometry3D;
        // The index spreads the trusses along x: number 3 stands at (3000, 0, 5000).
        truss.transform = mvrtest::TurnedAndMoved(0, 1000.0f * index, 0, 5000);
        return truss;
    }

    void AddLayer(const std::string& name) {
        Layer layer;
        // The uuid is fixed, so a second call within one test would replace the first layer
        // instead of adding another. The name has to be "Rig" to match the layer that MakeTruss
        // sets.
        layer.uuid = "80000000-0000-4000-8000-000000000001";
        layer.name = name;
        Scene().layers[layer.uuid] = layer;
    }
};

TEST_F(TrussExportTest, TenTrussesOfOneTypeShareOneGeneratedGdtfAtTheRoot) {
    AddLayer("Rig");
    for (int i = 1; i <= 10; ++i) {
        // The ten trusses differ only in uuid, name and position; model, sizes and weight are
        // equal, which makes them one type.
        const Truss truss = MakeTruss(i, "Box 2.5m");
        Scene().trusses[truss.uuid] = truss;
    }
    ASSERT_TRUE(Export());
    std::set<std::string> specs;
    for (const auto* truss : All("Truss")) {
        specs.insert(Text(truss, "GDTFSpec"));
        EXPECT_EQ(Text(truss, "GDTFMode"), "Default");
    }
    // The set folds equal names together, so a size of one means that every truss names the same
    // file. It also fails if no truss was written at all, because the set would then be empty.
    ASSERT_EQ(specs.size(), 1u);
    // Root-level entry; the model's ".5m" is no file extension.
    EXPECT_EQ(*specs.begin(), "Box 2.5m.gdtf");
    EXPECT_EQ(std::count(Listing().names.begin(), Listing().names.end(), "Box 2.5m.gdtf"), 1);
    // Covers the whole archive, so the description and the model file have to lie at the root as
    // well.
    for (const std::string& name : Listing().names) {
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }

    // The manifest is the file's own UserData, next to Scene (never in it).
    const tinyxml2::XMLElement* root = Root();
    ASSERT_NE(root->FirstChildElement("UserData"), nullptr);
    EXPECT_EQ(root->FirstChildElement("Scene")->FirstChildElement("UserData"), nullptr);
    const auto manifests = All("TrussSidecarManifest");
    ASSERT_EQ(manifests.size(), 1u);
    // Three steps up: from the manifest to its data block, to the UserData element, to the root.
    EXPECT_EQ(manifests[0]->Parent()->Parent()->Parent(), root);
    // It lists the one type; each truss names its type key in its own block.
    const tinyxml2::XMLElement* type = manifests[0]->FirstChildElement();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->Name(), "Type");
    EXPECT_STREQ(type->Attribute("gdtf"), "Box 2.5m.gdtf");
    EXPECT_EQ(type->NextSiblingElement(), nullptr);
    std::set<std::string> keys;
    for (const auto* info : All("TrussInfo")) {
        keys.insert(Text(info, "TypeKey"));
    }
    // Comparing whole sets checks two things at once: all trusses share one key, and it is the key
    // in the manifest. A block without a TypeKey would add "" and fail.
    EXPECT_EQ(keys, std::set<std::string>{type->Attribute("key")});
}

TEST_F(TrussExportTest, SidecarFileNames) {
    struct Case {
        const char* model;
        float lengthMm;
        const char* expected;
    };
    // A model name decides the file name when there is one: an existing GDTF ending is kept in its
    // own letter case, and "a/b:c" loses the part up to the slash and has its colon replaced.
    // Without a model the length is used, so 12000 mm gives "truss 12m.gdtf", while 400 mm and 0
    // add no length.
    const Case cases[] = {
        {"Box 2.5m", 0, "Box 2.5m.gdtf"}, {"F34 2.5m", 0, "F34 2.5m.gdtf"}, {"Ladder.GDTF", 0, "Ladder.GDTF"},
        {"", 12000, "truss 12m.gdtf"},    {"", 400, "truss.gdtf"},          {"", 0, "truss.gdtf"},
        {"a/b:c", 0, "b_c.gdtf"},
    };
    for (const Case& item : cases) {
        Truss truss;
        truss.model = item.model;
        truss.lengthMm = item.lengthMm;
        EXPECT_EQ(MakeTrussSidecarFileName(truss), item.expected) << item.model << " " << item.lengthMm;
    }
}

TEST_F(TrussExportTest, TrussPlacementLeavesOutItsGeometryPlacement) {
    AddLayer("Rig");
    Truss truss = MakeTruss(1, "Box 2.5m");
    truss.geometryTransform = mvrtest::TurnedAndMoved(1, 0, 0, 145);
    const Matrix elementWorld = mvrtest::TurnedAndMoved(2, 4000, -2000, 6000);
    // The scene stores the placement of the geometry, that is element placement times geometry
    // placement. Here its origin is (4000, -2000, 6145), and the export has to take the 145 out
    // again to write the element at height 6000.
    truss.transform = MultiplyMatrix(elementWorld, truss.geometryTransform);
    // A stale local placement from an earlier import is not used.
    truss.localTransform = mvrtest::TurnedAndMoved(0, 1, 2, 3);
    truss.exportLocalTransform = true;
    Scene().trusses[truss.uuid] = truss;
    ASSERT_TRUE(Export());
    const tinyxml2::XMLElement* element = ByUuid("Truss", truss.uuid);
    ASSERT_NE(element, nullptr);
    Matrix written;
    ASSERT_TRUE(ParseMatrixText(Text(element, "Matrix"), written));
    EXPECT_TRUE(mvrtest::PlacedAt(written, elementWorld));
    const tinyxml2::XMLElement* geometry = element->FirstChildElement("Geometries")->FirstChildElement("Geometry3D");
    ASSERT_NE(geometry, nullptr);
    EXPECT_STREQ(geometry->Attribute("fileName"), "truss.glb");
    Matrix local;
    ASSERT_TRUE(ParseMatrixText(Text(geometry, "Matrix"), local));
    // Both halves are checked, because the element and geometry matrices must still multiply to
    // the truss's placement in the scene.
    EXPECT_TRUE(mvrtest::PlacedAt(local, truss.geometryTransform));
}

TEST_F(TrussExportTest, GeometryAuthorityLeavesOutEveryTrussGeometry) {
    AddLayer("Rig");
    ConfigManager::Get().SetFloat("mvr_truss_geometry_authority", 1.0f);
    // One truss uses a symbol and the other a direct model, so both ways of writing geometry are
    // covered by the setting.
    Truss symbolTruss = MakeTruss(1, "Box 2.5m");
    symbolTruss.representation = TrussRepresentation::SymbolSymdef;
    symbolTruss.symdefUuid = "90000000-0000-4000-8000-000000000001";
    Scene().trusses[symbolTruss.uuid] = symbolTruss;
    const Truss direct = MakeTruss(2, "Box 3m");
    Scene().trusses[direct.uuid] = direct;
    ASSERT_TRUE(Export());
    // Without this count the loop below would pass on an export that wrote no trusses.
    ASSERT_EQ(All("Truss").size(), 2u);
    for (const auto* truss : All("Truss")) {
        const tinyxml2::XMLElement* geometries = truss->FirstChildElement("Geometries");
        // MVR 1.6 requires the element; it stays empty.
        ASSERT_NE(geometries, nullptr);
        EXPECT_EQ(geometries->FirstChildElement(), nullptr);
    }
    // These two checks search the whole document, so geometry that ended up in a symbol definition
    // would be found too.
    EXPECT_TRUE(All("Symbol").empty());
    EXPECT_TRUE(All("Geometry3D").empty());
}

TEST_F(TrussExportTest, SymbolTrussKeepsItsSymbol) {
    AddLayer("Rig");
    Truss truss = MakeTruss(1, "Box 2.5m");
    truss.representation = TrussRepresentation::SymbolSymdef;
    truss.symdefUuid = "90000000-0000-4000-8000-000000000001";
    truss.symbolTransform = mvrtest::TurnedAndMoved(1, 0, 0, 0);
    SymdefGeometry part;
    part.fileName = Model("symbol.glb");
    part.transform = mvrtest::TurnedAndMoved(0, 10, 0, 0);
    Scene().symdefGeometries[truss.symdefUuid] = {part};
    Scene().symdefFiles[truss.symdefUuid] = part.fileName;
    const Matrix elementWorld = mvrtest::TurnedAndMoved(0, 500, 0, 0);
    // Three placements are combined, and the export has to remove the symbol's and the part's. The
    // part's 10 along x is turned by the symbol to 10 along y, so the stored origin is (500, 10,
    // 0), while the element is expected at (500, 0, 0).
    truss.transform = MultiplyMatrix(elementWorld, MultiplyMatrix(truss.symbolTransform, part.transform));
    Scene().trusses[truss.uuid] = truss;
    ASSERT_TRUE(Export());
    const tinyxml2::XMLElement* element = ByUuid("Truss", truss.uuid);
    const tinyxml2::XMLElement* symbol = element->FirstChildElement("Geometries")->FirstChildElement("Symbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_STREQ(symbol->Attribute("symdef"), truss.symdefUuid.c_str());
    // The test sets no uuid for the symbol, so only the form of the written one can be checked.
    EXPECT_TRUE(IsCanonicalUuid(symbol->Attribute("uuid")));
    Matrix written;
    ASSERT_TRUE(ParseMatrixText(Text(element, "Matrix"), written));
    EXPECT_TRUE(mvrtest::PlacedAt(written, elementWorld));
    // The symbol definition and its model are packed once.
    const auto symdefs = All("Symdef");
    ASSERT_EQ(symdefs.size(), 1u);
    EXPECT_STREQ(symdefs[0]->FirstChildElement("ChildList")->FirstChildElement("Geometry3D")->Attribute("fileName"),
                 "symbol.glb");
    EXPECT_TRUE(ArchiveHas("symbol.glb"));
}

TEST_F(TrussExportTest, OwnGdtfIsPackedAndPatchedAndMissingOneIsReplacedByAGeneratedOne) {
    AddLayer("Rig");
    // The type GDTF of one truss is another truss's generated file.
    Truss source = MakeTruss(1, "Box 2.5m");
    const auto typeGdtf = Work() / "Own Type.gdtf";
    ASSERT_TRUE(ExportTrussGdtf(source, typeGdtf));
    // Taken before the export, so that the last check can show that the user's file kept its
    // bytes.
    const std::string userBytes = testsupport::ReadFileBytes(typeGdtf);
    Truss own = MakeTruss(2, "Box 2.5m");
    own.gdtfSpec = PathToUtf8String(typeGdtf);
    // Differs from the 15 kg that went into the type file, which makes the patched value
    // recognisable in the packed copy.
    own.weightKg = 21.0f;
    Scene().trusses[own.uuid] = own;
    Truss lost = MakeTruss(3, "Lost 3m");
    // Nothing is ever written to this path, which sends the truss down the fallback to a generated
    // GDTF.
    lost.gdtfSpec = PathToUtf8String(Work() / "Gone.gdtf");
    Scene().trusses[lost.uuid] = lost;
    ASSERT_TRUE(Export());
    // The entry is named after the truss's model, not after the user's file "Own Type.gdtf".
    EXPECT_EQ(Text(ByUuid("Truss", own.uuid), "GDTFSpec"), "Box 2.5m.gdtf");
    EXPECT_EQ(Text(ByUuid("Truss", lost.uuid), "GDTFSpec"), "Lost 3m.gdtf");
    EXPECT_TRUE(ArchiveHas("Lost 3m.gdtf"));
    int naming = 0;
    for (const std::string& line : log_.At(Logger::WARN)) {
        // Adds one for each warning line that mentions the file, so the expected count of one also
        // rules out repeated warnings.
        naming += line.find("Gone.gdtf") != std::string::npos;
    }
    EXPECT_EQ(naming, 1);
    // The packed copy carries the scene's weight; the user's file is unchanged.
    const std::size_t index =
        std::find(Listing().names.begin(), Listing().names.end(), "Box 2.5m.gdtf") - Listing().names.begin();
    // If the name is not found, the index equals the size of the list; stopping here keeps the
    // access to contents in range.
    ASSERT_LT(index, Listing().names.size());
    // A GDTF is itself a zip archive. The packed bytes go back to disk because ReadZip works on a
    // path.
    const auto packed = Work() / "packed.gdtf";
    ASSERT_TRUE(testsupport::WriteFileBytes(packed, Listing().contents[index]));
    const mvrtest::ZipListing inner = mvrtest::ReadZip(packed);
    const auto description = std::find(inner.names.begin(), inner.names.end(), "description.xml");
    ASSERT_NE(description, inner.names.end());
    EXPECT_NE(inner.contents[description - inner.names.begin()].find("Value=\"21\""), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileBytes(typeGdtf), userBytes);
}

TEST_F(TrussExportTest, TrussInfoCarriesTheTypeData) {
    AddLayer("Rig");
    // With an empty model the file name comes from the length set below, hence "truss 12m.gdtf".
    Truss truss = MakeTruss(1, "");
    truss.manufacturer.clear();
    truss.lengthMm = 12000.0f;
    // Values of zero count as not given, so the block must have no Width element instead of one
    // holding 0.
    truss.widthMm = truss.heightMm = truss.weightKg = 0.0f;
    truss.crossSection = "Box";
    Scene().trusses[truss.uuid] = truss;
    ASSERT_TRUE(Export());
    // at() throws when no block was written, which the test framework reports as a failure, where
    // plain indexing would be undefined.
    const tinyxml2::XMLElement* info = All("TrussInfo").at(0);
    // The truss element says its uuid and its GDTF file: the block does not.
    EXPECT_EQ(info->Attribute("uuid"), nullptr);
    EXPECT_EQ(info->FirstChildElement("AuxGdtf"), nullptr);
    EXPECT_EQ(Text(ByUuid("Truss", truss.uuid), "GDTFSpec"), "truss 12m.gdtf");
    EXPECT_EQ(Text(info, "Length"), "12000.000000");
    EXPECT_STREQ(info->FirstChildElement("Length")->Attribute("unit"), "mm");
    EXPECT_EQ(info->FirstChildElement("Width"), nullptr);
    EXPECT_EQ(Text(info, "CrossSection"), "Box");
    EXPECT_EQ(Text(info, "Representation"), "Geometry3D");
    // The written key has to equal the one computed from the scene's truss, so a change to
    // MakeTrussTypeKey changes exported files too.
    EXPECT_EQ(Text(info, "TypeKey"), MakeTrussTypeKey(truss));
}

}  // namespace
