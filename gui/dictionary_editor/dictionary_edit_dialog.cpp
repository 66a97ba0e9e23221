/*
 * Edits the fixture and truss dictionaries as two tables, one page each. Loading fills a page's
 * store and, beside it, lists of full paths and stored entries that share its row index, then
 * takes the row signatures as a baseline. Edits must keep store and lists in step. OK compares
 * fresh signatures with the baseline and saves the pages that differ; a successful save reloads
 * its page, which renews the baseline. A category change, a reset and a switch of dictionary take
 * effect at once, without waiting for OK.
 */
#include "gui/dictionary_editor/dictionary_edit_dialog.h"

#include <algorithm>
#include <map>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/truss_dictionary_import.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "gui/shell/color_text.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/colorful_renderers.h"
#include "gui/tables/colorful_store.h"
#include "gui/tables/list_cells.h"

namespace {

constexpr int kDownloadGdtfCommand = 6034;
// Model column numbers. They must match the order in which BuildLayout appends the columns and in
// which the loading and adding code pushes the cells. The name is column 0 and the file is column
// 1 on both pages.
constexpr unsigned int kFileColumn = 1;
constexpr unsigned int kModeColumn = 2;
constexpr unsigned int kCategoryColumn = 3;
constexpr unsigned int kColourColumn = 4;
const char* const kMissingFileToolTip = "Referenced file was not found on disk. Update or remove this entry.";
const char* const kSaveFixturesCaption = "Save fixtures dictionary";
const char* const kSaveTrussesCaption = "Save trusses dictionary";

// Built once and shared. ChooseOne returns an index into this list, so the order here is the order
// on screen.
const std::vector<std::string>& CategoryChoices() {
    static const std::vector<std::string> choices = {"Beam",   "Blinder", "Conventional", "FX",    "Hoist",
                                                     "Hybrid", "Laser",   "LED",          "Smoke", "Spot",
                                                     "Strobe", "Unknown", "Video",        "Wash"};
    return choices;
}

// Invalid bytes are replaced before the conversion, since FromUTF8 alone gives an empty string for
// invalid UTF-8. The shown text may thus differ from the stored bytes, which RowName allows for.
wxString Text(const std::string& utf8) { return wxString::FromUTF8(Utf8ForDisplay(utf8)); }

wxBitmap MakeSwatch(const wxColour& colour) {
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, 16, 16);
    // The bitmap has to be released from the drawing context before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The icon-text value of a colour text; swatches are shared per colour.
wxDataViewIconText ColourValue(const std::string& colour, std::map<std::string, wxBitmap>* swatches) {
    // Text that is no colour gives no value here, and an empty text gives an empty one; both end
    // as a cell with neither text nor swatch.
    const std::optional<std::string> hex = NormalizeColourHex(colour);
    const std::optional<core::RgbBytes> rgb =
        hex && !hex->empty() ? core::ParseHexColor(*hex, core::kTypedHexColor) : std::nullopt;
    if (!rgb) {
        return wxDataViewIconText(wxString(), wxBitmapBundle());
    }
    const std::string& normalized = *hex;
    wxBitmap swatch;
    // A table load passes a map, so that many rows of one colour share a bitmap. Single cell edits
    // pass null and draw their own.
    if (swatches) {
        auto it = swatches->find(normalized);
        if (it == swatches->end()) {
            it = swatches->emplace(normalized, MakeSwatch(gui::ToWxColour(*rgb))).first;
        }
        swatch = it->second;
    } else {
        swatch = MakeSwatch(gui::ToWxColour(*rgb));
    }
    return wxDataViewIconText(wxString::FromUTF8(normalized), wxBitmapBundle(swatch));
}

wxVariant IconTextVariant(const wxDataViewIconText& value) {
    wxVariant variant;
    variant << value;
    return variant;
}

// The pointer may be over a child window of the list, which has a tooltip of its own, so the text
// is set on both levels.
void SetToolTipOnListAndChildren(wxDataViewListCtrl* list, const wxString& text) {
    list->SetToolTip(text);
    for (wxWindow* child : list->GetChildren()) {
        child->SetToolTip(text);
    }
}

// Storing the value alone does not tell the view; RowValueChanged makes the cell show its new
// text.
void SetCellText(ColorfulDataViewListStore* store, unsigned int row, unsigned int column, const std::string& text) {
    store->SetValueByRow(wxVariant(Text(text)), row, column);
    store->RowValueChanged(row, column);
}

// A file chooser request for one existing file.
file_chooser::FileRequest OpenFileRequest(const wxString& title, const wxString& wildcard,
                                          const std::string& subfolder) {
    file_chooser::FileRequest request;
    request.title = title;
    request.wildcard = wildcard;
    request.defaultDir = ProjectUtils::GetWritableLibraryPath(subfolder);
    request.mustExist = true;
    return request;
}

std::optional<std::string> ChooseGdtfFile(wxWindow* parent) {
    return file_chooser::ChooseFile(parent, OpenFileRequest("Select GDTF file", "*.gdtf", "fixtures"));
}

std::optional<std::string> ChooseTrussFile(wxWindow* parent) {
    return file_chooser::ChooseFile(
        parent, OpenFileRequest("Select Truss file",
                                "Truss files (*.gdtf;*.gtruss;*.3ds;*.glb)|*.gdtf;*.gtruss;*.3ds;*.glb|All files|*.*",
                                "trusses"));
}

// A single-choice dialog; the chosen index, nothing on Cancel.
std::optional<int> ChooseOne(wxWindow* parent, const wxString& message, const wxString& caption,
                             const std::vector<std::string>& choices, int initial) {
    wxArrayString items;
    for (const std::string& choice : choices) {
        items.Add(Text(choice));
    }
    wxSingleChoiceDialog dialog(parent, message, caption, items, nullptr, wxCHOICEDLG_STYLE);
    // An initial of -1 skips the preselection call. The check also covers an empty list.
    if (initial >= 0 && initial < static_cast<int>(items.size())) {
        dialog.SetSelection(initial);
    }
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    const int selection = dialog.GetSelection();
    // Checked here so that callers can index their choice list with the result directly.
    if (selection < 0 || selection >= static_cast<int>(items.size())) {
        return std::nullopt;
    }
    return selection;
}

// The fixture type's name, else the file name without its extension.
std::string FixtureTypeNameOf(const std::string& path) {
    std::string name = GetGdtfFixtureTypeName(path);
    return name.empty() ? FileReferenceStem(path) : name;
}

}  // namespace

// --- Helpers of the pages ----------------------------------------------------------

void DictionarySelectionControls::Update(const std::string& fileName, const std::string& path) {
    // The labels are null when BuildDictionarySelectionControls was given no parent or sizer, so
    // each is tested.
    if (nameLabel) {
        nameLabel->SetLabel(fileName.empty() ? wxString("Dictionary: -") : "Dictionary: " + Text(fileName));
    }
    if (pathLabel) {
        pathLabel->SetLabel(path.empty() ? wxString("Path: -") : "Path: " + Text(path));
        // The tooltip repeats the whole path, which helps where the label is too narrow to show
        // it.
        pathLabel->SetToolTip(Text(path));
    }
}

DictionarySelectionControls BuildDictionarySelectionControls(wxWindow* parent, wxSizer* sizer, const wxString& title,
                                                             const wxString& buttonLabel,
                                                             std::function<void()> onClick) {
    DictionarySelectionControls controls;
    if (!parent || !sizer) {
        return controls;
    }
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    controls.nameLabel = new wxStaticText(box->GetStaticBox(), wxID_ANY, "Dictionary: -");
    row->Add(controls.nameLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    controls.selectButton = new wxButton(box->GetStaticBox(), wxID_ANY, buttonLabel);
    row->Add(controls.selectButton, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxALL, 6);
    controls.pathLabel = new wxStaticText(box->GetStaticBox(), wxID_ANY, "Path: -");
    box->Add(controls.pathLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    sizer->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    if (controls.selectButton && onClick) {
        // The callback is captured by copy because the parameter is gone by the time the button is
        // pressed.
        controls.selectButton->Bind(wxEVT_BUTTON, [onClick](wxCommandEvent&) { onClick(); });
    }
    return controls;
}

// Accepts both forms a colour cell can arrive in, icon-text or plain text, and gives an empty
// string for a null variant. The swatch is ignored; the text is the value.
std::string GetColourCellText(const wxVariant& value) {
    if (value.IsNull()) {
        return {};
    }
    if (value.GetType() == "wxDataViewIconText") {
        wxDataViewIconText iconText;
        iconText << value;
        return WxToUtf8(iconText.GetText());
    }
    return WxToUtf8(value.GetString());
}

// Writes through the list control, which stores the value and updates the view. Rows outside the
// list are ignored.
void SetColourCell(wxDataViewListCtrl* list, int row, const std::string& colour) {
    if (!list || row < 0 || row >= list->GetItemCount()) {
        return;
    }
    list->SetValue(IconTextVariant(ColourValue(colour, nullptr)), static_cast<unsigned int>(row), kColourColumn);
}

// Works out the text for the cell under the pointer. The red text colour of the File cell is the
// only mark of a missing file, so whatever clears that colour also ends the tooltip.
void UpdateMissingFileToolTip(wxDataViewListCtrl* list, ColorfulDataViewListStore* store, wxString& remembered,
                              const wxPoint& position) {
    if (!list || !store) {
        return;
    }
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    list_cells::CellAt(*list, position, item, column);
    wxString text;
    if (item.IsOk() && column && column->GetModelColumn() == kFileColumn) {
        const int row = store->GetRow(item);
        if (row >= 0) {
            const wxDataViewItemAttr* attr = store->FindCellAttr(static_cast<unsigned int>(row), kFileColumn);
            if (attr && attr->HasColour() && attr->GetColour() == *wxRED) {
                text = kMissingFileToolTip;
            }
        }
    }
    // This runs on each mouse move; comparing with the last text avoids setting the same tooltip
    // over and over.
    if (text != remembered) {
        SetToolTipOnListAndChildren(list, text);
        remembered = text;
    }
}

FileConflictChoice ChooseFileConflictPolicy(wxWindow* parent, const std::string& source,
                                            const std::string& destination) {
    const std::string message = "The destination file already exists with different content.\n\nSource: " + source +
                                "\nDestination: " + destination + "\n\nChoose conflict policy:";
    const std::optional<int> chosen =
        ChooseOne(parent, Text(message), "File conflict",
                  {"Rename (stable: <basename>_<hash>.<ext>)", "Overwrite existing file", "Cancel"}, 0);
    FileConflictChoice choice;
    if (chosen) {
        choice.chosen = true;
        // The index follows the choices above: 0 renames, 1 overwrites, 2 cancels. Leaving the
        // dialog with its own Cancel button keeps chosen at its default instead, and
        // ConflictChooser treats both ways as a refusal.
        choice.policy = *chosen == 0 || *chosen == 1 ? *chosen : 2;
    }
    return choice;
}

// --- The dialog ----------------------------------------------------------------------

DictionaryEditDialog::DictionaryEditDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Dictionary editor", wxDefaultPosition, wxSize(1100, 620),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // The layout comes first because loading writes into the stores and labels it creates. The
    // load notice comes last, so that it reports on the loads just made.
    BuildLayout();
    RefreshDictionarySelectionLabels();
    LoadFixturesTable();
    LoadTrussesTable();
    ShowDictionaryLoadNotice();
}

DictionaryEditDialog::~DictionaryEditDialog() = default;

void DictionaryEditDialog::BuildLayout() {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(this, wxID_ANY);
    const int columnFlags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;

    // Fixtures page.
    auto* fixturesPanel = new wxPanel(notebook);
    auto* fixturesSizer = new wxBoxSizer(wxVERTICAL);
    fixturesStore = new ColorfulDataViewListStore();
    fixturesList = new wxDataViewListCtrl(fixturesPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES);
    // The store must be attached before any column is appended: the list control passes each new
    // column on to the store it has at that moment.
    fixturesList->AssociateModel(fixturesStore);
    // AssociateModel takes its own reference, so the one from new is given up here. From then on
    // the list keeps the store alive, and fixturesStore is a plain pointer valid as long as the
    // list.
    fixturesStore->DecRef();
    BindListHoverHandlers(fixturesList, &DictionaryEditDialog::OnFixturesListMotion,
                          &DictionaryEditDialog::OnFixturesListLeave);
    // Bound a second time once pending events have run, to reach child windows that the list
    // creates only later. Repeating is harmless because the binding function unbinds first.
    fixturesList->CallAfter([this] {
        BindListHoverHandlers(fixturesList, &DictionaryEditDialog::OnFixturesListMotion,
                              &DictionaryEditDialog::OnFixturesListLeave);
    });
    fixturesList->AppendTextColumn("Name", wxDATAVIEW_CELL_EDITABLE, 200, wxALIGN_LEFT, columnFlags);
    fixturesList->AppendTextColumn("File", wxDATAVIEW_CELL_INERT, 260, wxALIGN_LEFT, columnFlags);
    fixturesList->AppendTextColumn("Mode", wxDATAVIEW_CELL_INERT, 120, wxALIGN_LEFT, columnFlags);
    fixturesList->AppendTextColumn("Category", wxDATAVIEW_CELL_INERT, 130, wxALIGN_LEFT, columnFlags);
    // The colour column needs a renderer for icon and text together; its cells must therefore hold
    // the icon-text variants that ColourValue and IconTextVariant make.
    auto* colourRenderer = new ColorfulIconTextRenderer();
    colourRenderer->DisableEllipsize();
    fixturesList->AppendColumn(
        new wxDataViewColumn("Color", colourRenderer, kColourColumn, 110, wxALIGN_LEFT, columnFlags));
    for (unsigned int i = 0; i < fixturesList->GetColumnCount(); ++i) {
        fixturesList->GetColumn(i)->SetMinWidth(50);
    }
    fixturesSelection =
        BuildDictionarySelectionControls(fixturesPanel, fixturesSizer, "Active fixtures dictionary",
                                         "Select dictionary...", [this] { OnSelectFixturesDictionary(); });
    fixturesSizer->Add(fixturesList, 1, wxEXPAND | wxALL, 8);
    fixturesPanel->SetSizer(fixturesSizer);

    // Trusses page.
    auto* trussesPanel = new wxPanel(notebook);
    auto* trussesSizer = new wxBoxSizer(wxVERTICAL);
    // The same steps as on the fixtures page, and in the same order: attach the store, give up the
    // first reference, bind the hover handlers, then append the columns.
    trussesStore = new ColorfulDataViewListStore();
    trussesList = new wxDataViewListCtrl(trussesPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES);
    trussesList->AssociateModel(trussesStore);
    trussesStore->DecRef();
    BindListHoverHandlers(trussesList, &DictionaryEditDialog::OnTrussesListMotion,
                          &DictionaryEditDialog::OnTrussesListLeave);
    trussesList->CallAfter([this] {
        BindListHoverHandlers(trussesList, &DictionaryEditDialog::OnTrussesListMotion,
                              &DictionaryEditDialog::OnTrussesListLeave);
    });
    trussesList->AppendTextColumn("Name", wxDATAVIEW_CELL_EDITABLE, 200, wxALIGN_LEFT, columnFlags);
    trussesList->AppendTextColumn("File", wxDATAVIEW_CELL_INERT, 260, wxALIGN_LEFT, columnFlags);
    for (unsigned int i = 0; i < trussesList->GetColumnCount(); ++i) {
        trussesList->GetColumn(i)->SetMinWidth(50);
    }
    trussesSelection =
        BuildDictionarySelectionControls(trussesPanel, trussesSizer, "Active trusses dictionary",
                                         "Select dictionary...", [this] { OnSelectTrussesDictionary(); });
    trussesSizer->Add(trussesList, 1, wxEXPAND | wxALL, 8);
    trussesPanel->SetSizer(trussesSizer);

    notebook->AddPage(fixturesPanel, "Fixtures");
    notebook->AddPage(trussesPanel, "Trusses");
    mainSizer->Add(notebook, 1, wxEXPAND | wxALL, 8);

    // Button row.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const auto addButtonToRow = [&](wxWindowID id, const wxString& label, int border) {
        auto* button = new wxButton(this, id, label);
        buttons->Add(button, 0, wxRIGHT, border);
        return button;
    };
    addButton = addButtonToRow(wxID_ADD, "Add", 5);
    deleteButton = addButtonToRow(wxID_DELETE, "Delete", 5);
    downloadButton = addButtonToRow(wxID_ANY, "Download GDTF", 10);
    importButton = addButtonToRow(wxID_ANY, "Import dictionary...", 10);
    exportButton = addButtonToRow(wxID_ANY, "Export dictionary...", 5);
    exportBundleButton = addButtonToRow(wxID_ANY, "Export portable bundle...", 5);
    resetButton = addButtonToRow(wxID_ANY, "Reset to default", 10);
    buttons->AddStretchSpacer(1);
    okButton = addButtonToRow(wxID_OK, "OK", 5);
    // No handler is bound for this button: wxDialog itself closes on wxID_CANCEL, and edits not
    // yet saved are dropped.
    cancelButton = addButtonToRow(wxID_CANCEL, "Cancel", 0);
    mainSizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    SetSizer(mainSizer);
    SetMinSize(wxSize(1040, 520));
    // Where the platform's buttons are wider than the default size allows,
    // the dialog grows so that the whole button row shows.
    const wxSize best = GetBestSize();
    SetSize(wxSize(std::max(1100, best.x), std::max(620, best.y)));

    addButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnAdd, this);
    deleteButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnDelete, this);
    downloadButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnDownloadGdtf, this);
    importButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnImportDictionary, this);
    exportButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnExportDictionary, this);
    exportBundleButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnExportPortableBundle, this);
    resetButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnResetToDefault, this);
    // This handler takes the place of wxDialog's own OK handling, which would close the dialog
    // even if a save had failed.
    okButton->Bind(wxEVT_BUTTON, &DictionaryEditDialog::OnOk, this);
    fixturesList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &DictionaryEditDialog::OnItemActivated, this);
    trussesList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &DictionaryEditDialog::OnItemActivated, this);
}

// Binds the list and its direct children, since mouse events go to the child window under the
// pointer and motion events do not travel up to the parent.
void DictionaryEditDialog::BindListHoverHandlers(wxDataViewListCtrl* list, MouseHandler motion, MouseHandler leave) {
    if (!list) {
        return;
    }
    std::vector<wxWindow*> windows = {list};
    for (wxWindow* child : list->GetChildren()) {
        windows.push_back(child);
    }
    for (wxWindow* window : windows) {
        // Unbinding something not bound does nothing, so this pair lets the function run any
        // number of times without a handler firing twice for one event.
        window->Unbind(wxEVT_MOTION, motion, this);
        window->Unbind(wxEVT_LEAVE_WINDOW, leave, this);
        window->Bind(wxEVT_MOTION, motion, this);
        window->Bind(wxEVT_LEAVE_WINDOW, leave, this);
    }
}

// Without a notebook the answer is the fixtures page, so callers need no third case.
bool DictionaryEditDialog::IsFixturesPage() const { return !notebook || notebook->GetSelection() == 0; }

void DictionaryEditDialog::ShowMessage(const std::string& text, const std::string& caption, long style) {
    wxMessageDialog box(this, Text(text), Text(caption), style);
    box.ShowModal();
}

// --- Loading -----------------------------------------------------------------------------

void DictionaryEditDialog::LoadFixturesTable() {
    // Rebuilds the page from the dictionary file and drops unsaved edits. Everything tied to the
    // old rows is cleared first, so a dictionary that cannot be loaded leaves an empty table with
    // an empty baseline, and OK then sees no change to save.
    RefreshDictionarySelectionLabels();
    fixturesStore->Clear();
    fixtureRowPaths.clear();
    fixtureStored.clear();
    fixturesWithoutFile.clear();
    fixturesToolTip.clear();
    SetToolTipOnListAndChildren(fixturesList, wxString());

    if (const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary()) {
        FixtureTableLoad load = BuildFixtureTableRows(*dictionary);
        // Lives only for this load; the cells keep their own handles to the shared bitmaps.
        std::map<std::string, wxBitmap> swatches;
        std::vector<wxVector<wxVariant>> values;
        values.reserve(load.rows.size());
        for (const FixtureTableRow& row : load.rows) {
            wxVector<wxVariant> cells;
            cells.reserve(5);
            cells.push_back(wxVariant(Text(row.name)));
            // The cell shows the file name alone. The full path goes into fixtureRowPaths, which
            // is what saving and matching use.
            cells.push_back(wxVariant(Text(FileReferenceName(row.path))));
            cells.push_back(wxVariant(Text(row.mode)));
            cells.push_back(wxVariant(Text(row.category)));
            cells.push_back(IconTextVariant(ColourValue(row.colour, &swatches)));
            values.push_back(std::move(cells));
        }
        fixturesStore->ReplaceRows(std::move(values), 0);
        for (size_t i = 0; i < load.rows.size(); ++i) {
            // Colours are set after the rows are in the store, because they are addressed by row.
            // The lists rows, exists and stored of the load share one index.
            if (!load.exists[i]) {
                fixturesStore->SetCellTextColour(static_cast<unsigned int>(i), kFileColumn, *wxRED);
            }
            fixtureRowPaths.push_back(load.rows[i].path);
            fixtureStored.emplace_back(std::move(load.stored[i]));
        }
        // Kept apart from the table rows and handed to PlanFixturesSave, so that the plan knows of
        // these entries too.
        fixturesWithoutFile = std::move(load.withoutFile);
    }
    // Taken from the freshly filled table by the same function that OK uses, so an untouched table
    // compares equal.
    fixtureBaseline = CollectFixtureRowSignatures();
}

// The truss counterpart of LoadFixturesTable, with the same order of clearing, filling, marking
// and taking the baseline. Rows hold only a name and a file.
void DictionaryEditDialog::LoadTrussesTable() {
    RefreshDictionarySelectionLabels();
    trussesStore->Clear();
    trussRowPaths.clear();
    trussStored.clear();
    trussesToolTip.clear();
    SetToolTipOnListAndChildren(trussesList, wxString());

    if (const std::optional<TrussDictionary> dictionary = LoadTrussDictionary()) {
        TrussTableLoad load = BuildTrussTableRows(*dictionary);
        std::vector<wxVector<wxVariant>> values;
        values.reserve(load.rows.size());
        for (const TrussTableRow& row : load.rows) {
            wxVector<wxVariant> cells;
            cells.push_back(wxVariant(Text(row.name)));
            cells.push_back(wxVariant(Text(FileReferenceName(row.path))));
            values.push_back(std::move(cells));
        }
        trussesStore->ReplaceRows(std::move(values), 0);
        for (size_t i = 0; i < load.rows.size(); ++i) {
            if (!load.exists[i]) {
                trussesStore->SetCellTextColour(static_cast<unsigned int>(i), kFileColumn, *wxRED);
            }
            trussRowPaths.push_back(load.rows[i].path);
            trussStored.emplace_back(std::move(load.stored[i]));
        }
    }
    trussBaseline = CollectTrussRowSignatures();
}

// Gives the name to save for a row. The cell text is used unless it equals the display form of the
// stored name, in which case the stored bytes win. Rows added in the dialog pass null and get
// their cell text.
std::string DictionaryEditDialog::RowName(ColorfulDataViewListStore* store, unsigned int row,
                                          const std::string* storedName) const {
    std::string name = store->GetCellText(row, 0);
    // A stored name that is not valid UTF-8 is shown with replacement
    // characters; shown unchanged, it is written back as it was.
    if (storedName && name == Utf8ForDisplay(*storedName)) {
        return *storedName;
    }
    return name;
}

// Returns one record per store row, in row order, so that the result lines up with fixtureStored
// when both go to PlanFixturesSave.
std::vector<FixtureTableRow> DictionaryEditDialog::CurrentFixtureRows() const {
    std::vector<FixtureTableRow> rows;
    const unsigned int count = fixturesStore->GetItemCount();
    rows.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Null for a row added in this dialog. The pointer leads into fixtureStored and is used
        // only within this pass of the loop.
        const std::string* storedName =
            i < fixtureStored.size() && fixtureStored[i] ? &fixtureStored[i]->name : nullptr;
        // A loaded row none of whose cells was written since holds what it
        // was loaded from; its cells need not be read back.
        if (storedName && !fixturesStore->IsRowWritten(i)) {
            // Taken from the stored entry, not from the cells, so that mode, category and colour
            // keep their stored spelling even where the table shows a normalised form.
            const FixtureDictionaryEntry& entry = fixtureStored[i]->entry;
            rows.push_back(FixtureTableRow{*storedName, i < fixtureRowPaths.size() ? fixtureRowPaths[i] : std::string(),
                                           entry.mode, entry.category, entry.color});
            continue;
        }
        FixtureTableRow row;
        row.name = RowName(fixturesStore, i, storedName);
        // The path comes from the side list, since the File cell holds only the name for display.
        // A row beyond the end of that list gets an empty path.
        row.path = i < fixtureRowPaths.size() ? fixtureRowPaths[i] : std::string();
        row.mode = fixturesStore->GetCellText(i, kModeColumn);
        row.category = fixturesStore->GetCellText(i, kCategoryColumn);
        row.colour = fixturesStore->GetCellText(i, kColourColumn);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works as CurrentFixtureRows does: unwritten rows take the stored name, others go through
// RowName, and the order matches trussStored.
std::vector<TrussTableRow> DictionaryEditDialog::CurrentTrussRows() const {
    std::vector<TrussTableRow> rows;
    const unsigned int count = trussesStore->GetItemCount();
    rows.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        const std::string* storedName = i < trussStored.size() && trussStored[i] ? &trussStored[i]->name : nullptr;
        if (storedName && !trussesStore->IsRowWritten(i)) {
            rows.push_back(TrussTableRow{*storedName, i < trussRowPaths.size() ? trussRowPaths[i] : std::string()});
            continue;
        }
        rows.push_back(TrussTableRow{RowName(trussesStore, i, storedName),
                                     i < trussRowPaths.size() ? trussRowPaths[i] : std::string()});
    }
    return rows;
}

std::vector<std::string> DictionaryEditDialog::CollectFixtureRowSignatures() const {
    // As the core's collection over CurrentFixtureRows, without copying the
    // rows that were not written since they were loaded.
    std::vector<std::string> signatures;
    const unsigned int count = fixturesStore->GetItemCount();
    signatures.reserve(count);
    // Gives the reference below something lasting to bind to when a row has no path, without
    // building a string on each pass.
    static const std::string kNoPath;
    for (unsigned int i = 0; i < count; ++i) {
        const std::string& path = i < fixtureRowPaths.size() ? fixtureRowPaths[i] : kNoPath;
        if (i < fixtureStored.size() && fixtureStored[i] && !fixturesStore->IsRowWritten(i)) {
            const StoredFixtureEntry& stored = *fixtureStored[i];
            // Rows that cannot be saved get no signature, so an unfinished new row does not by
            // itself make the table count as changed.
            if (IsSavableRow(stored.name, path)) {
                // The category is not part of the signature: SetCategoryForFile writes it to the
                // dictionary as soon as it is chosen, so OK has nothing left to save for it.
                signatures.push_back(FixtureRowSignature(stored.name, path, stored.entry.mode, stored.entry.color));
            }
            continue;
        }
        const std::string* storedName =
            i < fixtureStored.size() && fixtureStored[i] ? &fixtureStored[i]->name : nullptr;
        const std::string name = RowName(fixturesStore, i, storedName);
        if (IsSavableRow(name, path)) {
            signatures.push_back(FixtureRowSignature(name, path, fixturesStore->GetCellText(i, kModeColumn),
                                                     fixturesStore->GetCellText(i, kColourColumn)));
        }
    }
    // Sorted so that only the contents count: the same rows in another order give the same list.
    std::sort(signatures.begin(), signatures.end());
    return signatures;
}

std::vector<std::string> DictionaryEditDialog::CollectTrussRowSignatures() const {
    // The leading :: selects the free function; without it the name would mean this member, which
    // takes no rows.
    return ::CollectTrussRowSignatures(CurrentTrussRows());
}

bool DictionaryEditDialog::IsFixturesTableChanged() const {
    return IsRowSignatureListChanged(CollectFixtureRowSignatures(), fixtureBaseline);
}

bool DictionaryEditDialog::IsTrussesTableChanged() const {
    return IsRowSignatureListChanged(CollectTrussRowSignatures(), trussBaseline);
}

// --- Saving --------------------------------------------------------------------------------

ConflictPolicyChooser DictionaryEditDialog::ConflictChooser() {
    // The planners call this when a file to be copied meets a different one of the same name. No
    // value means the user declined, by the Cancel entry or by closing the dialog. The lambda
    // holds this, so it must not outlive the dialog.
    return [this](const std::string& source, const std::string& destination) -> std::optional<LibraryCopyPolicy> {
        const FileConflictChoice choice = ChooseFileConflictPolicy(this, source, destination);
        if (!choice.chosen || choice.policy == 2) {
            return std::nullopt;
        }
        return choice.policy == 0 ? LibraryCopyPolicy::Rename : LibraryCopyPolicy::Overwrite;
    };
}

// Plans, writes, reloads, then reports. A false result comes before the reload, so the table and
// its edits stay as they were and the user can correct them.
bool DictionaryEditDialog::SaveFixturesTable() {
    // Planning may open the conflict dialog, once per clash, before the dictionary is written.
    const FixtureSavePlan plan =
        PlanFixturesSave(CurrentFixtureRows(), fixtureStored, fixturesWithoutFile, ConflictChooser());
    // A colour text that cannot be read stops the save before the dictionary file is written; the
    // message names the row and the text.
    if (!plan.ok) {
        ShowMessage(FormatInvalidColourMessage(plan.invalidColourRow, plan.invalidColourText), kSaveFixturesCaption,
                    wxOK | wxICON_ERROR);
        return false;
    }
    std::string error;
    if (!SaveUserFixturesDictionary(plan.dictionary, &error)) {
        ShowMessage("Could not save fixtures dictionary.\n\n" + error, kSaveFixturesCaption, wxOK | wxICON_ERROR);
        return false;
    }
    // Reloading takes a new baseline from the saved file. The plan is a separate local, so its
    // list of unsaved rows is still there for the message below.
    LoadFixturesTable();
    // Rows left out are only reported: the save still counts as done, and OK goes on to close the
    // dialog.
    if (!plan.unsaved.empty()) {
        ShowMessage(FormatUnsavedRowsMessage(plan.unsaved), kSaveFixturesCaption, wxOK | wxICON_WARNING);
    }
    return true;
}

// As SaveFixturesTable, but without the colour check, because truss rows have no colour.
bool DictionaryEditDialog::SaveTrussesTable() {
    const TrussSavePlan plan = PlanTrussesSave(CurrentTrussRows(), trussStored, ConflictChooser());
    std::string error;
    if (!SaveUserTrussDictionary(plan.dictionary, &error)) {
        ShowMessage("Could not save trusses dictionary.\n\n" + error, kSaveTrussesCaption, wxOK | wxICON_ERROR);
        return false;
    }
    LoadTrussesTable();
    if (!plan.unsaved.empty()) {
        ShowMessage(FormatUnsavedRowsMessage(plan.unsaved), kSaveTrussesCaption, wxOK | wxICON_WARNING);
    }
    return true;
}

void DictionaryEditDialog::OnOk(wxCommandEvent&) {
    // Both pages are compared before either is saved, and a page without changes is not written at
    // all.
    const bool changedFixtures = IsFixturesTableChanged();
    const bool changedTrusses = IsTrussesTableChanged();
    bool saved = true;
    if (changedFixtures) {
        // The save stands to the left of && so that it always runs; with the operands swapped, a
        // failed fixtures save would skip the trusses below.
        saved = SaveFixturesTable() && saved;
    }
    if (changedTrusses) {
        saved = SaveTrussesTable() && saved;
    }
    // A failed save has said why; the dialog stays open with the edits.
    if (!saved) {
        return;
    }
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// --- Row editing ---------------------------------------------------------------------------

void DictionaryEditDialog::OnAdd(wxCommandEvent&) {
    if (IsFixturesPage()) {
        const std::optional<std::string> path = ChooseGdtfFile(this);
        if (!path) {
            return;
        }
        const std::string name = FixtureTypeNameOf(*path);
        // Cancelling the mode choice, or a file without modes, leaves the mode empty; the row is
        // still added.
        const std::string mode = ChooseMode(*path).value_or(std::string());
        wxVector<wxVariant> cells;
        cells.push_back(wxVariant(Text(name)));
        cells.push_back(wxVariant(Text(FileReferenceName(*path))));
        cells.push_back(wxVariant(Text(mode)));
        cells.push_back(wxVariant(wxString()));
        cells.push_back(IconTextVariant(ColourValue(std::string(), nullptr)));
        fixturesStore->AppendRow(cells, 0);
        // Brings both lists to the index of the new row before adding to them. With four rows
        // after the append, they are sized to 3 and the new entries land at index 3.
        fixtureRowPaths.resize(fixturesStore->GetItemCount() - 1);
        fixtureStored.resize(fixtureRowPaths.size());
        fixtureRowPaths.push_back(*path);
        // An empty optional marks the row as new, so later reads take its values from the cells.
        fixtureStored.emplace_back();
        return;
    }
    const std::optional<std::string> path = ChooseTrussFile(this);
    if (!path) {
        return;
    }
    wxVector<wxVariant> cells;
    cells.push_back(wxVariant(Text(FileReferenceStem(*path))));
    cells.push_back(wxVariant(Text(FileReferenceName(*path))));
    trussesStore->AppendRow(cells, 0);
    // Same alignment as for fixtures: the path must end up at the index of the row just appended.
    trussRowPaths.resize(trussesStore->GetItemCount() - 1);
    trussStored.resize(trussRowPaths.size());
    trussRowPaths.push_back(*path);
    trussStored.emplace_back();
}

// Removes the selected rows of the page in front. Only the table and its side lists change here;
// the dictionary file keeps the entries until OK saves the page.
void DictionaryEditDialog::OnDelete(wxCommandEvent&) {
    const bool fixtures = IsFixturesPage();
    wxDataViewListCtrl* list = fixtures ? fixturesList : trussesList;
    ColorfulDataViewListStore* store = fixtures ? fixturesStore : trussesStore;
    wxDataViewItemArray selected;
    list->GetSelections(selected);
    std::vector<int> rows;
    for (const wxDataViewItem& item : selected) {
        // Items are turned into row numbers before anything is deleted. The store's numbering is
        // used, not the position on screen, which differs once the list is sorted.
        const int row = store->GetRow(item);
        if (row >= 0) {
            rows.push_back(row);
        }
    }
    // Sorting through reverse iterators gives descending order. With rows 1 and 3 selected, 3 goes
    // first and 1 still means the same row; going upwards, the old row 3 would have moved to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        store->DeleteRow(static_cast<unsigned int>(row));
        // The side lists must lose the same index as the store, or every later row would be paired
        // with another row's path and stored entry.
        auto& paths = fixtures ? fixtureRowPaths : trussRowPaths;
        if (row < static_cast<int>(paths.size())) {
            paths.erase(paths.begin() + row);
        }
        if (fixtures && row < static_cast<int>(fixtureStored.size())) {
            fixtureStored.erase(fixtureStored.begin() + row);
        }
        if (!fixtures && row < static_cast<int>(trussStored.size())) {
            trussStored.erase(trussStored.begin() + row);
        }
    }
}

std::optional<std::string> DictionaryEditDialog::ChooseMode(const std::string& path) {
    std::vector<std::string> modes = GetGdtfModeNames(path);
    // Sorted before it is shown, so the index the dialog returns fits this same vector.
    std::sort(modes.begin(), modes.end());
    // A file without modes opens no dialog. Callers get the same empty result as after Cancel.
    if (modes.empty()) {
        return std::nullopt;
    }
    const std::optional<int> chosen = ChooseOne(this, "Select DMX mode", "DMX Mode", modes, -1);
    if (!chosen) {
        return std::nullopt;
    }
    return modes[static_cast<size_t>(*chosen)];
}

void DictionaryEditDialog::OnItemActivated(wxDataViewEvent& event) {
    const bool fixtures = IsFixturesPage();
    wxDataViewListCtrl* list = fixtures ? fixturesList : trussesList;
    ColorfulDataViewListStore* store = fixtures ? fixturesStore : trussesStore;
    const int row = event.GetItem().IsOk() ? store->GetRow(event.GetItem()) : -1;
    if (row < 0) {
        return;
    }
    int column = event.GetColumn();
    // The model column is preferred because the cases below use model numbers, which stay the same
    // when the user moves a column.
    if (wxDataViewColumn* shown = event.GetDataViewColumn()) {
        column = static_cast<int>(shown->GetModelColumn());
    }
    if (column < 0) {
        // Where the platform's list does not say which cell was activated:
        // the cell under the mouse, else the list's current column.
        wxDataViewItem item;
        wxDataViewColumn* hit = nullptr;
        list_cells::CellUnderPointer(*list, item, hit);
        // The pointer counts only if it is over the activated row; after a keyboard activation it
        // may rest anywhere. If no column is found, the number stays negative and no cell is
        // edited.
        if (hit && item == event.GetItem()) {
            column = static_cast<int>(hit->GetModelColumn());
        } else if (wxDataViewColumn* current = list->GetCurrentColumn()) {
            column = static_cast<int>(current->GetModelColumn());
        }
    }
    if (fixtures) {
        ActivateFixtureCell(row, column);
    } else {
        ActivateTrussCell(row, column);
    }
}

// Edits one fixture cell by its column. The name is not handled here because the list edits it in
// place, so it falls to the default case.
void DictionaryEditDialog::ActivateFixtureCell(int row, int column) {
    const auto r = static_cast<unsigned int>(row);
    switch (column) {
    case kFileColumn: {
        const std::optional<std::string> path = ChooseGdtfFile(this);
        if (!path) {
            return;
        }
        // Ensures index r exists in both lists; rows added by the resize get empty paths and no
        // stored entry.
        if (fixtureRowPaths.size() < r + 1) {
            fixtureRowPaths.resize(r + 1);
            fixtureStored.resize(r + 1);
        }
        fixtureRowPaths[r] = *path;
        SetCellText(fixturesStore, r, kFileColumn, FileReferenceName(*path));
        // Removes the red that marked a missing file, and with it the tooltip that depends on that
        // colour.
        fixturesStore->SetCellTextColour(r, kFileColumn, wxNullColour);
        // Only an empty name is filled in from the new file; one that is already there is kept.
        if (fixturesStore->GetCellText(r, 0).empty()) {
            SetCellText(fixturesStore, r, 0, FixtureTypeNameOf(*path));
        }
        // The old mode belonged to the former file, so it is replaced even when the choice is
        // cancelled, which leaves the cell empty.
        SetCellText(fixturesStore, r, kModeColumn, ChooseMode(*path).value_or(std::string()));
        // Must follow the mode, since matching rows are found by file and mode together.
        ApplyColourFromMatchingRow(row);
        return;
    }
    case kModeColumn: {
        if (r >= fixtureRowPaths.size()) {
            return;
        }
        const std::string& path = fixtureRowPaths[r];
        // A mode cannot be chosen when the file is missing or lists none, so the cell is emptied
        // instead of keeping a name that nothing backs.
        if (!ReferencedFileExists(path) || GetGdtfModeNames(path).empty()) {
            SetCellText(fixturesStore, r, kModeColumn, std::string());
            return;
        }
        // Cancel keeps the present mode here, unlike after a change of file.
        if (const std::optional<std::string> mode = ChooseMode(path)) {
            SetCellText(fixturesStore, r, kModeColumn, *mode);
            ApplyColourFromMatchingRow(row);
        }
        return;
    }
    case kCategoryColumn: {
        const std::vector<std::string>& choices = CategoryChoices();
        const std::string current = fixturesStore->GetCellText(r, kCategoryColumn);
        int initial = -1;
        if (!current.empty()) {
            const auto it = std::find(choices.begin(), choices.end(), current);
            // A category outside the list opens the dialog without a preselection.
            initial = it == choices.end() ? -1 : static_cast<int>(it - choices.begin());
        }
        if (const std::optional<int> chosen = ChooseOne(this, "Select category", "Category", choices, initial)) {
            const std::string category = NormalizeFixtureCategory(choices[static_cast<size_t>(*chosen)]);
            if (!category.empty()) {
                SetCategoryForFile(row, category);
            }
        }
        return;
    }
    case kColourColumn: {
        const std::string text = fixturesStore->GetCellText(r, kColourColumn);
        // An empty or unreadable colour text starts the chooser at white.
        const wxColour start = gui::ColourFromText(text).value_or(*wxWHITE);
        if (const std::optional<wxColour> chosen = colour_chooser::ChooseColour(this, start)) {
            // The chosen colour goes to all rows with this file and mode, not just the activated
            // one.
            SetColourForFileAndMode(row, gui::ColourText(*chosen));
        }
        return;
    }
    default:
        return;
    }
}

// Only the File cell opens a dialog. The stored entry stays with the row, so its name can still be
// written back unchanged after the file was replaced.
void DictionaryEditDialog::ActivateTrussCell(int row, int column) {
    if (column != static_cast<int>(kFileColumn)) {
        return;
    }
    const std::optional<std::string> path = ChooseTrussFile(this);
    if (!path) {
        return;
    }
    const auto r = static_cast<unsigned int>(row);
    if (trussRowPaths.size() < r + 1) {
        trussRowPaths.resize(r + 1);
        trussStored.resize(r + 1);
    }
    trussRowPaths[r] = *path;
    SetCellText(trussesStore, r, kFileColumn, FileReferenceName(*path));
    trussesStore->SetCellTextColour(r, kFileColumn, wxNullColour);
}

// Reduces the mode text to a loose key, so rows are matched by that key and not by exact spelling.
std::string DictionaryEditDialog::FixtureModeKey(unsigned int row) const {
    return NormalizeLooseName(fixturesStore->GetCellText(row, kModeColumn));
}

// Copies the colour from the first other row with the same file and mode that has a readable,
// non-empty one. Without such a row, or with an empty mode, the present colour stays.
void DictionaryEditDialog::ApplyColourFromMatchingRow(int row) {
    if (row < 0 || row >= static_cast<int>(fixtureRowPaths.size()) || fixtureRowPaths[row].empty()) {
        return;
    }
    const auto r = static_cast<unsigned int>(row);
    const std::string key = FixtureModeKey(r);
    if (key.empty()) {
        return;
    }
    // Walks the path list, not the store, since a row without a path has no file to match by.
    for (unsigned int i = 0; i < fixtureRowPaths.size(); ++i) {
        if (i == r || !IsSameLibraryFile(fixtureRowPaths[i], fixtureRowPaths[r]) || FixtureModeKey(i) != key) {
            continue;
        }
        const std::optional<std::string> colour = NormalizeColourHex(fixturesStore->GetCellText(i, kColourColumn));
        if (colour && !colour->empty()) {
            SetColourCell(fixturesList, row, *colour);
            return;
        }
    }
}

// Gives rows with the same file and mode one colour. An empty mode is accepted here, unlike in
// ApplyColourFromMatchingRow: rows of the file that have no mode then match each other. The change
// stays in the table until OK.
void DictionaryEditDialog::SetColourForFileAndMode(int row, const std::string& colour) {
    if (row < 0 || row >= static_cast<int>(fixtureRowPaths.size()) || fixtureRowPaths[row].empty()) {
        return;
    }
    const std::string path = fixtureRowPaths[row];
    const std::string key = FixtureModeKey(static_cast<unsigned int>(row));
    for (unsigned int i = 0; i < fixtureRowPaths.size(); ++i) {
        if (IsSameLibraryFile(fixtureRowPaths[i], path) && FixtureModeKey(i) == key) {
            SetColourCell(fixturesList, static_cast<int>(i), colour);
        }
    }
}

// Sets the category on rows with exactly the same path text, whatever their mode, and writes it to
// the dictionary straight away. If that write fails, the cells are put back.
void DictionaryEditDialog::SetCategoryForFile(int row, const std::string& category) {
    if (row < 0 || row >= static_cast<int>(fixtureRowPaths.size()) || fixtureRowPaths[row].empty()) {
        return;
    }
    const std::string path = fixtureRowPaths[row];
    std::vector<std::pair<unsigned int, std::string>> previous;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < fixtureRowPaths.size(); ++i) {
        if (fixtureRowPaths[i] != path) {
            continue;
        }
        // Each old text is kept with its row before the cell is overwritten, because the undo
        // below has no other source for it.
        previous.emplace_back(i, fixturesStore->GetCellText(i, kCategoryColumn));
        SetCellText(fixturesStore, i, kCategoryColumn, category);
        const std::string* storedName =
            i < fixtureStored.size() && fixtureStored[i] ? &fixtureStored[i]->name : nullptr;
        // RowName gives the stored bytes of an unedited name, so that the dictionary is asked for
        // the name it really holds, not for its display form.
        if (std::string name = RowName(fixturesStore, i, storedName); !name.empty()) {
            names.push_back(std::move(name));
        }
    }
    // Rows without names give the dictionary nothing to look up, so no write is attempted.
    if (names.empty()) {
        return;
    }
    std::string error;
    if (!SetFixturesDictionaryCategory(names, category, error)) {
        // The table shows only what the dictionary holds.
        for (const auto& [i, text] : previous) {
            SetCellText(fixturesStore, i, kCategoryColumn, text);
        }
        ShowMessage("Could not save fixtures dictionary.\n\n" + error, kSaveFixturesCaption, wxOK | wxICON_ERROR);
    }
}

// --- Hover -------------------------------------------------------------------------------------

void DictionaryEditDialog::HandleListMotion(wxMouseEvent& event, wxDataViewListCtrl* list,
                                            ColorfulDataViewListStore* store, wxString& remembered) {
    // The pointer itself, in the list's client coordinates: on GTK the
    // list's own motion events are relative to the rows' window below the
    // header, which would put every hit one header height too high.
    (void)event;
    UpdateMissingFileToolTip(list, store, remembered, list->ScreenToClient(wxGetMousePosition()));
    // Skipping passes the event on, so the list's own mouse handling still runs.
    event.Skip();
}

void DictionaryEditDialog::HandleListLeave(wxMouseEvent& event, wxDataViewListCtrl* list, wxString& remembered) {
    // The remembered text is cleared along with the tooltip; otherwise coming back to the same
    // cell would compare equal and show nothing.
    if (!remembered.empty()) {
        SetToolTipOnListAndChildren(list, wxString());
        remembered.clear();
    }
    event.Skip();
}

// Each page remembers its own tooltip text, so one list's state never suppresses an update in the
// other.
void DictionaryEditDialog::OnFixturesListMotion(wxMouseEvent& event) {
    HandleListMotion(event, fixturesList, fixturesStore, fixturesToolTip);
}

void DictionaryEditDialog::OnFixturesListLeave(wxMouseEvent& event) {
    HandleListLeave(event, fixturesList, fixturesToolTip);
}

void DictionaryEditDialog::OnTrussesListMotion(wxMouseEvent& event) {
    HandleListMotion(event, trussesList, trussesStore, trussesToolTip);
}

void DictionaryEditDialog::OnTrussesListLeave(wxMouseEvent& event) {
    HandleListLeave(event, trussesList, trussesToolTip);
}

// --- Commands ----------------------------------------------------------------------------------

void DictionaryEditDialog::OnDownloadGdtf(wxCommandEvent&) {
    // Hands the request to the parent window as if its menu entry had been chosen. Without a
    // parent nothing happens. ProcessEvent handles the command at once, so this call returns only
    // after the parent's handler is done.
    wxWindow* parent = GetParent();
    if (!parent) {
        return;
    }
    wxCommandEvent command(wxEVT_MENU, kDownloadGdtfCommand);
    command.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(command);
}

void DictionaryEditDialog::OnImportDictionary(wxCommandEvent&) {
    if (IsFixturesPage()) {
        ImportFixturesDictionaryFile();
    } else {
        ImportTrussesDictionaryFile();
    }
}

void DictionaryEditDialog::OnExportDictionary(wxCommandEvent&) {
    if (IsFixturesPage()) {
        ExportFixturesSnapshot();
    } else {
        ExportTrussesSnapshot();
    }
}

void DictionaryEditDialog::OnExportPortableBundle(wxCommandEvent&) {
    if (IsFixturesPage()) {
        ExportFixturesPortableBundle();
    } else {
        ExportTrussesPortableBundle();
    }
}

void DictionaryEditDialog::OnResetToDefault(wxCommandEvent&) {
    if (IsFixturesPage()) {
        ResetFixturesDictionary();
    } else {
        ResetTrussesDictionary();
    }
}

// Replaces all entries with those of the installed dictionary after a question whose default
// answer is No. It acts on the dictionary directly, so Cancel in the editor does not undo it.
bool DictionaryEditDialog::ResetFixturesDictionary() {
    wxMessageDialog question(this,
                             "Reset fixtures dictionary to application defaults?\nCurrent entries will be replaced.",
                             "Reset fixtures dictionary", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (question.ShowModal() != wxID_YES) {
        return false;
    }
    const std::filesystem::path source = ProjectUtils::GetInstalledLibraryPath("fixtures") / "gdtf_dictionary.json";
    const DictionaryImportSummary summary =
        ImportFixturesDictionary(PathToUtf8String(source), DictionaryImportPolicy::ReplaceAll);
    // Reloaded whether or not there were errors, so that the table shows what the dictionary holds
    // now; unsaved edits on this page are lost.
    LoadFixturesTable();
    const bool ok = summary.errors.empty();
    ShowMessage(
        (ok ? "Fixtures dictionary restored to defaults.\n\n" : "Fixtures dictionary reset finished with errors.\n\n") +
            FormatImportSummary(summary),
        "Reset fixtures dictionary", wxOK | (ok ? wxICON_INFORMATION : wxICON_WARNING));
    return ok;
}

// The truss counterpart of ResetFixturesDictionary. A declined question and an import with errors
// both return false, but only the latter has reloaded the table.
bool DictionaryEditDialog::ResetTrussesDictionary() {
    wxMessageDialog question(this,
                             "Reset trusses dictionary to application defaults?\nCurrent entries will be replaced.",
                             "Reset trusses dictionary", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (question.ShowModal() != wxID_YES) {
        return false;
    }
    const std::filesystem::path source = ProjectUtils::GetInstalledLibraryPath("trusses") / "truss_dictionary.json";
    const DictionaryImportSummary summary =
        ImportTrussDictionary(PathToUtf8String(source), DictionaryImportPolicy::ReplaceAll);
    LoadTrussesTable();
    const bool ok = summary.errors.empty();
    ShowMessage(
        (ok ? "Trusses dictionary restored to defaults.\n\n" : "Trusses dictionary reset finished with errors.\n\n") +
            FormatImportSummary(summary),
        "Reset trusses dictionary", wxOK | (ok ? wxICON_INFORMATION : wxICON_WARNING));
    return ok;
}

// --- Active dictionaries -----------------------------------------------------------------------

void DictionaryEditDialog::RefreshDictionarySelectionLabels() {
    // Refreshes both pages at once, so a caller need not know which dictionary was switched.
    fixturesSelection.Update(GetFixturesDictionaryFileName(), GetFixturesDictionaryPath());
    trussesSelection.Update(GetTrussDictionaryFileName(), GetTrussDictionaryPath());
}

namespace {

// A save dialog for the dictionary file to make active; nothing on Cancel.
std::optional<std::string> ChooseDictionaryFile(wxWindow* parent, const wxString& title, const std::string& activePath,
                                                const std::string& subfolder, const std::string& defaultName) {
    file_chooser::FileRequest request;
    request.title = title;
    request.wildcard = "JSON files (*.json)|*.json";
    request.save = true;
    request.overwritePrompt = true;
    if (!activePath.empty()) {
        // Cuts the file name off the end and keeps the separator: "/lib/fixtures/my.json" has 21
        // characters and "my.json" has 7, so the first 14, "/lib/fixtures/", remain. A path that
        // is a bare file name gives no folder.
        request.defaultDir = FileReferenceName(activePath) == activePath
                                 ? std::string()
                                 : activePath.substr(0, activePath.size() - FileReferenceName(activePath).size());
        request.defaultFile = FileReferenceName(activePath);
    } else {
        request.defaultDir = ProjectUtils::GetWritableLibraryPath(subfolder);
        request.defaultFile = defaultName;
    }
    std::optional<std::string> chosen = file_chooser::ChooseFile(parent, request);
    // Looks for a dot in the file name only, so dots in folder names do not matter: "rig" becomes
    // "rig.json", while "rig.v2" is left alone.
    if (chosen && FileReferenceName(*chosen).find('.') == std::string::npos) {
        *chosen += ".json";
    }
    return chosen;
}

}  // namespace

void DictionaryEditDialog::OnSelectFixturesDictionary() {
    // The dialog opens at the active dictionary if there is one, otherwise in the writable
    // fixtures folder with the usual name.
    const std::optional<std::string> chosen = ChooseDictionaryFile(
        this, "Select fixtures dictionary file", GetFixturesDictionaryPath(), "fixtures", "gdtf_dictionary.json");
    if (!chosen) {
        return;
    }
    std::string error;
    if (SelectFixturesDictionaryFile(*chosen, &error)) {
        // The table now belongs to another file, so it is loaded anew and unsaved edits on this
        // page are dropped.
        LoadFixturesTable();
        return;
    }
    ShowMessage("Could not select fixtures dictionary.\n\n" + error, "Dictionary selection", wxOK | wxICON_ERROR);
    // After a failure only the labels are refreshed; the rows and their edits are left as they
    // are.
    RefreshDictionarySelectionLabels();
}

// Same flow as for fixtures: Cancel does nothing, success reloads the truss page, and failure
// reports the error and refreshes the labels.
void DictionaryEditDialog::OnSelectTrussesDictionary() {
    const std::optional<std::string> chosen = ChooseDictionaryFile(
        this, "Select trusses dictionary file", GetTrussDictionaryPath(), "trusses", "truss_dictionary.json");
    if (!chosen) {
        return;
    }
    std::string error;
    if (SelectTrussDictionaryFile(*chosen, &error)) {
        LoadTrussesTable();
        return;
    }
    ShowMessage("Could not select trusses dictionary.\n\n" + error, "Dictionary selection", wxOK | wxICON_ERROR);
    RefreshDictionarySelectionLabels();
}

void DictionaryEditDialog::ShowDictionaryLoadNotice() {
    const DictionaryLoadStatus fixtures = GetFixturesDictionaryLoadStatus();
    const DictionaryLoadStatus trusses = GetTrussDictionaryLoadStatus();
    // At most one message is shown. An error comes before the fallback warning, and a fixtures
    // error before a trusses one.
    const std::string& message = !fixtures.error.empty() ? fixtures.error : trusses.error;
    if (!message.empty()) {
        ShowMessage(message, "Dictionary load error", wxOK | wxICON_ERROR);
        return;
    }
    if (fixtures.fell_back_to_base || trusses.fell_back_to_base) {
        std::string text = "Loaded default dictionary because the user dictionary file had an error.";
        // Where the unreadable file's bytes are, so that the user can take
        // their work back from it.
        for (const DictionaryLoadStatus* status : {&fixtures, &trusses}) {
            // Both dictionaries are checked, so when both fell back the one warning names both
            // kept copies.
            if (status->fell_back_to_base && !status->kept_copy.empty()) {
                text += "\n\nThe unreadable file is kept as '" + status->kept_copy + "'.";
            }
        }
        ShowMessage(text, "Dictionary warning", wxOK | wxICON_WARNING);
    }
}
