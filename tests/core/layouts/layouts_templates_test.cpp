// Template files, the library's default layouts, the settings hook and the
// print options.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_document.h"
#include "core/layouts/layout_templates.h"
#include "core/layouts/print_options.h"
#include "core/config/layouts_config_hook.h"
#include "core/config/project_utils.h"
#include "layouts_test_support.h"

using namespace layouts;
namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The comparison is byte for byte, so two-space indentation, the alphabetical key order that
// nlohmann::json gives its objects and the missing newline at the end are all part of the expected
// form.
const char* const kExportedLayout1 = R"({
  "layouts": [
    {
      "name": "Layout 1",
      "pageSetup": {
        "landscape": true,
        "pageSize": "A4"
      },
      "resources": {
        "imagePathPolicy": "preserve_original_path"
      }
    }
  ],
  "resources": {
    "imagePathPolicy": "preserve_original_path"
  },
  "schemaVersion": 1
})";

// Names go through the JSON writer, so quotes and backslashes in them are escaped, while members
// is pasted in raw after the name and has to start with a comma. LayoutDocument({"a"}) gives
// {"schemaVersion":1,"layouts":[{"name":"a"}]}.
std::string LayoutDocument(const std::vector<std::string>& names, const std::string& members = "") {
    std::string text = R"({"schemaVersion":1,"layouts":[)";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += std::string(i ? "," : "") + R"({"name":)" + nlohmann::json(names[i]).dump() + members + "}";
    return text + "]}";
}

// Keeps the collection's order, so comparing the result checks count, order and naming at once.
std::vector<std::string> Names(const std::vector<LayoutDefinition>& layouts) {
    std::vector<std::string> names;
    for (const auto& layout : layouts)
        names.push_back(layout.name);
    return names;
}

// The collection member is separate from LayoutCollection::Instance() but saves into the same
// store as the fixture's other helpers read. The tests rely on it starting with the one layout
// that MakeDefaultLayout() builds, named "Layout 1".
class LayoutsTemplatesTest : public layouts_test::LayoutsStoreTest {
protected:
    // The name may hold a subfolder, as in "sub/c.json". A failed ASSERT_TRUE leaves just this
    // helper, so the calling test records the failure and still runs on.
    void WriteTemplate(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteFileBytes(DefaultLayoutsFolder() / name, text));
    }

    LayoutCollection collection;
};

}  // namespace

TEST_F(LayoutsTemplatesTest, ExportWritesTheIndentedFormByteForByte) {
    testsupport::TempDir dir;
    const fs::path target = dir / "layout.json";
    // The target exists beforehand, so the test covers replacing a file and not merely creating
    // one.
    ASSERT_TRUE(WriteFileBytes(target, "old content that is longer than nothing"));
    std::string error;
    const auto before = Revision();
    ASSERT_TRUE(collection.ExportTemplate("Layout 1", target.string(), &error)) << error;
    EXPECT_EQ(ReadFileBytes(target), kExportedLayout1);
    EXPECT_EQ(Revision(), before) << "export saves nothing";
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // An unknown name has to fail before the destination is touched: the target still holds the
    // first export when it is read again below.
    EXPECT_FALSE(collection.ExportTemplate("Nope", target.string(), &error));
    EXPECT_EQ(error, "Layout not found.");
    // The parent folder does not exist, so this fails on opening the destination, with a different
    // message from the write failure further down.
    EXPECT_FALSE(collection.ExportTemplate("Layout 1", (dir / "missing" / "x.json").string(), &error));
    EXPECT_EQ(error, "Could not open destination file.");
    EXPECT_EQ(ReadFileBytes(target), kExportedLayout1);

    // A destination that cannot be replaced stays whole.
    const fs::path folderTarget = dir / "taken";
    // A folder with a file in it stands where the export should go. A plain file cannot take its
    // place, and the message shows that the failure comes at a later step than opening.
    ASSERT_TRUE(WriteFileBytes(folderTarget / "inside.txt", "keep"));
    EXPECT_FALSE(collection.ExportTemplate("Layout 1", folderTarget.string(), &error));
    EXPECT_EQ(error, "Could not write template file.");
    EXPECT_EQ(ReadFileBytes(folderTarget / "inside.txt"), "keep");
}

TEST_F(LayoutsTemplatesTest, ExportThenImportKeepsTheLayout) {
    LayoutDefinition layout = MakeDefaultLayout();
    layout.name = "Plot";
    LayoutImageDefinition image;
    image.id = 1;
    // The image file is not there on purpose: import must hand back the text of the path without
    // looking for the file or resolving it.
    image.imagePath = "logos/not-there.png";
    image.aspectRatio = 2.0f;
    layout.imageViews.push_back(image);
    layout.textViews.emplace_back();
    // Valid ids leave the reader nothing to repair, which the comparison of whole layouts at the
    // end depends on. The image and the text both use 1, so ids need to be unique only within one
    // kind of view.
    layout.textViews[0].id = 1;
    layout.textViews[0].zIndex = 1;
    ASSERT_TRUE(collection.AddLayout(layout));
    const fs::path file = home_ / "plot.json";
    ASSERT_TRUE(collection.ExportTemplate("Plot", file.string()));

    std::string name, error;
    ASSERT_TRUE(collection.ImportTemplate(file.string(), &name, &error)) << error;
    // "Plot" is still in the collection, so the imported copy takes the next free name.
    EXPECT_EQ(name, "Plot (2)");
    LayoutDefinition imported = collection.GetLayouts().back();
    EXPECT_EQ(imported.imageViews[0].imagePath, "logos/not-there.png") << "imports keep paths as written";
    // The name is the one permitted difference; putting it back lets the comparison cover every
    // field that operator== looks at.
    imported.name = "Plot";
    EXPECT_EQ(imported, layout);
}

TEST_F(LayoutsTemplatesTest, ImportUnderAFreeName) {
    const fs::path file = home_ / "t.json";
    // Import takes one layout from a file. "Second" and "Third" are there to show that the rest is
    // left out.
    ASSERT_TRUE(WriteFileBytes(file, LayoutDocument({"Layout 1", "Second", "Third"})));
    std::string name;
    ASSERT_TRUE(collection.ImportTemplate(file.string(), &name));
    EXPECT_EQ(name, "Layout 1 (2)");
    // Both "Layout 1" and "Layout 1 (2)" are taken by now, so the same file arrives as "Layout 1
    // (3)".
    ASSERT_TRUE(collection.ImportTemplate(file.string(), &name));
    EXPECT_EQ(name, "Layout 1 (3)");
    EXPECT_EQ(Names(collection.GetLayouts()), (std::vector<std::string>{"Layout 1", "Layout 1 (2)", "Layout 1 (3)"}));

    std::vector<LayoutDefinition> stored;
    // Reading the saved text back through the template parser compares the content and leaves its
    // formatting out of the check.
    ASSERT_TRUE(ParseLayoutTemplateDocument(nlohmann::json::parse(LayoutsText()), stored));
    EXPECT_EQ(stored, collection.GetLayouts()) << "an import saves";

    // The first entry is dropped by the reader; a bare array works too.
    ASSERT_TRUE(WriteFileBytes(file, R"([{"name":""},{"name":"Valid","textViews":[{},{"id":0}]}])"));
    ASSERT_TRUE(collection.ImportTemplate(file.string(), &name));
    EXPECT_EQ(name, "Valid");
    const auto& texts = collection.GetLayouts().back().textViews;
    ASSERT_EQ(texts.size(), 2u);
    // A missing id and an id of 0 both count as unset and are numbered in order, 1 and then 2.
    EXPECT_EQ(texts[0].id, 1);
    EXPECT_EQ(texts[1].id, 2);
}

TEST_F(LayoutsTemplatesTest, FailedImportsChangeNothing) {
    const std::string badJson = R"({"layouts": [)";
    std::string jsonMessage;
    try {
        // The expected message is taken from the parser itself, because its wording belongs to the
        // JSON library. If the text ever parsed, the case would prove nothing, hence the explicit
        // failure on the next line.
        const auto parsed = nlohmann::json::parse(badJson);
        ADD_FAILURE() << parsed.dump();
    } catch (const nlohmann::json::exception& e) {
        jsonMessage = e.what();
    }
    // An empty content leaves the file absent. An empty error means that some message must come
    // back but its wording is not compared.
    struct Case {
        const char* file;
        std::string content;  // not written when empty
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing.json", "", "Could not open template file."},
        {"bad.json", badJson, jsonMessage},
        {"comment.json", "// c\n[]", ""},
        {"schema.json", R"({"schemaVersion":0,"layouts":[{"name":"A"}]})",
         "Invalid schemaVersion in layout template document."},
        {"nolayouts.json", R"({"schemaVersion":1})", "Layout template document must contain a 'layouts' array."},
        {"empty.json", R"({"layouts":[]})", "Template does not contain any layouts."},
        {"allbad.json", R"({"layouts":[{"name":""},5]})", "Template does not contain any layouts."},
    };
    // With a batch open, IsDirty() can show whether a failed import marked a change. Ending the
    // batch must then save nothing, which the unchanged revision confirms.
    collection.BeginBatch();
    const auto before = Revision();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = home_ / c.file;
        if (!c.content.empty()) {
            ASSERT_TRUE(WriteFileBytes(file, c.content));
        }
        // A marker value: a failed import must leave the caller's name alone and write only the
        // error.
        std::string name = "untouched", error;
        EXPECT_FALSE(collection.ImportTemplate(file.string(), &name, &error));
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        // This also covers the case without a fixed text, the file with a comment in it, which is
        // refused as JSON.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(name, "untouched");
    }
    EXPECT_FALSE(collection.IsDirty());
    collection.EndBatch();
    EXPECT_EQ(Revision(), before);
    EXPECT_EQ(collection.GetLayouts(), std::vector<LayoutDefinition>{MakeDefaultLayout()});
}

TEST_F(LayoutsTemplatesTest, ImportInsideABatchSavesAtTheEnd) {
    const fs::path file = home_ / "t.json";
    ASSERT_TRUE(WriteFileBytes(file, LayoutDocument({"New"})));
    // The stored text is overwritten behind the collection's back, so any save during the batch
    // would replace "stale" and be noticed.
    store().SetValue(kLayoutsCollectionKey, "stale");
    {
        // The inner scope matters: the batch ends in the destructor at its closing brace, and that
        // is where the save takes place.
        ScopedLayoutBatch batch(collection);
        ASSERT_TRUE(collection.ImportTemplate(file.string()));
        EXPECT_EQ(LayoutsText(), "stale");
    }
    EXPECT_NE(LayoutsText().find("\"New\""), std::string::npos);
}

TEST_F(LayoutsTemplatesTest, FolderIsReadInPathOrder) {
    WriteTemplate("b.json", LayoutDocument({"b"}));
    WriteTemplate("B2.json", LayoutDocument({"B2", "B2 second"}));
    WriteTemplate("a.JSON", LayoutDocument({"a"}));
    WriteTemplate("notes.txt", LayoutDocument({"notes"}));
    WriteTemplate("sub/c.json", LayoutDocument({"c"}));
    // A file that does not parse and one without layouts are passed over, and the remaining files
    // are still read.
    WriteTemplate("broken.json", "{not json");
    WriteTemplate("empty.json", R"({"layouts":[]})");
    // The folder itself ends in ".json". It must be neither read as a template nor entered, just
    // like "sub" above.
    WriteTemplate("folder.json/d.json", LayoutDocument({"d"}));
    // Upper case sorts before lower case, so "B2.json" comes before "a.JSON" and "b.json". Both
    // layouts of "B2.json" are taken, whereas ImportTemplate keeps one per file.
    EXPECT_EQ(Names(LoadLayoutTemplatesFromFolder("default_layouts")),
              (std::vector<std::string>{"B2", "B2 second", "a", "b"}));
    // A missing folder gives an empty list and is no error.
    EXPECT_TRUE(LoadLayoutTemplatesFromFolder("no_such_folder").empty());
}

TEST_F(LayoutsTemplatesTest, DefaultLayoutNumbering) {
    struct Case {
        std::vector<std::string> in, out;
    };
    // Names are settled in file order and the later entry gives way. In the last case the second
    // "Plot" has already become "Plot (2)", so the file's own "Plot (2)" finds its name taken and
    // turns into "Plot (2) (1)".
    const Case cases[] = {
        {{"Plot", "Plot", "Plot"}, {"Plot", "Plot (2)", "Plot (3)"}},
        {{"Plot (2)", "Plot", "Plot"}, {"Plot (2)", "Plot", "Plot (3)"}},
        {{"Plot", "Plot", "Plot (2)"}, {"Plot", "Plot (2)", "Plot (2) (1)"}},
    };
    for (const auto& c : cases) {
        // Each case must read its own files alone; WriteTemplate makes the folder again.
        fs::remove_all(DefaultLayoutsFolder());
        // One file per layout, so that the names reach the numbering.
        for (std::size_t i = 0; i < c.in.size(); ++i)
            WriteTemplate(std::string("t").append(std::to_string(i)).append(".json"),
                          LayoutDocument({c.in[i]}, R"(,"textViews":[{"id":3},{}])"));
        // The collection carries over from the case before, so an exact match of the names also
        // shows that loading replaces the layouts and does not add to them.
        ASSERT_TRUE(collection.LoadDefaultLayouts(store()));
        EXPECT_EQ(Names(collection.GetLayouts()), c.out);
        // The first text view has id 3 and the second has none, so the second gets the next
        // number, 4.
        EXPECT_EQ(collection.GetLayouts()[0].textViews[1].id, 4) << "ids repaired";
        std::vector<LayoutDefinition> stored;
        ASSERT_TRUE(ParseLayoutTemplateDocument(nlohmann::json::parse(LayoutsText()), stored));
        EXPECT_EQ(stored, collection.GetLayouts());
    }
}

TEST_F(LayoutsTemplatesTest, NoUsableDefaultLeavesEverythingAlone) {
    WriteTemplate("broken.json", "[");
    WriteTemplate("empty.json", R"({"layouts":[]})");
    WriteTemplate("text.txt", LayoutDocument({"x"}));
    // A layout other than the built-in one makes both a cleared list and a fall back to the
    // built-in layout visible.
    ASSERT_TRUE(collection.AddLayout([] {
        auto l = MakeDefaultLayout();
        l.name = "Mine";
        return l;
    }()));
    // Set after AddLayout, which saves by itself. The failed load must not write over this text.
    store().SetValue(kLayoutsCollectionKey, "kept");
    const auto before = collection.GetLayouts();
    EXPECT_FALSE(collection.LoadDefaultLayouts(store()));
    EXPECT_EQ(collection.GetLayouts(), before);
    EXPECT_EQ(LayoutsText(), "kept");
}

TEST_F(LayoutsTemplatesTest, UnusableSettingLoadsTheDefaults) {
    WriteTemplate("plot.json", LayoutDocument({"Plot"}));
    // Three ways for the setting to be unusable: a list without layouts, text that is not JSON,
    // and no entry at all.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>("[]"), std::optional<std::string>("{"), std::optional<std::string>()}) {
        SCOPED_TRACE(text.value_or("<absent>"));
        // Drops the "Plot" of the round before, so finding it again proves a new load.
        collection.SetLayouts({});
        if (text)
            store().SetValue(kLayoutsCollectionKey, *text);
        else
            store().RemoveValue(kLayoutsCollectionKey);
        collection.LoadFromConfig(store());
        EXPECT_EQ(Names(collection.GetLayouts()), std::vector<std::string>{"Plot"});
        // The defaults are written to the store as well, in place of the unusable text.
        EXPECT_NE(LayoutsText().find("\"Plot\""), std::string::npos);
    }
}

TEST_F(LayoutsTemplatesTest, DefaultImagePathsResolve) {
    const fs::path resources = ResourcesFolder();
    ASSERT_TRUE(WriteFileBytes(resources / "logo.png", "png"));
    ASSERT_TRUE(WriteFileBytes(resources / "shared.png", "png"));
    ASSERT_TRUE(WriteFileBytes(DefaultLayoutsFolder() / "beside.png", "png"));
    // The expected paths are built from ResourcesFolder(), so they mean something only if the code
    // under test resolves to the same folder.
    ASSERT_EQ(ProjectUtils::GetResourcesPath(), resources);

    struct Case {
        std::string path, expected;
    };
    const fs::path folder = DefaultLayoutsFolder();
    // A bare name is looked up beside the template and then among the resources, and a "resources"
    // prefix with either slash leads to the resources folder. What is not found stays as written.
    // The absolute path runs through "sub", which is not created here, and comes back with the
    // ".." folded away.
    const std::vector<Case> cases = {
        {"beside.png", (folder / "beside.png").string()},
        {"resources/logo.png", (resources / "logo.png").string()},
        {"resources\\logo.png", (resources / "logo.png").string()},
        {"shared.png", (resources / "shared.png").string()},
        {"missing.png", "missing.png"},
        {"", ""},
        {(folder / "sub" / ".." / "beside.png").string(), (folder / "beside.png").string()},
        {"/no/such/file.png", "/no/such/file.png"},
    };
    // All cases become image views of a single layout, so view i answers case i. The size check
    // before the loop guards that indexing, and the JSON writer escapes the backslash in one of
    // the paths.
    std::string members = R"(,"imageViews":[)";
    for (std::size_t i = 0; i < cases.size(); ++i)
        members += std::string(i ? "," : "") + R"({"path":)" + nlohmann::json(cases[i].path).dump() + "}";
    WriteTemplate("images.json", LayoutDocument({"Images"}, members + "]"));
    const auto layouts = LoadLayoutTemplatesFromFolder("default_layouts");
    ASSERT_EQ(layouts.size(), 1u);
    ASSERT_EQ(layouts[0].imageViews.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(layouts[0].imageViews[i].imagePath, cases[i].expected) << cases[i].path;
}

// The last extension decides, whatever its letter case. The bare name "json" has no extension and
// fails.
TEST_F(LayoutsTemplatesTest, JsonTemplatePaths) {
    EXPECT_TRUE(IsJsonTemplatePath("a.json"));
    EXPECT_TRUE(IsJsonTemplatePath("dir/a.JSON"));
    EXPECT_TRUE(IsJsonTemplatePath("a.Json"));
    EXPECT_FALSE(IsJsonTemplatePath("a.json.txt"));
    EXPECT_FALSE(IsJsonTemplatePath("json"));
    EXPECT_FALSE(IsJsonTemplatePath("a.jsonx"));
}

// The settings store rebuilds the process collection when it is built, when
// it is reset and after undo.
TEST_F(LayoutsTemplatesTest, SettingsStoreDrivesTheProcessCollection) {
    // Both the hook and the template have to be in place before the next store is built, because
    // building it is what fills the process collection.
    InstallLayoutsConfigHook();
    WriteTemplate("plot.json", LayoutDocument({"Plot"}));
    ConfigManager fresh;  // no "layouts_collection" in its user settings yet
    // Sends the process collection's saves to this store and not to the fixture's. Declared after
    // the store, it is destroyed first and so does not outlive what it refers to.
    ScopedProcessSettingsStore target(fresh);
    auto& process = LayoutCollection::Instance();
    EXPECT_EQ(Names(process.GetLayouts()), std::vector<std::string>{"Plot"});
    EXPECT_NE(fresh.GetValue(kLayoutsCollectionKey).value_or("").find("\"Plot\""), std::string::npos);

    // The undo state is taken before the change, so Undo() goes back to "Plot" alone and Redo()
    // brings "Extra" in again.
    fresh.PushUndoState("add layout");
    ASSERT_TRUE(process.AddLayout([] {
        auto l = MakeDefaultLayout();
        l.name = "Extra";
        return l;
    }()));
    EXPECT_EQ(process.GetLayouts().size(), 2u);
    fresh.Undo();
    EXPECT_EQ(Names(process.GetLayouts()), std::vector<std::string>{"Plot"});
    fresh.Redo();
    EXPECT_EQ(Names(process.GetLayouts()), (std::vector<std::string>{"Plot", "Extra"}));

    // Unlike building a store, a reset ends with the built-in layout and not with the library's
    // "Plot".
    fresh.Reset();
    EXPECT_EQ(process.GetLayouts(), std::vector<LayoutDefinition>{MakeDefaultLayout()});
}

TEST_F(LayoutsTemplatesTest, ShippedDefaultLayoutsRead) {
    const fs::path shipped = testsupport::SourceRoot() / "resources" / "library" / "default_layouts";
    ASSERT_TRUE(fs::is_directory(shipped));
    // The shipped files are copied into this test's folder, since that is where the library is
    // looked up. fs::copy_file throws on a folder, so the shipped directory has to stay flat.
    for (const auto& entry : fs::directory_iterator(shipped))
        fs::copy_file(entry.path(), DefaultLayoutsFolder() / entry.path().filename());
    ASSERT_TRUE(collection.LoadDefaultLayouts(store()));
    ASSERT_FALSE(collection.GetLayouts().empty());
    EXPECT_EQ(collection.GetLayouts()[0].name, "Layout 1");
    EXPECT_FALSE(collection.GetLayouts()[0].view2dViews.empty());
}

// --- Page sizes and print options -------------------------------------------

TEST(LayoutsPageSizes, PointsTable) {
    struct Case {
        PageSize size;
        bool landscape;
        double width, height;
    };
    // The values are millimetres turned into points of 1/72 inch: the A4 width is 210 / 25.4 * 72
    // = 595.27559. Landscape swaps the two sides, and a size that is neither constant, here 2 and
    // -1, is treated as A3.
    const Case cases[] = {
        {kPageSizeA4, false, 595.2755905511812, 841.8897637795277},
        {kPageSizeA4, true, 841.8897637795277, 595.2755905511812},
        {kPageSizeA3, false, 841.8897637795277, 1190.5511811023623},
        {kPageSizeA3, true, 1190.5511811023623, 841.8897637795277},
        {2, false, 841.8897637795277, 1190.5511811023623},
        {-1, true, 1190.5511811023623, 841.8897637795277},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.landscape ? " landscape" : " portrait"));
        // The doubles are compared exactly, so a conversion that rounds differently in its last
        // bit fails here.
        EXPECT_EQ(PrintPageWidthPoints(c.size, c.landscape), c.width);
        EXPECT_EQ(PrintPageHeightPoints(c.size, c.landscape), c.height);
    }
}

TEST_F(LayoutsTemplatesTest, PrintOptionsSettings) {
    // An empty store gives A3 portrait with the grid. The members stand in the order page size,
    // landscape, grid and detailed footprints.
    EXPECT_EQ(LoadPrintOptions(store()), (PrintOptions{kPageSizeA3, false, true, false}));

    struct Case {
        const char* key;
        const char* value;
        PrintOptions expected;
    };
    // The page size switches at one half: 0.5 gives A4 and 0.499 gives A3. Landscape is already on
    // at 0.2. The footprint setting is stored the other way round, so a 0 for "simplified" turns
    // the last member on.
    const Case cases[] = {
        {"print_viewer2d_page_size", "0.5", {kPageSizeA4, false, true, false}},
        {"print_viewer2d_page_size", "0.499", {kPageSizeA3, false, true, false}},
        {"print_viewer2d_landscape", "0.2", {kPageSizeA3, true, true, false}},
        {"print_include_grid", "0", {kPageSizeA3, false, false, false}},
        {"print_use_simplified_footprints", "0", {kPageSizeA3, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + std::string("=") + c.value);
        // A new store for each case, so that one setting alone departs from the defaults.
        ConfigManager fresh;
        fresh.SetValue(c.key, c.value);
        EXPECT_EQ(LoadPrintOptions(fresh), c.expected);
    }

    const PrintOptions options{kPageSizeA4, true, false, false};
    SavePrintOptions(options, store());
    // The last member is false here, and its inverse is what gets stored, hence 1.
    EXPECT_EQ(store().GetFloat("print_use_simplified_footprints"), 1.0f);
    EXPECT_EQ(store().GetFloat("print_viewer2d_page_size"), 1.0f);
    EXPECT_EQ(LoadPrintOptions(store()), options);
    // Every member is the opposite of the options saved before, so a value left over from the
    // first save would show.
    const PrintOptions detailed{kPageSizeA3, false, true, true};
    SavePrintOptions(detailed, store());
    EXPECT_EQ(store().GetFloat("print_use_simplified_footprints"), 0.0f);
    EXPECT_EQ(LoadPrintOptions(store()), detailed);
}

// The page size, grid and footprint detail are set to fixed values while the orientation is kept,
// which is why both a landscape and a portrait input are tried.
TEST(LayoutsPrintOptions, MakeDefaultPrintOptions) {
    PrintOptions options{kPageSizeA3, true, false, true};
    MakeDefaultPrintOptions(options);
    EXPECT_EQ(options, (PrintOptions{kPageSizeA4, true, true, false}));
    PrintOptions portrait{kPageSizeA4, false, false, true};
    MakeDefaultPrintOptions(portrait);
    EXPECT_EQ(portrait, (PrintOptions{kPageSizeA4, false, true, false}));
}
