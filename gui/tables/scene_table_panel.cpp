/*
 * Keeps a list control, its store and one record per row in step with the stored selection and
 * with notices of scene changes. What the user selects goes through HandleSelectionChanged into
 * the stored selection; notices come in through OnSceneChanged and lead to a reload, a new
 * selection or a hover mark. Rows are followed across reloads and sorts by UUID, because their
 * numbers change. Code that restores a selection holds a SelectionEventBlocker, or its changes
 * would be handled as the user's. Notices that arrive during an edit wait for EndEdit.
 */
#include "gui/tables/scene_table_panel.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include <wx/bookctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "core/base/open_trace.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/tables/table_write_back.h"
#include "core/tables/thru_range.h"
#include "core/base/text_utils.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/list_cells.h"
#include "gui/tables/table_asker.h"
#include "viewer2d/viewer2d_types.h"

namespace {

const wxColour kHoverBackground(0, 200, 0);
// Tries a scroll to a row may take before it gives up, one every period,
// and the time it keeps trying at least (milliseconds): the control
// measures its rows on later turns.
constexpr int kScrollTries = 50;
constexpr int kScrollPeriodMs = 15;
constexpr long kScrollPatienceMs = 1500;

// The table that lends its row order for each kind.
const SceneTablePanel*& RowOrderOwner(SceneItemKind kind) {
    // Indexed by the enum's value, so the array has to grow when SceneItemKind does. The slot is
    // returned by reference for the constructor and destructor to assign.
    static const SceneTablePanel* owners[4] = {};
    return owners[static_cast<int>(kind)];
}

// The table's name in the trace of an opening.
std::string TableTraceName(SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Fixture:
        return "Fixtures";
    case SceneItemKind::Truss:
        return "Trusses";
    case SceneItemKind::Support:
        return "Supports";
    case SceneItemKind::SceneObject:
        return "Objects";
    }
    return "Items";
}

}  // namespace

SceneTablePanel::SceneTablePanel(wxWindow* parent, IGuiConfigServices* services, SceneItemKind kind)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      services_(services ? services : &ConfigManagerGuiConfigServices::Instance()), kind_(kind),
      subscription_(this, scene_views::ViewOrder::Table) {
    // A new store starts with one reference and AssociateModel adds the control's. Once the first
    // is dropped below, store_ stays valid for as long as the control holds the store.
    store_ = new ColorfulDataViewListStore();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    table_ = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_MULTIPLE | wxDV_ROW_LINES);
    table_->AssociateModel(store_);
    store_->DecRef();  // the control keeps the only reference
    table_->SetAlternateRowColour(wxColour(40, 40, 40));
    store_->SetHighlightBackground(wxColour(0, 255, 255), true);
    store_->SetHighlightText(wxColour(0, 0, 0), true);

    table_->Bind(wxEVT_LEFT_DOWN, &SceneTablePanel::OnLeftDown, this);
    table_->Bind(wxEVT_LEFT_UP, &SceneTablePanel::OnLeftUp, this);
    BindHoverHandlers();
    // The control makes its inner windows after construction: bind them on
    // the first turn of the event loop.
    CallAfter([this] { BindHoverHandlers(); });
    table_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &SceneTablePanel::OnSelectionChanged, this);
    table_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &SceneTablePanel::OnItemContextMenu, this);
    table_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &SceneTablePanel::OnItemActivated, this);
    table_->Bind(wxEVT_DATAVIEW_COLUMN_SORTED, &SceneTablePanel::OnColumnSorted, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &SceneTablePanel::OnMouseCaptureLost, this);
    scrollTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, &SceneTablePanel::OnScrollTimer, this, scrollTimer_.GetId());

    sizer->Add(table_, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    SetCanFocus(true);
    // The newest table of a kind takes over the slot, even if an older one still exists.
    RowOrderOwner(kind_) = this;
    scene_views::SetTableRowOrder(kind_, this);
    // A plan drag writes its positions into this table's cells.
    scene_views::SetTablePositionCells(kind_, this);
}

// A window must not be destroyed while it holds the mouse, so the capture goes first.
SceneTablePanel::~SceneTablePanel() {
    if (HasCapture()) {
        ReleaseMouse();
    }
    // A newer table may have taken the slot meanwhile; its registration must then stay.
    if (RowOrderOwner(kind_) == this) {
        RowOrderOwner(kind_) = nullptr;
        scene_views::SetTableRowOrder(kind_, nullptr);
    }
    scene_views::RemoveTablePositionCells(kind_, this);
    scrollTimer_.Stop();
}

// The changes that make any table reload. An override adds its own bits to these, as
// ItemTablePanel does with Kind::kAlsoReloadOn.
scene_views::SceneChanges SceneTablePanel::ReloadChanges() const {
    return scene_views::ItemsOf(kind_) | scene_views::kSceneReplaced | scene_views::kViewSettingsChanged |
           scene_views::kLayersChanged;
}

// Calls the table makes while it follows a notice are left out, so the record holds what was asked
// of it directly.
void SceneTablePanel::RecordCall(const std::string& name) {
    if (!followingNotice_) {
        calls.Record(name);
    }
}

// Works in a fixed order: rows, then selection, then hover. The later steps look rows up by UUID
// and need the new records in place.
void SceneTablePanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    if (editDepth_ > 0) {
        // Notices that come during an edit are merged into one: the bits are joined and an origin
        // is listed once. Three notices thus cost a single reload when the edit ends.
        waiting_.changes |= notice.changes;
        for (const void* origin : notice.origins) {
            if (!waiting_.CameFrom(origin))
                waiting_.origins.push_back(origin);
        }
        return;
    }
    // A guard object resets the flag on any way out of the function, an exception included;
    // RecordCall reads the flag.
    struct Following {
        bool& flag;
        explicit Following(bool& f) : flag(f) { flag = true; }
        ~Following() { flag = false; }
    } following{followingNotice_};
    const bool reload = notice.Has(ReloadChanges());
    const bool selection = notice.Has(scene_views::kSelectionChanged);
    if (reload || selection) {
        // The table's selection in the order its rows were selected.
        const std::vector<std::string> shownBefore = GetSelectedUuids();
        // The selected UUIDs had to be read before this, because the reload leaves neither
        // selected rows nor places in the selection order.
        if (reload) {
            ReloadData();
            ++noticeReloads_;
            if (notice.Has(scene_views::kSceneReplaced) && RecordCount() > 0) {
                open_trace::Mark(TableTraceName(GetKind()) + " table filled");
            }
            // The reload dropped the row colours: the hover is painted anew.
            hoverUuid.clear();
        }
        if (!selection && notice.CameFrom(this)) {
            // After its own edit the table shows the rows it showed (an edit
            // of the clicked row leaves that row selected), in view.
            SelectRows(shownBefore);
            KeepRowsInView(shownBefore);
        } else {
            // Scrolls only for a selection that changed elsewhere. A click in this table must not
            // move the list under the pointer.
            ShowStoredSelection(shownBefore, selection && !notice.CameFrom(this));
        }
    }
    if (reload || notice.Has(scene_views::kHoverChanged)) {
        ShowHover();
    }
}

// Edits can nest, and only the end of the outermost one handles what has waited.
void SceneTablePanel::EndEdit() {
    if (--editDepth_ > 0 || waiting_.changes == 0) {
        return;
    }
    // The waiting notice is taken out before it is handled, so an edit that opens and closes
    // during the handling does not handle it a second time.
    const scene_views::SceneNotice notice = std::move(waiting_);
    waiting_ = scene_views::SceneNotice{};
    OnSceneChanged(notice);
}

// Sorts by pairs of row and given place. A UUID without a row gets RecordCount() as its row and so
// comes last, in the order given. With rows a, b, c the list {x, c, a} makes the keys (3,0),
// (2,1), (0,2) and returns a, c, x.
std::vector<std::string> SceneTablePanel::InRowOrder(std::vector<std::string> uuids) const {
    const size_t none = RecordCount();
    std::unordered_map<std::string_view, size_t> rowOf;
    rowOf.reserve(none);
    // The map's keys are views into the records' strings, so no record may change while it is in
    // use. Of two rows with one UUID the first counts, as emplace does not overwrite.
    for (size_t row = 0; row < none; ++row) {
        const std::string& uuid = RecordAt(row).uuid;
        if (!uuid.empty())
            rowOf.emplace(uuid, row);
    }
    std::vector<std::pair<size_t, size_t>> keys;  // row (none without one), place given
    keys.reserve(uuids.size());
    for (size_t i = 0; i < uuids.size(); ++i) {
        const auto found = rowOf.find(uuids[i]);
        keys.emplace_back(found == rowOf.end() ? none : found->second, i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> ordered;
    ordered.reserve(uuids.size());
    for (const auto& key : keys)
        ordered.push_back(std::move(uuids[key.second]));
    return ordered;
}

// Compares sets of UUIDs that have a row, so a different order or a stored item without a row
// causes no new selection. If the user picked c and then a, and the store holds a, c, the sets are
// equal: only the marks are renewed and the order c, a stays.
void SceneTablePanel::ShowStoredSelection(const std::vector<std::string>& shownBefore, bool scroll) {
    const std::vector<std::string>& stored = SelectedOfKind(services_->GetSelection(), kind_);
    auto listedSet = [this](const std::vector<std::string>& uuids) {
        std::set<std::string> set;
        for (const std::string& uuid : uuids) {
            if (FindRowByUuid(uuid) >= 0)
                set.insert(uuid);
        }
        return set;
    };
    const std::set<std::string> wanted = listedSet(stored);
    if (listedSet(GetSelectedUuids()) == wanted) {
        MarkSelectedRows();
    } else if (listedSet(shownBefore) == wanted) {
        // The rows the table showed selected before its reload: in the order
        // they were selected.
        SelectRows(shownBefore);
    } else {
        SelectRows(stored);
    }
    if (scroll) {
        const std::vector<int> rows = SelectedRows();
        if (!rows.empty()) {
            // SelectedRows returns ascending rows, so this is the topmost selected one.
            ScrollTo(rows.front());
        }
    }
}

// The row must exist. Its UUID is kept instead of its number, so later tries follow it through a
// sort or reload. A call during a scroll still under way replaces the target and starts the tries
// and the time anew, on the timer already running.
void SceneTablePanel::ScrollTo(int row, bool toTop) {
    scrollTarget_ = RecordAt(static_cast<size_t>(row)).uuid;
    scrollToTop_ = toTop;
    scrollTries_ = 0;
    scrollStartMs_ = wxGetLocalTimeMillis().GetValue();
    ScrollStep(row);
    // The control scrolls by the heights of the rows it has measured: rows
    // just repainted in their new marks may land it short of the row. It is
    // asked again on idle turns until the row is in sight.
    if (!scrollWatch_) {
        scrollWatch_ = true;
        scrollTimer_.Start(kScrollPeriodMs);
    }
}

// One try at bringing the row to its place. True means there is nothing left to do, because the
// row is there or does not exist; false asks for another try.
bool SceneTablePanel::ScrollStep(int row) {
    const unsigned int count = store_->GetItemCount();
    if (row < 0 || static_cast<unsigned int>(row) >= count) {
        return true;
    }
    const wxDataViewItem item = store_->GetItem(static_cast<unsigned int>(row));
    // Right after its rows were made anew the control knows no row at its
    // top and gives every row a rectangle: it is asked again later.
    const wxDataViewItem top = table_->GetTopItem();
    if (!top.IsOk()) {
        return false;
    }
    const bool shown = !table_->GetItemRect(item).IsEmpty();
    if (!scrollToTop_) {
        if (!shown) {
            table_->EnsureVisible(item);
        }
        return shown;
    }
    const wxDataViewItem last = store_->GetItem(count - 1);
    // At the top (the row above it may still show in part: the control
    // scrolls by whole rows), or as near as the list goes: its last row is in
    // sight.
    const int topRow = table_->ItemToRow(top);
    if (shown && ((topRow == row || topRow == row - 1) || !table_->GetItemRect(last).IsEmpty())) {
        return true;
    }
    // The control scrolls no further than it must, and of two asks in one
    // turn only the last counts: a row above the view is scrolled to (it
    // lands at the top); else the row a page below it, so that it lands at
    // the top. Without measured rows the page is not known yet: a later turn
    // scrolls.
    const int page = table_->GetCountPerPage();
    if (page <= 0) {
        return false;
    }
    if (table_->ItemToRow(top) > row) {
        table_->EnsureVisible(item);
    } else {
        // With row 40 and a page of 20, row 59 is brought into sight at the bottom, which leaves
        // row 40 at the top. Near the end of the list the last row is taken instead.
        const unsigned int below = std::min<unsigned int>(count - 1, static_cast<unsigned int>(row + page - 1));
        table_->EnsureVisible(store_->GetItem(below));
    }
    // False even though a scroll was just asked for: the next try checks where the list came to
    // rest.
    return false;
}

void SceneTablePanel::OnScrollTimer(wxTimerEvent&) {
    const int row = FindRowByUuid(scrollTarget_);
    const bool patient = wxGetLocalTimeMillis().GetValue() - scrollStartMs_ < kScrollPatienceMs;
    // Ends when the target has no row any more, when it is in place, or when both limits are
    // passed. Fifty periods of 15 ms make 750 ms, so with punctual ticks the 1500 ms decide; when
    // ticks come late, the count of tries does. The count rises only after a failed step.
    if (row < 0 || ScrollStep(row) || (++scrollTries_ > kScrollTries && !patient)) {
        scrollWatch_ = false;
        scrollTarget_.clear();
        scrollTimer_.Stop();
    }
}

// Scrolls to the topmost of the given rows unless it lies on the page the list shows or is heading
// for. UUIDs without a row are passed over.
void SceneTablePanel::KeepRowsInView(const std::vector<std::string>& uuids) {
    int first = -1;
    for (const std::string& uuid : uuids) {
        const int row = FindRowByUuid(uuid);
        if (row >= 0 && (first < 0 || row < first))
            first = row;
    }
    if (first < 0) {
        return;
    }
    // Where the list is going: a scroll under way, else where it is.
    int top = scrollWatch_ && scrollToTop_ ? FindRowByUuid(scrollTarget_) : -1;
    // The control's own top row counts when no scroll is under way or the target of a scroll to
    // the top has no row. During a plain scroll to a row, top stays -1, so the scroll below
    // replaces that one.
    if (top < 0 && !(scrollWatch_ && !scrollToTop_)) {
        const wxDataViewItem item = table_->GetTopItem();
        top = item.IsOk() ? table_->ItemToRow(item) : 0;
    }
    const int page = table_->GetCountPerPage();
    if (page <= 0 && scrollWatch_ && scrollToTop_) {
        // Not measured yet: the row at the top goes back, the edited rows
        // beside it, as the user saw them.
        return;
    }
    // With the top at row 10 and a page of 20, rows 10 to 29 are in view and the list stays where
    // it is.
    if (top >= 0 && page > 0 && first >= top && first < top + page) {
        return;
    }
    ScrollTo(first);
}

// The place is kept as UUIDs because the records are about to be replaced. Without a top row,
// `top` stays empty, which FindRowByUuid later answers with -1.
SceneTablePanel::ListPlace SceneTablePanel::CurrentListPlace() const {
    ListPlace place;
    place.uuids = GetRowUuids();
    const wxDataViewItem top = table_->GetTopItem();
    const int row = top.IsOk() ? table_->ItemToRow(top) : -1;
    if (row >= 0 && static_cast<size_t>(row) < RecordCount()) {
        place.top = RecordAt(static_cast<size_t>(row)).uuid;
    }
    return place;
}

// Compares the rows before and after a reload by UUID. New rows take precedence: the first of them
// is scrolled into sight; without any, the old top row goes back to the top.
void SceneTablePanel::KeepListPlace(const ListPlace& before) {
    if (before.uuids.empty() || RecordCount() == 0) {
        return;
    }
    const std::set<std::string_view> had(before.uuids.begin(), before.uuids.end());
    int firstNew = -1;
    bool kept = false;
    for (size_t row = 0; row < RecordCount(); ++row) {
        if (had.count(RecordAt(row).uuid)) {
            kept = true;
        } else if (firstNew < 0) {
            firstNew = static_cast<int>(row);
        }
    }
    // No row in common means the list shows other contents, to which the old place does not apply.
    if (!kept) {
        return;
    }
    if (firstNew >= 0) {
        ScrollTo(firstNew);
    } else if (const int top = FindRowByUuid(before.top); top > 0) {
        ScrollTo(top, true);
    }
}

// A hover over an item of another kind passes an empty UUID, which matches no row and so only
// removes this table's mark.
void SceneTablePanel::ShowHover() {
    const scene_views::HoverTarget& hover = scene_views::Hover();
    HighlightUuid(hover.kind == kind_ ? hover.uuid : std::string());
}

void SceneTablePanel::BindHoverHandlers() {
    if (!table_) {
        return;
    }
    std::vector<wxWindow*> windows{table_};
    for (wxWindow* child : table_->GetChildren()) {
        windows.push_back(child);
    }
    for (wxWindow* window : windows) {
        // This runs in the constructor and again on a later turn. Unbinding first leaves one
        // handler per window; otherwise a motion over the control would be handled twice.
        window->Unbind(wxEVT_MOTION, &SceneTablePanel::OnMouseMotion, this);
        window->Unbind(wxEVT_LEAVE_WINDOW, &SceneTablePanel::OnMouseLeave, this);
        window->Bind(wxEVT_MOTION, &SceneTablePanel::OnMouseMotion, this);
        window->Bind(wxEVT_LEAVE_WINDOW, &SceneTablePanel::OnMouseLeave, this);
    }
}

// Searches only as far as both records and store reach, so the row found exists in both even while
// their lengths differ. The search is linear; SelectRows and InRowOrder build a map for long
// lists.
int SceneTablePanel::FindRowByUuid(const std::string& uuid) const {
    if (uuid.empty()) {
        return -1;
    }
    const size_t count = std::min<size_t>(RecordCount(), store_->GetItemCount());
    for (size_t row = 0; row < count; ++row) {
        if (RecordAt(row).uuid == uuid) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::vector<std::string> SceneTablePanel::GetRowUuids() const {
    std::vector<std::string> uuids;
    uuids.reserve(RecordCount());
    for (size_t row = 0; row < RecordCount(); ++row) {
        uuids.push_back(RecordAt(row).uuid);
    }
    return uuids;
}

// Rows in the order they were selected, by their selectedAt stamps; 0 means not in the order.
// Stamps of 7, 0 and 3 on rows 0, 1 and 2 give {2, 0}.
std::vector<int> SceneTablePanel::GetSelectionOrder() const {
    std::vector<std::pair<std::uint64_t, int>> ranked;
    for (size_t row = 0; row < RecordCount(); ++row) {
        if (const std::uint64_t at = RecordAt(row).selectedAt; at > 0) {
            ranked.emplace_back(at, static_cast<int>(row));
        }
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> rows;
    rows.reserve(ranked.size());
    for (const auto& entry : ranked)
        rows.push_back(entry.second);
    return rows;
}

void SceneTablePanel::ForgetSelectionOrder() {
    for (size_t row = 0; row < RecordCount(); ++row) {
        RecordAt(row).selectedAt = 0;
    }
}

std::vector<int> SceneTablePanel::SelectedRows() const {
    wxDataViewItemArray items;
    table_->GetSelections(items);
    std::vector<int> rows;
    rows.reserve(items.size());
    for (const wxDataViewItem& item : items) {
        if (!item.IsOk()) {
            continue;
        }
        const int row = table_->ItemToRow(item);
        // Rows without a record are dropped, so callers may index the records with the result.
        if (row >= 0 && static_cast<size_t>(row) < RecordCount()) {
            rows.push_back(row);
        }
    }
    // The control reports its selection in its own order; rows follow the
    // store.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> SceneTablePanel::GetSelectedUuids() const {
    // The order the rows were selected in (kept through sorts), then any
    // other selected row in row order: the same answer however the control
    // walks its rows.
    const std::vector<int> rows = SelectedRows();
    std::vector<std::pair<std::uint64_t, int>> ranked;
    ranked.reserve(rows.size());
    for (int row : rows) {
        const std::uint64_t at = RecordAt(static_cast<size_t>(row)).selectedAt;
        // Rows outside the order sort after every row in it, in row order.
        ranked.emplace_back(at > 0 ? at : UINT64_MAX, row);
    }
    // Only the stamps are compared, and the stable sort keeps rows that share UINT64_MAX in row
    // order. Selected rows 1, 4 and 6 with stamps 0, 9 and 5 come out as 6, 4, 1.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> uuids;
    uuids.reserve(rows.size());
    for (const auto& entry : ranked) {
        const std::string& uuid = RecordAt(static_cast<size_t>(entry.second)).uuid;
        if (!uuid.empty())
            uuids.push_back(uuid);
    }
    return uuids;
}

// Brings the selection order, the stored selection and the row marks in line with what the control
// has selected now. Both OnSelectionChanged and SelectByUuids end up here.
void SceneTablePanel::HandleSelectionChanged() {
    const std::vector<int> rows = SelectedRows();
    std::vector<std::string> uuids;
    uuids.reserve(rows.size());
    std::vector<bool> selected(RecordCount(), false);
    for (int row : rows) {
        uuids.push_back(RecordAt(static_cast<size_t>(row)).uuid);
        selected[static_cast<size_t>(row)] = true;
    }
    // Rows still selected keep their places in the selection order; rows
    // newly selected follow in row order; unselected rows leave it.
    for (size_t row = 0; row < selected.size(); ++row) {
        core::TableRowBase& record = RecordAt(row);
        if (!selected[row]) {
            record.selectedAt = 0;
        }
    }
    for (int row : rows) {
        core::TableRowBase& record = RecordAt(static_cast<size_t>(row));
        if (record.selectedAt == 0) {
            // The clock only rises, so a new row sorts after the rows that kept their stamps:
            // beside rows stamped 4 and 5 it gets a number above 5.
            record.selectedAt = ++selectionClock_;
        }
    }

    // Stored in row order; the views hear of it when it changed.
    SelectSceneItems(services_->GetSelection(), services_->GetHistory(), kind_, uuids, this);
    MarkSelectedRows();
}

// The comparison includes the order, so the same items in another order count as a change. The
// undo state is pushed before the new selection is set and therefore holds the old one. The result
// lets the caller add kSelectionChanged to its own notice.
bool SceneTablePanel::StoreSelection(const std::vector<std::string>& uuids) {
    IGuiSelectionService& selection = services_->GetSelection();
    if (SelectedOfKind(selection, kind_) == uuids) {
        return false;
    }
    services_->GetHistory().PushSelectionUndoState(SelectionUndoName(kind_));
    SetSelectedOfKind(selection, kind_, uuids);
    return true;
}

void SceneTablePanel::OnSelectionChanged(wxDataViewEvent& event) {
    if (selectionEventsBlocked_ == 0) {
        HandleSelectionChanged();
    }
    event.Skip();
}

void SceneTablePanel::SelectByUuids(const std::vector<std::string>& uuids, bool emitEvents) {
    RecordCall(std::string("SelectByUuids ") + (emitEvents ? "true" : "false"));
    SelectRows(uuids);
    if (emitEvents) {
        // Handled as a selection the user made; the rows keep the given
        // order (they are all in it).
        HandleSelectionChanged();
    }
}

// Replaces the control's selection and the selection order together. Stamps follow the order of
// `uuids`, not of the rows: for {c, a}, c gets the lower stamp and GetSelectedUuids returns it
// first. UUIDs without a row, or given a second time, are passed over.
void SceneTablePanel::SelectRows(const std::vector<std::string>& uuids) {
    SelectionEventBlocker blocker(*this);
    ForgetSelectionOrder();
    const unsigned int count = static_cast<unsigned int>(std::min<size_t>(RecordCount(), store_->GetItemCount()));
    std::vector<bool> marks(store_->GetItemCount(), false);
    // Each UUID's first row, looked up once: a whole show may be selected.
    std::unordered_map<std::string_view, int> rowOf;
    rowOf.reserve(count);
    for (unsigned int row = 0; row < count; ++row) {
        const std::string& uuid = RecordAt(row).uuid;
        if (!uuid.empty())
            rowOf.emplace(uuid, static_cast<int>(row));
    }
    wxDataViewItemArray items;
    for (const std::string& uuid : uuids) {
        const auto found = rowOf.find(uuid);
        if (found == rowOf.end() || marks[found->second]) {
            continue;
        }
        const int row = found->second;
        items.push_back(store_->GetItem(static_cast<unsigned int>(row)));
        RecordAt(static_cast<size_t>(row)).selectedAt = ++selectionClock_;
        marks[row] = true;
    }
    // One change of the control's selection instead of one per row.
    table_->SetSelections(items);
    store_->SetMarkedRows(marks);
}

// Clears the control's selection, the selection order and the marks. The stored selection is left
// alone, as the event that would change it is blocked.
void SceneTablePanel::ClearSelection() {
    {
        SelectionEventBlocker blocker(*this);
        table_->UnselectAll();
    }
    ForgetSelectionOrder();
    MarkSelectedRows();
}

// Builds a full new set of marks from the control's selection, so marks of rows no longer selected
// disappear.
void SceneTablePanel::MarkSelectedRows() {
    std::vector<bool> marks(store_->GetItemCount(), false);
    for (int row : SelectedRows()) {
        if (static_cast<size_t>(row) < marks.size()) {
            marks[row] = true;
        }
    }
    store_->SetMarkedRows(marks);
}

void SceneTablePanel::HighlightUuid(const std::string& uuid) {
    // Because of this early return OnSceneChanged empties hoverUuid after a reload; the same UUID
    // would otherwise not be painted on the new rows.
    if (uuid == hoverUuid) {
        return;
    }
    const int previous = FindRowByUuid(hoverUuid);
    if (previous >= 0 && store_->FindRowAttr(previous)) {
        wxDataViewItemAttr& attr = store_->RowAttr(previous);
        // A fresh attribute has no background, which removes the hover colour. The text colour is
        // carried over, as it belongs to the row and not to the hover.
        wxDataViewItemAttr reset;
        if (attr.HasColour()) {
            reset.SetColour(attr.GetColour());
        }
        attr = reset;
        store_->NotifyRowChanged(previous);
    }
    if (const int row = FindRowByUuid(uuid); row >= 0) {
        store_->RowAttr(row).SetBackgroundColour(kHoverBackground);
        store_->NotifyRowChanged(row);
    }
    hoverUuid = uuid;
    table_->Refresh();
}

// Unlike SelectRows this leaves the selectedAt stamps as they are: after a sort they have moved
// with their records and still give the order the user selected in.
void SceneTablePanel::ReselectRows(const std::vector<std::string>& uuids) {
    {
        SelectionEventBlocker blocker(*this);
        table_->UnselectAll();
        for (const std::string& uuid : uuids) {
            if (const int row = FindRowByUuid(uuid); row >= 0) {
                table_->SelectRow(static_cast<unsigned int>(row));
            }
        }
    }
    MarkSelectedRows();
}

// Removes record and store row at the same index, which keeps the two aligned. The rows below move
// up by one, so a caller that removes several must start from the highest.
void SceneTablePanel::RemoveRowAt(int row) {
    if (row < 0 || static_cast<size_t>(row) >= RecordCount()) {
        return;
    }
    EraseRecord(static_cast<size_t>(row));
    store_->DeleteRow(static_cast<unsigned int>(row));
}

// False as well when the parent is not a book control.
bool SceneTablePanel::IsActivePage() const {
    const auto* book = dynamic_cast<const wxBookCtrlBase*>(GetParent());
    return book && book->GetCurrentPage() == this;
}

void SceneTablePanel::OnColumnSorted(wxDataViewEvent& event) {
    SortRowsLikeControl(event.GetDataViewColumn());
    event.Skip();
}

// Sorts the store by the given column, or by the control's present sorting column when null, as
// after a reload. With no sorted column the rows keep the order they were filled in.
void SceneTablePanel::SortRowsLikeControl(wxDataViewColumn* column) {
    if (!column) {
        column = table_->GetSortingColumn();
    }
    if (!column) {
        return;
    }
    // Read before the sort: once the store's rows have moved, they do not match the records until
    // ReorderRowData has moved those too.
    const std::vector<std::string> selected = GetSelectedUuids();
    std::vector<std::size_t> order;
    {
        SelectionEventBlocker blocker(*this);
        order = store_->SortRows(column->GetModelColumn(), column->IsSortOrderAscending());
    }
    // Each record goes with its row, whole.
    ReorderRowData(order, selected);
}

int SceneTablePanel::ContextMenuColumn(const wxDataViewEvent& event) const {
    return list_cells::EventColumn(*table_, event);
}

void SceneTablePanel::CellAt(const wxPoint& position, wxDataViewItem& item, wxDataViewColumn*& column) const {
    list_cells::CellAt(*table_, position, item, column);
}

// The sideways scroll affects the column of the control's hit test and not the row, so that test
// is enough here. The result is -1 where there is no row.
int SceneTablePanel::RowAt(const wxPoint& position) const {
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    table_->HitTest(position, item, column);
    return item.IsOk() ? table_->ItemToRow(item) : -1;
}

wxPoint SceneTablePanel::PointerInTable() const { return table_->ScreenToClient(wxGetMousePosition()); }

// A press on a row selects it alone and makes it the fixed end of a drag; a press elsewhere starts
// none. There is no event blocker, since this is the user's own selection. The event is skipped so
// the control handles the press too.
void SceneTablePanel::OnLeftDown(wxMouseEvent& event) {
    dragAnchorRow = RowAt(PointerInTable());
    if (dragAnchorRow >= 0) {
        dragSelecting = true;
        table_->UnselectAll();
        table_->SelectRow(static_cast<unsigned int>(dragAnchorRow));
        if (!HasCapture()) {
            CaptureMouse();
        }
    }
    event.Skip();
}

void SceneTablePanel::OnMouseMotion(wxMouseEvent& event) {
    // The pointer itself, in the control's client coordinates: on GTK the
    // event's position over the rows is measured from the rows' own area,
    // below the header and moved by the sideways scroll.
    const wxPoint position = PointerInTable();
    OnPointerMoved(position);
    if (dragSelecting && event.Dragging()) {
        if (const int row = RowAt(position); row >= 0) {
            // The range is selected afresh at each step, so it can shrink as well: from an anchor
            // at row 5 the pointer at row 2 gives 2 to 5, and back at row 4 it gives 4 and 5. Off
            // the rows the last range stays.
            table_->UnselectAll();
            for (int r = std::min(row, dragAnchorRow); r <= std::max(row, dragAnchorRow); ++r) {
                table_->SelectRow(static_cast<unsigned int>(r));
            }
        }
    }
    event.Skip();
}

// May be called when no drag is under way, as ActivateRow does. The capture is checked because
// releasing a mouse that is not held is an error in wxWidgets.
void SceneTablePanel::EndDrag() {
    dragSelecting = false;
    if (HasCapture()) {
        ReleaseMouse();
    }
}

void SceneTablePanel::OnLeftUp(wxMouseEvent& event) {
    if (dragSelecting) {
        EndDrag();
    }
    event.Skip();
}

void SceneTablePanel::OnMouseLeave(wxMouseEvent& event) {
    if (!tooltip_.empty()) {
        SetTooltipText({});
    }
    event.Skip();
}

// The tip is set on the inner windows too, because the pointer is over one of them when it is over
// the rows. The text is kept so that a reload or the leaving pointer can tell whether there is a
// tip to clear.
void SceneTablePanel::SetTooltipText(const std::string& text) {
    const wxString tip = wxString::FromUTF8(text.data(), text.size());
    table_->SetToolTip(tip);
    for (wxWindow* child : table_->GetChildren()) {
        child->SetToolTip(tip);
    }
    tooltip_ = text;
}

// The capture is already gone when this arrives, so only the flag is reset. wxWidgets requires a
// window that captures the mouse to handle this event.
void SceneTablePanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) { dragSelecting = false; }

// Updates for items without a row here are passed over. The axis is added to posXColumn, so Pos Y
// and Pos Z must be the two columns right after Pos X.
void SceneTablePanel::WritePositionCells(const std::vector<TablePositionUpdate>& updates, unsigned int posXColumn) {
    wxWindowUpdateLocker freeze(table_);
    for (const TablePositionUpdate& update : updates) {
        const int row = FindRowByUuid(update.uuid);
        if (row < 0) {
            continue;
        }
        const std::string* texts[3] = {&update.x, &update.y, &update.z};
        for (unsigned int axis = 0; axis < 3; ++axis) {
            table_->SetValue(wxVariant(wxString::FromUTF8(texts[axis]->data(), texts[axis]->size())),
                             static_cast<unsigned int>(row), posXColumn + axis);
        }
    }
}

// With no row selected it returns false before anything happens, so no empty undo step is made. On
// success the items, their rows and the stored selection are gone and one notice has been sent.
bool SceneTablePanel::DeleteSelectedRows(bool pushUndo, const std::string& undoName,
                                         const std::function<void(const std::string&)>& eraseItem) {
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return false;
    }
    SelectionEventBlocker blocker(*this);
    if (pushUndo) {
        // The undo state is pushed before the stored selection is emptied and the items are
        // erased, so it can bring back both.
        services_->GetHistory().PushUndoState(undoName);
    }
    SetSelectedOfKind(services_->GetSelection(), kind_, {});
    // Rows go from the highest down: removing row 5 before row 2 leaves the number 2 valid, while
    // the other way round row 5 would have become row 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (static_cast<size_t>(row) >= RecordCount()) {
            continue;
        }
        // The scene's item goes before the row, because RemoveRowAt destroys the record that holds
        // the UUID.
        eraseItem(RecordAt(static_cast<size_t>(row)).uuid);
        RemoveRowAt(row);
    }
    // Nothing stays selected.
    {
        SelectionEventBlocker blocker(*this);
        table_->UnselectAll();
    }
    ForgetSelectionOrder();
    MarkSelectedRows();
    NotifyChanged(scene_views::ItemsOf(kind_) | scene_views::kSelectionChanged);
    return true;
}

// An edit applies to the whole selection. The clicked row counts by itself only when nothing is
// selected. The UUIDs let the rows be selected again after the edit.
SceneTablePanel::EditTargets SceneTablePanel::CollectEditTargets(int clickedRow) const {
    EditTargets targets;
    targets.rows = SelectedRows();
    if (targets.rows.empty()) {
        targets.rows.push_back(clickedRow);
    }
    for (int row : targets.rows) {
        if (row >= 0 && static_cast<size_t>(row) < RecordCount())
            targets.uuids.push_back(RecordAt(row).uuid);
    }
    return targets;
}

// Null means cancelled or no layers to choose from, and the caller stops. An empty string is a
// valid answer: it is what the "No Layer" choice is written as.
std::optional<std::string> SceneTablePanel::AskLayerName(ITableAsker& asker) {
    const std::vector<std::string> choices = services_->GetConfigManager().GetLayerNames();
    if (choices.empty())
        return std::nullopt;
    const auto pick = asker.ChooseOne(this, "Select layer", "Layer", choices, 0);
    if (!pick || *pick < 0 || *pick >= static_cast<int>(choices.size()))
        return std::nullopt;
    return choices[*pick] == "No Layer" ? std::string() : choices[*pick];
}

// Turns the typed text into one cell text per target. After a parse error it shows the message and
// adds nothing to `writes`.
bool SceneTablePanel::ReadNumericEdit(ITableAsker& asker, const std::vector<int>& targets, int column,
                                      const std::string& text, const std::function<std::string(double)>& format,
                                      std::vector<std::pair<int, std::string>>& writes) {
    const EditValueRequest request = ParseEditValueRequest(text, targets.size());
    if (request.error != EditValueRequest::Error::None) {
        asker.Message(nullptr, "Error", EditValueErrorText(request.error), wxICON_ERROR);
        return false;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        // A row passed over still uses up its value, so values[i] stays with targets[i] for the
        // rest of a range.
        if (targets[i] < 0 || static_cast<unsigned int>(targets[i]) >= store_->GetItemCount())
            continue;
        double value = 0.0;
        if (request.isIncrement) {
            // The increment is added to the row's own value: an increment of 5 turns cells of 10
            // and 20 into 15 and 25. A cell that cannot be read counts as 0.
            value = ParseAngleCell(store_->GetCellText(targets[i], column)).value_or(0.0) + request.increment;
        } else {
            value = request.values[i];
        }
        writes.emplace_back(targets[i], format(value));
    }
    return true;
}

// Makes columns wider and never narrower, so a width the user has enlarged is kept. The limit is a
// third of the screen but at least 200: 640 on a screen 1920 wide. The index serves as both the
// control's and the store's column, so the two must agree.
void SceneTablePanel::WidenToFit(const std::vector<unsigned int>& columns) {
    const int widest = std::max(200, wxSystemSettings::GetMetric(wxSYS_SCREEN_X) / 3);
    for (unsigned int index : columns) {
        wxDataViewColumn* column = index < table_->GetColumnCount() ? table_->GetColumn(index) : nullptr;
        if (!column) {
            continue;
        }
        const int need = std::min(list_cells::TextWidth(*table_, *store_, index), widest);
        if (need > column->GetWidth()) {
            column->SetWidth(need);
        }
    }
}

// Changes the cells only; the scene follows when the table writes its rows back.
void SceneTablePanel::WriteCellTexts(const std::vector<std::pair<int, std::string>>& writes, int column) {
    for (const auto& [row, text] : writes) {
        table_->SetValue(wxVariant(wxString::FromUTF8(text.data(), text.size())), static_cast<unsigned int>(row),
                         static_cast<unsigned int>(column));
    }
}

// The prompt starts with the clicked cell's text, and the answer goes to all targets. False means
// cancelled or, for a number, not understood; `writes` is then as it was and the caller stops.
bool SceneTablePanel::AskValueEdit(ITableAsker& asker, int clickedRow, const std::vector<int>& targets, int column,
                                   const std::string& title, bool numeric,
                                   const std::function<std::string(double)>& format,
                                   std::vector<std::pair<int, std::string>>& writes) {
    const auto typed = asker.EnterText(this, "Edit value:", title, store_->GetCellText(clickedRow, column));
    if (!typed)
        return false;
    if (numeric)
        return ReadNumericEdit(asker, targets, column, *typed, format, writes);
    for (int row : targets)
        writes.emplace_back(row, Trim(*typed));
    return true;
}

void SceneTablePanel::OnItemContextMenu(wxDataViewEvent& event) {
    // GTK names no column for a right click: it is the one under the pointer.
    const wxDataViewItem item = event.GetItem();
    const int column = ContextMenuColumn(event);
    if (!item.IsOk() || column < 0) {
        return;
    }
    if (const int row = table_->ItemToRow(item); row >= 0) {
        // No reload moves the rows while the edit's dialogs are up.
        EditScope scope(*this);
        EditColumn(row, column);
    }
}

// An item that is not ok is handed on as row -1, so ActivateRow has to check the range. When it
// does not take the row, the event is skipped and the control's own handling follows.
void SceneTablePanel::OnItemActivated(wxDataViewEvent& event) {
    const int row = event.GetItem().IsOk() ? table_->ItemToRow(event.GetItem()) : -1;
    if (!ActivateRow(row)) {
        event.Skip();
    }
}
