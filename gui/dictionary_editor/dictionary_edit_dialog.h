#pragma once
// The "Dictionary editor": a modal dialog with a page per type dictionary
// ("Fixtures": name, GDTF file, mode, category, colour; "Trusses": name,
// model file), each with the box of its active dictionary file. Rows are
// added, deleted and edited in the tables; OK writes the pages that changed
// since they were loaded (bringing every referenced file into the user
// library), Cancel leaves the files alone. A category choice is written at
// once. A save that fails keeps the dialog open with the edits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/dialog.h>

#include "core/dictionaries/dictionary_edit_rows.h"

class ColorfulDataViewListStore;
class wxButton;
class wxNotebook;
class wxSizer;
class wxStaticText;

// The active-dictionary box of a page.
struct DictionarySelectionControls {
    wxStaticText* nameLabel = nullptr;
    wxStaticText* pathLabel = nullptr;
    wxButton* selectButton = nullptr;

    // "Dictionary: <name>" and "Path: <path>" ("-" when empty); the path is
    // also the path label's tooltip.
    void Update(const std::string& fileName, const std::string& path);
};

// Builds the box into the page's sizer; nothing without a window or sizer.
DictionarySelectionControls BuildDictionarySelectionControls(wxWindow* parent, wxSizer* sizer, const wxString& title,
                                                             const wxString& buttonLabel,
                                                             std::function<void()> onClick);

// The text of a Color cell value (an icon-text's text, else the string).
std::string GetColourCellText(const wxVariant& value);

// Puts a colour into column 4 of a row: the normalised "#RRGGBB" with a
// 16 x 16 swatch, or an empty cell for no colour or a text that does not
// normalise. Nothing for row -1 or without a list.
void SetColourCell(wxDataViewListCtrl* list, int row, const std::string& colour);

// Shows "Referenced file was not found on disk. Update or remove this
// entry." while the position (list client coordinates) is over a File cell
// marked missing, no tooltip elsewhere; `remembered` is the text last set.
void UpdateMissingFileToolTip(wxDataViewListCtrl* list, ColorfulDataViewListStore* store, wxString& remembered,
                              const wxPoint& position);

// The answer to a namesake with different content in the library.
struct FileConflictChoice {
    bool chosen = false;
    int policy = 2;  // 0 stable rename, 1 overwrite existing file, 2 cancel
};
FileConflictChoice ChooseFileConflictPolicy(wxWindow* parent, const std::string& source,
                                            const std::string& destination);

class DictionaryEditDialog : public wxDialog {
public:
    explicit DictionaryEditDialog(wxWindow* parent);
    ~DictionaryEditDialog() override;

    void LoadFixturesTable();
    void LoadTrussesTable();
    std::vector<std::string> CollectFixtureRowSignatures() const;
    std::vector<std::string> CollectTrussRowSignatures() const;
    bool IsFixturesTableChanged() const;
    bool IsTrussesTableChanged() const;
    // Write a page as the whole active dictionary and reload it; false when
    // nothing was written (the reason has been shown).
    bool SaveFixturesTable();
    bool SaveTrussesTable();

    void ApplyColourFromMatchingRow(int row);
    void SetCategoryForFile(int row, const std::string& category);
    void SetColourForFileAndMode(int row, const std::string& colour);

    // Replace the active dictionary's entries by the installed defaults after
    // a question; true when that ran without errors.
    bool ResetFixturesDictionary();
    bool ResetTrussesDictionary();

    void RefreshDictionarySelectionLabels();
    void ShowDictionaryLoadNotice();

    // Merge a chosen dictionary file or bundle into the page's active
    // dictionary after the policy, the dry run and the reference check; true
    // when it was applied without errors. A changed page is offered for
    // saving first.
    bool ImportFixturesDictionaryFile();
    bool ImportTrussesDictionaryFile();
    // Write the page's active dictionary to a chosen file (the snapshot asks
    // whether to copy the referenced files beside it, the portable bundle
    // always copies them); true when the file was written.
    bool ExportFixturesSnapshot();
    bool ExportTrussesSnapshot();
    bool ExportFixturesPortableBundle();
    bool ExportTrussesPortableBundle();

    wxNotebook* GetNotebook() const { return notebook; }
    wxDataViewListCtrl* GetFixturesList() const { return fixturesList; }
    wxDataViewListCtrl* GetTrussesList() const { return trussesList; }
    ColorfulDataViewListStore* GetFixturesStore() const { return fixturesStore; }
    ColorfulDataViewListStore* GetTrussesStore() const { return trussesStore; }
    const std::vector<std::string>& GetFixtureRowPaths() const { return fixtureRowPaths; }
    const std::vector<std::string>& GetTrussRowPaths() const { return trussRowPaths; }
    const DictionarySelectionControls& GetFixturesSelection() const { return fixturesSelection; }
    const DictionarySelectionControls& GetTrussesSelection() const { return trussesSelection; }
    wxButton* GetAddButton() const { return addButton; }
    wxButton* GetDeleteButton() const { return deleteButton; }
    wxButton* GetDownloadButton() const { return downloadButton; }
    wxButton* GetImportButton() const { return importButton; }
    wxButton* GetExportButton() const { return exportButton; }
    wxButton* GetExportBundleButton() const { return exportBundleButton; }
    wxButton* GetResetButton() const { return resetButton; }
    wxButton* GetOkButton() const { return okButton; }
    wxButton* GetCancelButton() const { return cancelButton; }

    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnDownloadGdtf(wxCommandEvent& event);
    void OnImportDictionary(wxCommandEvent& event);
    void OnExportDictionary(wxCommandEvent& event);
    void OnExportPortableBundle(wxCommandEvent& event);
    void OnResetToDefault(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnItemActivated(wxDataViewEvent& event);
    void OnFixturesListMotion(wxMouseEvent& event);
    void OnFixturesListLeave(wxMouseEvent& event);
    void OnTrussesListMotion(wxMouseEvent& event);
    void OnTrussesListLeave(wxMouseEvent& event);
    void OnSelectFixturesDictionary();
    void OnSelectTrussesDictionary();

private:
    using MouseHandler = void (DictionaryEditDialog::*)(wxMouseEvent&);

    void BuildLayout();
    void BindListHoverHandlers(wxDataViewListCtrl* list, MouseHandler motion, MouseHandler leave);
    void HandleListMotion(wxMouseEvent& event, wxDataViewListCtrl* list, ColorfulDataViewListStore* store,
                          wxString& remembered);
    void HandleListLeave(wxMouseEvent& event, wxDataViewListCtrl* list, wxString& remembered);
    void ActivateFixtureCell(int row, int column);
    void ActivateTrussCell(int row, int column);
    bool IsFixturesPage() const;

    // The rows as the tables hold them now (names back in their stored bytes
    // when shown unchanged).
    std::vector<FixtureTableRow> CurrentFixtureRows() const;
    std::vector<TrussTableRow> CurrentTrussRows() const;
    std::string RowName(ColorfulDataViewListStore* store, unsigned int row, const std::string* storedName) const;
    std::string FixtureModeKey(unsigned int row) const;
    std::optional<std::string> ChooseMode(const std::string& path);
    ConflictPolicyChooser ConflictChooser();
    struct ImportSteps;
    bool RunImport(const ImportSteps& steps);
    void ShowMessage(const std::string& text, const std::string& caption, long style);

    wxNotebook* notebook = nullptr;
    wxDataViewListCtrl* fixturesList = nullptr;
    wxDataViewListCtrl* trussesList = nullptr;
    ColorfulDataViewListStore* fixturesStore = nullptr;
    ColorfulDataViewListStore* trussesStore = nullptr;
    wxButton* addButton = nullptr;
    wxButton* deleteButton = nullptr;
    wxButton* downloadButton = nullptr;
    wxButton* importButton = nullptr;
    wxButton* exportButton = nullptr;
    wxButton* exportBundleButton = nullptr;
    wxButton* resetButton = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    DictionarySelectionControls fixturesSelection;
    DictionarySelectionControls trussesSelection;
    std::vector<std::string> fixtureRowPaths;
    std::vector<std::string> trussRowPaths;
    std::vector<std::string> fixtureBaseline;
    std::vector<std::string> trussBaseline;
    wxString fixturesToolTip;
    wxString trussesToolTip;

    // The entry each row was loaded from (none for added rows), parallel to
    // the row paths, and the entries without a file that the page does not
    // show but a save writes back.
    std::vector<std::optional<StoredFixtureEntry>> fixtureStored;
    std::vector<std::optional<StoredTrussEntry>> trussStored;
    FixtureDictionary fixturesWithoutFile;
};
