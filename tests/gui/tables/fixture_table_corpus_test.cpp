// A real show through the fixtures table: imported, applied untouched,
// saved and reopened without a change; one name typed in the real control
// reaches the exported MVR file and nothing else does.

#include "tests/gui/tables/fixture_table_test_support.h"

#include <tinyxml2.h>

#include "core/base/path_utils.h"
#include "core/base/uuid_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/export/mvr_export_driver.h"
#include "mvr/import/mvr_importer.h"
#include "mvr/project/mvr_project_io.h"

namespace {

using namespace fixture_table;

// Walks the archive entry by entry and stops at the first one with the wanted name. An absent
// entry and a failed read both give an empty string, which FixtureNames turns into an empty map,
// so the count check in the test then fails.
std::string SceneDescription(const std::filesystem::path& archive) {
    zip_utils::ZipReader reader(archive);
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry)) {
        if (entry.name == "GeneralSceneDescription.xml") {
            std::string text;
            return zip_utils::ReadCurrentEntry(reader, text, 64u << 20) ? text : std::string();
        }
    }
    return {};
}

// Fixture UUID -> Name of an exported description.
std::map<std::string, std::string> FixtureNames(const std::string& xml) {
    tinyxml2::XMLDocument doc;
    std::map<std::string, std::string> names;
    if (doc.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS) {
        return names;
    }
    // The explicit stack visits the whole tree, so fixtures nested at any depth are found. The
    // order of the visit does not matter because the result is a map.
    std::vector<const tinyxml2::XMLElement*> stack{doc.RootElement()};
    while (!stack.empty()) {
        const tinyxml2::XMLElement* element = stack.back();
        stack.pop_back();
        for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            stack.push_back(child);
        }
        // The tag name itself is compared, so an ObjectData entry that has "Fixture" as an
        // attribute value is not counted. A fixture without a name is kept with an empty one, so
        // that losing a name still shows as a difference.
        if (std::string(element->Name()) == "Fixture" && element->Attribute("uuid")) {
            const char* name = element->Attribute("name");
            names[element->Attribute("uuid")] = name ? name : "";
        }
    }
    return names;
}

class FixtureTableCorpusTest : public tablegui::FixtureTableTest {
protected:
    // The order of these members matters: tmpEnv reads tmp.path() while it is being initialised,
    // so tmp must be declared before it. Destruction runs the other way round, so tmpEnv goes
    // before the directory it names.
    testsupport::TempDir work;
    testsupport::TempDir tmp;
    testsupport::ScopedEnv tmpEnv{"TMPDIR", PathToUtf8String(tmp.path())};
};

TEST_F(FixtureTableCorpusTest, FestivalRoundTripAndOneEditedName) {
    CORVALUME_CORPUS_FILE_OR_SKIP(file, "BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
    InstallMvrProjectSceneIo();
    ASSERT_TRUE(MvrImporter::ImportFromFile(PathToUtf8String(file), false, false));
    // Starts from an empty history, so that a later CanUndo() can only come from ApplyEdits. The
    // fixtures are then copied, not referenced, and stay as the yardstick when the scene changes.
    config.ClearHistory();
    const auto imported = config.GetScene().fixtures;
    ASSERT_EQ(imported.size(), 146u);
    Show();
    ASSERT_EQ(Store()->GetItemCount(), 146u);

    // Untouched: no step, every fixture as imported.
    const std::string reference = PathToUtf8String(work / "reference.cvlm");
    // Saved before ApplyEdits runs. Both project files thus go through the same save and load, and
    // a difference between them points to the table.
    ASSERT_TRUE(config.SaveProject(reference));
    panel->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    EXPECT_EQ(config.GetScene().fixtures, imported);
    const std::string saved = PathToUtf8String(work / "saved.cvlm");
    ASSERT_TRUE(config.SaveProject(saved));

    ASSERT_TRUE(config.LoadProject(reference));
    // Must be a copy, because the next load replaces the scene.
    const auto reopenedReference = config.GetScene().fixtures;
    ASSERT_TRUE(config.LoadProject(saved));
    panel->ReloadData();
    ASSERT_EQ(Store()->GetItemCount(), 146u);
    panel->ApplyEdits(false);
    EXPECT_FALSE(config.CanUndo());
    ASSERT_EQ(config.GetScene().fixtures.size(), 146u);
    for (const auto& [uuid, fixture] : reopenedReference) {
        // Stops here for a missing UUID, since at() below would throw.
        ASSERT_EQ(config.GetScene().fixtures.count(uuid), 1u) << uuid;
        EXPECT_EQ(config.GetScene().fixtures.at(uuid), fixture) << uuid;
    }

    // One name typed in the control, then exported.
    const std::filesystem::path before = work / "before.mvr";
    ASSERT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(before)));
    const int row = 7;
    // The description writes UUIDs in their normal form.
    const std::string uuid = NormalizeUuid(panel->GetRows()[row].uuid);
    // \xC3\xB6 is one letter in two UTF-8 bytes, so the name also tests text beyond ASCII on its
    // way through control and export.
    TypeCell(row, kName, "Renamed Sp\xC3\xB6t");
    panel->ApplyEdits(false);
    EXPECT_EQ(config.GetHistory().UndoCount(), 1u);
    const std::filesystem::path after = work / "after.mvr";
    ASSERT_TRUE(MvrExporter::ExportToFile(PathToUtf8String(after)));
    const auto namesBefore = FixtureNames(SceneDescription(before));
    auto namesAfter = FixtureNames(SceneDescription(after));
    ASSERT_EQ(namesBefore.size(), 146u);
    ASSERT_EQ(namesBefore.count(uuid), 1u) << uuid << " first " << namesBefore.begin()->first;
    EXPECT_EQ(namesAfter[uuid], "Renamed Sp\xC3\xB6t");
    // With the old name put back, comparing the whole maps shows that no other fixture was
    // renamed, added or lost.
    namesAfter[uuid] = namesBefore.at(uuid);
    EXPECT_EQ(namesAfter, namesBefore);
    // Apart from that fixture's element and its own data entry (kept at the
    // root of the description), the descriptions are the same text; inside
    // those two only the name differs.
    const std::string textBefore = SceneDescription(before);
    const std::string textAfter = SceneDescription(after);
    // Gives the offsets of the opening text and of the closing tag after it: for "ab<X>c</X>" that
    // is 2 and 6. If the opening text is absent, both are npos.
    auto part = [](const std::string& text, const std::string& open, const std::string& close) {
        const size_t start = text.find(open);
        const size_t end = start == std::string::npos ? start : text.find(close, start);
        return std::make_pair(start, end);
    };
    const std::string dataOpen = "<ObjectData element=\"Fixture\" uuid=\"" + uuid + "\"";
    const std::string fixtureOpen = "<Fixture uuid=\"" + uuid + "\"";
    const auto [dataBefore, dataEndBefore] = part(textBefore, dataOpen, "</ObjectData>");
    const auto [dataAfter, dataEndAfter] = part(textAfter, dataOpen, "</ObjectData>");
    const auto [startBefore, endBefore] = part(textBefore, fixtureOpen, "</Fixture>");
    const auto [startAfter, endAfter] = part(textAfter, fixtureOpen, "</Fixture>");
    ASSERT_NE(dataBefore, std::string::npos);
    ASSERT_NE(dataAfter, std::string::npos);
    ASSERT_NE(startBefore, std::string::npos);
    ASSERT_NE(startAfter, std::string::npos);
    EXPECT_TRUE(textBefore.substr(0, dataBefore) == textAfter.substr(0, dataAfter));
    // Relies on the data entry standing before the fixture element; the other way round the
    // unsigned length would wrap.
    EXPECT_TRUE(textBefore.substr(dataEndBefore, startBefore - dataEndBefore) ==
                textAfter.substr(dataEndAfter, startAfter - dataEndAfter));
    EXPECT_TRUE(textBefore.substr(endBefore) == textAfter.substr(endAfter));
    const std::string newName = "Renamed Sp\xC3\xB6t";
    int replaced = 0;
    const auto renamedBack = [&](std::string text) {
        // The search resumes at the replaced spot, so it ends only if the old name does not
        // contain the new one.
        for (size_t at = text.find(newName); at != std::string::npos; at = text.find(newName, at)) {
            text.replace(at, newName.size(), namesBefore.at(uuid));
            ++replaced;
        }
        return text;
    };
    EXPECT_TRUE(renamedBack(textAfter.substr(startAfter, endAfter - startAfter)) ==
                textBefore.substr(startBefore, endBefore - startBefore));
    EXPECT_TRUE(renamedBack(textAfter.substr(dataAfter, dataEndAfter - dataAfter)) ==
                textBefore.substr(dataBefore, dataEndBefore - dataBefore));
    // The count covers both calls above and proves that the new name really stood in the compared
    // parts.
    EXPECT_GE(replaced, 1);
}

}  // namespace
