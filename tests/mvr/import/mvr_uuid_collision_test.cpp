// Many objects that share one uuid: the fallback uuids they get (the same as
// the earlier, quadratic numbering gave), and one collision line per shared
// uuid with the count of the objects after the first.

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/base/uuid_utils.h"
#include "mvr/import/mvr_uuid.h"
#include "tests/mvr/mvr_test_support.h"

namespace {

using mvrtest::ImportTest;
using mvrtest::LayerXml;
using mvrtest::SceneXml;

constexpr const char* kShared = "45c20bfd-2a33-4880-bc5b-7b0ed193d942";

std::uint64_t Digest(const std::vector<std::string>& uuids) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string& uuid : uuids) {
        for (const unsigned char c : uuid + "\n") {
            hash ^= c;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

std::string SceneObjectXml(const std::string& uuid, const std::string& name) {
    return "<SceneObject name=\"" + name + "\" uuid=\"" + uuid +
           "\"><Matrix>{1,0,0}{0,1,0}{0,0,1}{0,0,0}</Matrix></SceneObject>";
}

}  // namespace

// 200 copies of one scene object, mixed with a truss that copies its uuid 50
// times, with objects that already hold two of the copies' fallback uuids
// ("#3" before the copies come, "#150" half-way) and with a uuid-less
// fixture repeated three times. The digest and the sample uuids were recorded
// from the numbering that restarted at "#1" for every copy.
TEST(UuidCollisions, ManyCopiesGetTheUuidsOfTheRestartingNumbering) {
    tinyxml2::XMLDocument doc;
    const std::string xml = std::string("<r><SceneObject name=\"x\" uuid=\"") + kShared +
                            "\"/><Truss name=\"y\" uuid=\"" + kShared + "\"/><Fixture name=\"z\"/></r>";
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement& copy = *doc.RootElement()->FirstChildElement("SceneObject");
    const tinyxml2::XMLElement& truss = *doc.RootElement()->FirstChildElement("Truss");
    const tinyxml2::XMLElement& unnamed = *doc.RootElement()->FirstChildElement("Fixture");
    const Matrix identity;
    const std::string seed = MakeUuidSeed("SceneObject", copy, "L", identity, kShared);
    tinyxml2::XMLElement* early = doc.NewElement("Fixture");
    early->SetAttribute("name", "f");
    early->SetAttribute("uuid", MakeNameBasedUuid(seed + "#3").c_str());
    tinyxml2::XMLElement* late = doc.NewElement("Truss");
    late->SetAttribute("name", "t");
    late->SetAttribute("uuid", MakeNameBasedUuid(seed + "#150").c_str());

    ImportUuidState state;
    std::vector<std::string> uuids;
    uuids.push_back(ResolveObjectUuid(state, "Fixture", *early, "L", identity));
    for (int i = 0; i < 100; ++i)
        uuids.push_back(ResolveObjectUuid(state, "SceneObject", copy, "L", identity));
    uuids.push_back(ResolveObjectUuid(state, "Truss", *late, "L", identity));
    for (int i = 0; i < 100; ++i) {
        uuids.push_back(ResolveObjectUuid(state, "SceneObject", copy, "L", identity));
        if (i % 2 == 0)
            uuids.push_back(ResolveObjectUuid(state, "Truss", truss, "L", identity));
    }
    for (int i = 0; i < 3; ++i)
        uuids.push_back(ResolveObjectUuid(state, "Fixture", unnamed, "L", identity));

    ASSERT_EQ(uuids.size(), 255u);
    EXPECT_EQ(Digest(uuids), 0x15ea7de9c7b7351aull);
    const std::vector<std::pair<std::size_t, std::string>> recorded = {
        {0, "16d39988-3018-5e3a-9e4d-4d5d153b8d14"},   {1, "45c20bfd-2a33-4880-bc5b-7b0ed193d942"},
        {2, "16d39788-3018-5ad4-9e4d-4f5d153b907a"},   {3, "16d39a88-3018-5fed-9e4d-4e5d153b8ec7"},
        {4, "16d39488-3018-55bb-9e4d-4c5d153b8b61"},   {100, "5af42fa7-d040-5f54-b2d6-b633580f684a"},
        {101, "5aea1da7-d037-5c39-b2e7-b433581dd817"}, {102, "5af430a7-d040-5107-b2d6-b733580f69fd"},
        {251, "74841fa7-de9c-5142-ab73-7a33543c974c"}, {252, "2eccada8-4aaa-5ca7-b5af-c46385158d59"},
        {253, "f19d687e-48f1-5067-bbde-8a1d87db29cd"}, {254, "f19d697e-48f1-521a-bbde-871d87db24b4"},
    };
    for (const auto& [index, uuid] : recorded)
        EXPECT_EQ(uuids[index], uuid) << index;

    // The copies never hand out a uuid twice.
    EXPECT_EQ(state.used.size(), uuids.size());

    // The shared uuid is one collision (the truss copies included, named by
    // the kind that found it taken first); the uuid-less fixture another.
    ASSERT_EQ(state.collisions.size(), 2u);
    EXPECT_EQ(state.collisions[0].uuid, kShared);
    EXPECT_EQ(state.collisions[0].kind, "SceneObject");
    EXPECT_EQ(state.collisions[0].count, 199u + 50u);
    EXPECT_EQ(state.collisions[1].kind, "Fixture");
    EXPECT_EQ(state.collisions[1].uuid, uuids[252]);
    EXPECT_EQ(state.collisions[1].count, 2u);
}

// The uuid a group lists an element under, asked right after the element
// was resolved, after another element, or after one whose uuid is invalid,
// padded or missing: always what the element's own attribute gives (its
// canonical form, else its seeded uuid), never the taken object's fallback.
TEST(UuidCollisions, GroupMembersAreListedUnderTheirOwnUuid) {
    tinyxml2::XMLDocument doc;
    const std::string xml = std::string("<r><SceneObject name=\"a\" uuid=\"") + kShared +
                            "\"/><SceneObject name=\"b\" uuid=\" 45C20BFD-2A33-4880-BC5B-7B0ED193D943 \"/>"
                            "<Truss name=\"c\" uuid=\"not a uuid\"/><Fixture name=\"d\"/>"
                            "<Support name=\"e\" uuid=\"" +
                            kShared + "\"/></r>";
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    std::vector<const tinyxml2::XMLElement*> elements;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        elements.push_back(e);
    const Matrix world;
    ImportUuidState state;
    const auto expectMember = [&](const tinyxml2::XMLElement& element) {
        const std::string kind = element.Name();
        EXPECT_EQ(ResolveMemberUuid(state, kind, element, "L", world), ResolveMemberUuid(kind, element, "L", world))
            << element.Attribute("name");
    };
    for (const tinyxml2::XMLElement* element : elements) {
        ResolveObjectUuid(state, element->Name(), *element, "L", world);
        for (const tinyxml2::XMLElement* other : elements)
            expectMember(*other);
    }
    // The second object with the shared uuid got a fallback; its group lists
    // it under the shared one.
    EXPECT_EQ(ResolveMemberUuid(state, "Support", *elements[4], "L", world), kShared);
    EXPECT_EQ(ResolveMemberUuid(state, "SceneObject", *elements[1], "L", world),
              "45c20bfd-2a33-4880-bc5b-7b0ed193d943");
}

class UuidCollisionImport : public ImportTest {};

TEST_F(UuidCollisionImport, OneLinePerSharedUuidWithTheCountOfTheOthers) {
    const std::string other = "aaaaaaaa-0000-0000-0000-000000000001";
    std::string children;
    for (int i = 0; i < 3; ++i)
        children += SceneObjectXml(kShared, "x");
    children += "<Fixture name=\"A\" uuid=\"" + other + "\"/><Fixture name=\"B\" uuid=\"" + other + "\"/>";
    children += SceneObjectXml(kShared, "x");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)))));

    EXPECT_EQ(Lines(Logger::WARN, "MVR import: UUID collision"),
              (std::vector<std::string>{
                  std::string("MVR import: UUID collision for SceneObject '") + kShared +
                      "'. Applying controlled fallback UUID. 3 more objects share it.",
                  "MVR import: UUID collision for Fixture '" + other + "'. Applying controlled fallback UUID.",
              }));
    EXPECT_EQ(Scene().sceneObjects.size(), 4u);
    EXPECT_EQ(Scene().fixtures.size(), 2u);
}

TEST_F(UuidCollisionImport, TenThousandCopiesOpenWithOneLine) {
    std::string children;
    for (int i = 0; i < 10000; ++i)
        children += SceneObjectXml(kShared, "x");
    ASSERT_TRUE(Import(WriteMvr(SceneXml(LayerXml("L", children)))));

    EXPECT_EQ(Lines(Logger::WARN, "MVR import: UUID collision"),
              std::vector<std::string>{std::string("MVR import: UUID collision for SceneObject '") + kShared +
                                       "'. Applying controlled fallback UUID. 9,999 more objects share it."});
    const MvrScene& scene = Scene();
    ASSERT_EQ(scene.sceneObjects.size(), 10000u);
    EXPECT_TRUE(scene.sceneObjects.count(kShared));
    const std::string seed = "mvr:SceneObject:L:x:{1,0,0}{0,1,0}{0,0,1}{0,0,0}:" + std::string(kShared);
    EXPECT_TRUE(scene.sceneObjects.count(MakeNameBasedUuid(seed + "#1")));
    EXPECT_TRUE(scene.sceneObjects.count(MakeNameBasedUuid(seed + "#9999")));
}
