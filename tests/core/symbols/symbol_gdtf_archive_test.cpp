// Symbol views written into GDTF archives: the entries, offsets, audit and
// revision they gain, everything else carried over byte for byte, and
// archives that must be left exactly as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/gdtf/gdtf_archive.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_gdtf_archive.h"
#include "gdtf_test_archives.h"
#include "raw_zip_writer.h"
#include "symbol_view_samples.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The apply path for one archive: model file name, entries, rewrite.
bool ApplyViews(const fs::path& path, std::string& error, std::string* modelFile = nullptr) {
    const std::string f = ReadGdtfModelFileName(path.string(), error);
    // Handed out before the check below, so the caller sees the name even when it is empty.
    if (modelFile) {
        *modelFile = f;
    }
    // An empty name is how the read reports failure; returning here keeps its error text and
    // leaves the archive unopened for writing.
    if (f.empty()) {
        return false;
    }
    // The entry names depend on the model file name alone, so applying twice addresses the same
    // four entries.
    const SymbolViewEntryNames names = MakeSymbolViewEntryNames(f);
    const SymbolViewEntrySet entries = BuildSymbolViewEntries(symboltest::FourViews(), names, error);
    return WriteSymbolViewsIntoGdtf(path.string(), entries, names, error);
}

// Every file entry (name as stored, contents) in archive order.
std::vector<std::pair<std::string, std::string>> ReadEntries(const fs::path& path) {
    GdtfArchiveEntryReader archive(path.string());
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : archive.FileNames()) {
        std::string data;
        bool whole = false;
        archive.ReadFile(GdtfArchiveEntryReader::FileKey(name), data, 1ull << 30, &whole);
        // An expectation rather than an assertion, because GoogleTest's fatal assertions cannot be
        // used in a function that returns a value. The entry is still added, with whatever was
        // read.
        EXPECT_TRUE(whole) << name;
        entries.emplace_back(name, data);
    }
    return entries;
}

// Takes the first entry that passes the description rule, whatever its case or folder. Without one
// the result is empty, and the XML parse in the calling test then fails.
std::string Description(const fs::path& path) {
    for (const auto& [name, data] : ReadEntries(path)) {
        if (IsDescriptionXmlEntry(name)) {
            return data;
        }
    }
    return {};
}

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted to make two listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A corpus archive and the model file name its description is expected to yield.
struct CorpusApply {
    const char* corpus;
    const char* modelFile;
};

class SymbolGdtfApply : public ::testing::TestWithParam<CorpusApply> {};

TEST_P(SymbolGdtfApply, AddsTheViewsAndKeepsEverythingElse) {
    CORVALUME_CORPUS_FILE_OR_SKIP(source, GetParam().corpus);
    testsupport::TempDir dir;
    const fs::path path = dir / "type.gdtf";
    // The apply rewrites the archive in place, so it works on a copy and the corpus stays as it
    // is.
    ASSERT_TRUE(gdtftest::CopyWritable(source, path));
    const auto before = ReadEntries(path);
    std::string error;
    std::string f;
    ASSERT_TRUE(ApplyViews(path, error, &f)) << error;
    EXPECT_EQ(f, GetParam().modelFile);
    // Derived again from the reported name, as the apply does it, to recognise the view entries
    // below.
    const SymbolViewEntryNames names = MakeSymbolViewEntryNames(f);
    const auto after = ReadEntries(path);

    // The old entries first, in their order, unchanged but for the
    // description and same-named symbol entries.
    std::map<std::string, std::string> added;
    // Index of the next old entry still to be met. It moves on only when the names match, so
    // reaching the old count proves that every old entry is there and in its old order, with new
    // ones allowed between or after.
    std::size_t kept = 0;
    for (const auto& [name, data] : after) {
        const std::string normalized = NormalizeArchiveEntryName(name);
        const bool isView = normalized == names.top || normalized == names.side || normalized == names.front ||
                            normalized == names.bottom;
        if (isView) {
            // Filled for replaced and newly added views alike; the map is keyed by normalized
            // name, so a size of four means four different views.
            added[normalized] = data;
        }
        if (kept < before.size() && before[kept].first == name) {
            // The description gains offsets, audit and revision, and a view of the same name gets
            // new contents, so for these only the name and place are compared.
            if (!isView && !IsDescriptionXmlEntry(name)) {
                EXPECT_EQ(data, before[kept].second) << name;
            }
            ++kept;
        }
    }
    EXPECT_EQ(kept, before.size());
    EXPECT_EQ(added.size(), 4u);
    EXPECT_TRUE(gdtftest::UnzipTestPasses(path));

    // The element pointers taken below belong to this document and are valid only as long as it
    // lives.
    tinyxml2::XMLDocument doc;
    const std::string description = Description(path);
    ASSERT_EQ(doc.Parse(description.data(), description.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* fixtureType = FindSymbolFixtureType(doc);
    ASSERT_NE(fixtureType, nullptr);
    const tinyxml2::XMLElement* model = ChooseSymbolModel(fixtureType);
    ASSERT_NE(model, nullptr);
    // Offsets are minus the views' minima: top (-100, -50), side (-50, 0), front (-100, 0).
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGOffsetX"), 100.0f);
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGOffsetY"), 50.0f);
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGSideOffsetX"), 50.0f);
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGSideOffsetY"), 0.0f);
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGFrontOffsetX"), 100.0f);
    EXPECT_FLOAT_EQ(model->FloatAttribute("SVGFrontOffsetY"), 0.0f);
    // Collects, in document order, the texts of the revisions whose ModifiedBy equals the
    // application's name and version exactly, so a new version number has to be entered here too.
    // A type without a Revisions element gives an empty list.
    const auto ownRevisions = [](const tinyxml2::XMLElement* type) {
        std::vector<std::string> texts;
        const tinyxml2::XMLElement* revisions = type->FirstChildElement("Revisions");
        for (auto* r = revisions ? revisions->FirstChildElement("Revision") : nullptr; r;
             r = r->NextSiblingElement("Revision")) {
            // A missing attribute comes back as a null pointer, from which a std::string must not
            // be built.
            if (std::string(r->Attribute("ModifiedBy") ? r->Attribute("ModifiedBy") : "") == "Corvalume 1.0.0") {
                texts.push_back(r->Attribute("Text") ? r->Attribute("Text") : "");
            }
        }
        return texts;
    };
    // Comparing the whole list also proves that one apply adds a single revision.
    EXPECT_EQ(ownRevisions(fixtureType),
              std::vector<std::string>{"Applied fixture SVG symbol views (top, side, front, bottom)"});
    EXPECT_EQ(gdtftest::CountChildren(fixtureType, "CorvalumeMutationAudit"), 1);
    EXPECT_EQ(fixtureType->FirstChildElement("CorvalumeMutationAudit")->IntAttribute("SchemaVersion"), 1);

    // Reads each view back through the loader, which proves that the names and the description
    // written by the apply fit what a reader looks up.
    for (SymbolViewKind kind :
         {SymbolViewKind::Top, SymbolViewKind::Side, SymbolViewKind::Front, SymbolViewKind::Bottom}) {
        SvgSymbol symbol;
        std::string readError;
        EXPECT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path.string(), kind, symbol, &readError))
            << static_cast<int>(kind) << ": " << readError;
    }

    // A second apply replaces the views in place: two revisions, one audit.
    ASSERT_TRUE(ApplyViews(path, error)) << error;
    // An unchanged entry count means that the second apply overwrote its four views and did not
    // append new ones.
    EXPECT_EQ(ReadEntries(path).size(), after.size());
    const std::string second = Description(path);
    tinyxml2::XMLDocument again;
    ASSERT_EQ(again.Parse(second.data(), second.size()), tinyxml2::XML_SUCCESS);
    // The revisions are a growing log with one more per apply, whereas the audit element is kept
    // single.
    EXPECT_EQ(ownRevisions(FindSymbolFixtureType(again)).size(), 2u);
    EXPECT_EQ(gdtftest::CountChildren(FindSymbolFixtureType(again), "CorvalumeMutationAudit"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, SymbolGdtfApply,
    ::testing::Values(CorpusApply{gdtftest::kVivaCorpus, "Beam"}, CorpusApply{gdtftest::kBoraCorpus, "A90-Base"},
                      CorpusApply{"mvrdevelopment__libMVRgdtf/generated/testGdtf.gdtf", "MyModel"}),
    [](const ::testing::TestParamInfo<CorpusApply>& info) {
        // The test name comes from the file stem alone, so archives added here need differing
        // stems.
        return testsupport::TestNameFromFileStem(info.param.corpus);
    });

// Archives that must come out of a failed apply byte for byte, with nothing
// left beside them.
struct RefusedArchive {
    std::string name;
    std::function<bool(const fs::path& path)> make;  // false: skip (corpus missing)
    // Compared with the start of the actual error only, so a case may leave out an ending that
    // varies.
    std::string expectedError;                       // "{path}" stands for the archive's path
};

// Returns false both when the corpus lacks the file and when the copy fails.
bool CopyCorpus(const char* relative, const fs::path& path) {
    const auto source = testsupport::CorpusFile(relative);
    return source && gdtftest::CopyWritable(*source, path);
}

// The models text goes in as raw XML, so a case can use character references such as the one for a
// tab.
std::string SmallDescription(const std::string& models) {
    return gdtftest::GdtfDescription("Name=\"Small\"", "<Models>" + models + "</Models>");
}

class SymbolGdtfRefused : public ::testing::TestWithParam<RefusedArchive> {};

TEST_P(SymbolGdtfRefused, LeavesTheArchiveAsItWas) {
    testsupport::TempDir dir;
    const fs::path path = dir / "type.gdtf";
    if (!GetParam().make(path)) {
        GTEST_SKIP() << "corpus file missing";
    }
    // Bytes and listing are taken after the archive is made and before the apply, so any later
    // difference comes from the apply.
    const std::string before = testsupport::ReadFileBytes(path);
    const auto listing = FolderListing(dir.path());
    std::string error;
    EXPECT_FALSE(ApplyViews(path, error));
    std::string expected = GetParam().expectedError;
    if (const auto at = expected.find("{path}"); at != std::string::npos) {
        // The placeholder is six characters long. The temporary path is known only while the test
        // runs, so it cannot stand in the case table.
        expected.replace(at, 6, path.string());
    }
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    // Catches a temporary file left in the folder by a rewrite that was given up.
    EXPECT_EQ(FolderListing(dir.path()), listing);
}

// The first four cases stop at the description or the model name; the last two have a good
// description and fail on another entry, which must end the whole apply instead of dropping that
// entry.
INSTANTIATE_TEST_SUITE_P(
    Archives, SymbolGdtfRefused,
    ::testing::Values(
        RefusedArchive{"broken_xml", [](const fs::path& p) { return CopyCorpus(gdtftest::kXmlBrokenCorpus, p); },
                       "Could not parse description.xml from the GDTF file."},
        RefusedArchive{"empty_archive", [](const fs::path& p) { return CopyCorpus(gdtftest::kEmptyZipCorpus, p); },
                       "Could not locate description.xml in GDTF archive: {path}."},
        RefusedArchive{"climbing_model_file",
                       [](const fs::path& p) {
                           // The model file name becomes part of the entry names, as m does in
                           // models/svg/m.svg, so ../../x would climb out of that folder.
                           return gdtftest::WriteZip(
                               p, {{"description.xml", SmallDescription("<Model Name=\"Main\" File=\"../../x\"/>"),
                                    true}});
                       },
                       "Model name in description.xml is not a plain file name."},
        RefusedArchive{
            "control_character_in_model_name",
            [](const fs::path& p) {
                // The XML parser turns the reference into a real tab. The model has no File, so
                // its Name is the one examined.
                return gdtftest::WriteZip(p, {{"description.xml", SmallDescription("<Model Name=\"a&#9;b\"/>"), true}});
            },
            "Model name in description.xml is not a plain file name."},
        RefusedArchive{"damaged_model_entry",
                       [](const fs::path& p) {
                           if (!CopyCorpus(gdtftest::kBoraCorpus, p))
                               return false;
                           std::string bytes = testsupport::ReadFileBytes(p);
                           const std::string entry = gdtftest::FindEntryNameWithPrefix(bytes, "models/");
                           const std::size_t at = gdtftest::FindEntryDataOffset(bytes, entry);
                           // Covers both a missing model entry and data that was not found; the
                           // case is then skipped.
                           if (entry.empty() || at == std::string::npos)
                               return false;
                           // XOR with a nonzero value always changes the byte, so the stored data
                           // no longer matches what the archive records for the entry.
                           bytes[at + 4] = static_cast<char>(bytes[at + 4] ^ 0x5a);
                           return testsupport::WriteFileBytes(p, bytes);
                       },
                       "Could not read entry \"models/"},
        RefusedArchive{"unknown_compression",
                       [](const fs::path& p) {
                           testsupport::RawZipEntry model{"models/3ds/main.3ds", "mesh bytes"};
                           // The expected error shows that entries with this method cannot be
                           // unpacked; such an archive must be refused, not rewritten without the
                           // entry.
                           model.method = 14;
                           return testsupport::WriteRawZip(
                               p,
                               {{"description.xml", SmallDescription("<Model Name=\"Main\" File=\"main\"/>")}, model});
                       },
                       "Could not read entry \"models/3ds/main.3ds\" of the GDTF file whole"}),
    [](const ::testing::TestParamInfo<RefusedArchive>& info) {
        return testsupport::TestNameFromText(info.param.name);
    });

TEST(SymbolGdtfArchive, ABzip2EntryIsCarriedOverWhole) {
    testsupport::TempDir dir;
    const fs::path path = dir / "type.gdtf";
    // The differing last three of the 3003 bytes make a cut-off tail visible, which a plain run of
    // one letter shows only by its length.
    testsupport::RawZipEntry model{"models/3ds/main.3ds", std::string(3000, 'm') + "end"};
    model.method = 12;
    ASSERT_TRUE(testsupport::WriteRawZip(
        path, {{"description.xml", SmallDescription("<Model Name=\"Main\" File=\"main\"/>")}, model}));
    std::string error;
    ASSERT_TRUE(ApplyViews(path, error)) << error;
    const auto entries = ReadEntries(path);
    ASSERT_GE(entries.size(), 2u);
    // The entry must also keep its second place, right after the description.
    EXPECT_EQ(entries[1].first, "models/3ds/main.3ds");
    EXPECT_EQ(entries[1].second, model.data);
}

TEST(SymbolGdtfArchive, ModelFileNamesAndRevisionTexts) {
    struct Case {
        std::string models;
        std::string expected;
    };
    // A model named Main wins even when it comes later, otherwise the first model is used. Its
    // File is preferred, then its Name, and with neither the result is "main".
    const std::vector<Case> cases{
        {"<Model/>", "main"},
        {"<Model Name=\"Body\"/><Model Name=\"Main\" File=\"lamp\"/>", "lamp"},
        {"<Model Name=\"Body\" File=\"body\"/><Model Name=\"Head\" File=\"head\"/>", "body"},
        {"<Model Name=\"Yoke\"/>", "Yoke"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        // Each case writes to the same path, so every archive replaces the one before it.
        const fs::path path = dir / "type.gdtf";
        ASSERT_TRUE(gdtftest::WriteZip(path, {{"description.xml", SmallDescription(c.models), true}}));
        std::string error;
        EXPECT_EQ(ReadGdtfModelFileName(path.string(), error), c.expected) << c.models << error;
    }

    const SymbolViewEntryNames names = MakeSymbolViewEntryNames("m");
    std::string error;
    using symboltest::RectangleView;
    // The third view is default-made and has no content; it must not appear in the revision text.
    const SymbolViewEntrySet topFront =
        BuildSymbolViewEntries({RectangleView(SymbolViewSlot::Top, 0, 0, 1, 1),
                                RectangleView(SymbolViewSlot::Front, 0, 0, 1, 1), TracedSymbolView{}},
                               names, error);
    EXPECT_EQ(BuildSymbolViewRevisionText(topFront, names), "Applied fixture SVG symbol views (top, front)");
    const SymbolViewEntrySet bottom =
        BuildSymbolViewEntries({RectangleView(SymbolViewSlot::Bottom, 0, 0, 1, 1)}, names, error);
    EXPECT_EQ(BuildSymbolViewRevisionText(bottom, names), "Applied fixture SVG symbol views (bottom)");
    // Only the bottom view: no offset is written.
    std::string patched;
    // The bottom view has no offset attributes of its own, so patching succeeds without touching
    // the model's offsets.
    ASSERT_TRUE(PatchModelSvgOffsets(SmallDescription("<Model Name=\"Main\"/>"), bottom, names, patched, error));
    EXPECT_EQ(patched.find("SVGOffsetX"), std::string::npos);
}

TEST(SymbolGdtfArchive, EntryNamesAndTheDescriptionRule) {
    // Backslashes become slashes and a leading "./" is dropped; the next line shows that repeated
    // prefixes and slashes go as well.
    EXPECT_EQ(NormalizeArchiveEntryName(".\\models\\svg\\a.svg"), "models/svg/a.svg");
    EXPECT_EQ(NormalizeArchiveEntryName("././/models/a"), "models/a");
    EXPECT_TRUE(IsDescriptionXmlEntry("Description.XML"));
    EXPECT_TRUE(IsDescriptionXmlEntry("sub/description.xml"));
    // The last path part has to match as a whole, so a name that merely ends in description.xml
    // does not count.
    EXPECT_FALSE(IsDescriptionXmlEntry("mydescription.xml"));
    // The final argument adds the sentence about a match that differs only in case.
    EXPECT_EQ(DescribeMissingDescriptionXml("a.gdtf", {"x", "y"}, true),
              "Could not locate description.xml in GDTF archive: a.gdtf. A case-insensitive match was found, but "
              "this loader requires the canonical name/path (description.xml). Sample archive entries: x, y.");
}

TEST(SymbolGdtfArchive, EntryTextsAreReadByTheirStoredNames) {
    testsupport::TempDir dir;
    const fs::path path = dir / "type.gdtf";
    ASSERT_TRUE(gdtftest::WriteZip(path, {{"./sub\\description.xml", "<GDTF/>", true}, {"empty.txt", "", true}}));
    GdtfArchiveEntryReader archive(path.string());
    ASSERT_TRUE(archive.IsOpen());
    // The search returns the name as the archive stores it, and that form is passed on to the read
    // unchanged.
    const std::string stored = FindGdtfDescriptionEntry(archive);
    EXPECT_EQ(ReadZipEntryText(archive, stored), "<GDTF/>") << stored;
    // An empty entry, a missing one and an empty name all give an empty text, so the result alone
    // does not tell a caller whether the entry exists.
    EXPECT_EQ(ReadZipEntryText(archive, "empty.txt"), "");
    EXPECT_EQ(ReadZipEntryText(archive, "missing.xml"), "");
    EXPECT_EQ(ReadZipEntryText(archive, ""), "");
}

// The writer may store the name without its "./"; the entry stays one.
TEST(SymbolGdtfArchive, AStoredDotSlashNameIsReplacedInPlace) {
    testsupport::TempDir dir;
    const fs::path path = dir / "type.gdtf";
    ASSERT_TRUE(
        gdtftest::WriteZip(path, {{"description.xml", SmallDescription("<Model Name=\"Main\" File=\"m\"/>"), true},
                                  {"./models/svg/m.svg", "<svg>old</svg>", true}}));
    std::string error;
    ASSERT_TRUE(ApplyViews(path, error)) << error;
    const auto entries = ReadEntries(path);
    // Counted by normalized name, so a view appended beside the stored "./" entry would give two.
    int tops = 0;
    for (const auto& [name, data] : entries) {
        if (NormalizeArchiveEntryName(name) == "models/svg/m.svg") {
            ++tops;
            EXPECT_NE(data, "<svg>old</svg>");
        }
    }
    EXPECT_EQ(tops, 1);
}

}  // namespace
