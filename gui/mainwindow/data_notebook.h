#pragma once
// The data notebook of the main window: a notebook that knows its shown page
// without asking the toolkit, for the commands that read it on every step,
// and tells the scene notice which table shows (pages 0 to 3: fixtures,
// trusses, hoists, scene objects), which the summary and the viewers follow.

#include <optional>

#include <wx/notebook.h>

#include "core/scene/scene_view_refresh.h"

class DataNotebook : public wxNotebook {
public:
    DataNotebook(wxWindow* parent, wxWindowID id) : wxNotebook(parent, id) {}
    ~DataNotebook() override { scene_views::SetActiveTableKind(std::nullopt); }

    // The shown page, wxNOT_FOUND without pages. It is taken again from the
    // toolkit whenever the page can have changed: a page set or changed
    // through the notebook, a page added or removed, and every page-changed
    // event (a tab clicked, a key), before any handler sees the event.
    int ShownPage() const { return shown_; }

    bool InsertPage(size_t position, wxNotebookPage* page, const wxString& text, bool select = false,
                    int imageId = NO_IMAGE) override {
        const bool inserted = wxNotebook::InsertPage(position, page, text, select, imageId);
        TakeShownPage();
        return inserted;
    }
    bool DeleteAllPages() override {
        const bool deleted = wxNotebook::DeleteAllPages();
        TakeShownPage();
        return deleted;
    }

protected:
    int DoSetSelection(size_t page, int flags = 0) override {
        const int previous = wxNotebook::DoSetSelection(page, flags);
        TakeShownPage();
        return previous;
    }
    wxNotebookPage* DoRemovePage(size_t page) override {
        wxNotebookPage* removed = wxNotebook::DoRemovePage(page);
        TakeShownPage();
        return removed;
    }
    bool TryBefore(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_NOTEBOOK_PAGE_CHANGED && event.GetEventObject() == this) {
            TakeShownPage();
        }
        return wxNotebook::TryBefore(event);
    }

private:
    void TakeShownPage() {
        shown_ = wxNotebook::GetSelection();
        std::optional<SceneItemKind> kind;
        if (shown_ >= 0 && shown_ < 4) {
            kind = kAllSceneItemKinds[shown_];
        }
        scene_views::SetActiveTableKind(kind);
    }

    int shown_ = wxNOT_FOUND;
};
