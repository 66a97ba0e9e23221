// Writing weight and power back into GDTF descriptions and files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>

#include <unistd.h>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_physical.h"
#include "core/gdtf/gdtf_revision.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using gdtftest::ZipEntrySpec;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

using gdtftest::CountChildren;
using gdtftest::kBoraCorpus;
using gdtftest::kVivaCorpus;
using gdtftest::kXmlBrokenCorpus;
// Checks that weight and power reach a GDTF description and that a file is either updated
// completely or left alone. The writer tests change XML documents in memory. The file tests call
// UpdateGdtfPhysicalProperties, which has to unpack the archive, change description.xml and put a
// rebuilt archive in place of the old one, or fail and keep every byte. These tests share the
// process-wide GdtfCache and the TMPDIR variable, so their fixture sets both up before each test
// and cleans up after it.
const char* kUpdateText = "Updated fixture physical properties (Weight/PowerConsumption) from Corvalume";

// Descriptions come in two forms: a GDTF root with a FixtureType child, or a bare FixtureType as
// the root. An empty document gives null, as does a GDTF root without that child.
const XMLElement* FixtureTypeOf(const XMLDocument& doc) {
    const XMLElement* root = doc.RootElement();
    return root && std::string_view(root->Name()) == "GDTF" ? root->FirstChildElement("FixtureType") : root;
}

// The document must contain a fixture type, since the result of FixtureTypeOf is used unchecked.
// Missing physical data gives null.
const XMLElement* PropertiesOf(const XMLDocument& doc) {
    const XMLElement* physical = FixtureTypeOf(doc)->FirstChildElement("PhysicalDescriptions");
    return physical ? physical->FirstChildElement("Properties") : nullptr;
}

// A multiset ignores the order of entries but keeps repeats, so an entry written twice is noticed.
std::multiset<std::string> NamesOf(const fs::path& path) {
    const auto names = gdtftest::ListZipNamesWithUnzip(path);
    return {names.begin(), names.end()};
}

// Tests by exit status whether the command can be run. Tests that need it skip themselves or leave
// out that check.
bool HaveUnzip() { return std::system("unzip -v >/dev/null 2>&1") == 0; }

// Gives each test a folder of its own with a temporary folder inside, so that scratch data left
// behind can be found and does not mix with that of other processes.
class GdtfPhysicalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist before TMPDIR names it, or no scratch folder could be made in it.
        fs::create_directories(dir_ / "tmp");
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", (dir_ / "tmp").string());
        // The cache outlives a single test, so entries from earlier tests have to go.
        GdtfCache::Instance().Clear();
    }
    void TearDown() override {
        // Cached entries keep their extraction folders on disk, so the cache must be emptied
        // before the check for scratch folders. TMPDIR is restored last, so both steps still run
        // with the test's own temporary folder.
        GdtfCache::Instance().Clear();
        EXPECT_TRUE(gdtftest::ListGdtfScratchFolders().empty());
        tmpEnv_.reset();
    }

    // Expects the update to fail and the file to stay byte for byte as it was.
    void ExpectUnchangedAfterFailedUpdate(const fs::path& path, const char* what) {
        const std::string before = testsupport::ReadFileBytes(path);
        // Without this check an unreadable or missing file would pass as unchanged, because both
        // reads would give an empty string.
        ASSERT_FALSE(before.empty()) << what;
        EXPECT_FALSE(UpdateGdtfPhysicalProperties(path.string(), 12.5f, 300.0f, MakeModifiedByLabel())) << what;
        EXPECT_EQ(testsupport::ReadFileBytes(path), before) << what;
        std::vector<std::string> leftovers;
        for (const auto& item : fs::directory_iterator(path.parent_path())) {
            // A name that starts with a dot next to the target is taken for a temporary file of
            // the rebuild. rfind with position 0 only tests the start of the name.
            if (item.path() != path && item.path().filename().string().rfind(".", 0) == 0) {
                leftovers.push_back(item.path().string());
            }
        }
        EXPECT_TRUE(leftovers.empty()) << what;
    }

    testsupport::TempDir dir_;
    // Declared after dir_ and so destroyed before it: the variable is restored while the folder
    // still exists.
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
};

TEST(GdtfPhysicalWriters, CreateMissingElementsAsLastChildren) {
    XMLDocument doc;
    ASSERT_EQ(doc.Parse("<GDTF><FixtureType Name=\"T\"><Models/></FixtureType></GDTF>"), tinyxml2::XML_SUCCESS);
    XMLElement* fixtureType = doc.RootElement()->FirstChildElement("FixtureType");
    // A missing value means that its element is neither created nor changed, so no
    // PowerConsumption appears yet.
    EXPECT_TRUE(WriteGdtfPhysicalProperties(fixtureType, doc, 12.5f, std::nullopt));
    const XMLElement* physical = fixtureType->LastChildElement();
    ASSERT_STREQ(physical->Name(), "PhysicalDescriptions");
    const XMLElement* properties = PropertiesOf(doc);
    ASSERT_NE(properties, nullptr);
    EXPECT_STREQ(properties->FirstChildElement("Weight")->Attribute("Value"), "12.5");
    EXPECT_EQ(properties->FirstChildElement("PowerConsumption"), nullptr);
    // The plain writer leaves no audit mark. That is the task of the variant with audit, tested
    // below.
    EXPECT_EQ(fixtureType->FirstChildElement("CorvalumeMutationAudit"), nullptr);

    // The second call must find the elements made by the first. The properties pointer stays valid
    // for that reason, and there is still one PhysicalDescriptions.
    EXPECT_TRUE(WriteGdtfPhysicalProperties(fixtureType, doc, std::nullopt, 300.25f));
    EXPECT_STREQ(properties->LastChildElement()->Name(), "PowerConsumption");
    EXPECT_STREQ(properties->FirstChildElement("PowerConsumption")->Attribute("Value"), "300.25");
    EXPECT_EQ(CountChildren(fixtureType, "PhysicalDescriptions"), 1);

    // False means that nothing was written, either for lack of an element or because neither value
    // was given.
    EXPECT_FALSE(WriteGdtfPhysicalProperties(nullptr, doc, 1.0f, 1.0f));
    EXPECT_FALSE(WriteGdtfPhysicalProperties(fixtureType, doc, std::nullopt, std::nullopt));
}

TEST(GdtfPhysicalWriters, ChangeOnlyTheFirstElementsAndTheirValue) {
    XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<FixtureType><PhysicalDescriptions><Properties>
        <Weight Value="1" Unit="kg"/><PowerConsumption Value="10" Connector="A"/><PowerConsumption Value="20"/>
        </Properties></PhysicalDescriptions></FixtureType>)"),
              tinyxml2::XML_SUCCESS);
    XMLElement* fixtureType = doc.RootElement();
    // The XML text of a float does not depend on the process locale.
    testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
    // A German locale writes a decimal comma, so a conversion that followed it would give 7,25
    // here.
    EXPECT_TRUE(WriteGdtfPhysicalProperties(fixtureType, doc, 7.25f, 150.5f));
    const XMLElement* properties = PropertiesOf(doc);
    EXPECT_STREQ(properties->FirstChildElement("Weight")->Attribute("Value"), "7.25");
    EXPECT_STREQ(properties->FirstChildElement("Weight")->Attribute("Unit"), "kg");
    const XMLElement* first = properties->FirstChildElement("PowerConsumption");
    // Only Value of the first PowerConsumption changes. Its Connector and the second element with
    // 20 stay as they were.
    EXPECT_STREQ(first->Attribute("Value"), "150.5");
    EXPECT_STREQ(first->Attribute("Connector"), "A");
    EXPECT_STREQ(first->NextSiblingElement("PowerConsumption")->Attribute("Value"), "20");
}

TEST(GdtfPhysicalWriters, AuditAndRevisionOnlyWhenSomethingWasWritten) {
    XMLDocument doc;
    // The document is still empty, so this call has to create the element that the writers then
    // fill.
    XMLElement* fixtureType = EnsureGdtfFixtureTypeElement(doc);
    EXPECT_FALSE(WriteGdtfPhysicalPropertiesWithAudit(fixtureType, doc, std::nullopt, std::nullopt, "text",
                                                      MakeModifiedByLabel()));
    // With no values there must be no child at all, so a call without effect leaves neither audit
    // nor revision behind.
    EXPECT_EQ(fixtureType->FirstChildElement(), nullptr);

    const char* text = "Exported fixture with updated physical properties from Corvalume";
    EXPECT_TRUE(
        WriteGdtfPhysicalPropertiesWithAudit(fixtureType, doc, 3.0f, std::nullopt, text, MakeModifiedByLabel()));
    // The mark is read back with the function that judges it, so writer and checker have to agree
    // on its form.
    EXPECT_EQ(CheckGdtfMutationAudit(fixtureType).status, GdtfMutationAuditStatus::Supported);
    const XMLElement* revision = fixtureType->FirstChildElement("Revisions")->FirstChildElement("Revision");
    ASSERT_NE(revision, nullptr);
    EXPECT_STREQ(revision->Attribute("Text"), text);
    EXPECT_STREQ(revision->Attribute("ModifiedBy"), "Corvalume 1.0.0");
    EXPECT_STREQ(revision->Attribute("UserID"), "0");
    // Values first, then the audit, then the revision.
    const XMLElement* child = fixtureType->FirstChildElement();
    EXPECT_STREQ(child->Name(), "PhysicalDescriptions");
    EXPECT_STREQ(child->NextSiblingElement()->Name(), "CorvalumeMutationAudit");
    EXPECT_STREQ(child->NextSiblingElement()->NextSiblingElement()->Name(), "Revisions");
}

TEST_F(GdtfPhysicalTest, UpdatesACorpusFile) {
    CORVALUME_CORPUS_FILE_OR_SKIP(source, kVivaCorpus);
    if (!HaveUnzip()) {
        GTEST_SKIP() << "unzip not available";
    }
    const fs::path path = dir_ / "Robe_Lighting@Robin_Viva_CMY@13042021.gdtf";
    ASSERT_TRUE(gdtftest::CopyWritable(source, path));
    // Sets known permissions before the update. The rebuilt file takes the place of this one and
    // must carry the same bits, which are compared below.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const auto namesBefore = NamesOf(path);
    ASSERT_FALSE(namesBefore.empty());
    XMLDocument before;
    ASSERT_EQ(before.Parse(gdtftest::ReadEntryWithUnzip(path, "description.xml").c_str()), tinyxml2::XML_SUCCESS);
    // Counted before the update, since the corpus file may bring revisions of its own and the
    // update must add exactly one.
    const int revisionsBefore = CountChildren(FixtureTypeOf(before)->FirstChildElement("Revisions"), "Revision");

    // Loaded once before the update: that entry goes, with its folder.
    std::string oldFolder;
    {
        // The entry belongs to the cache and is only used under its lock. The folder name is
        // copied out because the update discards the entry.
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        GdtfCacheEntry* entry = GetOrLoadGdtf(path.string());
        ASSERT_NE(entry, nullptr);
        oldFolder = entry->extractionFolder;
    }
    {
        // Numbers come out with a full stop whatever the user's locale.
        testsupport::ScopedGlobalLocale comma("de_DE.UTF-8");
        ASSERT_TRUE(UpdateGdtfPhysicalProperties(path.string(), 12.5f, 300.0f, MakeModifiedByLabel()));
    }
    // An entry that stayed in the cache would keep serving the old description after the file has
    // changed.
    EXPECT_FALSE(fs::exists(oldFolder));
    EXPECT_TRUE(GdtfCache::Instance().entries.empty());
    EXPECT_TRUE(gdtftest::UnzipTestPasses(path));
    EXPECT_EQ(NamesOf(path), namesBefore);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    XMLDocument after;
    // The description is read with the external unzip command, so an error shared by the project's
    // own archive reader and writer cannot hide.
    ASSERT_EQ(after.Parse(gdtftest::ReadEntryWithUnzip(path, "description.xml").c_str()), tinyxml2::XML_SUCCESS);
    const XMLElement* fixtureType = FixtureTypeOf(after);
    const XMLElement* properties = PropertiesOf(after);
    ASSERT_NE(properties, nullptr);
    // The update of a file writes three decimals, while the direct writer above gives 12.5 for the
    // same number.
    EXPECT_STREQ(properties->FirstChildElement("Weight")->Attribute("Value"), "12.500");
    EXPECT_STREQ(properties->FirstChildElement("PowerConsumption")->Attribute("Value"), "300.000");
    const XMLElement* revisions = fixtureType->FirstChildElement("Revisions");
    ASSERT_EQ(CountChildren(revisions, "Revision"), revisionsBefore + 1);
    // The new revision must come last, because readers take the last one as the current state.
    const XMLElement* last = revisions->LastChildElement("Revision");
    EXPECT_STREQ(last->Attribute("ModifiedBy"), "Corvalume 1.0.0");
    EXPECT_STREQ(last->Attribute("Text"), kUpdateText);
    // regex_match has to fit the whole text, so the date needs the form 2024-05-01T13:45:00Z with
    // nothing before or after it.
    EXPECT_TRUE(std::regex_match(last->Attribute("Date"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(CountChildren(fixtureType, "CorvalumeMutationAudit"), 1);
    EXPECT_STREQ(fixtureType->FirstChildElement("CorvalumeMutationAudit")->Attribute("SchemaVersion"), "1");

    float weight = 0.0f;
    float power = 0.0f;
    // The cache was empty after the update, so this reads the new file and not values kept from
    // before.
    ASSERT_TRUE(GetGdtfPhysicalProperties(path.string(), weight, power));
    EXPECT_FLOAT_EQ(weight, 12.5f);
    EXPECT_FLOAT_EQ(power, 300.0f);
}

TEST_F(GdtfPhysicalTest, RebuildKeepsFilesAndUnicodeNamesAndDropsEmptyFolders) {
    const fs::path path = dir_ / "Made.gdtf";
    const std::string description = "<FixtureType Name=\"Made\"><Models/></FixtureType>";
    // The bytes C3 B6 are the UTF-8 form of an o with two dots. The name must come through
    // unpacking and repacking unchanged.
    ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", description, true},
                                          {"models/3ds/K\xc3\xb6rper.3ds", std::string(5000, '\x01'), true},
                                          {"empty/", ""},
                                          {"thumbnail.png", "\x89PNG\r\n\x1a\n"}}));
    // The label is empty here, and the revision checked below still gets a default ModifiedBy
    // text.
    ASSERT_TRUE(UpdateGdtfPhysicalProperties(path.string(), 2.0f, 45.0f, ""));

    std::vector<std::string> names;
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    GdtfExtractOptions options;
    options.strict = true;
    // Collects the names of the file entries. They are sorted before the comparison, so the order
    // in the rebuilt archive does not matter.
    options.fileEntryNames = &names;
    ASSERT_TRUE(ExtractGdtfArchive(path.string(), out.string(), options));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"description.xml", "models/3ds/K\xc3\xb6rper.3ds", "thumbnail.png"}));
    EXPECT_FALSE(fs::exists(out / "empty"));
    EXPECT_EQ(testsupport::ReadFileBytes(out / "models" / "3ds" / "K\xc3\xb6rper.3ds"), std::string(5000, '\x01'));
    EXPECT_EQ(testsupport::ReadFileBytes(out / "thumbnail.png"), "\x89PNG\r\n\x1a\n");

    // A bare FixtureType root keeps its form and gains the values.
    XMLDocument doc;
    ASSERT_EQ(doc.LoadFile((out / "description.xml").string().c_str()), tinyxml2::XML_SUCCESS);
    // The update must not wrap the root in a GDTF element, which would change the form of the
    // description.
    EXPECT_STREQ(doc.RootElement()->Name(), "FixtureType");
    EXPECT_STREQ(PropertiesOf(doc)->FirstChildElement("PowerConsumption")->Attribute("Value"), "45.000");
    EXPECT_STREQ(
        doc.RootElement()->FirstChildElement("Revisions")->FirstChildElement("Revision")->Attribute("ModifiedBy"),
        "Corvalume 1.0.0");
    if (HaveUnzip()) {
        EXPECT_TRUE(gdtftest::UnzipTestPasses(path));
    }
}

TEST_F(GdtfPhysicalTest, FailedUpdatesLeaveTheFileByteIdentical) {
    // Broken description.
    if (const auto broken = testsupport::CorpusFile(kXmlBrokenCorpus)) {
        ASSERT_TRUE(gdtftest::CopyWritable(*broken, dir_ / "XMLBroken.gdtf"));
        ExpectUnchangedAfterFailedUpdate(dir_ / "XMLBroken.gdtf", "broken description");
    }
    // One byte of a model entry flipped in a deflated corpus archive.
    if (const auto bora = testsupport::CorpusFile(kBoraCorpus)) {
        std::string bytes = testsupport::ReadFileBytes(*bora);
        const std::string model = gdtftest::FindEntryNameWithPrefix(bytes, "models/");
        ASSERT_FALSE(model.empty());
        const size_t at = gdtftest::FindEntryDataOffset(bytes, model);
        ASSERT_NE(at, std::string::npos);
        // XOR with a nonzero value changes the byte whatever it was. The place lies 40 bytes into
        // the stored data, so the headers stay intact and only the content is damaged.
        bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0x5A);
        ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "Bora.gdtf", bytes));
        ExpectUnchangedAfterFailedUpdate(dir_ / "Bora.gdtf", "flipped model byte");
    }

    const std::string description = gdtftest::GdtfDescription("Name=\"T\"", "");
    // Damage after description.xml: loading still works (the readable part is
    // used), but the file must not be rebuilt without the damaged entry.
    {
        const fs::path path = dir_ / "LaterDamage.gdtf";
        std::string bytes = gdtftest::BuildZip({{"description.xml", description},
                                                {"models/3ds/Body.3ds", std::string(300, 'm')},
                                                {"thumbnail.png", "png"}});
        const size_t at = gdtftest::FindEntryDataOffset(bytes, "models/3ds/Body.3ds");
        // One m becomes an X, so the data no longer fits the checksum kept in the archive, while
        // sizes and offsets are still right.
        bytes[at + 10] = 'X';
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
        // Reading the name works in spite of the damage, so a successful load must not be taken as
        // proof that the archive can be rebuilt.
        EXPECT_EQ(GetGdtfFixtureTypeName(path.string()), "T");
        ExpectUnchangedAfterFailedUpdate(path, "damaged later entry");
    }
    // Truncated: the central directory is gone.
    {
        const fs::path path = dir_ / "Truncated.gdtf";
        const std::string bytes =
            gdtftest::BuildZip({{"description.xml", description}, {"models/a.3ds", std::string(2000, 'a'), true}});
        // The record that ends a zip takes 22 bytes, so cutting 60 removes it and also part of the
        // directory entries before it.
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes.substr(0, bytes.size() - 60)));
        ExpectUnchangedAfterFailedUpdate(path, "truncated");
    }
    // An entry that is never extracted (it would leave the folder) would be
    // lost by a rebuild.
    {
        const fs::path path = dir_ / "Unsafe.gdtf";
        ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", description}, {"../outside.txt", "x"}}));
        ExpectUnchangedAfterFailedUpdate(path, "unsafe entry name");
    }
    // Not there at all, or an empty path.
    EXPECT_FALSE(UpdateGdtfPhysicalProperties((dir_ / "missing.gdtf").string(), 1.0f, 1.0f, ""));
    // A failed update must not leave a new archive at a path where there was none.
    EXPECT_FALSE(fs::exists(dir_ / "missing.gdtf"));
    EXPECT_FALSE(UpdateGdtfPhysicalProperties("", 1.0f, 1.0f, ""));
    // No scratch folder can be made.
    {
        const fs::path path = dir_ / "NoTmp.gdtf";
        ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", description}}));
        // Names a folder that does not exist. The setting ends with this block, so the cleanup of
        // the fixture sees its own temporary folder again.
        testsupport::ScopedEnv noTmp("TMPDIR", (dir_ / "missing").string());
        ExpectUnchangedAfterFailedUpdate(path, "no scratch folder");
    }
}

TEST_F(GdtfPhysicalTest, ReadOnlyFileIsNotReplaced) {
    // The superuser may write to a file without write permission, so the refusal tested here could
    // not be seen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    const fs::path path = dir_ / "ReadOnly.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", gdtftest::GdtfDescription("Name=\"T\"", "")}}));
    // Replacing a file by renaming another over it needs write access to the folder only. The
    // update therefore has to respect the missing write permission of the file itself.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ExpectUnchangedAfterFailedUpdate(path, "read-only file");
    fs::permissions(path, fs::perms::owner_all);
}

TEST_F(GdtfPhysicalTest, RezipFailureLeavesTheTargetAlone) {
    const fs::path path = dir_ / "Target.gdtf";
    // The content is no archive, so any change by a failed call shows at once.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "original"));
    EXPECT_FALSE(RezipGdtfArchive((dir_ / "no-folder").string(), path.string()));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "original");

    const fs::path folder = dir_ / "folder";
    ASSERT_TRUE(testsupport::WriteFileBytes(folder / "description.xml", "<FixtureType/>"));
    // The optional list names the entries that the archive must contain. The second file is not in
    // the folder, so the call has to fail instead of writing an archive without it.
    const std::vector<std::string> other{"description.xml", "models/gone.3ds"};
    EXPECT_FALSE(RezipGdtfArchive(folder.string(), path.string(), &other));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "original");

    EXPECT_TRUE(RezipGdtfArchive(folder.string(), path.string()));
    // A zip archive with entries starts with the letters PK, which shows that the old text was
    // replaced.
    EXPECT_EQ(testsupport::ReadFileBytes(path).substr(0, 2), "PK");
    // A new file is written as well.
    EXPECT_TRUE(RezipGdtfArchive(folder.string(), (dir_ / "New.gdtf").string()));
    EXPECT_TRUE(fs::exists(dir_ / "New.gdtf"));
    // Covers the failed and the successful calls together: none may leave a temporary file with a
    // leading dot beside its target.
    for (const auto& item : fs::directory_iterator(dir_.path())) {
        EXPECT_NE(item.path().filename().string().front(), '.') << item.path();
    }
}

}  // namespace
