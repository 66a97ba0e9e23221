// Truss elements of imported scenes: type GDTF, Geometry3D and Symbol
// representations, the program's TrussInfo block and sidecar manifest, and
// the warning for trusses without a drawable model.

#include <filesystem>
#include <string>

#include "core/base/path_utils.h"
#include "core/dictionaries/truss_loader.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_truss_reader.h"
#include "tests/mvr/mvr_test_support.h"

namespace fs = std::filesystem;
using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;
using testsupport::RawZipEntry;

namespace {

// This is the canonical spelling, lower case with dashes. The manifest tests write the same digits
// in upper case without dashes and expect them to meet this key, so change both spellings
// together.
constexpr const char kTrussUuid[] = "6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e5f";
constexpr const char kFallbackPrefix[] = "MVR import truss fallback to dummy box: ";
// The type load failed if a fallback warning carries this text. A type that loads but brings no
// drawable model must give a warning without it, which DrawableModelReasons checks.
constexpr const char kLoadSuffix[] = "; LoadTrussDefinition(gdtfSpec) returned false";

// A truss type GDTF as the package carries it.
std::string TrussTypeGdtf(const std::string& model, const std::string& modelAttributes, const std::string& modes = {},
                          const std::string& modelEntry = "models/gltf/main.glb") {
    // modelAttributes goes into the Model element as it stands, with its sizes in metres, while
    // the tests expect millimetres: Length="2" must come out as 2000. The weight is fixed at 18.5,
    // so a truss showing that weight took it from this type.
    const std::string description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GDTF DataVersion=\"1.2\"><FixtureType Name=\"" + model +
        "\" Manufacturer=\"Acme\"><Models><Model Name=\"Main\" File=\"main\" " + modelAttributes + "/></Models>" +
        modes +
        "<PhysicalDescriptions><Properties><Weight Value=\"18.5\"/></Properties></PhysicalDescriptions>"
        "</FixtureType></GDTF>\n";
    std::vector<RawZipEntry> entries{{"description.xml", description, true}};
    // The archive entry decides whether the type can be drawn, because the Model element names
    // just "main" without folder or extension. An empty modelEntry leaves an archive with the
    // description alone.
    if (!modelEntry.empty())
        entries.push_back({modelEntry, "model bytes", true});
    return testsupport::BuildRawZip(entries);
}

// The arguments are pasted in without escaping, so quotes, angle brackets or ampersands in uuid or
// name would break the scene XML.
std::string TrussXml(const std::string& uuid, const std::string& name, const std::string& inner) {
    return "<Truss uuid=\"" + uuid + "\" name=\"" + name + "\">" + inner + "</Truss>";
}

// The provider can be changed because this block is read whoever wrote it:
// MissingTypeGdtfFallsBackToTrussInfo passes a foreign provider and still expects the values. The
// sidecar manifest, in contrast, is matched by provider.
std::string TrussInfoXml(const std::string& children, const std::string& provider = "Corvalume") {
    return "<UserData><Data provider=\"" + provider + "\" ver=\"1\"><TrussInfo>" + children +
           "</TrussInfo></Data></UserData>";
}

// A scene description with UserData blocks at the root and under Scene.
std::string SceneWithUserData(const std::string& rootUserData, const std::string& sceneUserData,
                              const std::string& children) {
    // The two UserData places are separate arguments because the importer prefers the root one and
    // reports the one under Scene as legacy. An empty string leaves that place out altogether.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSceneDescription verMajor=\"1\" verMinor=\"6\">" +
           rootUserData + "<Scene>" + sceneUserData + "<Layers>" + LayerXml("Rig", children) +
           "</Layers></Scene></GeneralSceneDescription>\n";
}

std::string Manifest(const std::string& entries, const std::string& provider = "Corvalume") {
    return "<UserData><Data provider=\"" + provider + "\"><TrussSidecarManifest>" + entries +
           "</TrussSidecarManifest></Data></UserData>";
}

// Counts the truss type loads while it lives.
class CountingLoader {
public:
    // The hook counts the call and then runs the real LoadTrussDefinition, so an import under the
    // counter gives real trusses. It captures this, so the object has to stay at its address while
    // the hook is set, and it must be created before the import it is to count.
    CountingLoader() {
        SetTrussDefinitionLoaderForTesting([this](const std::string& path, Truss& truss) {
            ++count;
            paths.push_back(path);
            return LoadTrussDefinition(path, truss);
        });
    }
    // Setting an empty function removes the lambda, which would otherwise keep pointing to a
    // destroyed counter and be called by a later test.
    ~CountingLoader() { SetTrussDefinitionLoaderForTesting({}); }
    int count = 0;
    std::vector<std::string> paths;
};

// A test packs its scene with WriteMvr, runs Import on the archive and then looks at Scene() and
// at the logged lines. The fixture adds the two lookups that the truss tests share.
class TrussReader : public ImportTest {
protected:
    // A count other than one is reported with EXPECT, since ASSERT cannot be used in a function
    // that returns a value. An empty scene then yields a static default truss instead of a
    // dereferenced end iterator, so the test runs on and fails in its own checks. The reference
    // points into the scene, so fetch it again after another import.
    const Truss& OnlyTruss() {
        EXPECT_EQ(Scene().trusses.size(), 1u);
        static const Truss kNone;
        return Scene().trusses.empty() ? kNone : Scene().trusses.begin()->second;
    }
    std::vector<std::string> FallbackWarnings() const { return Lines(Logger::WARN, kFallbackPrefix); }
};

}  // namespace

TEST_F(TrussReader, TypeGdtfWithGeometry3D) {
    // The values are untidy on purpose: the geometry file has no extension and must be found as
    // box.glb, " 12abc" must give unit number 12, and " Truss " must lose its blanks. The truss
    // name is empty so that the type has to supply one.
    const std::string children =
        TrussXml(kTrussUuid, "",
                 "<GDTFSpec>types/Box 30.gdtf</GDTFSpec><UnitNumber> 12abc</UnitNumber><CustomId>-7</CustomId>"
                 "<Geometries><Geometry3D fileName=\"box\" geometryType=\" Truss \">"
                 "<Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,250}</Matrix></Geometry3D></Geometries>"
                 "<Matrix>{1,0,0}{0,1,0}{0,0,1}{1000,0,0}</Matrix>");
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)),
                 {{"types/Box 30.gdtf", TrussTypeGdtf("Box 30", R"(Length="2" Width="0.3" Height="0.29")")},
                  {"box.glb", "glb"}});
    ASSERT_TRUE(Import(mvr));
    const Truss& truss = OnlyTruss();
    EXPECT_EQ(truss.uuid, kTrussUuid);
    EXPECT_EQ(truss.layer, "Rig");
    EXPECT_EQ(truss.representation, TrussRepresentation::Geometry3D);
    EXPECT_EQ(truss.symbolFile, "box.glb");
    EXPECT_EQ(truss.gdtfSpec, "types/Box 30.gdtf");
    // Named as the scene names its files, not by the folder it was unpacked
    // into.
    EXPECT_EQ(truss.modelFile, "types/Box 30.gdtf");
    EXPECT_EQ(truss.name, "Box 30");  // the type's name for an empty name
    EXPECT_EQ(truss.model, "Box 30");
    EXPECT_EQ(truss.manufacturer, "Acme");
    // The type gives 2 x 0.3 x 0.29 metres. The tolerance allows for float rounding in the
    // conversion to millimetres, as 0.3 and 0.29 have no exact binary form.
    EXPECT_NEAR(truss.lengthMm, 2000.0f, 0.01f);
    EXPECT_NEAR(truss.widthMm, 300.0f, 0.01f);
    EXPECT_NEAR(truss.heightMm, 290.0f, 0.01f);
    EXPECT_FLOAT_EQ(truss.weightKg, 18.5f);
    // Neither the truss nor its type names a mode here, so the fallback name is expected. The next
    // test covers the two cases where one of them does.
    EXPECT_EQ(truss.gdtfMode, "Default");
    EXPECT_EQ(truss.geometryType, "Truss");
    EXPECT_EQ(truss.unitNumber, 12);
    EXPECT_EQ(truss.customId, -7);
    EXPECT_TRUE(truss.exportLocalTransform);
    // The element's matrix and the geometry's matrix are kept apart, and the drawn transform
    // combines them: (1000,0,0) with (0,0,250) gives (1000,0,250).
    EXPECT_EQ(truss.localTransform.o, (std::array<float, 3>{1000.0f, 0.0f, 0.0f}));
    EXPECT_EQ(truss.geometryTransform.o, (std::array<float, 3>{0.0f, 0.0f, 250.0f}));
    EXPECT_EQ(truss.transform.o, (std::array<float, 3>{1000.0f, 0.0f, 250.0f}));
    EXPECT_TRUE(FallbackWarnings().empty());
}

TEST_F(TrussReader, TypeGdtfAloneDrawsItsCachedModelAndKeepsItsMode) {
    // The two trusses spell one type in two ways, "box" and "box.gdtf". A single load is expected
    // for both, so loads must be shared by the file found and not by the text of the spec.
    const std::string children =
        TrussXml(kTrussUuid, "Named", "<GDTFSpec>box</GDTFSpec><GDTFMode>Own</GDTFMode>") +
        TrussXml("6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e60", "Second", "<GDTFSpec>box.gdtf</GDTFSpec>");
    const std::string modes = R"(<DMXModes><DMXMode Name="Mode 1"/></DMXModes>)";
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)), {{"box.gdtf", TrussTypeGdtf("Box", R"(Length="1")", modes)}});
    CountingLoader loads;
    ASSERT_TRUE(Import(mvr));
    const Truss& first = Scene().trusses.at(kTrussUuid);
    EXPECT_EQ(first.name, "Named");
    EXPECT_EQ(first.representation, TrussRepresentation::PublicGdtf);
    EXPECT_EQ(first.gdtfMode, "Own");
    // The model is unpacked from the type GDTF, so symbolFile is a path on disk here. The test
    // compares the file name and checks that the file exists, leaving the folder open.
    EXPECT_EQ(fs::path(first.symbolFile).filename(), "main.glb");
    EXPECT_TRUE(fs::exists(first.symbolFile));
    // The second truss has no GDTFMode and takes the mode its type offers, while the first one
    // keeps "Own" although the type does not list it.
    EXPECT_EQ(Scene().trusses.at("6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e60").gdtfMode, "Mode 1");
    EXPECT_EQ(loads.count, 1);
    EXPECT_TRUE(FallbackWarnings().empty());
}

TEST_F(TrussReader, ManyTrussesOfOneTypeLoadItOnce) {
    // The trusses carry no uuid, so the importer has to make one for each. Names T0 to T49 and
    // positions 0 to 4900 differ, and the size check below would fall short of 50 if two trusses
    // ended up under one key.
    std::string children;
    for (int i = 0; i < 50; ++i)
        children += "<Truss name=\"T" + std::to_string(i) +
                    "\"><GDTFSpec>Box.gdtf</GDTFSpec>"
                    "<Matrix>{1,0,0}{0,1,0}{0,0,1}{" +
                    std::to_string(i * 100) + ",0,0}</Matrix></Truss>";
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)), {{"Box.gdtf", TrussTypeGdtf("Box", R"(Length="1")")}});
    CountingLoader loads;
    ASSERT_TRUE(Import(mvr));
    EXPECT_EQ(Scene().trusses.size(), 50u);
    EXPECT_EQ(loads.count, 1);
    // One load has to serve all fifty trusses, so the length is checked on each of them and not
    // just on the one that caused the load.
    for (const auto& [uuid, truss] : Scene().trusses)
        EXPECT_NEAR(truss.lengthMm, 1000.0f, 0.01f) << uuid;
}

TEST_F(TrussReader, SymbolTrussComposesElementSymbolAndFirstGeometry) {
    // The symbol definition holds two geometries, and the first one gives the model. second.3ds is
    // left out of the archive, yet the sole fallback warning expected below belongs to the other
    // truss.
    const std::string symdef = "<Symdef uuid=\"aaaaaaaa-0000-4000-8000-000000000001\" name=\"S\"><ChildList>"
                               "<Geometry3D fileName=\"first.3ds\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{100,0,0}</Matrix>"
                               "</Geometry3D><Geometry3D fileName=\"second.3ds\"/></ChildList></Symdef>";
    // The symbol's matrix is a quarter turn about the vertical axis. It turns the geometry's
    // offset (100,0,0) into (0,100,0), its own offset makes that (0,600,0), and the truss matrix
    // moves it to (1000,600,0). Composing in another order would give a different point.
    const std::string children =
        TrussXml(
            kTrussUuid, "Sym",
            "<Matrix>{1,0,0}{0,1,0}{0,0,1}{1000,0,0}</Matrix><Geometries>"
            "<Symbol symdef=\"aaaaaaaa-0000-4000-8000-000000000001\" uuid=\"bbbbbbbb-0000-4000-8000-000000000001\">"
            "<Matrix>{0,1,0}{-1,0,0}{0,0,1}{0,500,0}</Matrix></Symbol></Geometries>") +
        "<Truss name=\"Empty symbol\"><Geometries><Symbol/></Geometries></Truss>";
    const fs::path mvr = WriteMvr(SceneXml(LayerXml("Rig", children), symdef), {{"first.3ds", "3ds"}});
    ASSERT_TRUE(Import(mvr));
    const Truss& truss = Scene().trusses.at(kTrussUuid);
    EXPECT_EQ(truss.representation, TrussRepresentation::SymbolSymdef);
    EXPECT_EQ(truss.symdefUuid, "aaaaaaaa-0000-4000-8000-000000000001");
    EXPECT_EQ(truss.symbolFile, "first.3ds");
    EXPECT_EQ(truss.symbolTransform.o, (std::array<float, 3>{0.0f, 500.0f, 0.0f}));
    // W x S x G, by hand: the geometry's offset turned by the symbol.
    EXPECT_EQ(truss.transform.o, (std::array<float, 3>{1000.0f, 600.0f, 0.0f}));
    // The truss and geometry matrices do not rotate, so the axes of the result are those of the
    // symbol.
    EXPECT_EQ(truss.transform.u, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(truss.transform.v, (std::array<float, 3>{-1.0f, 0.0f, 0.0f}));

    // A symbol without symbol definition: no model, counted as "(empty)".
    ASSERT_EQ(FallbackWarnings().size(), 1u);
    EXPECT_NE(FallbackWarnings()[0].find("name='Empty symbol'"), std::string::npos);
    EXPECT_NE(FallbackWarnings()[0].find(". Reason: symbolFile is empty"), std::string::npos);
    // The truss with the empty symbol counts as a symbol truss too, hence 2. Both counts are 1,
    // and "(empty)" is listed first although its truss comes second in the scene.
    EXPECT_TRUE(Logged(Logger::INFO,
                       "MVR import truss Symbol/Symdef representation preserved for 2 trusses. Symdef counts: "
                       "'(empty)'=1, 'aaaaaaaa-0000-4000-8000-000000000001'=1"));
}

TEST_F(TrussReader, MissingTypeGdtfFallsBackToTrussInfo) {
    // The type file is not in the archive, so the TrussInfo block has to supply the values. Width
    // and Weight hold no numbers, and several texts have blanks around them that must be trimmed.
    const std::string children = TrussXml(
        kTrussUuid, "Lost",
        "<GDTFSpec>missing.gdtf</GDTFSpec>" +
            TrussInfoXml("<Manufacturer> Acme </Manufacturer><Model>F34</Model><Length>3000</Length>"
                         "<Width>abc</Width><Height>250</Height><Weight>x</Weight><CrossSection> Quad </CrossSection>"
                         "<ModelFile>/home/someone/trusses/f34.glb</ModelFile><HangPos> Front </HangPos>"
                         "<Representation>Geometry3D</Representation><TypeKey> f34 </TypeKey>",
                         "Someone else"));
    const fs::path mvr = WriteMvr(SceneXml(LayerXml("Rig", children)));
    ASSERT_TRUE(Import(mvr));
    const Truss& truss = OnlyTruss();
    EXPECT_EQ(truss.manufacturer, "Acme");
    EXPECT_EQ(truss.model, "F34");
    EXPECT_FLOAT_EQ(truss.lengthMm, 3000.0f);
    // "abc" cannot be read as a width, so 400 does not come from the scene. Unlike the type's
    // metres, the block's Length and Height are already millimetres and pass through unscaled.
    EXPECT_FLOAT_EQ(truss.widthMm, 400.0f);
    EXPECT_FLOAT_EQ(truss.heightMm, 250.0f);
    EXPECT_EQ(truss.weightKg, 0.0f);
    EXPECT_EQ(truss.crossSection, "Quad");
    EXPECT_EQ(truss.modelFile, "f34.glb");  // an absolute path of another machine is cut to its name
    EXPECT_EQ(truss.positionName, "Front");
    EXPECT_EQ(truss.representation, TrussRepresentation::Geometry3D);
    EXPECT_EQ(truss.typeKey, "f34");
    const auto warnings = FallbackWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& warning = warnings[0];
    EXPECT_NE(warning.find("Reason: symbolFile is empty"), std::string::npos) << warning;
    // The suffix has to end the message, not just occur in it. sizeof counts the terminating null,
    // hence the minus one. The size check comes first because the unsigned subtraction would wrap
    // on a shorter warning and compare would throw for a position past the end.
    EXPECT_TRUE(warning.size() > sizeof kLoadSuffix &&
                warning.compare(warning.size() - (sizeof kLoadSuffix - 1), std::string::npos, kLoadSuffix) == 0)
        << warning;
}

TEST_F(TrussReader, TrussInfoSizesDoNotOverrideALoadedType) {
    // Model and Length are given by both sources and the loaded type wins. HangPos is something
    // the type does not supply, so it is still taken from the block.
    const std::string children =
        TrussXml(kTrussUuid, "",
                 "<GDTFSpec>Box.gdtf</GDTFSpec>" +
                     TrussInfoXml("<Model>Other</Model><Length>1</Length><HangPos>Back</HangPos>"));
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)), {{"Box.gdtf", TrussTypeGdtf("Box", R"(Length="2")")}});
    ASSERT_TRUE(Import(mvr));
    const Truss& truss = OnlyTruss();
    EXPECT_EQ(truss.model, "Box");
    EXPECT_NEAR(truss.lengthMm, 2000.0f, 0.01f);
    EXPECT_EQ(truss.positionName, "Back");
}

TEST_F(TrussReader, BrokenTypeGdtfFromTheCorpusIsWarnedAbout) {
    CORVALUME_CORPUS_FILE_OR_SKIP(broken, "mvrdevelopment__libMVRgdtf/unittest/files/XMLBroken.gdtf");
    // The broken file is repacked beside the scene under the name the spec uses. It is therefore
    // found, and the warning has to come from the failed load and not from a missing file.
    const std::string children = TrussXml(kTrussUuid, "Broken", "<GDTFSpec>XMLBroken.gdtf</GDTFSpec>");
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)), {{"XMLBroken.gdtf", testsupport::ReadFileBytes(broken)}});
    ASSERT_TRUE(Import(mvr));
    EXPECT_EQ(OnlyTruss().name, "Broken");
    ASSERT_EQ(FallbackWarnings().size(), 1u);
    EXPECT_NE(FallbackWarnings()[0].find(kLoadSuffix), std::string::npos) << FallbackWarnings()[0];
}

TEST_F(TrussReader, DrawableModelReasons) {
    // Three trusses cover three outcomes: a file that is not in the archive, a .gltf that is
    // accepted, and a type GDTF whose one model is an .svg. Just the first and the last may warn.
    const std::string children =
        TrussXml("6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e01", "Missing",
                 "<Geometries><Geometry3D fileName=\"nothere.glb\"/></Geometries>") +
        TrussXml("6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e02", "Gltf",
                 "<Geometries><Geometry3D fileName=\"model.gltf\"/></Geometries>") +
        TrussXml("6f0e4c8a-1b2c-4d3e-8f90-0a1b2c3d4e03", "Svg", "<GDTFSpec>plan.gdtf</GDTFSpec>");
    // The .gltf holds nothing but "{}" and still passes, so the check rests on the file being
    // there with a supported extension, not on its content.
    const fs::path mvr =
        WriteMvr(SceneXml(LayerXml("Rig", children)),
                 {{"model.gltf", "{}"}, {"plan.gdtf", TrussTypeGdtf("Plan", "", "", "models/svg/main.svg")}});
    ASSERT_TRUE(Import(mvr));
    const auto warnings = FallbackWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    std::string missing;
    std::string svg;
    // The lines are told apart by truss name so that the test does not depend on their order.
    // Whatever is not "Missing" lands in svg, which is why its name is checked below.
    for (const std::string& line : warnings)
        (line.find("name='Missing'") != std::string::npos ? missing : svg) = line;
    // No file matched the reference: the warning names the file as the
    // scene referenced it.
    EXPECT_NE(missing.find("Reason: symbolFile does not exist on disk (checked path='" +
                           PathToUtf8String(fs::path(Scene().basePath) / "nothere.glb") + "')"),
              std::string::npos)
        << missing;
    EXPECT_NE(svg.find("name='Svg'"), std::string::npos) << svg;
    EXPECT_NE(svg.find("Reason: symbolFile extension is not .3ds/.glb"), std::string::npos) << svg;
    // The type itself loaded, so the warning must not blame the load.
    EXPECT_EQ(svg.find(kLoadSuffix), std::string::npos) << svg;
    // A truss without a drawable model is warned about but stays in the scene.
    EXPECT_EQ(Scene().trusses.size(), 3u);
}

TEST_F(TrussReader, SidecarManifestSuppliesTypeKeyAndMissingValues) {
    // The Instance leads from the truss uuid to a type key, and the Type entry leads from that key
    // to a GDTF in the archive. Both keys have blanks around them and must be trimmed to meet. The
    // "lonely" type has no file and must do no harm.
    const std::string manifest = Manifest("<Type key=\" box30 \" gdtf=\"Corvalume/truss_types/Box 30.gdtf\"/>"
                                          "<Type key=\"lonely\"/>"
                                          "<Instance uuid=\"6F0E4C8A1B2C4D3E8F900A1B2C3D4E5F\" typeKey=\" box30 \"/>");
    // The truss names no GDTFSpec of its own, so the manifest's type can fill the gaps. It brings
    // its own model, width and type key to show which of them survive.
    const std::string children = TrussXml(kTrussUuid, "Own",
                                          "<Geometries><Geometry3D fileName=\"own.glb\"/></Geometries>" +
                                              TrussInfoXml("<Width>350</Width><TypeKey>ignored</TypeKey>"));
    const fs::path mvr = WriteMvr(
        SceneWithUserData(manifest, "", children),
        {{"Corvalume/truss_types/Box 30.gdtf", TrussTypeGdtf("Box 30", R"(Length="2" Width="0.3" Height="0.3")")},
         {"own.glb", "glb"}});
    ASSERT_TRUE(Import(mvr));
    const Truss& truss = OnlyTruss();
    // The manifest's key beats the TypeKey in the truss's own block.
    EXPECT_EQ(truss.typeKey, "box30");
    EXPECT_EQ(truss.auxGdtf, "Corvalume/truss_types/Box 30.gdtf");
    EXPECT_EQ(truss.model, "Box 30");
    EXPECT_NEAR(truss.lengthMm, 2000.0f, 0.01f);
    // The sidecar type ranks below the truss's own block: width stays 350 although the type says
    // 300, while the length, which the block lacks, becomes 2000. A type named by GDTFSpec ranks
    // above the block, as TrussInfoSizesDoNotOverrideALoadedType shows.
    EXPECT_FLOAT_EQ(truss.widthMm, 350.0f);  // its own value stays
    EXPECT_FLOAT_EQ(truss.weightKg, 18.5f);
    // The type has a drawable main.glb as well, but it must not replace the geometry the truss
    // already has.
    EXPECT_EQ(truss.symbolFile, "own.glb");
    EXPECT_TRUE(
        Logged(Logger::INFO, "MVR import loaded Corvalume sidecar manifest from GeneralSceneDescription/UserData"));
    EXPECT_TRUE(Lines(Logger::WARN, "MVR import used legacy").empty());
}

TEST_F(TrussReader, ManifestOnlyUnderSceneIsTheLegacyFallback) {
    const std::string manifest = Manifest("<Instance uuid=\"" + std::string(kTrussUuid) + "\" typeKey=\"k\"/>");
    const std::string children = TrussXml(kTrussUuid, "T", "");
    ASSERT_TRUE(Import(WriteMvr(SceneWithUserData("", manifest, children))));
    // The manifest has no Type entry for "k", and the key is kept all the same.
    EXPECT_EQ(OnlyTruss().typeKey, "k");
    EXPECT_TRUE(Logged(Logger::INFO, "MVR import loaded Corvalume sidecar manifest from legacy Scene/UserData"));
    EXPECT_TRUE(Logged(Logger::WARN, "MVR import used legacy Scene/UserData fallback for Corvalume sidecar manifest"));

    // With a manifest at the root too, only that one is read.
    ClearLines();
    const std::string root = Manifest("<Instance uuid=\"" + std::string(kTrussUuid) + "\" typeKey=\"root\"/>");
    ASSERT_TRUE(Import(WriteMvr(SceneWithUserData(root, manifest, children), {}, "both.mvr")));
    EXPECT_EQ(OnlyTruss().typeKey, "root");
    // The first import did log this warning, so the check holds only because the lines were
    // cleared in between.
    EXPECT_TRUE(Lines(Logger::WARN, "MVR import used legacy").empty());
}

TEST(TrussSidecarManifest, ProvidersEntriesAndUuids) {
    MvrImporter importer;
    MvrScene scene;
    MvrImportContext context(importer, scene);
    tinyxml2::XMLDocument document;
    // The input packs several cases together: a foreign provider whose entries are to be skipped,
    // an own provider in odd case with blanks, a key that repeats once trimmed, a path that climbs
    // out of its folder, and Instances with a padded, an unreadable and an absent uuid.
    ASSERT_EQ(document.Parse("<UserData>"
                             "<Data provider=\"Other\"><TrussSidecarManifest><Type key=\"x\" gdtf=\"x.gdtf\"/>"
                             "</TrussSidecarManifest></Data>"
                             "<Data provider=\"  CORVALUME \"><TrussSidecarManifest>"
                             "<Type key=\"a\" gdtf=\"first.gdtf\"/><Type key=\" a \" gdtf=\"second.gdtf\"/>"
                             "<Type key=\"up\" gdtf=\"../../etc/up.gdtf\"/>"
                             "<Instance uuid=\" 6F0E4C8A1B2C4D3E8F900A1B2C3D4E5F \" typeKey=\" a \"/>"
                             "<Instance uuid=\"not a uuid\" typeKey=\"b\"/><Instance typeKey=\"c\"/>"
                             "</TrussSidecarManifest></Data></UserData>"),
              tinyxml2::XML_SUCCESS);
    EXPECT_TRUE(ReadTrussSidecarManifest(context, document.FirstChildElement("UserData"), "label"));
    EXPECT_EQ(context.sidecarTypeGdtf.size(), 2u);
    // The later entry replaces the earlier one, since "a" and " a " are the same key after
    // trimming.
    EXPECT_EQ(context.sidecarTypeGdtf.at("a"), "second.gdtf");
    EXPECT_EQ(context.sidecarTypeGdtf.at("up"), "up.gdtf");  // kept inside the package
    EXPECT_EQ(context.sidecarInstanceTypes.at(kTrussUuid), "a");
    // The unreadable uuid is filed under the empty key. The Instance with no uuid attribute adds
    // no entry and does not replace this one.
    EXPECT_EQ(context.sidecarInstanceTypes.at(""), "b");
    EXPECT_EQ(context.sidecarInstanceTypes.size(), 2u);

    tinyxml2::XMLDocument empty;
    ASSERT_EQ(empty.Parse("<UserData><Data provider=\"corvalume\"><TrussSidecarManifest/></Data></UserData>"),
              tinyxml2::XML_SUCCESS);
    // True means that a manifest was found, not that it held entries.
    EXPECT_TRUE(ReadTrussSidecarManifest(context, empty.FirstChildElement("UserData"), "label"));
    tinyxml2::XMLDocument foreign;
    // Provider and manifest must meet in the same Data element. Here one has the manifest and the
    // other the right provider, so neither counts.
    ASSERT_EQ(foreign.Parse("<UserData><Data provider=\"Other\"><TrussSidecarManifest/></Data>"
                            "<Data provider=\"corvalume\"/></UserData>"),
              tinyxml2::XML_SUCCESS);
    EXPECT_FALSE(ReadTrussSidecarManifest(context, foreign.FirstChildElement("UserData"), "label"));
    // A scene without UserData hands over a null element, which must read as no manifest.
    EXPECT_FALSE(ReadTrussSidecarManifest(context, nullptr, "label"));
}

TEST(TrussModelExtensions, SupportedModels) {
    // Upper and lower case are equal, and the last extension decides, so "a.glb.txt" is refused.
    for (const char* yes : {"a.3ds", "dir/B.GLB", "c.gltf"})
        EXPECT_TRUE(IsSupportedModelExtension(yes)) << yes;
    for (const char* no : {"", "a.svg", "noext", "a.glb.txt"})
        EXPECT_FALSE(IsSupportedModelExtension(no)) << no;
}

TEST_F(TrussReader, CorpusDemoShowKeepsItsSymbolTrusses) {
    CORVALUME_CORPUS_FILE_OR_SKIP(show, "open-stage__python-mvr/tests/demo_show.mvr");
    ASSERT_TRUE(Import(show));
    EXPECT_EQ(Scene().trusses.size(), 13u);
    for (const auto& [uuid, truss] : Scene().trusses)
        EXPECT_EQ(truss.representation, TrussRepresentation::SymbolSymdef) << uuid;
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(FallbackWarnings().empty()) << FallbackWarnings().front();
    // The counts add up to the 13 trusses and run from the largest down; sorted by uuid, the one
    // with a single truss would come first.
    EXPECT_TRUE(Logged(Logger::INFO,
                       "MVR import truss Symbol/Symdef representation preserved for 13 trusses. Symdef counts: "
                       "'96d9fd5f-ca47-5427-82fa-4e765737556f'=8, 'd6a90e0d-e13b-5f2d-b39c-c740d6358d1d'=4, "
                       "'12fcdd5e-4194-56a0-96de-1c3c4edf1cd3'=1"));
}
