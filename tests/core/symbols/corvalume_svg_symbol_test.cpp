// Symbol views read from GDTF archives: candidate entries per view with the
// top-view fallback, model choice and offsets, failure texts, damaged and
// oversized entries, and calls from several threads.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/log.h>

#include "core/symbols/corvalume_svg_symbol.h"
#include "gdtf_test_archives.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using gdtftest::ZipEntrySpec;

// A valid symbol whose polygon's first x tells the documents apart.
std::string SymbolSvg(int marker) {
    // A marker of 2 gives the points 2,0 100,0 100,100, so the first outer point of the loaded
    // polygon has x = 2 and tells which entry was read.
    const std::string x = std::to_string(marker);
    return "<svg viewBox=\"0 0 100 100\"><polygon points=\"" + x + ",0 100,0 100,100\" fill=\"#ccc\"/></svg>";
}

// It is well-formed SVG but has no polygon, and the loader does not accept it as a symbol. Tests
// use it for an entry that is present yet unusable.
const char* kPathOnlySvg = R"(<svg viewBox="0 0 100 100"><path d="M0 0 L9 9"/></svg>)";

// The name is fixed and the attributes follow it in the same tag, so callers pass them as raw XML
// text. The second argument becomes the content of the fixture type and need not be models only.
std::string Description(const std::string& fixtureAttributes, const std::string& models) {
    return gdtftest::GdtfDescription("Name=\"T\" " + fixtureAttributes, models);
}

// Each pair of offsets has its own numbers, so a test can see which pair was used. There is none
// for the bottom view, which takes 12.5 and -3 from the top, and the unreadable front X counts as
// 0 while its Y of 4 still holds.
const std::string kBodyModel =
    R"(<Models><Model Name="Body" File="Body" SVGOffsetX="12.5" SVGOffsetY="-3" SVGSideOffsetX="7" SVGSideOffsetY="8"
       SVGFrontOffsetX="nan-ish" SVGFrontOffsetY="4"/></Models>)";

class SvgSymbolLoaderTest : public ::testing::Test {
protected:
    // A failed write is recorded with EXPECT because the ASSERT macros return without a value and
    // cannot be used in a function that returns a string. The path comes back either way.
    std::string Write(const std::string& name, const std::vector<ZipEntrySpec>& entries) {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(gdtftest::WriteZip(path, entries));
        return path.string();
    }
    // The list is taken by value, so putting the description in front does not touch the caller's.
    // The model is the one with File Body, so entries have to be named after Body to be found.
    std::string WriteBody(const std::string& name, std::vector<ZipEntrySpec> symbols,
                          const std::string& fixtureAttributes = "") {
        symbols.insert(symbols.begin(), ZipEntrySpec{"description.xml", Description(fixtureAttributes, kBodyModel)});
        return Write(name, symbols);
    }

    testsupport::TempDir dir_;
};

// One request against one archive. The expected view is stated apart from the requested one
// because a fallback reports the view it really found, as when Side is asked for and Top comes
// back.
struct ViewCase {
    SymbolViewKind view;
    std::vector<std::string> entries;  // present, each with its own marker (index + 1)
    std::string expectedEntry;
    SymbolViewKind expectedView;
    double offsetX, offsetY;
};

// The order of the candidates shows in the bottom cases: Body_bottom.svg in models/svg wins over
// models/svg_bottom, which in turn wins over the top view. A fallback takes the offsets of the top
// view too, and a kind outside the enumeration, here 9, is handled as Top.
TEST_F(SvgSymbolLoaderTest, CandidatesPerView) {
    const std::vector<ViewCase> cases = {
        {SymbolViewKind::Side, {"models/svg/Body.svg"}, "models/svg/Body.svg", SymbolViewKind::Top, 12.5, -3},
        {SymbolViewKind::Bottom,
         {"models/svg_bottom/Body.svg", "models/svg/Body_bottom.svg", "models/svg/Body.svg"},
         "models/svg/Body_bottom.svg",
         SymbolViewKind::Bottom,
         12.5,
         -3},
        {SymbolViewKind::Bottom,
         {"models/svg_bottom/Body.svg", "models/svg/Body.svg"},
         "models/svg_bottom/Body.svg",
         SymbolViewKind::Bottom,
         12.5,
         -3},
        {SymbolViewKind::SideSecond,
         {"models/svg_side/Body.svg", "models/svg/Body.svg"},
         "models/svg_side/Body.svg",
         SymbolViewKind::SideSecond,
         7,
         8},
        {SymbolViewKind::Front,
         {"models/svg_front/Body.svg"},
         "models/svg_front/Body.svg",
         SymbolViewKind::Front,
         0,
         4},
        {SymbolViewKind::Top,
         {"models/svg_side/Body.svg", "models/svg/Body.svg"},
         "models/svg/Body.svg",
         SymbolViewKind::Top,
         12.5,
         -3},
        {static_cast<SymbolViewKind>(9),
         {"models/svg_side/Body.svg", "models/svg/Body.svg"},
         "models/svg/Body.svg",
         SymbolViewKind::Top,
         12.5,
         -3},
        // Views of ours kept beside the maker's come first, with no offsets
        // of the maker's model; a missing view falls back to our top view.
        {SymbolViewKind::Side,
         {"models/svg_side/Body.svg", "corvalume/symbols/Body_side.svg", "corvalume/symbols/Body.svg"},
         "corvalume/symbols/Body_side.svg",
         SymbolViewKind::Side,
         0,
         0},
        {SymbolViewKind::Front,
         {"models/svg_front/Body.svg", "corvalume/symbols/Body.svg"},
         "corvalume/symbols/Body.svg",
         SymbolViewKind::Top,
         0,
         0},
        {SymbolViewKind::Bottom,
         {"models/svg/Body_bottom.svg", "corvalume/symbols/Body_bottom.svg"},
         "corvalume/symbols/Body_bottom.svg",
         SymbolViewKind::Bottom,
         0,
         0},
    };
    int n = 0;
    for (const ViewCase& c : cases) {
        std::vector<ZipEntrySpec> symbols;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // Markers count from 1 in the order of the entries, so each document in an archive
            // differs from its neighbours.
            symbols.push_back({c.entries[i], SymbolSvg(static_cast<int>(i) + 1), true});
        }
        const std::string path = WriteBody("case" + std::to_string(n++) + ".gdtf", symbols);
        SvgSymbol symbol;
        // The text is set beforehand so that the check below proves a successful load clears it.
        std::string error = "left from before";
        // ASSERT is used because the lines below read the first polygon, which a failed load would
        // not have.
        ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path, c.view, symbol, &error)) << c.expectedEntry << ": " << error;
        EXPECT_EQ(symbol.path, c.expectedEntry);
        EXPECT_EQ(symbol.view, c.expectedView);
        EXPECT_DOUBLE_EQ(symbol.offsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(symbol.offsetY, c.offsetY);
        EXPECT_EQ(error, "");
        // For the first bottom case the expected entry is at index 1 of the list, so its marker
        // and the x of its first point are 2. This ties the reported path to the content that was
        // really read.
        const auto index = std::find(c.entries.begin(), c.entries.end(), c.expectedEntry) - c.entries.begin();
        EXPECT_DOUBLE_EQ(symbol.polygons.at(0).outer.at(0).x, static_cast<double>(index + 1));
    }
}

// The base name comes from File, then from Name when File is empty, then from the word main when
// neither is given or there is no model. With several models the one named Main is taken over the
// first, so second.svg and its offset 5 win over first.svg and 4.
TEST_F(SvgSymbolLoaderTest, ModelChoiceGivesBaseNameAndOffsets) {
    struct Case {
        std::string models;
        std::vector<std::string> entries;
        std::string expected;
        double offsetX;
    };
    const std::vector<Case> cases = {
        // The file name with an extension is tried before its stem.
        {R"(<Models><Model Name="Head" File="head.3ds" SVGOffsetX="1"/></Models>)",
         {"models/svg/head.svg", "models/svg/head.3ds.svg"},
         "models/svg/head.3ds.svg",
         1},
        {R"(<Models><Model Name="Head" File="head.3ds" SVGOffsetX="1"/></Models>)",
         {"models/svg/head.svg"},
         "models/svg/head.svg",
         1},
        {R"(<Models><Model Name="Yoke" File="" SVGOffsetX="2"/></Models>)",
         {"models/svg/Yoke.svg"},
         "models/svg/Yoke.svg",
         2},
        {R"(<Models><Model SVGOffsetX="3"/></Models>)", {"models/svg/main.svg"}, "models/svg/main.svg", 3},
        {"", {"models/svg/main.svg"}, "models/svg/main.svg", 0},
        {R"(<Models><Model Name="First" File="first" SVGOffsetX="4"/><Model Name="Main" File="second" SVGOffsetX="5"/>
            </Models>)",
         {"models/svg/first.svg", "models/svg/second.svg"},
         "models/svg/second.svg",
         5},
        {R"(<Models><Model Name="Tête" File="Tête" SVGOffsetX="6"/></Models>)",
         {"models/svg/Tête.svg"},
         "models/svg/Tête.svg",
         6},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<ZipEntrySpec> entries{{"description.xml", Description("", c.models)}};
        for (const std::string& name : c.entries) {
            entries.push_back({name, SymbolSvg(1)});
        }
        const std::string path = Write("model" + std::to_string(n++) + ".gdtf", entries);
        SvgSymbol symbol;
        std::string error;
        // The offset is checked along with the path, since both have to come from the same model.
        ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Top, symbol, &error)) << c.expected << error;
        EXPECT_EQ(symbol.path, c.expected);
        EXPECT_DOUBLE_EQ(symbol.offsetX, c.offsetX);
    }
}

// Backslashes become slashes and a leading slash is dropped, so the second and third symbol
// entries end up under one name, and the later one, with marker 3, is the one read.
TEST_F(SvgSymbolLoaderTest, EntryNamesAreNormalisedAndTheLastOfANameWins) {
    const std::string path = WriteBody("names.gdtf", {{"models\\svg_side\\Body.svg", SymbolSvg(1)},
                                                      {"/models/svg/Body.svg", SymbolSvg(2)},
                                                      {"models/svg/Body.svg", SymbolSvg(3)}});
    SvgSymbol symbol;
    ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Side, symbol));
    // The path reported is the normalised name, not the spelling stored in the archive.
    EXPECT_EQ(symbol.path, "models/svg_side/Body.svg");
    ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Top, symbol));
    EXPECT_DOUBLE_EQ(symbol.polygons.at(0).outer.at(0).x, 3.0);
}

TEST_F(SvgSymbolLoaderTest, UnusableEntriesFallThroughToTheTopView) {
    std::string oversized = SymbolSvg(1);
    // The closing tag is 6 characters long, so the spaces go in just before it and the document
    // stays well-formed. The padding alone is as long as the limit, so with the SVG around it the
    // entry is too large by the length of that SVG.
    oversized.insert(oversized.size() - 6, std::string(kMaxGdtfSymbolEntryBytes, ' '));
    const std::string path = WriteBody("fallback.gdtf", {{"models/svg_side/Body.svg", kPathOnlySvg},
                                                         {"models/svg_front/Body.svg", oversized, true},
                                                         {"models/svg/Body.svg", SymbolSvg(2)}});
    // Side has an entry without polygons and Front one that is too large. Either way the loader
    // moves on to the next candidate and does not give up on the archive.
    for (SymbolViewKind view : {SymbolViewKind::Side, SymbolViewKind::Front}) {
        SvgSymbol symbol;
        ASSERT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(path, view, symbol));
        EXPECT_EQ(symbol.path, "models/svg/Body.svg");
        EXPECT_EQ(symbol.view, SymbolViewKind::Top);
    }
}

TEST_F(SvgSymbolLoaderTest, DamagedArchiveKeepsWhatLiesBeforeTheDamage) {
    const std::string bytes = gdtftest::BuildZip({{"description.xml", Description("", kBodyModel)},
                                                  {"models/svg/Body.svg", SymbolSvg(1)},
                                                  {"thumbnail.png", std::string(4000, 'p')}});
    // The cut falls 100 bytes past the start of the thumbnail's data, after the description and
    // the symbol. The end of the file, where a ZIP keeps its directory, is lost as well, so the
    // entries have to be found by reading from the front.
    const size_t cut = gdtftest::FindEntryDataOffset(bytes, "thumbnail.png") + 100;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "damaged.gdtf", bytes.substr(0, cut)));
    SvgSymbol symbol;
    std::string error;
    EXPECT_TRUE(LoadCorvalumeSvgSymbolFromGdtf((dir_ / "damaged.gdtf").string(), SymbolViewKind::Top, symbol, &error))
        << error;
    EXPECT_EQ(symbol.path, "models/svg/Body.svg");
}

// Records warnings of the GUI framework's log.
class RecordingLog : public wxLog {
public:
    std::vector<std::string> warnings;

protected:
    // Other levels are dropped without being printed, so the count of warnings is not disturbed by
    // messages of another kind.
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override {
        if (level == wxLOG_Warning) {
            warnings.push_back(message.ToStdString(wxConvUTF8));
        }
    }
};

// The one symbol in each archive has no polygon, so every load fails and only the text differs.
// The name counts in any case, in Editor or in a revision's ModifiedBy, but Corvalum is one letter
// short and does not. An audit element of schema version 1 is enough by itself, while version 2
// outweighs a matching Editor and is the one case that warns.
TEST_F(SvgSymbolLoaderTest, CompatibilityChoosesTheFailureText) {
    const std::string valid = "No valid SVG symbol was found in GDTF archive: ";
    const std::string foreign = "No compatible SVG symbol was found in GDTF archive (Editor is not Corvalume): ";
    struct Case {
        std::string fixtureAttributes;
        std::string content;
        std::string expected;
        bool warns;
    };
    const std::vector<Case> cases = {
        {R"(Editor="corvalume 1.0")", "", valid, false},
        {R"(Editor="Other")", R"(<Revisions><Revision ModifiedBy="CORVALUME 1.0.0"/></Revisions>)", valid, false},
        {R"(Editor="Other")", R"(<Revisions><Revision ModifiedBy="Corvalum"/></Revisions>)", foreign, false},
        {"", R"(<CorvalumeMutationAudit SchemaVersion="1"/>)", valid, false},
        {R"(Editor="Corvalume")", R"(<CorvalumeMutationAudit SchemaVersion="2"/>)", foreign, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = Write("compat" + std::to_string(n++) + ".gdtf",
                                       {{"description.xml", Description(c.fixtureAttributes, c.content + kBodyModel)},
                                        {"models/svg/Body.svg", kPathOnlySvg}});
        auto* log = new RecordingLog;
        // The log framework hands back the previous target and does not delete it, so the test has
        // to put it back and delete its own log afterwards.
        wxLog* previous = wxLog::SetActiveTarget(log);
        SvgSymbol symbol;
        // A value set beforehand shows that a failed load leaves the caller's symbol alone.
        symbol.path = "kept";
        std::string error;
        EXPECT_FALSE(LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Top, symbol, &error));
        // The old target is back before the checks, so whatever they log does not land in the
        // recorded warnings.
        wxLog::SetActiveTarget(previous);
        EXPECT_EQ(error, c.expected + path);
        EXPECT_EQ(symbol.path, "kept");
        ASSERT_EQ(log->warnings.size(), c.warns ? 1u : 0u) << c.fixtureAttributes;
        if (c.warns) {
            // Only the opening of the warning with the path is fixed; the reason that follows is
            // left open.
            EXPECT_NE(log->warnings[0].find("GDTF symbol compatibility warning for '" + path + "': "),
                      std::string::npos)
                << log->warnings[0];
        }
        delete log;
    }
}

TEST_F(SvgSymbolLoaderTest, ArchiveFailures) {
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "x.gdtf", "just some text\n"));
    // These are the first three bytes of the four-byte ZIP signature, so the file ends before it
    // could be recognised.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir_ / "short.gdtf", "PK\x03"));
    // Entry names are matched by case, so Description.XML does not count as description.xml. The
    // folder entry beside it makes the archive readable but adds no content.
    const std::string noDescription = Write("nodesc.gdtf", {{"models/", ""}, {"Description.XML", "<GDTF/>"}});
    // The symbol in this archive is usable, so the failure can only come from the description,
    // which parses but has no FixtureType.
    const std::string noFixtureType =
        Write("nofixture.gdtf", {{"description.xml", "<GDTF><Other/></GDTF>"}, {"models/svg/main.svg", SymbolSvg(1)}});
    // Here FixtureType is the root itself, with no GDTF element around it. This is accepted, and
    // as it has no models the base name is main.
    const std::string topLevelFixtureType =
        Write("top.gdtf", {{"description.xml", "<FixtureType/>"}, {"models/svg/main.svg", SymbolSvg(1)}});
    const std::string text = (dir_ / "x.gdtf").string();
    const std::string shortFile = (dir_ / "short.gdtf").string();
    const std::string missing = (dir_ / "missing.gdtf").string();
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", "GDTF path is empty."},
        {text, "The selected file is not a valid ZIP/GDTF archive: " + text},
        {shortFile, "The selected file is not a valid ZIP/GDTF archive: " + shortFile},
        {missing, "The selected file is not a valid ZIP/GDTF archive: " + missing},
        {noDescription, "description.xml was not found in GDTF archive: " + noDescription},
        {noFixtureType, "FixtureType section is missing in GDTF archive: " + noFixtureType},
    };
    // Each message ends in the path that was given, except for the empty path, which has none to
    // show. The width of 42 has to survive each failure.
    for (const Case& c : cases) {
        SvgSymbol symbol;
        symbol.width = 42.0;
        std::string error;
        EXPECT_FALSE(LoadCorvalumeSvgSymbolFromGdtf(c.path, SymbolViewKind::Top, symbol, &error));
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(symbol.width, 42.0);
        EXPECT_FALSE(LoadCorvalumeSvgSymbolFromGdtf(c.path, SymbolViewKind::Top, symbol));  // no error holder
    }
    SvgSymbol symbol;
    EXPECT_TRUE(LoadCorvalumeSvgSymbolFromGdtf(topLevelFixtureType, SymbolViewKind::Top, symbol));
}

TEST(SvgSymbolCorpusTest, CorpusArchives) {
    CORVALUME_CORPUS_FILE_OR_SKIP(viper, gdtftest::kViperCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(broken, gdtftest::kXmlBrokenCorpus);
    CORVALUME_CORPUS_FILE_OR_SKIP(empty, gdtftest::kEmptyZipCorpus);
    // One description is found but does not parse, and one archive opens without holding any
    // entry. Each has a text of its own, so the two can be told apart from a file that is no
    // archive.
    const std::pair<fs::path, std::string> cases[] = {
        {broken, "description.xml could not be parsed for GDTF archive: "},
        {empty, "The GDTF archive does not contain readable ZIP entries: "},
    };
    for (const auto& [path, text] : cases) {
        SvgSymbol symbol;
        std::string error;
        EXPECT_FALSE(LoadCorvalumeSvgSymbolFromGdtf(path.string(), SymbolViewKind::Top, symbol, &error));
        EXPECT_EQ(error, text + path.string());
    }

    // The maker's symbols are views of the base, the yoke and the head, no
    // symbol of the fixture: none is read.
    SvgSymbol symbol;
    symbol.width = 42.0;
    std::string error;
    // The side view is asked for, so the fallback to the top view is covered as well: neither may
    // pick up a view of a single part.
    EXPECT_FALSE(LoadCorvalumeSvgSymbolFromGdtf(viper.string(), SymbolViewKind::Side, symbol, &error));
    EXPECT_EQ(error, "No compatible SVG symbol was found in GDTF archive (Editor is not Corvalume): " + viper.string());
    EXPECT_EQ(symbol.width, 42.0);
}

// What decides is how many models have a view. With views for both base and head and no model
// named Main, none stands for the whole fixture; with a view for base alone, that one is used. A
// view under corvalume/symbols is taken even where the part views are turned down.
TEST_F(SvgSymbolLoaderTest, ViewsOfSinglePartsAreNoSymbolOfTheFixture) {
    const std::string parts = R"(<Models><Model Name="Base" File="base"/><Model Name="Head" File="head"/>
        <Model Name="Beam" File=""/></Models>)";
    const std::string withMain = R"(<Models><Model Name="Base" File="base"/><Model Name="Head" File="head"/>
        <Model Name="Main" File="main"/></Models>)";
    const std::string oneModel = R"(<Models><Model Name="Base" File="base"/><Model Name="Head" File="head"/></Models>)";
    struct Case {
        std::string name;
        std::string models;
        std::vector<std::string> entries;
        std::string expected;  // empty: no symbol
    } cases[] = {
        {"parts", parts, {"models/svg/base.svg", "models/svg/head.svg"}, ""},
        {"parts with ours beside",
         parts,
         {"models/svg/base.svg", "models/svg/head.svg", "corvalume/symbols/base.svg"},
         "corvalume/symbols/base.svg"},
        // A model named Main carries the fixture's view.
        {"main",
         withMain,
         {"models/svg/base.svg", "models/svg/head.svg", "models/svg/main.svg"},
         "models/svg/main.svg"},
        // Only the first model has a view: it is the fixture's.
        {"one view", oneModel, {"models/svg/base.svg"}, "models/svg/base.svg"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<ZipEntrySpec> files{{"description.xml", Description("", c.models)}};
        for (const std::string& entry : c.entries) {
            files.push_back({entry, SymbolSvg(1), true});
        }
        const std::string path = Write("parts" + std::to_string(n++) + ".gdtf", files);
        SvgSymbol symbol;
        // An empty expectation stands for a failed load. The symbol is new for each case, so its
        // path is then still empty and the next line holds for both outcomes.
        EXPECT_EQ(LoadCorvalumeSvgSymbolFromGdtf(path, SymbolViewKind::Top, symbol), !c.expected.empty()) << c.name;
        EXPECT_EQ(symbol.path, c.expected) << c.name;
    }
}

// The three archives give three different outcomes for a side view: the first falls back to its
// top view with x = 1, the second has a side view with x = 2, and the third fails. A result that
// leaked from one call into another would therefore show.
TEST_F(SvgSymbolLoaderTest, CallsFromSeveralThreadsAgree) {
    const std::string first = WriteBody("a.gdtf", {{"models/svg/Body.svg", SymbolSvg(1), true}});
    const std::string second =
        WriteBody("b.gdtf", {{"models/svg_side/Body.svg", SymbolSvg(2)}, {"models/svg/Body.svg", SymbolSvg(3)}});
    const std::string third = WriteBody("c.gdtf", {{"models/svg/Body.svg", kPathOnlySvg}});
    const std::string paths[] = {first, second, third};

    struct Result {
        bool ok = false;
        std::string path;
        double x = 0.0;
        std::string error;
        // The defaulted comparison covers all four fields, so a wrong error text fails the test as
        // much as a wrong point does.
        bool operator==(const Result&) const = default;
    };
    const auto load = [&](int i) {
        Result result;
        SvgSymbol symbol;
        result.ok = LoadCorvalumeSvgSymbolFromGdtf(paths[i % 3], SymbolViewKind::Side, symbol, &result.error);
        result.path = symbol.path;
        // The point is read only after a success, because at() throws when there are no polygons.
        result.x = result.ok ? symbol.polygons.at(0).outer.at(0).x : 0.0;
        return result;
    };
    // These come from calls on one thread before any other is started, and they are the measure
    // for all later results.
    const Result expected[] = {load(0), load(1), load(2)};
    ASSERT_TRUE(expected[0].ok && expected[1].ok && !expected[2].ok);

    constexpr int kThreads = 8;
    constexpr int kCalls = 50;
    // The outer vector gets its full size before the threads start and does not grow again. Each
    // thread appends to its own inner vector, so no lock is needed.
    std::vector<std::vector<Result>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds since the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Adding the thread number makes neighbouring threads begin on different archives:
                // thread 1 starts with the second and thread 2 with the third, so the same file
                // and different files are both read at once.
                results[t].push_back(load(t + i));
            }
        });
    }
    // All threads have to be finished before the results are read, as nothing else orders their
    // writes before the checks.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kCalls; ++i) {
            // The index repeats the sum used when loading: thread 2 at call 2 asked for 4, which
            // is archive 1 after the remainder by 3.
            EXPECT_EQ(results[t][i], expected[(t + i) % 3]) << "thread " << t << " call " << i;
        }
    }
}

}  // namespace
