// The layouts collection: names, element ids and drawing order, batches and
// the save rule, and loading from the setting.

#include <gtest/gtest.h>

#include <functional>

#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_document.h"
#include "layouts_test_support.h"
#include "test_support.h"

using namespace layouts;

namespace {

// Runs a LayoutCollection through its public operations and checks two things after them: the
// layouts it holds and the text it leaves in the setting. The fixture takes a baseline of the
// store's revision, so a test can also state how often the text changed. Pages are mostly put in
// place with SetLayouts, which does not save, so the writes counted afterwards belong to the
// operations under test. Loading tests work the other way round: they store a text first and then
// call LoadFromConfig. The tables in the last tests run their cases on one collection, so each
// case starts from what the one before left behind.
const char* const kFreshCollectionText =
    R"({"layouts":[{"name":"Layout 1","pageSetup":{"landscape":true,"pageSize":"A4"},)"
    R"("resources":{"imagePathPolicy":"preserve_original_path"}}],)"
    R"("resources":{"imagePathPolicy":"preserve_original_path"},"schemaVersion":1})";

// A collection whose saves go to a counting map.
class LayoutsCollectionTest : public layouts_test::LayoutsStoreTest {
protected:
    // The name is not checked here, so a test can pass an empty, taken or malformed one and see
    // what the collection does with it.
    LayoutDefinition Named(const std::string& name) {
        LayoutDefinition layout = MakeDefaultLayout();
        layout.name = name;
        return layout;
    }
    // An index past the end makes at() throw instead of reading beyond the list. The result refers
    // into the collection, so fetch it again after an operation that may change the list.
    const LayoutDefinition& Page(std::size_t i = 0) { return collection.GetLayouts().at(i); }

    // Changes of the stored texts since the start of the test.
    std::uint64_t writes() { return Revision() - startRevision; }

    LayoutCollection collection;
    // Members are initialised in the order they are declared, so this baseline is read after the
    // base fixture and the collection have been constructed.
    std::uint64_t startRevision = Revision();
};

// Keeps the order of the list, so comparing the result checks where each element stands as well as
// its id.
template <typename Element>
std::vector<std::int32_t> Ids(const std::vector<Element>& elements) {
    std::vector<std::int32_t> ids;
    for (const auto& e : elements)
        ids.push_back(e.id);
    return ids;
}

// Sets only the two fields shared by every element kind and leaves the rest at their defaults. The
// tests below pass an id of 0 to ask for a new one.
template <typename Element>
Element WithHead(std::int32_t id, std::int32_t zIndex) {
    Element e;
    e.id = id;
    e.zIndex = zIndex;
    return e;
}

}  // namespace

TEST(LayoutsIds, EnsureUniqueElementIds) {
    struct Case {
        std::vector<std::int32_t> in, out;
    };
    // The first holder of a positive id keeps it; repeats, zeros and negatives are numbered
    // upwards from the highest id in the whole list. In {2, 2, 0, 5} the highest is 5, although it
    // comes last, so the second 2 becomes 6 and the 0 becomes 7. Above 2147483647 there is no
    // room, and the 0 takes the free id 1 instead.
    const Case cases[] = {
        {{2, 2, 0, 5}, {2, 6, 7, 5}},       {{0, 0, 4}, {5, 6, 4}}, {{-3, 1, 1}, {2, 1, 3}}, {{}, {}}, {{0}, {1}},
        {{2147483647, 0}, {2147483647, 1}},
    };
    for (const auto& c : cases) {
        std::vector<LayoutTextDefinition> texts;
        for (auto id : c.in)
            texts.push_back(WithHead<LayoutTextDefinition>(id, 0));
        EnsureUniqueElementIds(texts);
        EXPECT_EQ(Ids(texts), c.out);
    }
}

TEST_F(LayoutsCollectionTest, FreshCollectionHoldsTheDefaultLayout) {
    ASSERT_EQ(collection.GetLayouts().size(), 1u);
    // Comparing with MakeDefaultLayout alone would still pass if that function changed, so the
    // name, size and orientation are also checked as plain values.
    EXPECT_EQ(Page(), MakeDefaultLayout());
    EXPECT_EQ(Page().name, "Layout 1");
    EXPECT_EQ(Page().pageSize, kPageSizeA4);
    EXPECT_TRUE(Page().landscape);
    collection.SaveToConfig(store());
    EXPECT_EQ(LayoutsText(), kFreshCollectionText);
}

TEST_F(LayoutsCollectionTest, LayoutNameRules) {
    EXPECT_FALSE(collection.AddLayout(Named("")));
    EXPECT_FALSE(collection.AddLayout(Named("Layout 1")));
    // The only layout left cannot be removed, the same rule that line of checks ends on once
    // "Layout 1" is gone.
    EXPECT_FALSE(collection.RemoveLayout("Layout 1"));
    EXPECT_EQ(writes(), 0);

    ASSERT_TRUE(collection.AddLayout(Named("Stage")));
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(Page(1).name, "Stage");
    // A rename is refused when the new name is taken or empty or the layout is unknown. The count
    // stays at 1, which shows that a refusal does not save.
    EXPECT_FALSE(collection.UpdateLayout("Stage", "Layout 1"));
    EXPECT_FALSE(collection.UpdateLayout("Stage", ""));
    EXPECT_FALSE(collection.UpdateLayout("Nope", "Other"));
    EXPECT_FALSE(collection.SetLandscape("Nope", false));
    EXPECT_EQ(writes(), 1);
    // Renaming to the same name still saves: the stored text is rewritten.
    store().SetValue(kLayoutsCollectionKey, "stale");
    EXPECT_TRUE(collection.UpdateLayout("Stage", "Stage"));
    // AddLayout made the first write, storing "stale" the second, and the rename the third.
    // Without the stale text the save would put back an identical text, which a count of changes
    // could not show.
    EXPECT_EQ(writes(), 3);
    EXPECT_NE(LayoutsText(), "stale");
    // Names are compared with case: "stage" is free while "Stage" is in use, and after the rename
    // "Stage" is no longer found.
    EXPECT_TRUE(collection.UpdateLayout("Stage", "stage"));
    EXPECT_TRUE(collection.SetLandscape("stage", false));
    EXPECT_FALSE(Page(1).landscape);
    EXPECT_FALSE(collection.RemoveLayout("Stage"));
    EXPECT_TRUE(collection.RemoveLayout("Layout 1"));
    ASSERT_EQ(collection.GetLayouts().size(), 1u);
    EXPECT_EQ(Page().name, "stage");
    EXPECT_FALSE(collection.RemoveLayout("stage"));

    // The stored text always follows the collection.
    std::vector<LayoutDefinition> stored;
    ASSERT_TRUE(ParseLayoutTemplateDocument(nlohmann::json::parse(LayoutsText()), stored));
    EXPECT_EQ(stored, collection.GetLayouts());
}

TEST_F(LayoutsCollectionTest, NewElementIds) {
    ASSERT_TRUE(collection.Update2DView("Layout 1", {}));
    EXPECT_EQ(Ids(Page().view2dViews), (std::vector<std::int32_t>{1}));

    // SetLayouts replaces the whole list, so the page "P" starts without elements and the ids
    // below do not depend on the view added above.
    collection.SetLayouts({Named("P")});
    ASSERT_TRUE(collection.Update2DView("P", WithHead<Layout2DViewDefinition>(3, 0)));
    ASSERT_TRUE(collection.Update2DView("P", WithHead<Layout2DViewDefinition>(7, 0)));
    ASSERT_TRUE(collection.Update2DView("P", WithHead<Layout2DViewDefinition>(0, 0)));
    ASSERT_TRUE(collection.Update2DView("P", WithHead<Layout2DViewDefinition>(-4, 0)));
    // The unused ids 3 and 7 are taken as given. The 0 becomes 8, one above the highest, and the
    // -4 becomes 9 in the same way.
    EXPECT_EQ(Ids(Page().view2dViews), (std::vector<std::int32_t>{3, 7, 8, 9}));
    // Ids are per kind.
    ASSERT_TRUE(collection.UpdateLegend("P", {}));
    // The first legend gets 1 although the 2D views already reach 9.
    EXPECT_EQ(Ids(Page().legendViews), (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(collection.UpdateLegend("Nope", {}));
}

TEST_F(LayoutsCollectionTest, ZIndexOfNewElements) {
    ASSERT_TRUE(collection.UpdateText("Layout 1", {}));
    EXPECT_EQ(Page().textViews[0].zIndex, 0) << "0 on an empty page stays 0";

    collection.SetLayouts({Named("P")});
    ASSERT_TRUE(collection.UpdateText("P", WithHead<LayoutTextDefinition>(0, 0)));
    ASSERT_TRUE(collection.UpdateImage("P", WithHead<LayoutImageDefinition>(0, 4)));
    ASSERT_TRUE(collection.UpdateLegend("P", WithHead<LayoutLegendDefinition>(0, 0)));
    // For a new element a zIndex of 0 asks for a place on top. The highest on the page is the
    // image's 4, whatever the kind, so the legend gets 5.
    EXPECT_EQ(Page().legendViews[0].zIndex, 5);
    ASSERT_TRUE(collection.UpdateEventTable("P", WithHead<LayoutEventTableDefinition>(0, 2)));
    ASSERT_TRUE(collection.UpdateEventTable("P", WithHead<LayoutEventTableDefinition>(0, 2)));
    EXPECT_EQ(Page().eventTables[1].zIndex, 2) << "a non-zero zIndex is kept even when taken";
}

TEST_F(LayoutsCollectionTest, ZIndexOfReplacedElements) {
    // Page range 0..5; the replaced element has 2.
    struct Case {
        std::int32_t requested, expected;
    };
    // A requested zIndex inside the page's range leaves the element where it was, so 0, 3 and 5
    // all give the old 2. One outside the range is a real move and is taken as given: 6 goes above
    // the top and -1 below the bottom.
    const Case cases[] = {{3, 2}, {0, 2}, {5, 2}, {2, 2}, {6, 6}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        LayoutDefinition page = Named("P");
        page.textViews = {WithHead<LayoutTextDefinition>(1, 0), WithHead<LayoutTextDefinition>(2, 2)};
        // The range spans all kinds: this image supplies its upper end of 5. It shares id 1 with a
        // text, which is no clash, since ids are per kind.
        page.imageViews = {WithHead<LayoutImageDefinition>(1, 5)};
        // The page is set afresh for every case, because a kept 6 or -1 would widen the range that
        // the next case is judged by.
        collection.SetLayouts({page});
        auto edited = WithHead<LayoutTextDefinition>(2, c.requested);
        edited.text = "edited";
        ASSERT_TRUE(collection.UpdateText("P", edited));
        ASSERT_EQ(Page().textViews.size(), 2u);
        EXPECT_EQ(Page().textViews[1].text, "edited") << "replaced in place";
        EXPECT_EQ(Page().textViews[1].zIndex, c.expected);
    }
}

TEST_F(LayoutsCollectionTest, RemoveElements) {
    LayoutDefinition page = Named("P");
    page.view2dViews = {WithHead<Layout2DViewDefinition>(1, 0), WithHead<Layout2DViewDefinition>(2, 1),
                        WithHead<Layout2DViewDefinition>(3, 2)};
    page.legendViews = {WithHead<LayoutLegendDefinition>(9, 3)};
    collection.SetLayouts({page});
    // Id 9 exists, but as a legend; the removal looks only among the 2D views and must leave that
    // legend alone.
    EXPECT_FALSE(collection.Remove2DView("P", 9));
    EXPECT_EQ(Page().legendViews.size(), 1u);
    EXPECT_FALSE(collection.Remove2DView("Nope", 1));
    EXPECT_EQ(writes(), 0);
    EXPECT_TRUE(collection.Remove2DView("P", 2));
    EXPECT_EQ(Ids(Page().view2dViews), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(collection.RemoveLegend("P", 9));
    EXPECT_FALSE(collection.RemoveEventTable("P", 1));
    EXPECT_FALSE(collection.RemoveText("P", 1));
    EXPECT_FALSE(collection.RemoveImage("P", 1));
    // One write for each of the two removals that succeeded; the three refused ones above add
    // nothing.
    EXPECT_EQ(writes(), 2);
}

TEST_F(LayoutsCollectionTest, BatchesSaveOnce) {
    collection.BeginBatch();
    // The depth is now 2, so the first EndBatch only brings it back to 1 and the changes stay
    // pending.
    collection.BeginBatch();
    ASSERT_TRUE(collection.AddLayout(Named("A")));
    ASSERT_TRUE(collection.UpdateText("A", {}));
    collection.EndBatch();
    EXPECT_EQ(writes(), 0) << "only the outer batch saves";
    ASSERT_TRUE(collection.SetLandscape("A", false));
    EXPECT_TRUE(collection.IsDirty());
    collection.EndBatch();
    EXPECT_EQ(writes(), 1);
    EXPECT_FALSE(collection.IsDirty());
    std::vector<LayoutDefinition> stored;
    ASSERT_TRUE(ParseLayoutTemplateDocument(nlohmann::json::parse(LayoutsText()), stored));
    EXPECT_EQ(stored, collection.GetLayouts());

    {
        // The inner braces end the batch before the count is checked. It was opened on a
        // collection with nothing pending, and refused operations do not mark it as changed.
        ScopedLayoutBatch batch(collection);
        EXPECT_FALSE(collection.RemoveLayout("Nope"));
        EXPECT_FALSE(collection.AddLayout(Named("A")));
    }
    EXPECT_EQ(writes(), 1) << "a batch of refused operations writes nothing";
    // An EndBatch without a matching BeginBatch leaves the depth at 0 and does not save; a
    // negative depth would upset the next batch.
    collection.EndBatch();
    EXPECT_EQ(collection.GetBatchDepth(), 0);
    EXPECT_EQ(writes(), 1);

    // Explicit saves ignore the batch and leave the dirty mark alone.
    collection.BeginBatch();
    // This change is held back by the open batch, so the second write counted below comes from the
    // reset alone.
    ASSERT_TRUE(collection.SetLandscape("A", true));
    collection.ResetToDefault(store());
    EXPECT_EQ(writes(), 2);
    EXPECT_EQ(LayoutsText(), kFreshCollectionText);
    EXPECT_TRUE(collection.IsDirty());
    // The reset already stored the expected text, so the save by the closing batch can only be
    // seen if something else is put there first.
    store().SetValue(kLayoutsCollectionKey, "stale");
    collection.EndBatch();
    EXPECT_EQ(LayoutsText(), kFreshCollectionText) << "the closing batch saved";
}

TEST_F(LayoutsCollectionTest, SetLayoutsNeverLeavesItEmpty) {
    // An empty list is replaced by one default layout, in line with RemoveLayout refusing to take
    // the last one.
    collection.SetLayouts({});
    ASSERT_EQ(collection.GetLayouts().size(), 1u);
    EXPECT_EQ(Page(), MakeDefaultLayout());
}

TEST_F(LayoutsCollectionTest, LoadFromConfigRepairsIds) {
    store().SetValue(
        kLayoutsCollectionKey,
        R"({"layouts":[{"name":"Stage","view2dViews":[{},{},{"id":4}],"textViews":[{"id":-1},{"id":2}]},{"name":"B"}]})");
    // Counted after the text is put in the store, as that is itself a write.
    const auto before = writes();
    collection.LoadFromConfig(store());
    EXPECT_EQ(writes(), before) << "loading alone writes nothing";
    ASSERT_EQ(collection.GetLayouts().size(), 2u);
    // The highest id carried is 4, so the two views without one become 5 and 6. The texts are
    // numbered apart from them: the highest is 2, so -1 becomes 3.
    EXPECT_EQ(Ids(Page().view2dViews), (std::vector<std::int32_t>{5, 6, 4}));
    EXPECT_EQ(Ids(Page().textViews), (std::vector<std::int32_t>{3, 2}));
    EXPECT_EQ(Page(1).name, "B");
}

// Undo and redo reload the collection from the setting on every step, most
// often with the text it was read from last: the collection must still end
// up holding that text's layouts however it was changed in between.
TEST_F(LayoutsCollectionTest, LoadingTheSameSettingAgainUndoesChangesMadeSince) {
    const std::string text = R"({"layouts":[{"name":"Stage","view2dViews":[{},{"id":4}]},{"name":"B"}]})";
    store().SetValue(kLayoutsCollectionKey, text);
    collection.LoadFromConfig(store());
    // A copy, so it stays as the text was first read while the cases change the collection.
    const std::vector<LayoutDefinition> read = collection.GetLayouts();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(Ids(read[0].view2dViews), (std::vector<std::int32_t>{5, 4}));

    ConfigManager elsewhere;
    struct Case {
        const char* change;
        // An ASSERT inside one of these functions leaves only that function; the loop below then
        // goes on with the same case.
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"layouts replaced without saving", [&] { collection.SetLayouts({Named("Other")}); }},
        {"layout added inside an open batch",
         [&] {
             // The batch is left open on purpose, so that the reload meets unsaved changes. The
             // loop closes it after the checks.
             collection.BeginBatch();
             ASSERT_TRUE(collection.AddLayout(Named("Extra")));
         }},
        {"element added inside an open batch",
         [&] {
             collection.BeginBatch();
             ASSERT_TRUE(collection.UpdateText("Stage", {}));
         }},
        {"reset saved into another store", [&] { collection.ResetToDefault(elsewhere); }},
        {"layout added and the setting put back",
         [&] {
             // AddLayout saves, and the next line restores the old text. The setting then equals
             // the text last read while the collection does not, so comparing texts alone would
             // wrongly skip the reload.
             ASSERT_TRUE(collection.AddLayout(Named("Extra")));
             store().SetValue(kLayoutsCollectionKey, text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        // Taken after the change, which may itself write, so that only writes by the load are
        // counted.
        const auto before = writes();
        collection.LoadFromConfig(store());
        EXPECT_EQ(collection.GetLayouts(), read);
        EXPECT_EQ(LayoutsText(), text);
        EXPECT_EQ(writes(), before);
        // Closing a batch may save, which is why the setting is put back afterwards for the next
        // case.
        while (collection.GetBatchDepth() > 0)
            collection.EndBatch();
        store().SetValue(kLayoutsCollectionKey, text);
    }
}

TEST_F(LayoutsCollectionTest, UnusableSettingWithoutDefaultsWritesTheCollectionBack) {
    // With a second layout the collection differs from the default one, so falling back to the
    // default would be noticed.
    ASSERT_TRUE(collection.AddLayout(Named("Mine")));
    const auto before = collection.GetLayouts();
    // Each of these yields no layout: an empty list, a cut-off text, no setting at all, a lone
    // entry with an empty name, and a comment after the document. An empty list is a valid
    // document to the parser, yet the collection does not accept it as a setting.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>("[]"), std::optional<std::string>("{"), std::optional<std::string>(),
          std::optional<std::string>(R"({"layouts":[{"name":""}]})"),
          std::optional<std::string>(R"({"layouts":[]} // comment)")}) {
        SCOPED_TRACE(text.value_or("<absent>"));
        if (text)
            store().SetValue(kLayoutsCollectionKey, *text);
        else
            store().RemoveValue(kLayoutsCollectionKey);
        collection.LoadFromConfig(store());
        EXPECT_EQ(collection.GetLayouts(), before);
        std::vector<LayoutDefinition> stored;
        ASSERT_TRUE(ParseLayoutTemplateDocument(nlohmann::json::parse(LayoutsText()), stored));
        EXPECT_EQ(stored, before);
    }
}

TEST_F(LayoutsCollectionTest, InvalidUtf8NeverThrowsOnSave) {
    // The byte C3 opens a two-byte UTF-8 character, but a space follows it. By default nlohmann's
    // dump throws on such a string.
    LayoutDefinition layout = Named(std::string("Bad \xc3 name"));
    EXPECT_NO_THROW(collection.AddLayout(layout));
    EXPECT_FALSE(LayoutsText().empty());
}

// The collection keeps the texts it wrote and serialises only what changed:
// after every operation the setting still holds the dump of the whole
// collection, as after a load, an undo that replaces the list, or a save into
// another store.
TEST_F(LayoutsCollectionTest, EverySaveStoresTheDumpOfTheWholeCollection) {
    // Builds the text anew from the layouts on every call, so it does not depend on any text the
    // collection has kept.
    auto Dump = [&] { return DumpCompactJson(LayoutTemplateDocumentToJson(collection.GetLayouts())); };
    ConfigManager elsewhere;
    LayoutTextDefinition text;
    text.text = "Title \"A\"";
    LayoutImageDefinition image;
    // -0.0 equals 0.0 under == but is written with its sign, which the aspect case below relies
    // on.
    image.aspectRatio = -0.0f;
    struct Case {
        const char* operation;
        std::function<void()> apply;
    };
    // The order matters: later cases use the layout "Stage", its elements and its new name from
    // earlier ones.
    const Case cases[] = {
        {"layout added", [&] { ASSERT_TRUE(collection.AddLayout(Named("Stage"))); }},
        {"elements of every kind added",
         [&] {
             // The batch ends with the function, so all six additions are saved once, before the
             // loop compares the texts.
             const ScopedLayoutBatch batch(collection);
             ASSERT_TRUE(collection.Update2DView("Stage", {}));
             ASSERT_TRUE(collection.UpdateLegend("Stage", {}));
             ASSERT_TRUE(collection.UpdateEventTable("Stage", {}));
             ASSERT_TRUE(collection.UpdateText("Stage", text));
             ASSERT_TRUE(collection.UpdateText("Stage", text));
             ASSERT_TRUE(collection.UpdateImage("Stage", image));
         }},
        {"a text moved",
         [&] {
             // The copy keeps the id, so the update replaces this text instead of adding another.
             LayoutTextDefinition moved = Page(1).textViews[0];
             moved.frame.x += 15;
             ASSERT_TRUE(collection.UpdateText("Stage", moved));
         }},
        {"an image's aspect from -0.0 to 0.0",
         [&] {
             LayoutImageDefinition changed = Page(1).imageViews[0];
             changed.aspectRatio = 0.0f;
             ASSERT_TRUE(collection.UpdateImage("Stage", changed));
         }},
        {"a text brought to front",
         [&] {
             LayoutTextDefinition top = Page(1).textViews[0];
             // One above the highest lies outside the page's range, so the new zIndex is taken and
             // not reset to the old one.
             top.zIndex = Page(1).MaxZIndex() + 1;
             ASSERT_TRUE(collection.UpdateText("Stage", top));
         }},
        {"a legend removed", [&] { ASSERT_TRUE(collection.RemoveLegend("Stage", 1)); }},
        {"a layout renamed", [&] { ASSERT_TRUE(collection.UpdateLayout("Stage", "B\xc3\xbchne")); }},
        {"an orientation", [&] { ASSERT_TRUE(collection.SetLandscape("B\xc3\xbchne", false)); }},
        {"the first layout removed", [&] { ASSERT_TRUE(collection.RemoveLayout("Layout 1")); }},
        {"the list replaced and saved",
         [&] {
             collection.SetLayouts({Named("Other"), collection.GetLayouts()[0]});
             // Needed because SetLayouts does not save; without it the setting would still hold
             // the previous list.
             collection.SaveToConfig(store());
         }},
        {"an undo puts an earlier text back",
         [&] {
             store().SetValue(kLayoutsCollectionKey,
                              R"({"layouts":[{"name":"B\u00fchne","textViews":[{"id":1,"text":"x"}]}]})");
             collection.LoadFromConfig(store());
             // Loading leaves the stored text as it is, and that text is not what the collection
             // would write. This change makes the collection save, after which the two must agree.
             ASSERT_TRUE(collection.UpdateText("B\xc3\xbchne", text));
         }},
        {"saved into another store, then changed",
         [&] {
             // The other store receives the text here, so the removal that follows must still put
             // the complete document into the usual store.
             collection.SaveToConfig(elsewhere);
             ASSERT_TRUE(collection.RemoveText("B\xc3\xbchne", 1));
         }},
        {"reset", [&] { collection.ResetToDefault(store()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        c.apply();
        EXPECT_EQ(LayoutsText(), Dump());
    }
    EXPECT_EQ(LayoutsText(), kFreshCollectionText);
}
