#pragma once
// A shown frame for one side pane over the process-wide settings store, in a
// notice state of its own with a view that records every scene notice it
// hears, a responder that answers the pane's modal dialogs, and screen
// read-back of cells.

#include <dlfcn.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>

#include "core/config/config_manager.h"
#include "core/scene/scene_view_refresh.h"
#include "tests/gui/shell/shell_test_support.h"
#include "tests/support/screen_read.h"

namespace panetest {

inline std::string Utf8(const wxString& text) { return std::string(text.ToUTF8()); }

// A view that keeps every notice it hears (it stands where the viewers do).
struct RecordingView : scene_views::SceneViewListener {
    std::vector<scene_views::SceneNotice> notices;
    explicit RecordingView(scene_views::ViewOrder order = scene_views::ViewOrder::Viewer) {
        scene_views::Subscribe(this, order);
    }
    ~RecordingView() override { scene_views::Unsubscribe(this); }
    void OnSceneChanged(const scene_views::SceneNotice& notice) override { notices.push_back(notice); }
    // The notices heard since the last call.
    std::vector<scene_views::SceneNotice> Take() {
        std::vector<scene_views::SceneNotice> taken;
        taken.swap(notices);
        return taken;
    }
};

// Answers a text-entry dialog with `text` and OK.
inline std::function<int(wxDialog*)> TypeText(const std::string& text) {
    return [text](wxDialog* dialog) {
        auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
        if (!entry) {
            ADD_FAILURE() << "not a text entry dialog: " << Utf8(dialog->GetTitle());
            return static_cast<int>(wxID_CANCEL);
        }
        entry->SetValue(wxString::FromUTF8(text));
        return static_cast<int>(wxID_OK);
    };
}

// The toolkit's colour dialog takes its colour from the native colour
// selection when it ends with OK, so a test sets and reads that selection
// itself (GTK's calls, looked up in the running process).
struct SelectionRgba {
    double red, green, blue, alpha;
};
inline bool NativeChooserColour(wxColourDialog* dialog, wxColour* read, const wxColour* write) {
    using Selection = void* (*)(void*);
    using Getter = void (*)(void*, SelectionRgba*);
    using Setter = void (*)(void*, const SelectionRgba*);
    static auto selectionOf =
        reinterpret_cast<Selection>(dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    static auto get = reinterpret_cast<Getter>(dlsym(RTLD_DEFAULT, "gtk_color_selection_get_current_rgba"));
    static auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    if (!selectionOf || !get || !set || !dialog->GetHandle()) {
        return false;
    }
    void* selection = selectionOf(dialog->GetHandle());
    if (!selection) {
        return false;
    }
    if (read) {
        SelectionRgba rgba{};
        get(selection, &rgba);
        *read = wxColour(static_cast<unsigned char>(rgba.red * 255.0 + 0.5),
                         static_cast<unsigned char>(rgba.green * 255.0 + 0.5),
                         static_cast<unsigned char>(rgba.blue * 255.0 + 0.5));
    }
    if (write) {
        const SelectionRgba rgba{write->Red() / 255.0, write->Green() / 255.0, write->Blue() / 255.0, 1.0};
        set(selection, &rgba);
    }
    return true;
}

// Answers a colour dialog with the colour and OK; `preset` receives the
// colour the dialog was opened with.
inline std::function<int(wxDialog*)> PickColour(const wxColour& colour, wxColour* preset = nullptr) {
    return [colour, preset](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxColourDialog*>(dialog);
        if (!chooser) {
            ADD_FAILURE() << "not a colour dialog: " << Utf8(dialog->GetTitle());
            return static_cast<int>(wxID_CANCEL);
        }
        chooser->GetColourData().SetColour(colour);
        if (!NativeChooserColour(chooser, preset, &colour)) {
            ADD_FAILURE() << "no native colour chooser";
        }
        return static_cast<int>(wxID_OK);
    };
}

class PaneTest : public ::testing::Test {
protected:
    shelltest::ScopedHome home;
    ConfigManager& config = ConfigManager::Get();
    shelltest::ModalResponder responder;
    // Before the panes: they subscribe into this state and leave it again.
    scene_views::ScopedNoticeState noticeState;
    RecordingView views;
    wxFrame* frame = nullptr;
    wxBoxSizer* row = nullptr;

    void SetUp() override {
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetSelectedFixtures({});
        config.SetSelectedTrusses({});
        config.SetSelectedSupports({});
        config.SetSelectedSceneObjects({});
        config.SetHiddenLayers({});
        config.SetCurrentLayer("No Layer");
        frame = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(1600, 600));
        row = new wxBoxSizer(wxHORIZONTAL);
        frame->SetSizer(row);
    }
    void TearDown() override {
        frame->Destroy();
        shelltest::Pump(3);
        config.GetScene().Clear();
        config.ClearHistory();
        config.SetHiddenLayers({});
    }
    // Puts the pane into the frame and shows it.
    void Show(wxWindow* pane, int paneWidth = 700) {
        row->Add(pane, 0, wxEXPAND);
        pane->SetMinSize(wxSize(paneWidth, 400));
        frame->Show();
        frame->Layout();
        shelltest::Pump(10);
    }
    // Hands out the notices of this turn now, as the next turn would.
    static void Deliver() { scene_views::Flush(); }
    // The one notice heard since the last call (a failure for none or more).
    scene_views::SceneNotice OneNotice() {
        Deliver();
        const std::vector<scene_views::SceneNotice> heard = views.Take();
        EXPECT_EQ(heard.size(), 1u);
        return heard.empty() ? scene_views::SceneNotice{} : heard.front();
    }
    std::size_t UndoSteps() const { return config.GetHistory().UndoCount(); }
};

// A cell's pixels as the X server shows them now.
inline wxImage GrabCell(wxDataViewListCtrl* list, int rowIndex, unsigned int column) {
    const wxRect rect = list->GetItemRect(list->RowToItem(rowIndex), list->GetColumn(column));
    if (rect.IsEmpty()) {
        return wxImage();
    }
    return testsupport::ReadScreen(wxRect(list->ClientToScreen(rect.GetPosition()), rect.GetSize()));
}

inline int CountColour(const wxImage& image, const wxColour& colour, int tolerance = 0) {
    if (!image.IsOk()) {
        return 0;
    }
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

// The swatch bitmap of an icon-and-text cell.
inline wxImage SwatchOf(wxDataViewListCtrl* list, unsigned int rowIndex, unsigned int column) {
    wxVariant value;
    list->GetValue(value, rowIndex, column);
    wxDataViewIconText cell;
    cell << value;
    return cell.GetBitmapBundle().GetBitmap(wxDefaultSize).ConvertToImage();
}

// Sets a cell's value without the control hearing of it, then hands the
// value-changed event to `handler` as the control would.
template <typename Pane>
void ChangeValue(Pane* pane, void (Pane::*handler)(wxDataViewEvent&), wxDataViewListCtrl* list, unsigned int rowIndex,
                 unsigned int column, const wxVariant& value) {
    list->GetStore()->SetValueByRow(value, rowIndex, column);
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, list, list->GetColumn(column),
                          list->RowToItem(static_cast<int>(rowIndex)));
    (pane->*handler)(event);
}

// An item event (activation, context menu) of one cell for `handler`.
template <typename Pane>
void ItemEvent(Pane* pane, void (Pane::*handler)(wxDataViewEvent&), wxEventType type, wxDataViewListCtrl* list,
               int rowIndex, unsigned int column) {
    wxDataViewEvent event(type, list, list->GetColumn(column), list->RowToItem(rowIndex));
    (pane->*handler)(event);
}

}  // namespace panetest
