#pragma once
// The modal dialog in which the user picks one fixture type of the GDTF
// Share list: filters by manufacturer and fixture name (applied on Enter),
// a sortable list of ten columns, "Download" and "Cancel". Trace lines go to
// the console when it exists.

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "core/gdtf_share/gdtf_share_list.h"

class wxDataViewEvent;
class wxDataViewListCtrl;
class wxTextCtrl;

class GdtfSearchDialog : public wxDialog {
public:
    // listText: the list reply (UTF-8 JSON).
    GdtfSearchDialog(wxWindow* parent, const std::string& listText);
    ~GdtfSearchDialog() override;

    // The chosen entry's revision id and fixture name; empty until the
    // download action chose one.
    std::string GetSelectedRid() const;
    std::string GetSelectedName() const;

    // The search action (Enter in a filter).
    void RunSearch();
    // The download action: the selected row's entry, ending with OK; nothing
    // without a selection.
    void RunDownload();

    wxTextCtrl* GetManufacturerFilter() const { return manufacturerFilter_; }
    wxTextCtrl* GetFixtureFilter() const { return fixtureFilter_; }
    wxDataViewListCtrl* GetResultsList() const { return resultsList_; }
    const std::vector<GdtfSearchResult>& GetResults() const { return results_; }

private:
    void ApplyFilters();
    void OnRowActivated(wxDataViewEvent& event);

    wxTextCtrl* manufacturerFilter_ = nullptr;
    wxTextCtrl* fixtureFilter_ = nullptr;
    wxDataViewListCtrl* resultsList_ = nullptr;
    std::vector<GdtfSearchResult> results_;
    std::vector<int> visible_;
    int selected_ = -1;
};
