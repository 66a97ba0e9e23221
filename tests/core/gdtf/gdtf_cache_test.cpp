// The GDTF cache: keys, remembered failures, scratch folders, safe extraction
// and the accessors on real fixture files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tinyxml2.h>

#include "core/base/logger.h"
#include "core/base/text_caps.h"
#include "core/console/console_sink.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_metadata.h"
#include "core/base/zip_entry_name.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

// Exercises the GDTF cache end to end: archives written on the fly or taken from a corpus go
// through the loader, the accessors and the bare extractor, and the tests compare results,
// messages, flags and the scratch folders left on disk. The cache is one object per process, so
// the fixture empties it around each of its tests and points the temporary folder at a private
// place. Tests that hold entry pointers or read the cache's tables keep its recursive mutex
// locked, and call accessors under that same lock. One test starts this program again as a child
// to see what a normal process exit removes.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using gdtftest::ZipEntrySpec;

// Expected word for word when an archive's own entries contradict each other; an archive beyond
// the limits gets a different message.
const char* kExtractFailure = "Unable to extract GDTF archive (corrupted or unreadable file)";
// The failures of a description that is missing or does not read, each
// followed by what was found, for the archive at path.
const std::string kInvalidDescription = "Missing or invalid description.xml inside GDTF file: ";
// The path goes into the message as the loader was given it, so callers must pass the same
// spelling to both, or the exact comparison fails.
std::string NoDescription(const fs::path& path) {
    return kInvalidDescription + "no description.xml in " + path.string();
}
// The error text holds the parser's line and error name, so it is tied to the exact bytes of the
// file under test.
std::string NotXml(const fs::path& path, const std::string& error) {
    return kInvalidDescription + "description.xml of " + path.string() + " is not XML (" + error + ")";
}
std::string Damaged(const fs::path& path, const std::string& found) {
    return kInvalidDescription + "damaged archive (" + found + "): " + path.string();
}
const char* kFixtureTypeFailure = "GDTF description.xml is missing a <FixtureType> element";

// Other tests depend on these values: weight 4.5, power 80, one mode whose only channel has Offset
// "1,2" and so counts as two addresses, and a colour that comes out as #FF0000. The default name
// "Test Type" is also what the child process checks for, so changing it here means changing it
// there.
std::string MinimalDescription(const std::string& name = "Test Type") {
    return gdtftest::GdtfDescription("Name=\"" + name + "\"", R"(
    <PhysicalDescriptions><Properties><Weight Value="4.5"/><PowerConsumption Value="80"/></Properties>
    </PhysicalDescriptions>
    <Models><Model Name="Body" Color="0.64,0.33,0.2126"/></Models>
    <DMXModes><DMXMode Name="Mode 1"><DMXChannels>
      <DMXChannel Offset="1,2"><LogicalChannel Attribute="Dimmer"/></DMXChannel>
    </DMXChannels></DMXMode></DMXModes>)");
}

// Every test starts from an empty cache, with the system temporary folder
// redirected into a folder of its own so that scratch folders can be counted.
class GdtfCacheTest : public ::testing::Test {
protected:
    // The folder has to exist before TMPDIR names it, since a load with a missing temporary folder
    // throws. Clearing the cache drops what earlier tests in the same process left in the shared
    // instance.
    void SetUp() override {
        fs::create_directories(tmp());
        tmpEnv_ = std::make_unique<testsupport::ScopedEnv>("TMPDIR", tmp().string());
        GdtfCache::Instance().Clear();
    }
    // The cache is emptied first, while the test's own temporary folder still exists and is still
    // the current one; only then does TMPDIR get its former value back.
    void TearDown() override {
        GdtfCache::Instance().Clear();
        tmpEnv_.reset();
    }

    fs::path tmp() const { return dir_ / "tmp"; }
    std::vector<std::string> ScratchFolders() const { return gdtftest::ListGdtfScratchFolders(); }

    // Parent folders are made on demand, so a name such as "carry/Type.gdtf" works, and writing
    // the same name again replaces the archive. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    fs::path WriteArchive(const std::string& name, const std::vector<ZipEntrySpec>& entries) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(gdtftest::WriteZip(path, entries));
        return path;
    }

    testsupport::TempDir dir_;
    // Held by pointer so that SetUp can start the redirection after the folder is made, and
    // TearDown can end it at a chosen moment.
    std::unique_ptr<testsupport::ScopedEnv> tmpEnv_;
};

// Files absent from the corpus are passed over one by one; the test counts as skipped only when
// not a single one was found.
TEST_F(GdtfCacheTest, AccessorsOnCorpusFiles) {
    struct Mode {
        std::string name;
        int count;
    };
    // A weight below zero switches off the comparison of both weight and power, while the call
    // itself must still succeed.
    struct Case {
        const char* file;
        const char* typeName;  // null: not checked
        // Modes that must be present; the file may hold others, which are not checked.
        std::vector<Mode> modes;
        float weight;
        float power;
    };
    const std::vector<Case> cases = {
        {gdtftest::kViperCorpus, "MAC Viper AirFX", {{"Basic", 20}, {"Extended", 28}}, 35.7f, 1225.0f},
        {gdtftest::kVivaCorpus, nullptr, {}, 19.0f, 500.0f},
        // Virtual channels (Offset "None") take no DMX address.
        {gdtftest::kEclPanelCorpus,
         nullptr,
         {{"1ch_Theatre", 1}, {"4ch_Theatre", 4}, {"15ch_Theatre", 15}},
         -1.0f,
         -1.0f},
        {gdtftest::kTriParCorpus, nullptr, {{"4 CH", 4}, {"9 CH", 0}}, -1.0f, -1.0f},
    };
    int available = 0;
    for (const Case& c : cases) {
        const auto path = testsupport::CorpusFile(c.file);
        if (!path) {
            continue;
        }
        ++available;
        const std::string p = path->string();
        if (c.typeName) {
            EXPECT_EQ(GetGdtfFixtureTypeName(p), c.typeName);
        }
        const std::vector<std::string> names = GetGdtfModeNames(p);
        for (const Mode& mode : c.modes) {
            EXPECT_NE(std::find(names.begin(), names.end(), mode.name), names.end()) << c.file << " " << mode.name;
            // The count is the number of DMX addresses, not of channel records, so a listed mode
            // may rightly give 0, as "9 CH" does.
            EXPECT_EQ(GetGdtfModeChannelCount(p, mode.name), mode.count) << c.file << " " << mode.name;
        }
        // An unknown mode gives -1, which keeps it apart from a known mode that has no addresses.
        EXPECT_EQ(GetGdtfModeChannelCount(p, "no such mode"), -1);
        float weight = -1.0f;
        float power = -1.0f;
        EXPECT_TRUE(GetGdtfPhysicalProperties(p, weight, power)) << c.file;
        if (c.weight >= 0.0f) {
            EXPECT_NEAR(weight, c.weight, 1e-4) << c.file;
            EXPECT_NEAR(power, c.power, 1e-3) << c.file;
        }
    }
    if (available == 0) {
        GTEST_SKIP() << "corpus not available";
    }
    // "Basic" and "Extended" list every record, footprint or not.
    if (const auto viper = testsupport::CorpusFile(gdtftest::kViperCorpus)) {
        // The footprint of "Basic" is 20, and the list must be at least that long because records
        // without an address are included.
        EXPECT_GE(GetGdtfModeChannels(viper->string(), "Basic").size(), 20u);
    }
}

// The list has three records but the footprint is 2: the second record has address 0, meaning it
// occupies none. An unknown or empty mode name gives an empty list from one accessor and -1 from
// the other.
TEST_F(GdtfCacheTest, VirtualChannelsOfACorpusFile) {
    CORVALUME_CORPUS_FILE_OR_SKIP(path, gdtftest::kVirtualChannelCorpus);
    const std::vector<GdtfChannelInfo> expected = {
        {1, "Dimmer [sets: Closed@0, WheelSlot 0@1, Open@255]"}, {0, "Dimmer"}, {2, "Dimmer"}};
    EXPECT_EQ(GetGdtfModeChannels(path.string(), "Default"), expected);
    EXPECT_EQ(GetGdtfModeChannelCount(path.string(), "Default"), 2);
    EXPECT_TRUE(GetGdtfModeChannels(path.string(), "Other").empty());
    EXPECT_TRUE(GetGdtfModeChannels(path.string(), "").empty());
    EXPECT_EQ(GetGdtfModeChannelCount(path.string(), ""), -1);
}

TEST_F(GdtfCacheTest, TestMadeArchiveFillsEveryTable) {
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", MinimalDescription(), true}});
    // The entry pointer belongs to the cache, so the lock is held for as long as the entry is
    // read. The mutex is recursive, which lets the accessors further down be called from the same
    // thread.
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    std::string key;
    GdtfCacheEntry* entry = GetOrLoadGdtf(path.string(), nullptr, nullptr, nullptr, &key);
    ASSERT_NE(entry, nullptr);
    // The key is the file name, a bar and 16 lowercase hex digits. "Spot.gdtf|" is 10 characters
    // long, which is why the digit check and the later substr both start at index 10.
    EXPECT_EQ(key.rfind("Spot.gdtf|", 0), 0u);
    EXPECT_EQ(key.size(), std::string("Spot.gdtf|").size() + 16);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 10), std::string::npos);
    // The key's hash is FNV-1a of the whole file.
    char hex[17];
    const std::string bytes = testsupport::ReadFileBytes(path);
    // The zero padding matters: a hash with leading zeros must still give 16 digits. The buffer
    // has one more place for the terminator.
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(Fnv1a64(bytes.data(), bytes.size())));
    EXPECT_EQ(key.substr(10), hex);

    EXPECT_EQ(entry->fixtureTypeName, "Test Type");
    EXPECT_STREQ(entry->fixtureType->Name(), "FixtureType");
    EXPECT_EQ(entry->modeNames, std::vector<std::string>{"Mode 1"});
    // Offset "1,2" names two addresses, so a single channel record gives a count of 2.
    EXPECT_EQ(entry->channelCountByMode.at("Mode 1"), 2);
    EXPECT_TRUE(entry->physicalLoaded);
    EXPECT_FLOAT_EQ(entry->weight, 4.5f);
    EXPECT_FLOAT_EQ(entry->powerConsumption, 80.0f);
    EXPECT_TRUE(entry->colorLoaded);
    // The model's colour is written as CIE x, y and Y; 0.64, 0.33, 0.2126 is the sRGB red primary,
    // hence #FF0000.
    EXPECT_EQ(entry->modelColor, "#FF0000");
    EXPECT_TRUE(fs::is_regular_file(fs::path(entry->extractionFolder) / "description.xml"));
    EXPECT_EQ(fs::path(entry->extractionFolder).parent_path(), tmp());
    // Only the owner may enter, read or write the scratch folder; group and others get no rights
    // at all.
    EXPECT_EQ(fs::status(entry->extractionFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(GetGdtfModelColor(path.string()), "#FF0000");

    // A bare FixtureType root loads as well; a description without modes,
    // physical values or models still loads with zeros.
    const fs::path bare = WriteArchive("Bare.gdtf", {{"description.xml", "<FixtureType ShortName=\"B\"/>"}});
    GdtfCacheEntry* bareEntry = GetOrLoadGdtf(bare.string());
    ASSERT_NE(bareEntry, nullptr);
    // With no Name attribute present, ShortName supplies the type's name.
    EXPECT_EQ(bareEntry->fixtureTypeName, "B");
    // The loaded flags say that the values were looked for, not that they were found: they are
    // true here although the description has neither weight nor models.
    EXPECT_TRUE(bareEntry->physicalLoaded);
    EXPECT_TRUE(bareEntry->colorLoaded);
    EXPECT_EQ(bareEntry->weight, 0.0f);
    EXPECT_EQ(bareEntry->modelColor, "");
    // Starting from -1 shows that the accessor really writes the zeros and does not just leave its
    // arguments alone.
    float weight = -1.0f;
    float power = -1.0f;
    EXPECT_TRUE(GetGdtfPhysicalProperties(bare.string(), weight, power));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_EQ(power, 0.0f);
}

// Three copies of one file: two share a name in different folders, the third has another name. The
// folder plays no part in the key, so the first two share one entry, while the renamed copy gets
// its own despite equal content.
TEST_F(GdtfCacheTest, KeyFollowsNameAndContent) {
    CORVALUME_CORPUS_FILE_OR_SKIP(source, gdtftest::kAllWorkingCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(other, gdtftest::kVirtualChannelCorpus);
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    ASSERT_TRUE(gdtftest::CopyWritable(source, dir_ / "a" / "Type.gdtf"));
    ASSERT_TRUE(gdtftest::CopyWritable(source, dir_ / "b" / "Type.gdtf"));
    ASSERT_TRUE(gdtftest::CopyWritable(source, dir_ / "b" / "Renamed.gdtf"));

    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    // Both flags start with the value opposite to the expected one, so the checks fail if the
    // loader does not set them.
    bool hit = true;
    bool cachedFailure = true;
    std::string keyA;
    std::string keyB;
    std::string keyRenamed;
    GdtfCacheEntry* a = GetOrLoadGdtf((dir_ / "a" / "Type.gdtf").string(), &cachedFailure, &hit, nullptr, &keyA);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(hit);
    EXPECT_FALSE(cachedFailure);
    GdtfCacheEntry* b = GetOrLoadGdtf((dir_ / "b" / "Type.gdtf").string(), nullptr, &hit, nullptr, &keyB);
    EXPECT_EQ(b, a);
    EXPECT_TRUE(hit);
    EXPECT_EQ(keyB, keyA);
    GdtfCacheEntry* renamed =
        GetOrLoadGdtf((dir_ / "b" / "Renamed.gdtf").string(), nullptr, &hit, nullptr, &keyRenamed);
    ASSERT_NE(renamed, nullptr);
    EXPECT_NE(renamed, a);
    EXPECT_FALSE(hit);
    EXPECT_NE(keyRenamed, keyA);
    // Three loads gave two entries, one for the shared name and one for the renamed copy.
    EXPECT_EQ(cache.entries.size(), 2u);

    // Rewritten in place: a new key, loaded afresh; the old entry stays.
    const std::string oldName = a->fixtureTypeName;
    // Only the copy under "a" changes. The old key still describes the copy under "b", so the old
    // entry remains valid and the count goes from two to three.
    ASSERT_TRUE(gdtftest::CopyWritable(other, dir_ / "a" / "Type.gdtf"));
    std::string keyRewritten;
    GdtfCacheEntry* rewritten =
        GetOrLoadGdtf((dir_ / "a" / "Type.gdtf").string(), nullptr, &hit, nullptr, &keyRewritten);
    ASSERT_NE(rewritten, nullptr);
    EXPECT_FALSE(hit);
    EXPECT_NE(keyRewritten, keyA);
    EXPECT_NE(rewritten->fixtureTypeName, oldName);
    EXPECT_EQ(cache.entries.size(), 3u);
    EXPECT_EQ(ScratchFolders().size(), 3u);

    // Dropping an entry removes its folder; clearing removes the others.
    const std::string folder = rewritten->extractionFolder;
    // Drop takes the key, not the path: after a rewrite the same path stands for a different key.
    cache.Drop(keyRewritten);
    EXPECT_FALSE(fs::exists(folder));
    cache.Clear();
    EXPECT_TRUE(ScratchFolders().empty());
}

// An entry is carried to a rewritten file only from the key it was loaded
// under, to a new key nobody knows yet, with a description that reads; any
// other call changes nothing.
TEST_F(GdtfCacheTest, AnEntryIsCarriedToARewrittenFileOnlyWhenItsNewDescriptionReads) {
    const std::string rewritten = MinimalDescription("Rewritten type");
    // The description handed to the call is separate from what is written to the file. In the two
    // cases with bad text the file itself holds a good description, so the load that follows the
    // refused call still succeeds.
    struct Case {
        const char* name;
        bool rewrite;             // the file gets the new content before the call
        bool fromLoadedKey;       // else from a key nothing was loaded under
        std::string description;  // handed to the call
        bool carried;
    };
    const std::vector<Case> cases = {
        {"carried", true, true, rewritten, true},
        {"the file unchanged", false, true, rewritten, false},
        {"no entry under the key", true, false, rewritten, false},
        {"not XML", true, true, "<GDTF><FixtureType", false},
        {"no FixtureType", true, true, "<GDTF/>", false},
    };
    GdtfCache& cache = GdtfCache::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a cache with no entries, or the size check after the call would also
        // count those of the case before.
        cache.Clear();
        const fs::path path = WriteArchive("carry/Type.gdtf", {{"description.xml", MinimalDescription(), true}});
        std::lock_guard<std::recursive_mutex> lock(cache.mutex);
        std::string loadedKey;
        GdtfCacheEntry* loaded = GetOrLoadGdtf(path.string(), nullptr, nullptr, nullptr, &loadedKey);
        ASSERT_NE(loaded, nullptr);
        const std::string folder = loaded->extractionFolder;
        if (c.rewrite) {
            WriteArchive("carry/Type.gdtf", {{"description.xml", rewritten, true}});
        }
        // "Other.gdtf|0" is a key under which nothing was loaded, so there is no entry to move.
        EXPECT_EQ(
            CarryGdtfEntryToRewrittenFile(path.string(), c.fromLoadedKey ? loadedKey : "Other.gdtf|0", c.description),
            c.carried);
        // A carried entry changes its key and is not copied, and a refused call adds nothing, so
        // one entry remains in both outcomes.
        ASSERT_EQ(cache.entries.size(), 1u);
        bool hit = false;
        GdtfCacheEntry* now = GetOrLoadGdtf(path.string(), nullptr, &hit);
        ASSERT_NE(now, nullptr);
        // A hit is due in two situations: the entry was carried to the new key, or the file never
        // changed and the old key still fits. For "not XML" the file was rewritten and nothing
        // carried, so the load misses and unpacks into a new folder.
        EXPECT_EQ(hit, c.carried || !c.rewrite);
        // Keeping the same folder proves that a carried entry was reused without unpacking the
        // archive again.
        EXPECT_EQ(now->extractionFolder == folder, c.carried || !c.rewrite);
        // After a carry the name must come from the description given to the call, even though the
        // entry was first loaded as "Test Type".
        EXPECT_EQ(now->fixtureTypeName, c.rewrite ? "Rewritten type" : "Test Type");
        // The entry under the key loaded first stays only when nothing was carried.
        EXPECT_EQ(cache.entries.count(loadedKey), c.carried ? 0u : 1u);
    }
}

// The content hash of a file is remembered by its path, size, time and
// inode: an unchanged file costs no read, any change of the four reads it
// again, and a file rewritten in place with the same size gets the key of
// its new content.
TEST_F(GdtfCacheTest, ContentHashIsReadAgainOnlyWhenTheFileChanged) {
    const std::string first = MinimalDescription("First");
    const std::string second = MinimalDescription("Other");  // same length as "First"
    ASSERT_EQ(first.size(), second.size());
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", first}});
    // The twin has the same file name as the file under test, since the name is part of the key.
    // Its key is therefore exactly the one the first file must get once it holds the same bytes.
    const fs::path twin = WriteArchive("twin/Spot.gdtf", {{"description.xml", second}});
    std::string expectedSecond;
    std::string error;
    ASSERT_TRUE(ComputeGdtfCacheKey(twin.string(), expectedSecond, error));

    const auto keyOf = [&](std::string& key) {
        std::string message;
        return ComputeGdtfCacheKey(path.string(), key, message);
    };
    std::string original;
    // This first call reads the file and stores its hash; without it the "nothing" case below
    // would count one read instead of none.
    ASSERT_TRUE(keyOf(original));

    // The cases run in order on the same file, each starting from the state the one before has
    // left.
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool reread;
        bool newContent;
    };
    // Two seconds are enough to show even on a file system that stores times in whole seconds.
    const auto bumpTime = [&] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2)); };
    const Case cases[] = {
        {"nothing", [] {}, false, false},
        {"modification time only", bumpTime, true, false},
        {"rewritten in place, same size, new content and time",
         [&] {
             // Writing sets the time to the present, which could equal the remembered one on a
             // coarse clock. The old time is kept so that a value surely different from it can be
             // set afterwards.
             const fs::file_time_type before = fs::last_write_time(path);
             const ino_t inode = [&] {
                 struct stat info {};
                 ::stat(path.c_str(), &info);
                 return info.st_ino;
             }();
             // Opening for both reading and writing neither truncates nor replaces the file, so
             // its inode stays. The bytes are overwritten from the start, and as both archives
             // have the same length no old tail is left behind.
             std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << testsupport::ReadFileBytes(twin);
             fs::last_write_time(path, before + std::chrono::seconds(2));
             struct stat info {};
             ::stat(path.c_str(), &info);
             ASSERT_EQ(info.st_ino, inode);  // really in place
         },
         true, true},
        {"replaced by a copy with the same time (new inode)",
         [&] {
             const fs::file_time_type before = fs::last_write_time(path);
             // The copy exists beside the original before it takes its place, so the two must have
             // different inodes.
             const fs::path copy = dir_ / "copy.gdtf";
             fs::copy_file(path, copy);
             fs::rename(copy, path);
             // Size, content and time are now as before and only the inode differs, so the file is
             // read again but yields the same key.
             fs::last_write_time(path, before);
         },
         true, false},
    };
    // The key expected from the next case if its content does not change; it moves on with each
    // case, so the last one is compared with the key of the rewritten content.
    std::string current = original;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        // The counter is a running total that also includes earlier loads, so only the difference
        // across one call means anything.
        const uint64_t readsBefore = GdtfContentHashCount();
        std::string key;
        ASSERT_TRUE(keyOf(key));
        EXPECT_EQ(GdtfContentHashCount() - readsBefore, c.reread ? 1u : 0u);
        if (c.newContent) {
            EXPECT_NE(key, current);
            EXPECT_EQ(key, expectedSecond);
        } else {
            EXPECT_EQ(key, current);
        }
        current = key;
        // Asking again right after costs no read.
        const uint64_t readsAgain = GdtfContentHashCount();
        ASSERT_TRUE(keyOf(key));
        EXPECT_EQ(GdtfContentHashCount(), readsAgain);
    }

    // The rewritten file loads with its new content.
    EXPECT_EQ(GetGdtfFixtureTypeName(path.string()), "Other");
}

// Inside a memo scope a path's key is looked up once, failures included;
// outside it, every call looks at the file again.
TEST_F(GdtfCacheTest, KeyMemoScopeAnswersEachPathOnce) {
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", MinimalDescription()}});
    const fs::path missing = dir_ / "Missing.gdtf";
    std::string key;
    std::string error;
    std::string inScope;
    {
        GdtfKeyMemoScope scope;
        // Both scopes end together, so what is checked is that an inner scope does not hide or
        // reset the memo of the outer one.
        GdtfKeyMemoScope nested;  // leaves the outer memo in charge
        ASSERT_TRUE(ComputeGdtfCacheKey(path.string(), inScope, error));
        EXPECT_FALSE(ComputeGdtfCacheKey(missing.string(), key, error));
        EXPECT_EQ(error, "Cannot read GDTF file metadata");
        // Changes made while the scope lives are not seen by it.
        ASSERT_TRUE(gdtftest::WriteZip(missing, {{"description.xml", MinimalDescription()}}));
        // Cleared so that the next check proves the memo returns the message too, and not only the
        // failure.
        error.clear();
        EXPECT_FALSE(ComputeGdtfCacheKey(missing.string(), key, error));
        EXPECT_EQ(error, "Cannot read GDTF file metadata");
        fs::remove(path);
        std::string again;
        // The file is gone by now, so this key can only come from the memo.
        ASSERT_TRUE(ComputeGdtfCacheKey(path.string(), again, error));
        EXPECT_EQ(again, inScope);
    }
    EXPECT_FALSE(ComputeGdtfCacheKey(path.string(), key, error));
    EXPECT_EQ(error, "Cannot read GDTF file metadata");
    // The archive written during the scope is seen at last, with no explicit step to forget the
    // earlier failure.
    EXPECT_TRUE(ComputeGdtfCacheKey(missing.string(), key, error));
}

// Each bad archive is loaded twice. The first call must find the fault itself and report it as
// new; the second must return the same message from memory. Corpus cases join only if their files
// exist, so the final count is compared with the size of the list.
TEST_F(GdtfCacheTest, FailuresAreRememberedAndLeaveNoScratchFolder) {
    struct Case {
        std::string name;
        fs::path path;
        std::string message;
    };
    std::vector<Case> cases;
    if (const auto broken = testsupport::CorpusFile(gdtftest::kXmlBrokenCorpus)) {
        cases.push_back({"broken XML", *broken, NotXml(*broken, "line 26: XML_ERROR_PARSING_ELEMENT")});
    }
    if (const auto empty = testsupport::CorpusFile(gdtftest::kEmptyZipCorpus)) {
        cases.push_back({"empty ZIP", *empty, NoDescription(*empty)});
    }
    const fs::path noDescription = WriteArchive("NoDescription.gdtf", {{"models/x.3ds", "data"}});
    cases.push_back({"no description", noDescription, NoDescription(noDescription)});
    cases.push_back({"wrong root", WriteArchive("WrongRoot.gdtf", {{"description.xml", "<GDTF><Other/></GDTF>", true}}),
                     kFixtureTypeFailure});
    cases.push_back(
        {"other root", WriteArchive("OtherRoot.gdtf", {{"description.xml", "<Scene/>"}}), kFixtureTypeFailure});
    // The archive written here is only a placeholder for the path: its bytes are replaced by plain
    // text before anything is loaded.
    cases.push_back({"not a ZIP", WriteArchive("Text.gdtf", {}),
                     Damaged(dir_ / "Text.gdtf", "no end of central directory record found")});
    testsupport::WriteFileBytes(dir_ / "Text.gdtf", "plain text, not an archive");

    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    for (const Case& c : cases) {
        bool cachedFailure = true;
        bool hit = true;
        std::string error;
        std::string key;
        EXPECT_EQ(GetOrLoadGdtf(c.path.string(), &cachedFailure, &hit, &error, &key), nullptr) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_FALSE(cachedFailure) << c.name;
        EXPECT_FALSE(hit) << c.name;
        // The key is handed out even though the load fails, because the failure is remembered
        // under it.
        EXPECT_FALSE(key.empty()) << c.name;
        // The scratch folder made for the attempt must be gone already when the call returns, not
        // only when the cache is cleared.
        EXPECT_TRUE(ScratchFolders().empty()) << c.name;
    }
    {
        // The second call answers from memory: with no usable temporary
        // folder, an extraction attempt would throw.
        testsupport::ScopedEnv noTmp("TMPDIR", (dir_ / "missing").string());
        for (const Case& c : cases) {
            bool cachedFailure = false;
            std::string error;
            EXPECT_EQ(GetOrLoadGdtf(c.path.string(), &cachedFailure, nullptr, &error), nullptr) << c.name;
            EXPECT_TRUE(cachedFailure) << c.name;
            EXPECT_EQ(error, c.message) << c.name;
        }
    }
    // One remembered failure per case: asking a second time adds nothing.
    EXPECT_EQ(cache.failedKeys.size(), cases.size());
    EXPECT_TRUE(cache.entries.empty());
    // The last case is the plain text file, which does not depend on the corpus. Accessors turn a
    // failed load into neutral values: an empty name, an empty list, or false with both numbers
    // set to zero.
    EXPECT_EQ(GetGdtfFixtureTypeName(cases.back().path.string()), "");
    EXPECT_TRUE(GetGdtfModeNames(cases.back().path.string()).empty());
    float weight = 1.0f;
    float power = 1.0f;
    EXPECT_FALSE(GetGdtfPhysicalProperties(cases.back().path.string(), weight, power));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_EQ(power, 0.0f);
}

// With an empty path or an unreadable file there is no key to store a failure under. The second
// round shows this: cachedFailure is still false, so a file that appears later can be loaded.
TEST_F(GdtfCacheTest, FailuresBeforeTheKeyAreNotRemembered) {
    GdtfCache& cache = GdtfCache::Instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    for (int round = 0; round < 2; ++round) {
        bool cachedFailure = true;
        std::string error;
        // A marker value, to show that the caller's string is left untouched when no key could be
        // made.
        std::string key = "unchanged";
        EXPECT_EQ(GetOrLoadGdtf((dir_ / "missing.gdtf").string(), &cachedFailure, nullptr, &error, &key), nullptr);
        EXPECT_EQ(error, "Cannot read GDTF file metadata");
        EXPECT_FALSE(cachedFailure);
        EXPECT_EQ(key, "unchanged");
        EXPECT_EQ(GetOrLoadGdtf("", &cachedFailure, nullptr, &error), nullptr);
        EXPECT_EQ(error, "Empty GDTF path");
        EXPECT_FALSE(cachedFailure);
    }
    EXPECT_TRUE(cache.failedKeys.empty());
    EXPECT_EQ(GetGdtfModeChannelCount("", "Mode"), -1);
    EXPECT_EQ(GetGdtfModelColor(""), "");
}

TEST_F(GdtfCacheTest, FailureWithoutMessageIsRememberedAsUnknownError) {
    const fs::path path = WriteArchive("Quiet.gdtf", {{"readme.txt", "no description"}});
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    // No error string is passed, so the message of this failure is lost. The second call does ask
    // for one and gets the substitute text; a caller that wants the real reason must ask on the
    // first load.
    EXPECT_EQ(GetOrLoadGdtf(path.string()), nullptr);
    bool cachedFailure = false;
    std::string error;
    EXPECT_EQ(GetOrLoadGdtf(path.string(), &cachedFailure, nullptr, &error), nullptr);
    EXPECT_TRUE(cachedFailure);
    EXPECT_EQ(error, "unknown error");
}

// A missing temporary folder is a fault of the surroundings and not of the archive. It surfaces as
// an exception, and the same archive loads normally once TMPDIR is valid again.
TEST_F(GdtfCacheTest, MissingScratchFolderRaisesAndIsNotRemembered) {
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", MinimalDescription()}});
    {
        testsupport::ScopedEnv noTmp("TMPDIR", (dir_ / "missing").string());
        std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
        try {
            GetOrLoadGdtf(path.string());
            ADD_FAILURE() << "expected a file-system error";
        } catch (const fs::filesystem_error& error) {
            // The text names the operation that failed, which shows that the error came from
            // making the scratch folder and not from reading the archive.
            EXPECT_NE(std::string(error.what()).find("create_directory"), std::string::npos) << error.what();
        }
        // The accessors let this exception through, unlike a failed load, which they turn into an
        // empty result.
        EXPECT_THROW(GetGdtfFixtureTypeName(path.string()), fs::filesystem_error);
    }
    // The lock was released on the way out, and nothing was remembered.
    EXPECT_TRUE(GdtfCache::Instance().mutex.try_lock());
    GdtfCache::Instance().mutex.unlock();
    EXPECT_EQ(GetGdtfFixtureTypeName(path.string()), "Test Type");
}

// Entries that climb with "..", start at the root or use backslashes must not land outside the
// extraction folder. They do not make the load fail, and the ordinary entries beside them are
// still unpacked.
TEST_F(GdtfCacheTest, UnsafeEntryNamesStayInsideTheScratchFolder) {
    const fs::path path = WriteArchive("deep/er/Hostile.gdtf", {
                                                                   {"description.xml", MinimalDescription()},
                                                                   {"../evil", "1"},
                                                                   {"/abs/evil", "2"},
                                                                   {"sub/../../evil", "3"},
                                                                   {"a\\..\\..\\evil", "4"},
                                                                   {"../../../../../../../../tmp/evil", "5"},
                                                                   {"models/./ok.3ds", "6"},
                                                               });
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCacheEntry* entry = GetOrLoadGdtf(path.string());
    ASSERT_NE(entry, nullptr);
    // Both sides of the later comparison are resolved to canonical form, since a symbolic link in
    // the temporary path would otherwise make an inside file look like an outside one.
    const fs::path folder = fs::canonical(entry->extractionFolder);
    std::vector<fs::path> evil;
    // The search covers the test's whole folder, not just the scratch folder, so a file that
    // escaped by a few levels is found as well.
    for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
        if (item.path().filename() == "evil") {
            evil.push_back(fs::canonical(item.path()));
        }
    }
    for (const fs::path& p : evil) {
        // The relative path starts with ".." when the file lies outside: from /t/tmp/GDTF_1 to
        // /t/evil it is "../../evil". It is empty when no relation can be formed, which counts as
        // outside too.
        const auto relative = p.lexically_relative(folder);
        EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << p;
    }
    EXPECT_FALSE(fs::exists("/abs/evil"));
    // The "." step in "models/./ok.3ds" is dropped, so the file arrives at its plain place.
    EXPECT_TRUE(fs::is_regular_file(fs::path(entry->extractionFolder) / "models" / "ok.3ds"));
    EXPECT_FALSE(fs::exists(dir_ / "deep" / "evil"));
    EXPECT_FALSE(fs::exists(tmp() / "evil"));

    // Extracting into a folder nested deeper writes nothing beside it.
    const fs::path nested = dir_ / "x" / "y" / "z";
    fs::create_directories(nested);
    EXPECT_TRUE(ExtractGdtfArchive(path.string(), nested.string()));
    EXPECT_FALSE(fs::exists(dir_ / "x" / "y" / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "x" / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

TEST_F(GdtfCacheTest, HostileLayoutsAndLimitsFailTheExtraction) {
    std::vector<std::string> lines;
    // The handler writes into the vector by reference, so the vector is declared first and
    // outlives it.
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
    // A file entry, then one below it (and the other way round).
    const fs::path fileThenChild = WriteArchive(
        "FileThenChild.gdtf", {{"description.xml", MinimalDescription()}, {"a", "file"}, {"a/b", "below"}});
    const fs::path folderThenFile =
        WriteArchive("FolderThenFile.gdtf", {{"description.xml", MinimalDescription()}, {"a/b", "x"}, {"a", "y"}});
    std::vector<ZipEntrySpec> many{{"description.xml", MinimalDescription()}};
    // Together with the description this makes 10001 entries, one more than the limit of 10000.
    // They are empty, so no size limit can be the cause of the refusal.
    for (int i = 0; i < 10000; ++i) {
        many.push_back({"f/" + std::to_string(i), ""});
    }
    const fs::path tooMany = WriteArchive("TooMany.gdtf", many);

    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    for (const fs::path& path : {fileThenChild, folderThenFile, tooMany}) {
        std::string error;
        // Checks two things at once: the name clash inside the archive must not escape as a
        // file-system exception, and the result must be null.
        EXPECT_NO_THROW(EXPECT_EQ(GetOrLoadGdtf(path.string(), nullptr, nullptr, &error), nullptr));
        // An archive beyond the caps is not called corrupted: the caps are named.
        EXPECT_EQ(error, path == tooMany ? std::string("Unable to extract GDTF archive: it is larger than the "
                                                       "extraction limits (10000 files, 256 MiB per file, 512 MiB in "
                                                       "all)")
                                         : std::string(kExtractFailure))
            << path;
        EXPECT_TRUE(ScratchFolders().empty()) << path;
    }
    EXPECT_FALSE(lines.empty());

    // Size limits per entry and in all, checked on the data as it streams.
    const fs::path big = WriteArchive("Big.gdtf", {{"description.xml", MinimalDescription()},
                                                   {"models/a.bin", std::string(3000, 'a'), true},
                                                   {"models/b.bin", std::string(3000, 'b'), true}});
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    GdtfExtractOptions perEntry;
    GdtfExtractReport report;
    // The options hold only a pointer, so the report has to live until the extraction has
    // returned.
    perEntry.report = &report;
    // One byte below the 3000 bytes of each model file, so the first of them already breaks the
    // limit.
    perEntry.limits.maxEntryBytes = 2999;
    EXPECT_FALSE(ExtractGdtfArchive(big.string(), out.string(), perEntry));
    // The message quotes the limits in force: 2999 is no whole number of MiB and is given in
    // bytes, while the untouched total still reads 512 MiB.
    EXPECT_EQ(report.overLimits, "it is larger than the extraction limits (10000 files, 2999 bytes per file, 512 MiB "
                                 "in all)");
    GdtfExtractOptions inAll;
    // Each model file is well under the limit for one entry, but two of 3000 bytes make 6000 and
    // exceed 5000, so only the sum can stop this extraction.
    inAll.limits.maxTotalBytes = 5000;
    // A failed extraction into a folder of the caller's may leave files there, so each attempt
    // starts with a new one.
    fs::remove_all(out);
    fs::create_directories(out);
    EXPECT_FALSE(ExtractGdtfArchive(big.string(), out.string(), inAll));
    GdtfExtractOptions enough;
    enough.limits.maxTotalBytes = 100000;
    fs::remove_all(out);
    fs::create_directories(out);
    EXPECT_TRUE(ExtractGdtfArchive(big.string(), out.string(), enough));
    EXPECT_EQ(fs::file_size(out / "models" / "b.bin"), 3000u);
    // Unpacked files can be read and written by the owner alone, and none is executable.
    EXPECT_EQ(fs::status(out / "models" / "b.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The child's body: loads one type and ends the process normally (its exit
// runs the cache's destructor). Runs as a program of its own: a fork of a
// process whose other threads hold locks cannot exit cleanly.
TEST(GdtfCacheChild, LoadsOneTypeAndExits) {
    const char* archive = std::getenv("CORVALUME_GDTF_CACHE_CHILD_ARCHIVE");
    // The variable is set only by the parent test, so an ordinary run of the whole program skips
    // this one.
    if (!archive || !*archive) {
        GTEST_SKIP() << "runs only as the child process of GdtfCacheTest.ScratchFoldersGoAtExit";
    }
    // The order counts: the load on the left makes the scratch folder that the right side then
    // expects to find. Without that check the parent could not tell a removed folder from one that
    // never existed.
    const bool loaded =
        GetGdtfFixtureTypeName(archive) == "Test Type" && gdtftest::ListGdtfScratchFolders().size() == 1;
    // Exit runs the destructors of static objects, which is the behaviour under test. Code 3 sets
    // a failed check apart from the 1 that a failing gtest run returns.
    std::exit(loaded ? 0 : 3);
}

TEST_F(GdtfCacheTest, ScratchFoldersGoAtExit) {
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", MinimalDescription()}});
    // Set in this process and handed on through environ; it must stay set until the child has been
    // started.
    testsupport::ScopedEnv childArchive("CORVALUME_GDTF_CACHE_CHILD_ARCHIVE", path.string());
    // On Linux this link leads to the running program, so the child is the same test binary
    // whatever name or folder it was started from.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=GdtfCacheChild.LoadsOneTypeAndExits";
    // The list needs the closing null. The casts are there because posix_spawn takes non-const
    // pointers, though it does not change the strings; both strings must outlive the call.
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The error number is the return value and not errno, so zero is the only sign of success.
    const int rc = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot start the child process";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent has loaded nothing itself, so a folder found here could only be one the child
    // left behind.
    EXPECT_TRUE(ScratchFolders().empty());
}

TEST_F(GdtfCacheTest, MissingArchiveReportsOnTheConsole) {
    std::vector<std::string> lines;
    console_sink::ScopedHandler record([&](const std::string& line) { lines.push_back(line); });
    const std::string missing = (dir_ / "gone.gdtf").string();
    EXPECT_FALSE(ExtractGdtfArchive(missing, dir_.path().string()));
    // Comparing the whole vector also proves that the message is printed once and that nothing
    // else comes with it.
    EXPECT_EQ(lines, std::vector<std::string>{"GDTF: cannot open " + missing});
}

// The scope unpacks on construction and removes its folder on destruction. Whoever wants to keep
// the folder takes the path out of the scope and from then on has to remove it with
// RemoveGdtfFolder.
TEST_F(GdtfCacheTest, ScopeRemovesItsFolderUnlessTakenOver) {
    const fs::path path = WriteArchive("Spot.gdtf", {{"description.xml", MinimalDescription()}});
    std::string kept;
    {
        GdtfExtractionScope scope(path.string());
        EXPECT_TRUE(scope.extracted);
        EXPECT_EQ(fs::path(scope.extractionFolder).filename().string().rfind("GDTF_", 0), 0u);
        EXPECT_TRUE(fs::exists(fs::path(scope.extractionFolder) / "description.xml"));
    }
    EXPECT_TRUE(ScratchFolders().empty());
    {
        GdtfExtractionScope scope(path.string());
        kept = std::move(scope.extractionFolder);
        // A string that was moved from may still hold text, so it is emptied explicitly; otherwise
        // the destructor could remove the folder that has just been taken over.
        scope.extractionFolder.clear();
    }
    EXPECT_TRUE(fs::exists(kept));
    RemoveGdtfFolder(kept);
    EXPECT_FALSE(fs::exists(kept));
    {
        // A failed extraction does not throw but shows in the flag, and the folder made for it
        // must still go away with the scope.
        GdtfExtractionScope failed((dir_ / "gone.gdtf").string());
        EXPECT_FALSE(failed.extracted);
    }
    EXPECT_TRUE(ScratchFolders().empty());
}

// A name is read as UTF-8 if it is flagged so or happens to be valid UTF-8, and as code page 437
// otherwise. In that page byte 0x82 is "é", so the third file must appear on disk with the two
// UTF-8 bytes C3 A9.
TEST_F(GdtfCacheTest, EntryNamesDecodeIndependentlyOfTheLocale) {
    // "é" flagged as UTF-8, unflagged but valid UTF-8, and as code page 437.
    const fs::path path = WriteArchive("Names.gdtf", {{"description.xml", MinimalDescription()},
                                                      {"models/\xc3\xa9-flag.3ds", "1", false, true},
                                                      {"models/\xc3\xa9-plain.3ds", "2"},
                                                      {"models/\x82-cp437.3ds", "3"}});
    const fs::path out = dir_ / "names";
    fs::create_directories(out);
    ASSERT_TRUE(ExtractGdtfArchive(path.string(), out.string()));
    EXPECT_TRUE(fs::exists(out / "models" / "\xc3\xa9-flag.3ds"));
    EXPECT_TRUE(fs::exists(out / "models" / "\xc3\xa9-plain.3ds"));
    EXPECT_TRUE(fs::exists(out / "models" / "\xc3\xa9-cp437.3ds"));

    // A lone 0x80 cannot start a UTF-8 character, so the whole name falls back to code page 437,
    // where the three bytes stand for Ç, ß and ■.
    EXPECT_EQ(DecodeZipEntryName("\x80\xe1\xfe", false), "\xc3\x87\xc3\x9f\xe2\x96\xa0");
    EXPECT_EQ(DecodeZipEntryName("plain/ascii.txt", false), "plain/ascii.txt");
    // These three bytes are valid UTF-8 for the euro sign and are kept as they are, although the
    // name carries no flag.
    EXPECT_EQ(DecodeZipEntryName("\xe2\x82\xac", false), "\xe2\x82\xac");
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xe2\x82"));      // truncated
    EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x8e\xad"));
}

}  // namespace

namespace {

// A name far beyond any real one is cut to 4 KiB and a description to 4 MiB
// (on a whole UTF-8 character), each with a warning naming the element and
// the file; a long note within its cap stays whole, as do the other readers'
// views of the type.
TEST_F(GdtfCacheTest, OverlongTextsAreCutWithAWarningNamingTheElement) {
    // Twice the cap of 4096 gives the 8192 bytes quoted in the first warning; the description is
    // 100 bytes over its cap of 4194304, hence 4194404 in the second.
    const std::string name(2 * kMaxNameTextBytes, 'N');
    const std::string description(kMaxNoteTextBytes + 100, 'd');
    // One MiB is far above the cap for names but below the one for notes, so it shows that a
    // revision text is measured as a note.
    const std::string revision(1u << 20, 'r');
    // 4095 letters and a two-byte "é" make 4097 bytes. Cutting at 4096 would split the "é", so the
    // cut moves back to 4095, the number the third warning must give.
    const std::string modeName = std::string(kMaxNameTextBytes - 1, 'm') + "\xC3\xA9";
    const std::string text = gdtftest::GdtfDescription(
        "Name=\"" + name + "\" Description=\"" + description + "\"",
        "<Revisions><Revision Text=\"" + revision + "\"/></Revisions><DMXModes><DMXMode Name=\"" + modeName +
            "\"><DMXChannels><DMXChannel Offset=\"1\"><LogicalChannel Attribute=\"Dimmer\"/></DMXChannel>"
            "</DMXChannels></DMXMode></DMXModes>");
    const fs::path path = WriteArchive("Long.gdtf", {{"description.xml", text, true}});
    std::vector<console_sink::Line> lines;
    // Naming LineHandler picks the kind of handler that receives the level along with the text,
    // which the filter for warnings below needs.
    const console_sink::ScopedHandler record(
        console_sink::LineHandler([&](const console_sink::Line& line) { lines.push_back(line); }));
    std::lock_guard<std::recursive_mutex> lock(GdtfCache::Instance().mutex);
    GdtfCacheEntry* entry = GetOrLoadGdtf(path.string());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fixtureTypeName, name.substr(0, kMaxNameTextBytes));
    EXPECT_EQ(entry->modeNames, std::vector<std::string>{modeName.substr(0, kMaxNameTextBytes - 1)});
    // The parsed tree itself holds the shortened text, so code that reads the element directly
    // gets the cut value too.
    EXPECT_EQ(std::strlen(entry->fixtureType->Attribute("Description")), kMaxNoteTextBytes);
    const tinyxml2::XMLElement* revisionRead = entry->fixtureType->FirstChildElement("Revisions")->FirstChildElement();
    EXPECT_EQ(revisionRead->Attribute("Text"), revision);

    // A long name is quoted by its first 60 bytes.
    const std::string prefix = "GDTF " + path.string() + ": the ";
    const std::string type = "FixtureType \"" + std::string(60, 'N') + "...\"";
    // The order is part of the check: the type's Name, then its Description, then the mode. The
    // revision must not appear at all.
    const std::vector<std::string> expected = {
        prefix + "Name of " + type + " is 8192 bytes long; only its first 4096 bytes are read.",
        prefix + "Description of " + type + " is 4194404 bytes long; only its first 4194304 bytes are read.",
        prefix + "Name of DMXMode \"" + std::string(60, 'm') +
            "...\" is 4097 bytes long; only its first 4095 bytes are read.",
    };
    std::vector<std::string> warnings;
    // Only warnings are compared, so lines of other levels may be printed without breaking the
    // test.
    for (const console_sink::Line& line : lines)
        if (line.level == Logger::WARN)
            warnings.push_back(line.text);
    EXPECT_EQ(warnings, expected);

    GdtfMetadata metadata;
    // The metadata reader is a second way to the same text and must apply the same cap as the
    // cache entry.
    ASSERT_TRUE(ReadGdtfMetadata(path.string(), metadata));
    EXPECT_EQ(metadata.description.size(), kMaxNoteTextBytes);
}

}  // namespace
