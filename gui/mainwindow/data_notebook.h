#pragma once
// The data notebook of the main window: a notebook that knows its shown page
// without asking the toolkit, for the commands that read it on every step
// (the summary follows the shown table).

#include <wx/notebook.h>

class DataNotebook : public wxNotebook {
public:
    DataNotebook(wxWindow* parent, wxWindowID id) : wxNotebook(parent, id) {}

    // The shown page, wxNOT_FOUND without pages. It is taken again from the
    // toolkit whenever the page can have changed: a page set or changed
    // through the notebook, a page added or removed, and every page-changed
    // event (a tab clicked, a key), before any handler sees the event.
    int ShownPage() const { return shown_; }

    bool InsertPage(size_t position, wxNotebookPage* page, const wxString& text, bool select = false,
                    int imageId = NO_IMAGE) override {
        const bool inserted = wxNotebook::InsertPage(position, page, text, select, imageId);
        shown_ = wxNotebook::GetSelection();
        return inserted;
    }
    bool DeleteAllPages() override {
        const bool deleted = wxNotebook::DeleteAllPages();
        shown_ = wxNotebook::GetSelection();
        return deleted;
    }

protected:
    int DoSetSelection(size_t page, int flags = 0) override {
        const int previous = wxNotebook::DoSetSelection(page, flags);
        shown_ = wxNotebook::GetSelection();
        return previous;
    }
    wxNotebookPage* DoRemovePage(size_t page) override {
        wxNotebookPage* removed = wxNotebook::DoRemovePage(page);
        shown_ = wxNotebook::GetSelection();
        return removed;
    }
    bool TryBefore(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_NOTEBOOK_PAGE_CHANGED && event.GetEventObject() == this) {
            shown_ = wxNotebook::GetSelection();
        }
        return wxNotebook::TryBefore(event);
    }

private:
    int shown_ = wxNOT_FOUND;
};
