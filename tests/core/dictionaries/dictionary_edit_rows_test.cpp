// The dictionary editor's rows without a window: colour texts, the same-file
// rule, row signatures, bringing files into the library and the save plans.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "tests/core/dictionaries/dictionary_test_library.h"
#include "test_support.h"

namespace fs = std::filesystem;
using dictionarytest::DictionaryLibraryTest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Rows, results and conflict questions carry paths as UTF-8 strings, while the tests build them as
// fs::path; this bridges the two.
std::string U(const fs::path& path) { return PathToUtf8String(path); }

// The names of the files in a folder.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    // With an error code the iterator does not throw on a missing folder but starts at its end, so
    // a folder that was never created lists as empty.
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// A chooser that must not be asked.
std::optional<LibraryCopyPolicy> NeverAsked(const std::string& source, const std::string& destination) {
    // ADD_FAILURE marks the test failed without leaving it, so the empty answer below still has to
    // be returned; the caller treats it as a cancelled conflict.
    ADD_FAILURE() << "conflict question for " << source << " -> " << destination;
    return std::nullopt;
}

}  // namespace

// Two kinds of "no colour" are kept apart: blank text is valid and gives an empty string, while
// nullopt means the text is not a colour. One leading # is optional and spaces go even between the
// digits, so "#AA BB CC" gives "#AABBCC"; three or eight digits are refused.
TEST(DictionaryEditColours, NormalizeColourHex) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a1b2c3", "#A1B2C3"}, {" #a1b2c3 ", "#A1B2C3"}, {"#AA BB CC", "#AABBCC"},    {"", ""},
        {"   ", ""},           {"#abc", std::nullopt},   {"##a1b2c3", std::nullopt},  {"#12345G", std::nullopt},
        {"red", std::nullopt}, {"#12", std::nullopt},    {"#a1b2c3d4", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NormalizeColourHex(text), expected) << "'" << text << "'";
    }
    EXPECT_EQ(FormatInvalidColourMessage(3, "#12"), "Invalid color in row 3: '#12'\nExpected #RRGGBB.");
}

// Two paths count as the same library file when their file names agree, even in different folders,
// or when they lead to one file on disk. An empty path matches nothing.
TEST(DictionaryEditFiles, SameLibraryFileAndNames) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"", "/a/x.gdtf", false},
        {"/a/x.gdtf", "", false},
        {"/a/b/../x.gdtf", "/a/./x.gdtf", true},
        {"/media/drive/x.gdtf", "/home/u/library/fixtures/x.gdtf", true},  // a file and its library copy
        {"C:\\gdtf\\x.gdtf", "/lib/x.gdtf", true},
        {"/a/x.gdtf", "/a/y.gdtf", false},
    };
    // The paths in this table are plain text that need not exist, so these answers rest on the
    // names. The backslash case needs "\" to count as a separator on every platform.
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(IsSameLibraryFile(a, b), same) << a << " / " << b;
    }
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "real.gdtf", "x"));
    // The names differ here, so only following the link can make the two paths equal.
    fs::create_symlink(dir / "real.gdtf", dir / "other-name.gdtf");
    EXPECT_TRUE(IsSameLibraryFile(U(dir / "real.gdtf"), U(dir / "other-name.gdtf")));

    EXPECT_EQ(FileReferenceName("C:\\gdtf\\Spot 1.gdtf"), "Spot 1.gdtf");
    EXPECT_EQ(FileReferenceName("/lib/fixtures/wash.gdtf"), "wash.gdtf");
    EXPECT_EQ(FileReferenceStem("/lib/trusses/box truss.3ds"), "box truss");
    // The accepted extensions depend on the page, and their case does not matter: .3ds is refused
    // for fixtures although the truss test below takes it in.
    EXPECT_TRUE(HasLibraryFileExtension(DictionaryPage::Fixtures, "/a/X.GDTF"));
    EXPECT_FALSE(HasLibraryFileExtension(DictionaryPage::Fixtures, "/a/x.3ds"));
    EXPECT_FALSE(HasLibraryFileExtension(DictionaryPage::Fixtures, "/etc/passwd"));
    EXPECT_TRUE(HasLibraryFileExtension(DictionaryPage::Trusses, "/a/x.Glb"));
    EXPECT_FALSE(HasLibraryFileExtension(DictionaryPage::Trusses, "/a/x.sh"));
    // The literals are split because a hex escape takes in every hex digit that follows, and the
    // "A" would become part of \xff or \xBD. The stray byte FF turns into the replacement
    // character EF BF BD, while the valid pair C3 A9 stays as it is.
    EXPECT_EQ(Utf8ForDisplay("Spot \xff"
                             "A \xc3\xa9"),
              "Spot \xEF\xBF\xBD"
              "A \xc3\xa9");
}

// The existence check must answer false instead of throwing when the file system reports an error,
// since the throwing overloads of std::filesystem would raise one for the cases below.
TEST(DictionaryEditFiles, UnexaminablePathsCountAsMissing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "locked/inner/x.gdtf", "x"));
    EXPECT_TRUE(ReferencedFileExists(U(dir / "locked/inner/x.gdtf")));
    EXPECT_FALSE(ReferencedFileExists(""));
    EXPECT_FALSE(ReferencedFileExists(U(dir / "absent.gdtf")));
    // A file "inside" a regular file gives ENOTDIR rather than not-found.
    ASSERT_TRUE(WriteFileBytes(dir / "plain", "x"));
    EXPECT_NO_THROW(EXPECT_FALSE(ReferencedFileExists(U(dir / "plain" / "x.gdtf"))));
    // Root passes permission checks, so the file would still be found and the expectation would
    // fail; the step is left out then.
    if (::geteuid() != 0) {
        fs::permissions(dir / "locked", fs::perms::none);
        EXPECT_NO_THROW(EXPECT_FALSE(ReferencedFileExists(U(dir / "locked/inner/x.gdtf"))));
        // Access is given back so that the folder can be entered and removed again afterwards.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

// The loaded lists run in parallel: index i of rows, exists and stored describes one entry. Names
// sort by byte value, so "B" comes before "a" and "b", and names differing only in case stay
// separate.
TEST(DictionaryEditRows, LoadOrderAndSignatures) {
    testsupport::TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.gdtf", "a"));
    FixtureDictionary dictionary;
    // The entry's fields are file, mode, category, colour, import time and hash, in that order.
    dictionary["b"] = {U(dir / "a.gdtf"), "M", "Spot", "#AABBCC", "", ""};
    dictionary["B"] = {U(dir / "a.gdtf"), "", "", "", "", ""};
    dictionary["a"] = {U(dir / "gone.gdtf"), "", "", "", "", ""};
    dictionary["no file"] = {"", "Mode 1", "Wash", "", "", ""};
    const FixtureTableLoad load = BuildFixtureTableRows(dictionary);
    ASSERT_EQ(load.rows.size(), 3u);
    EXPECT_EQ(load.rows[0].name, "B");
    EXPECT_EQ(load.rows[1].name, "a");
    EXPECT_EQ(load.rows[2].name, "b");
    // An entry whose file is gone still gets a row, marked false here. Only an entry with no file
    // at all is kept out of the rows and handed back in withoutFile.
    EXPECT_EQ(load.exists, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(load.withoutFile.count("no file"), 1u);
    ASSERT_EQ(load.stored.size(), 3u);
    EXPECT_EQ(load.stored[2].entry.category, "Spot");

    // Only savable rows sign; the missing "a" does not.
    std::vector<FixtureTableRow> rows = load.rows;
    // A signature joins name, file, mode and colour with newlines, so "B" with neither mode nor
    // colour ends in two of them. The category is not part of it.
    const std::vector<std::string> baseline = CollectFixtureRowSignatures(rows);
    EXPECT_EQ(baseline, (std::vector<std::string>{"B\n" + U(dir / "a.gdtf") + "\n\n",
                                                  "b\n" + U(dir / "a.gdtf") + "\nM\n#AABBCC"}));
    struct Edit {
        const char* what;
        std::function<void(std::vector<FixtureTableRow>&)> apply;
        bool changed;
    };
    // The indexes follow the load order: r[0] is "B", r[1] the missing "a" and r[2] is "b".
    // Deleting r[1] changes nothing because it never had a signature, and a new category does not
    // show in one.
    const std::vector<Edit> edits = {
        {"category only", [](auto& r) { r[2].category = "Wash"; }, false},
        {"delete the missing row", [](auto& r) { r.erase(r.begin() + 1); }, false},
        {"rename", [](auto& r) { r[0].name = "C"; }, true},
        {"mode", [](auto& r) { r[2].mode = "N"; }, true},
        {"colour", [](auto& r) { r[2].colour = "#000000"; }, true},
        {"delete a savable row", [](auto& r) { r.erase(r.begin()); }, true},
        {"add a row",
         [&](auto& r) {
             r.push_back({"new", U(dir / "a.gdtf"), "", "", ""});
         },
         true},
        {"empty the name", [](auto& r) { r[0].name.clear(); }, true},
    };
    for (const Edit& edit : edits) {
        // Each edit starts from a fresh copy, so that one edit's change cannot hide or cause the
        // next one's result.
        std::vector<FixtureTableRow> edited = rows;
        edit.apply(edited);
        EXPECT_EQ(IsRowSignatureListChanged(CollectFixtureRowSignatures(edited), baseline), edit.changed) << edit.what;
    }

    // Trusses follow the same rules with less data: sorted by name, missing files marked, and a
    // signature of name and path only.
    TrussDictionary trusses{{"T2", U(dir / "a.gdtf")}, {"T1", U(dir / "gone.3ds")}};
    const TrussTableLoad trussLoad = BuildTrussTableRows(trusses);
    ASSERT_EQ(trussLoad.rows.size(), 2u);
    EXPECT_EQ(trussLoad.rows[0].name, "T1");
    EXPECT_EQ(trussLoad.exists, (std::vector<bool>{false, true}));
    EXPECT_EQ(CollectTrussRowSignatures(trussLoad.rows), (std::vector<std::string>{"T2\n" + U(dir / "a.gdtf")}));
}

// Gives the tests one folder inside the library and one apart from it. The name passed to Outside
// may hold a subfolder, which allows two outside files with the same file name.
class DictionaryEditLibrary : public DictionaryLibraryTest {
protected:
    fs::path Library() const { return writable / "fixtures"; }
    fs::path Outside(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / "outside" / name;
        // An ASSERT macro returns without a value, so it cannot be used in a function that returns
        // a path.
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
};

TEST_F(DictionaryEditLibrary, FilesComeIntoTheLibrary) {
    // Outside the library: copied into "fixtures".
    const fs::path outside = Outside("spot.gdtf", "spot bytes");
    // Passing NeverAsked makes any question a failure, so each call in this test must be settled
    // without the user.
    LibraryFileResult result = EnsureFileInLibrary(U(outside), "fixtures", NeverAsked);
    ASSERT_EQ(result.status, LibraryFileStatus::Ok);
    EXPECT_EQ(fs::path(result.path), Library() / "spot.gdtf");
    EXPECT_EQ(ReadFileBytes(Library() / "spot.gdtf"), "spot bytes");
    // The hash is taken over the content, so the source and its library copy share one value.
    EXPECT_EQ(result.sha256, ComputeFileSha256(outside).value());

    // Already there: reused without a question, nothing copied.
    const auto before = fs::last_write_time(Library() / "spot.gdtf");
    result = EnsureFileInLibrary(U(Library() / "spot.gdtf"), "fixtures", NeverAsked);
    ASSERT_EQ(result.status, LibraryFileStatus::Ok);
    EXPECT_EQ(fs::path(result.path), Library() / "spot.gdtf");
    EXPECT_EQ(result.sha256, ComputeFileSha256(outside).value());
    // A rewrite with the same bytes would pass a content check; the unchanged write time shows
    // that the file was not written at all.
    EXPECT_EQ(fs::last_write_time(Library() / "spot.gdtf"), before);

    // An identical namesake elsewhere: reused too.
    result = EnsureFileInLibrary(U(Outside("copy/spot.gdtf", "spot bytes")), "fixtures", NeverAsked);
    // The source is another path with the same name, but equal bytes leave nothing to decide, so
    // the library's file serves for it.
    EXPECT_EQ(result.status, LibraryFileStatus::Ok);
    EXPECT_EQ(Listing(Library()).count("spot.gdtf"), 1u);

    // Missing source.
    EXPECT_EQ(EnsureFileInLibrary(U(dir / "gone.gdtf"), "fixtures", NeverAsked).status, LibraryFileStatus::Missing);
}

TEST_F(DictionaryEditLibrary, ALinkedLibraryFolderIsTheSameLibrary) {
    ASSERT_TRUE(WriteFileBytes(writable / "fixtures/wash.gdtf", "wash"));
    fs::create_directory_symlink(writable, dir / "linked");
    // From here the library is reached through the link while the source below is named through
    // the real folder. The two path texts differ for one file, which must not be taken for a file
    // from outside.
    testsupport::ScopedEnv linked("CORVALUME_LIBRARY_PATH", (dir / "linked").string());
    const LibraryFileResult result = EnsureFileInLibrary(U(writable / "fixtures/wash.gdtf"), "fixtures", NeverAsked);
    ASSERT_EQ(result.status, LibraryFileStatus::Ok);
    // Copying a file onto itself could fail or empty it, so the bytes are checked as well as the
    // status.
    EXPECT_EQ(ReadFileBytes(writable / "fixtures/wash.gdtf"), "wash");
    EXPECT_EQ(Listing(writable / "fixtures").count("wash.gdtf"), 1u);
    // The result may be spelled through either folder, hence a comparison by file and not by text.
    EXPECT_TRUE(IsSameLibraryFile(result.path, U(writable / "fixtures/wash.gdtf")));
}

TEST_F(DictionaryEditLibrary, NamesakesWithOtherContentAsk) {
    ASSERT_TRUE(WriteFileBytes(Library() / "spot.gdtf", "old bytes"));
    const fs::path outside = Outside("spot.gdtf", "new bytes");
    const std::string sha = ComputeFileSha256(outside).value();

    std::vector<std::pair<std::string, std::string>> asked;
    // Builds a chooser that records each question and gives a fixed answer. The policy is captured
    // by value because the parameter is gone once the outer lambda returns; the list outlives the
    // calls and is shared by reference.
    const auto answer = [&](std::optional<LibraryCopyPolicy> policy) {
        return [&asked, policy](const std::string& source, const std::string& destination) {
            asked.emplace_back(source, destination);
            return policy;
        };
    };
    LibraryFileResult result = EnsureFileInLibrary(U(outside), "fixtures", answer(LibraryCopyPolicy::Rename));
    ASSERT_EQ(result.status, LibraryFileStatus::Ok);
    ASSERT_EQ(asked.size(), 1u);
    // The question names the destination that is already taken, not the new name a rename would
    // lead to.
    EXPECT_EQ(asked[0], std::make_pair(U(outside), U(Library() / "spot.gdtf")));
    // The new name is the stem, an underscore, the first eight hex digits of the source's hash and
    // the extension, so the same content gets the same name again.
    EXPECT_EQ(fs::path(result.path), Library() / ("spot_" + sha.substr(0, 8) + ".gdtf"));
    EXPECT_TRUE(std::regex_match(fs::path(result.path).filename().string(), std::regex("spot_[0-9a-f]{8}\\.gdtf")));
    EXPECT_EQ(ReadFileBytes(Library() / "spot.gdtf"), "old bytes");

    // The renamed copy from the step above does not settle the matter: the plain name still holds
    // other bytes, so the question comes again, and an empty answer leaves the library as it was.
    result = EnsureFileInLibrary(U(outside), "fixtures", answer(std::nullopt));
    EXPECT_EQ(result.status, LibraryFileStatus::ConflictCancelled);
    EXPECT_EQ(ReadFileBytes(Library() / "spot.gdtf"), "old bytes");

    // Overwriting has to come last. Once spot.gdtf holds the new bytes the two files are
    // identical, and no further question would be asked.
    result = EnsureFileInLibrary(U(outside), "fixtures", answer(LibraryCopyPolicy::Overwrite));
    ASSERT_EQ(result.status, LibraryFileStatus::Ok);
    EXPECT_EQ(fs::path(result.path), Library() / "spot.gdtf");
    EXPECT_EQ(ReadFileBytes(Library() / "spot.gdtf"), "new bytes");
    EXPECT_EQ(asked.size(), 3u);
}

// One save with a row for each outcome: saved, missing file, cancelled conflict, wrong file type,
// no name, and a name used twice.
TEST_F(DictionaryEditLibrary, FixtureSavePlan) {
    const fs::path spot = Outside("spot.gdtf", "spot");
    const fs::path wash = Outside("wash.gdtf", "wash");
    const fs::path script = Outside("run.sh", "#!/bin/sh");
    ASSERT_TRUE(WriteFileBytes(Library() / "conflict.gdtf", "library version"));
    const fs::path conflict = Outside("conflict.gdtf", "other version");

    const FixtureDictionaryEntry storedMissing{"/media/unplugged/gone.gdtf", "M1", "Spot", "#112233",
                                               "2020-01-01T00:00:00Z",       "abc"};
    const FixtureDictionaryEntry storedConflict{U(Library() / "conflict.gdtf"), "", "", "", "2020-01-01T00:00:00Z", ""};
    // A row is name, file, mode, category and colour, so from the third field on its values sit
    // one place later than in a dictionary entry.
    std::vector<FixtureTableRow> rows = {
        {"Spot", U(spot), "Mode 1", "haze", " #a1b2c3 "},
        {"Gone", storedMissing.file, "M1", "Spot", "#112233"},
        {"Conflict", U(conflict), "", "", ""},
        {"Script", U(script), "", "", ""},
        {"", U(wash), "", "", ""},
        {"Spot", U(wash), "Mode 2", "Wash", ""},
    };
    // Slot i belongs to rows[i]. An empty slot means the row has no earlier entry to fall back on,
    // as for "Script".
    std::vector<std::optional<StoredFixtureEntry>> stored(rows.size());
    stored[1] = StoredFixtureEntry{"Gone", storedMissing};
    stored[2] = StoredFixtureEntry{"Conflict", storedConflict};
    FixtureDictionary withoutFile;
    withoutFile["Only mode"] = {"", "Mode 9", "", "", "", ""};

    int questions = 0;
    // The empty optional cancels. Only "Conflict" meets a library file with the same name and
    // other bytes, so the count must end at one.
    const FixtureSavePlan plan = PlanFixturesSave(rows, stored, withoutFile, [&](const auto&, const auto&) {
        ++questions;
        return std::optional<LibraryCopyPolicy>();
    });
    // Rows that cannot be saved do not make the plan fail; they are listed in unsaved and the
    // others go ahead.
    ASSERT_TRUE(plan.ok);
    EXPECT_EQ(questions, 1);
    // Of the two "Spot" rows one entry, the later one.
    ASSERT_EQ(plan.dictionary.count("Spot"), 1u);
    // The later row replaces the earlier one whole, with file, mode and category all taken from it
    // and nothing merged.
    const FixtureDictionaryEntry& saved = plan.dictionary.at("Spot");
    EXPECT_EQ(fs::path(saved.file), Library() / "wash.gdtf");
    EXPECT_EQ(saved.mode, "Mode 2");
    EXPECT_EQ(saved.category, "Wash");
    EXPECT_TRUE(std::regex_match(saved.imported_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_TRUE(std::regex_match(saved.sha256, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(saved.sha256, ComputeFileSha256(wash).value());
    // The missing file and the cancelled conflict keep their stored entries.
    EXPECT_EQ(plan.dictionary.at("Gone"), storedMissing);
    // The whole entry is compared, so the old import time and the empty hash must survive rather
    // than be filled in anew.
    EXPECT_EQ(plan.dictionary.at("Conflict"), storedConflict);
    // Entries without a file have no row, so they reach the new dictionary only through the
    // withoutFile argument.
    EXPECT_EQ(plan.dictionary.at("Only mode").mode, "Mode 9");
    // A file of another kind is never copied and has no entry to keep.
    EXPECT_EQ(plan.dictionary.count("Script"), 0u);
    // spot.gdtf is here although no entry refers to it: the first "Spot" row's file was copied
    // before the later row took over the name.
    EXPECT_EQ(Listing(Library()), (std::set<std::string>{"conflict.gdtf", "spot.gdtf", "wash.gdtf"}));
    // The list keeps the row order. The row without a name is neither saved nor reported.
    ASSERT_EQ(plan.unsaved.size(), 3u);
    EXPECT_EQ(plan.unsaved[0].name, "Gone");
    // The kept flag tells whether the stored entry stays in the dictionary, which is so for "Gone"
    // but not for "Script".
    EXPECT_TRUE(plan.unsaved[0].kept);
    EXPECT_EQ(plan.unsaved[1].name, "Conflict");
    EXPECT_EQ(plan.unsaved[2].name, "Script");
    EXPECT_FALSE(plan.unsaved[2].kept);
    const std::string warning = FormatUnsavedRowsMessage(plan.unsaved);
    EXPECT_NE(warning.find("- Gone (file not found: /media/unplugged/gone.gdtf)"), std::string::npos) << warning;
    EXPECT_NE(warning.find("- Script (not a file the library holds: "), std::string::npos) << warning;
    EXPECT_TRUE(FormatUnsavedRowsMessage({}).empty());

    // The first of the two "Spot" rows had its category and colour normalised.
    rows.pop_back();
    // Only the last row was removed, so the remaining five still line up with their slots in
    // stored.
    const FixtureSavePlan first =
        PlanFixturesSave(rows, stored, {}, [](const auto&, const auto&) { return std::optional<LibraryCopyPolicy>(); });
    ASSERT_TRUE(first.ok);
    // The typed category "haze" is saved as "Smoke", and " #a1b2c3 " as "#A1B2C3".
    EXPECT_EQ(first.dictionary.at("Spot").category, "Smoke");
    EXPECT_EQ(first.dictionary.at("Spot").color, "#A1B2C3");
    // The plan holds only what its arguments supply: with an empty withoutFile the entry from the
    // first plan is gone.
    EXPECT_EQ(first.dictionary.count("Only mode"), 0u);
}

// Rows "A" and "B" could be saved and stand before the faulty "C", so a save that checked colours
// row by row while copying would already have brought in two files.
TEST_F(DictionaryEditLibrary, InvalidColourStopsTheSaveBeforeAnyCopy) {
    const std::vector<FixtureTableRow> rows = {
        {"A", U(Outside("a.gdtf", "a")), "", "", "#aabbcc"},
        {"B", U(Outside("b.gdtf", "b")), "", "", ""},
        {"C", U(Outside("c.gdtf", "c")), "", "", "#12"},
        {"D", U(dir / "gone.gdtf"), "", "", "not checked: missing file"},
    };
    const FixtureSavePlan plan =
        PlanFixturesSave(rows, std::vector<std::optional<StoredFixtureEntry>>(rows.size()), {}, NeverAsked);
    EXPECT_FALSE(plan.ok);
    // Row numbers count from one for the message: "C" has index 2. The text is handed back as it
    // was typed.
    EXPECT_EQ(plan.invalidColourRow, 3);
    EXPECT_EQ(plan.invalidColourText, "#12");
    EXPECT_TRUE(Listing(Library()).empty());
}

// A .3ds model ends up as two files in the library, the model itself and a .gdtf beside it, and
// the dictionary entry points to the .gdtf.
TEST_F(DictionaryEditLibrary, TrussSavePlan) {
    const fs::path model = dir / "outside/box truss.3ds";
    ASSERT_TRUE(WriteFileBytes(model, "3ds bytes"));
    const fs::path other = dir / "outside/notes.txt";
    ASSERT_TRUE(WriteFileBytes(other, "text"));
    const std::vector<TrussTableRow> rows = {
        {"box truss", U(model)},
        {"Gone", U(dir / "gone.gdtf")},
        {"Notes", U(other)},
    };
    std::vector<std::optional<StoredTrussEntry>> stored(rows.size());
    // The stored name differs in case from the row's "Gone" on purpose, to show which of the two a
    // kept entry goes by.
    stored[1] = StoredTrussEntry{"GONE", U(dir / "gone.gdtf")};
    const TrussSavePlan plan = PlanTrussesSave(rows, stored, NeverAsked);
    // The check is fatal because at() below would throw without the entry; the unsaved list is
    // printed to give the reason.
    ASSERT_EQ(plan.dictionary.count("box truss"), 1u) << FormatUnsavedRowsMessage(plan.unsaved);
    EXPECT_EQ(fs::path(plan.dictionary.at("box truss")), writable / "trusses/box truss.gdtf");
    EXPECT_TRUE(fs::exists(writable / "trusses/box truss.3ds"));
    EXPECT_TRUE(fs::exists(writable / "trusses/box truss.gdtf"));
    // A kept entry goes back under its stored name, "GONE", not under the name in the row.
    EXPECT_EQ(plan.dictionary.at("GONE"), U(dir / "gone.gdtf"));
    EXPECT_EQ(plan.dictionary.count("Notes"), 0u);
    EXPECT_FALSE(fs::exists(writable / "trusses/notes.txt"));
    EXPECT_EQ(plan.unsaved.size(), 2u);
}

TEST_F(DictionaryEditLibrary, CategoryWrite) {
    ASSERT_TRUE(WriteFileBytes(Library() / "spot.gdtf", "spot"));
    FixtureDictionary dictionary;
    dictionary["Spot A"] = {U(Library() / "spot.gdtf"), "", "Wash", "", "", ""};
    dictionary["Spot B"] = {U(Library() / "spot.gdtf"), "", "", "", "", ""};
    ASSERT_TRUE(SaveUserFixturesDictionary(dictionary));
    std::string error;
    // A name the dictionary does not have is passed over: the call still succeeds and adds no
    // entry for it.
    ASSERT_TRUE(SetFixturesDictionaryCategory({"Spot A", "Not there"}, "Spot", error)) << error;
    const FixtureDictionary read = LoadFixturesDictionary().value();
    EXPECT_EQ(read.at("Spot A").category, "Spot");
    // Both entries use the same file, but the category is set by entry name, so "Spot B" keeps its
    // empty one.
    EXPECT_EQ(read.at("Spot B").category, "");
    EXPECT_EQ(read.count("Not there"), 0u);

    // A dictionary file that cannot be replaced: the write fails and says so.
    fs::remove(UserFixturesPath());
    // Writing a file below the dictionary's own path turns that path into a folder that is not
    // empty, which a file cannot replace.
    ASSERT_TRUE(WriteFileBytes(UserFixturesPath() / "blocker", "x"));
    // The installed dictionary now supplies "Spot A". If no dictionary had the name, it could be
    // passed over as above instead of leading to a write.
    ASSERT_TRUE(WriteFileBytes(installed / "fixtures/gdtf_dictionary.json",
                               dictionarytest::DictionaryText("fixtures", R"({"Spot A": {"mode": "M"}})")));
    // Cleared so that text found afterwards can only come from the failing call.
    error.clear();
    EXPECT_FALSE(SetFixturesDictionaryCategory({"Spot A"}, "Beam", error));
    EXPECT_FALSE(error.empty());
}

// The examples heading appears only when there are examples, while the errors line is always there
// with its count, followed by one line per error. The text has no newline at the end.
TEST(DictionaryEditSummary, FormatImportSummary) {
    DictionaryImportSummary summary;
    EXPECT_EQ(FormatImportSummary(summary),
              "added_count: 0\noverwritten_count: 0\nskipped_count: 0\nmissing_files_count: 0\nerrors: 0");
    summary.added_count = 3;
    summary.overwritten_count = 2;
    summary.skipped_count = 1;
    // The count is printed as given and not taken from the list: seven files are missing but two
    // are named.
    summary.missing_files_count = 7;
    summary.missing_file_examples = {"A -> a.gdtf", "B -> b.gdtf"};
    summary.errors = {"Failed to load import file: x", "second"};
    EXPECT_EQ(
        FormatImportSummary(summary),
        "added_count: 3\noverwritten_count: 2\nskipped_count: 1\nmissing_files_count: 7\n"
        "missing_file_examples:\n- A -> a.gdtf\n- B -> b.gdtf\nerrors: 2\n- Failed to load import file: x\n- second");
}
