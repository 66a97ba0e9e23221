/*
 * Checks how changes to the scene reach the views that subscribed to them. Notify either delivers
 * at once or, when a scheduler is set, gathers changes into one pending notice that the next turn
 * delivers to the views in their ViewOrder. The tests stand in for the event loop with ManualTurns
 * and record what arrives with RecordingView. Hover, active table page and row orders are state
 * shared by the whole process, so the fixture holds a ScopedNoticeState around each of its tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/scene/scene_view_refresh.h"

namespace {

using namespace scene_views;

// The notice is stored before onNotice runs, so a callback can look at notices.size() to learn
// which delivery it is in.
struct RecordingView : SceneViewListener {
    std::string name;
    // Several views can point at one list, which then shows the order in which they were reached.
    // The view doesn't own the list.
    std::vector<std::string>* order = nullptr;
    std::vector<SceneNotice> notices;
    std::function<void()> onNotice;
    void OnSceneChanged(const SceneNotice& notice) override {
        notices.push_back(notice);
        if (order)
            order->push_back(name);
        if (onNotice)
            onNotice();
    }
};

// A scheduler that keeps the deliveries until the test runs them, as the
// event loop's next turn would.
struct ManualTurns {
    std::vector<std::function<void()>> posted;
    void RunTurn() {
        // The list is moved out before it is run, so a delivery that posts another one adds it to
        // the next turn and doesn't change the vector being walked.
        auto now = std::move(posted);
        posted.clear();
        for (auto& run : now)
            run();
    }
};

class SceneNoticeTest : public ::testing::Test {
protected:
    ScopedNoticeState isolation;
    ManualTurns turns;
    void UseTurns() {
        // The scheduler captures the fixture, so it may be called only while the fixture exists.
        SetScheduler([this](std::function<void()> run) { turns.posted.push_back(std::move(run)); });
    }
};

TEST_F(SceneNoticeTest, WithoutASchedulerEachNoticeArrivesAtOnce) {
    RecordingView view;
    ScopedSubscription subscription(&view, ViewOrder::Table);
    Notify(kFixturesChanged);
    Notify(kSelectionChanged);
    // Nothing is merged without a scheduler: two calls give two notices, each with its own
    // changes.
    ASSERT_EQ(view.notices.size(), 2u);
    EXPECT_EQ(view.notices[0].changes, kFixturesChanged);
    EXPECT_EQ(view.notices[1].changes, kSelectionChanged);
    EXPECT_FALSE(IsPending());
}

TEST_F(SceneNoticeTest, OneTurnReachesEveryViewOnceInTheOrderOfTheViews) {
    UseTurns();
    std::vector<std::string> order;
    RecordingView page, viewer, pane, table;
    page.name = "page", viewer.name = "viewer", pane.name = "pane", table.name = "table";
    for (RecordingView* view : {&page, &viewer, &pane, &table})
        view->order = &order;
    // The views subscribe in the reverse of the expected delivery order, so the result can come
    // only from ViewOrder and not from the order of subscribing.
    ScopedSubscription a(&page, ViewOrder::Page), b(&viewer, ViewOrder::Viewer), c(&pane, ViewOrder::Pane),
        d(&table, ViewOrder::Table);
    // Only the address matters; it serves as the identity of the sender.
    int origin = 0;
    Notify(kFixturesChanged, &origin);
    Notify(kSelectionChanged);
    Notify(kFixturesChanged | kLayersChanged);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(IsPending());
    EXPECT_EQ(turns.posted.size(), 1u) << "one delivery per turn, however many notices";
    // The counter runs on across deliveries, so the test compares the difference and not a fixed
    // number.
    const auto before = DeliveredTurns();
    turns.RunTurn();
    EXPECT_EQ(DeliveredTurns(), before + 1);
    EXPECT_EQ(order, (std::vector<std::string>{"table", "pane", "viewer", "page"}));
    for (RecordingView* view : {&page, &viewer, &pane, &table}) {
        ASSERT_EQ(view->notices.size(), 1u);
        EXPECT_EQ(view->notices[0].changes, kFixturesChanged | kSelectionChanged | kLayersChanged);
        // The merged notice still knows the sender of the first Notify, although the later two
        // gave none.
        EXPECT_TRUE(view->notices[0].CameFrom(&origin));
        EXPECT_FALSE(view->notices[0].CameFrom(view));
    }
    turns.RunTurn();
    EXPECT_EQ(table.notices.size(), 1u) << "nothing more without a new notice";
}

TEST_F(SceneNoticeTest, ANoticeGivenDuringADeliveryWaitsForTheNextTurn) {
    UseTurns();
    RecordingView first, second;
    first.onNotice = [&] {
        // Without this condition each delivery would raise a further hover notice, and the turns
        // would not come to an end.
        if (first.notices.size() == 1)
            Notify(kHoverChanged);
    };
    ScopedSubscription a(&first, ViewOrder::Table), b(&second, ViewOrder::Viewer);
    Notify(kFixturesChanged);
    turns.RunTurn();
    // The second view is reached after the hover notice was raised, yet must see the first change
    // alone; the new one is not mixed into the delivery under way.
    ASSERT_EQ(second.notices.size(), 1u);
    EXPECT_EQ(second.notices[0].changes, kFixturesChanged);
    turns.RunTurn();
    ASSERT_EQ(second.notices.size(), 2u);
    EXPECT_EQ(second.notices[1].changes, kHoverChanged);
}

TEST_F(SceneNoticeTest, AViewThatGoesDuringADeliveryHearsNothingMore) {
    RecordingView first;
    auto second = std::make_unique<RecordingView>();
    // The second view is destroyed while the delivery is still on its way to it, with no
    // Unsubscribe call, so the delivery must notice that the view has gone before it reaches it.
    first.onNotice = [&] { second.reset(); };
    Subscribe(&first, ViewOrder::Table);
    Subscribe(second.get(), ViewOrder::Viewer);
    Notify(kFixturesChanged);
    EXPECT_EQ(first.notices.size(), 1u);
    EXPECT_EQ(second, nullptr);
    Unsubscribe(&first);
    Notify(kFixturesChanged);
    EXPECT_EQ(first.notices.size(), 1u);
}

TEST_F(SceneNoticeTest, FlushDeliversAtOnceAndTheLaterTurnFindsNothing) {
    UseTurns();
    RecordingView view;
    ScopedSubscription subscription(&view, ViewOrder::Table);
    Notify(kSupportsChanged);
    Flush();
    ASSERT_EQ(view.notices.size(), 1u);
    // The run posted by Notify is still in the list after Flush. It must find nothing pending and
    // deliver nothing.
    turns.RunTurn();
    EXPECT_EQ(view.notices.size(), 1u);
    // The flush must not block later scheduling: a new notice has to post a new run.
    Notify(kTrussesChanged);
    turns.RunTurn();
    EXPECT_EQ(view.notices.size(), 2u);
}

TEST_F(SceneNoticeTest, HoverNotifiesOnlyWhenItChangesAndClearsOnlyItsOwn) {
    RecordingView view;
    ScopedSubscription subscription(&view, ViewOrder::Table);
    // Two addresses that stand for two different senders of hover.
    int plan = 0, viewport = 0;
    SetHover(SceneItemKind::Fixture, "f1", &plan);
    // Repeating the same hover changes nothing, so the count below stays at one notice.
    SetHover(SceneItemKind::Fixture, "f1", &plan);
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(Hover().uuid, "f1");
    ClearHover(&viewport);
    EXPECT_EQ(Hover().uuid, "f1") << "another view's leave keeps the plan's hover";
    ClearHover(&plan);
    EXPECT_TRUE(Hover().uuid.empty());
    EXPECT_EQ(view.notices.size(), 2u);
    // Clearing without a sender is allowed, and with no hover left it sends no notice.
    ClearHover();
    EXPECT_EQ(view.notices.size(), 2u);
}

TEST_F(SceneNoticeTest, ChangingTheTablePageClearsTheHover) {
    RecordingView view;
    ScopedSubscription subscription(&view, ViewOrder::Viewer);
    SetHover(SceneItemKind::Fixture, "f1", nullptr);
    SetActiveTableKind(SceneItemKind::Truss);
    EXPECT_TRUE(Hover().uuid.empty());
    // The page change and the cleared hover arrive as one notice with both flags, even though no
    // scheduler is there to merge them.
    ASSERT_EQ(view.notices.size(), 2u);
    EXPECT_TRUE(view.notices[1].Has(kHoverChanged));
    EXPECT_TRUE(view.notices[1].Has(kActivePageChanged));
    SetActiveTableKind(SceneItemKind::Truss);
    EXPECT_EQ(view.notices.size(), 2u);
    EXPECT_EQ(ActiveTableKind(), SceneItemKind::Truss);
}

TEST_F(SceneNoticeTest, SelectionsFollowTheRowOrderOfTheirTable) {
    struct Reversed : TableRowOrder {
        std::vector<std::string> InRowOrder(std::vector<std::string> uuids) const override {
            return {uuids.rbegin(), uuids.rend()};
        }
    } reversed;
    // Without a registered row order the UUIDs keep the order in which they were given.
    EXPECT_EQ(InTableOrder(SceneItemKind::Truss, {"a", "b"}), (std::vector<std::string>{"a", "b"}));
    SetTableRowOrder(SceneItemKind::Truss, &reversed);
    EXPECT_EQ(InTableOrder(SceneItemKind::Truss, {"a", "b"}), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(InTableOrder(SceneItemKind::Fixture, {"a", "b"}), (std::vector<std::string>{"a", "b"}));
    // The registered object is a local variable, so its pointer must be taken out before the test
    // returns.
    SetTableRowOrder(SceneItemKind::Truss, nullptr);
}

// This is a plain TEST because the fixture would put its own scope around it; the outer view has
// to be subscribed outside the scope under test.
TEST(SceneNoticeState, AScopeLeavesTheStateAsItFoundIt) {
    RecordingView outer;
    Subscribe(&outer, ViewOrder::Table);
    {
        ScopedNoticeState scope;
        Notify(kFixturesChanged);
        SetHover(SceneItemKind::Truss, "t", nullptr);
        SetActiveTableKind(SceneItemKind::Support);
    }
    EXPECT_TRUE(outer.notices.empty()) << "the scope's views were its own";
    EXPECT_TRUE(Hover().uuid.empty());
    EXPECT_FALSE(ActiveTableKind().has_value());
    Unsubscribe(&outer);
}

}  // namespace
