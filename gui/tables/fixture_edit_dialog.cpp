/*
 * Shows one row of the fixture table as a modal form, next to a model preview, three symbol
 * drawings and a thumbnail read from the row's GDTF file. The constructor builds a control per
 * table column and fills it; later edits mark their column in dirtyColumns, and ApplyChanges
 * writes just the marked columns back to the table, then to the GDTF file and the fixture
 * dictionary. Browsing for another file refills the type's fields but writes nothing until Apply
 * or OK. The refresh methods take the current file from ModelPath, so the path field must be
 * updated before they run. Symbols are read on a worker thread and handed over on the GUI thread,
 * where a request number weeds out stale results.
 */
#include "gui/tables/fixture_edit_dialog.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/base/path_utils.h"
#include "core/base/scratch_folders.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/fixture_classification.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/gdtf/gdtf_metadata.h"
#include "core/gdtf/gdtf_physical.h"
#include "core/gdtf/gdtf_revision.h"
#include "core/scene/scene_view_refresh.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/tables/fixture_table_edit.h"
#include "gui/shell/color_text.h"
#include "gui/shell/colour_chooser.h"
#include "gui/shell/file_chooser.h"
#include "gui/shell/wx_utf8.h"
#include "gui/tables/fixture_preview_panel.h"
#include "gui/tables/fixture_table_panel.h"
#include "viewer3d/gdtf_thumbnail.h"

namespace {

// A GDTF file unpacked from the opened MVR file lies in a scratch folder
// whose name means nothing to the user: it shows as its place in the MVR
// file. Any other path shows whole.
std::string ModelFileShownText(const std::string& path) {
    // Walks the path part by part and collects what follows the first scratch folder. With S as
    // such a folder, /tmp/S/a/b.gdtf shows as "a/b.gdtf (in the MVR file)".
    const std::filesystem::path full = PathFromUtf8(path);
    std::filesystem::path inside;
    bool scratch = false;
    for (const std::filesystem::path& part : full) {
        if (scratch) {
            inside /= part;
        } else if (scratch_folders::IsScratchFolderName(PathToUtf8String(part))) {
            scratch = true;
        }
    }
    // A path that ends at the scratch folder itself leaves nothing to show, so it comes back
    // whole, like a path with no scratch folder in it.
    if (!scratch || inside.empty()) {
        return path;
    }
    return PathToUtf8String(inside) + " (in the MVR file)";
}

using namespace fixture_table;

using gui::FromUtf8;
std::string ToUtf8(const wxString& text) { return std::string(text.ToUTF8()); }

// Decides which of the two boxes a column's field is placed in, and with it the field's minimum
// width. It has no part in what ApplyChanges writes or propagates.
bool IsSharedColumn(int column) {
    return column == kType || column == kMode || column == kChannelCount || column == kModelFile || column == kPower ||
           column == kWeight || column == kCategory;
}

// Text that is not a decimal number gives the fallback. ApplyChanges passes the baseline as
// fallback, so unreadable input there counts as no change.
float ParseNumberOr(const std::string& text, float fallback) {
    const std::optional<double> value = ParseDecimal(text);
    return value ? static_cast<float>(*value) : fallback;
}

// Removes each bracketed part, then trims blanks: "Dim [x]" loses the three characters from index
// 4 and ends as "Dim". A bracket that is never closed takes the rest of the label with it, and a
// label left blank becomes "-".
std::string CleanChannelLabel(std::string label) {
    for (size_t open = label.find('['); open != std::string::npos; open = label.find('[')) {
        const size_t close = label.find(']', open);
        label.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    const size_t begin = label.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "-";
    const size_t end = label.find_last_not_of(" \t");
    return label.substr(begin, end - begin + 1);
}

// The order is a contract: RefreshMetadata lists its values in the same order and treats index 1
// as the description, and GetMetadataTexts returns its texts in it.
constexpr const char* kMetadataNames[] = {"Manufacturer", "Description", "Creation date", "UserID",
                                          "ModifiedBy",   "Revision",    "Last modified", "Version"};
// The index into this array is also the index into kSymbolCaptions, symbolPanels, symbols and
// symbolLoaded_, so these must be reordered together.
constexpr SymbolViewKind kSymbolViews[] = {SymbolViewKind::Bottom, SymbolViewKind::Front, SymbolViewKind::Side};
constexpr const char* kSymbolCaptions[] = {"Top", "Front", "Side"};

// Holds a rectangle that FitOnScreen uses in place of the display's client area. While it is
// empty, the real display decides. Being a function-local static, it is shared by all dialogs of
// the process.
std::optional<wxRect>& ScreenAreaOverride() {
    static std::optional<wxRect> area;
    return area;
}

// The share of the screen's work area the dialog takes at most.
constexpr double kScreenShare = 0.9;
// The width a metadata value wraps at.
constexpr int kMetadataWrap = 190;
// The narrowest the fields of a fixture and of its type get.
constexpr int kFieldWidth = 120;
constexpr int kSharedFieldWidth = 150;

// The fields' scrolled area. A field that gets the focus is scrolled into
// view only when it is not wholly in view, and only as far as it takes: the
// framework would scroll the field's box (the direct child), which is taller
// than the view, so that a click into one field moved the next one under the
// pointer.
class FieldsArea : public wxScrolledWindow {
public:
    explicit FieldsArea(wxWindow* parent)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL) {}

    // Does the scrolling itself and returns false on each path, which tells the framework not to
    // add its own scroll on top.
    bool ShouldScrollToChildOnFocus(wxWindow* child) override {
        if (!child || child == this) {
            return false;
        }
        const wxRect view(GetClientSize());
        // The child may sit several windows deep, inside a static box, so its position is taken
        // through screen coordinates to be comparable with the view.
        const wxRect field(ScreenToClient(child->GetScreenPosition()), child->GetSize());
        if (view.Contains(field)) {
            return false;
        }
        int unitX = 1;
        int unitY = 1;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        int startX = 0;
        int startY = 0;
        GetViewStart(&startX, &startY);
        // Gives the pixels to scroll along one axis, negative towards the start. With a view of 0
        // to 99, a field at 90 to 119 gives min(20, 90) = 20. A field at 10 to 209 is larger than
        // the view and gives min(110, 10) = 10, so its start stays visible rather than its end.
        const auto shift = [](int low, int high, int viewLow, int viewHigh) {
            if (low < viewLow)
                return low - viewLow;
            if (high > viewHigh)
                return std::min(high - viewHigh, low - viewLow);
            return 0;
        };
        const int dx = shift(field.GetLeft(), field.GetRight(), view.GetLeft(), view.GetRight());
        const int dy = shift(field.GetTop(), field.GetBottom(), view.GetTop(), view.GetBottom());
        // Scroll positions count in units, not pixels, so the distance is rounded away from zero
        // to bring the field wholly in. With a unit of 10, 20 pixels make 2 units, 21 make 3, and
        // -1 makes -1. The lower bound of 1 avoids dividing by zero on an axis that does not
        // scroll.
        const auto units = [](int pixels, int unit) {
            unit = std::max(unit, 1);
            return pixels >= 0 ? (pixels + unit - 1) / unit : -((-pixels + unit - 1) / unit);
        };
        // Positions are held at zero or above, since wxWidgets reads -1 here as "leave this axis
        // as it is".
        Scroll(std::max(0, startX + units(dx, unitX)), std::max(0, startY + units(dy, unitY)));
        return false;
    }
};

}  // namespace

FixtureEditDialog::FixtureEditDialog(FixtureTablePanel* panel, int row)
    : wxDialog(panel, wxID_ANY, "Edit Fixture", wxDefaultPosition, wxSize(900, 740),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      panel_(panel) {
    // Keeps the text handlers from marking columns as edited while the fields get their first
    // values. It is cleared at the end of the constructor, once the refresh calls are done.
    filling_ = true;
    const std::vector<std::string>& titles = panel->GetColumnNames();
    const int columns = static_cast<int>(titles.size());
    // Indexed by table column, so a column number serves directly for the control, the dirty mark
    // and the cell.
    columnControls.assign(columns, nullptr);
    const bool listed = row >= 0 && static_cast<size_t>(row) < panel->GetRows().size();
    if (listed) {
        // The row is remembered by its uuid, not its index; ApplyChanges looks the index up again
        // each time it runs.
        uuid_ = panel->GetRows()[static_cast<size_t>(row)].uuid;
    }
    // Kept apart from the Type field because ApplyChanges uses the name the dialog opened with as
    // the dictionary key, even after the cell holds another one.
    openedTypeName = panel->CellText(row, kType);

    // The fields scroll when the screen is smaller than they need; the
    // preview column beside them stays in view.
    editingArea_ = new FieldsArea(this);
    editingArea_->SetScrollRate(10, 10);
    auto* fixtureBox = new wxStaticBoxSizer(wxVERTICAL, editingArea_, "Fixture-specific");
    auto* sharedBox = new wxStaticBoxSizer(wxVERTICAL, editingArea_, "GDTF (shared for this fixture type)");
    auto* fixtureGrid = new wxFlexGridSizer(2, 5, 5);
    auto* sharedGrid = new wxFlexGridSizer(2, 5, 5);
    fixtureGrid->AddGrowableCol(1);
    sharedGrid->AddGrowableCol(1);

    for (int column = 0; column < columns; ++column) {
        const std::string cell = panel->CellText(row, column);
        const bool shared = IsSharedColumn(column);
        // Controls inside a static box sizer are made children of the box itself, as wxWidgets
        // recommends, and not of the scrolled area.
        wxWindow* parent = shared ? sharedBox->GetStaticBox() : fixtureBox->GetStaticBox();
        wxFlexGridSizer* grid = shared ? sharedGrid : fixtureGrid;
        grid->Add(new wxStaticText(parent, wxID_ANY, FromUtf8(titles[column])), 0, wxALIGN_CENTER_VERTICAL);
        wxWindow* control = nullptr;
        if (column == kMode || column == kCategory) {
            std::vector<std::string> items;
            if (column == kMode) {
                items = GetGdtfModeNames(listed ? panel->GetRows()[static_cast<size_t>(row)].gdtfPath : std::string());
            } else {
                items.assign(std::begin(kFixtureCategoryNames), std::end(kFixtureCategoryNames));
            }
            auto* choice = new wxChoice(parent, wxID_ANY);
            for (const std::string& item : items)
                choice->Append(FromUtf8(item));
            for (size_t i = 0; i < items.size(); ++i) {
                // The match ignores case. A cell that matches no item leaves the choice without a
                // selection, which the rest of the dialog reads as an empty mode.
                if (FromUtf8(items[i]).IsSameAs(FromUtf8(cell), false)) {
                    choice->SetSelection(static_cast<int>(i));
                    break;
                }
            }
            // Fires for the user's picks only; SetSelection and Clear raise no such event. Code
            // that changes the mode itself must therefore set the mark and refresh the channels on
            // its own, as OnBrowseGdtf does.
            choice->Bind(wxEVT_CHOICE, [this, column](wxCommandEvent&) {
                dirtyColumns.set(column);
                if (column == kMode)
                    RefreshModeChannels(true);
            });
            if (column == kMode)
                modeChoice = choice;
            control = choice;
            grid->Add(control, 1, wxEXPAND);
        } else if (column == kColor) {
            // Text that is no colour shows as white. The cell keeps its text unless the user picks
            // a colour, because the column is not marked here.
            const wxColour colour = gui::ColourFromText(cell).value_or(*wxWHITE);
            auto* picker = new wxColourPickerCtrl(parent, wxID_ANY, colour);
            picker->Bind(wxEVT_COLOURPICKER_CHANGED,
                         [this, column](wxColourPickerEvent&) { dirtyColumns.set(column); });
            control = picker;
            grid->Add(control, 1, wxEXPAND);
        } else {
            std::string initial = cell;
            if (column == kModelFile) {
                // The cell holds just a file name after an apply, so the full path is taken from
                // the row's gdtfPath instead.
                initial = listed ? panel->GetRows()[static_cast<size_t>(row)].gdtfPath : std::string();
            }
            auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                         column == kChannelCount ? wxTE_READONLY : 0);
            if (column == kModelFile) {
                // The real path and the text shown for it are stored as a pair. ModelPath compares
                // the field with the shown text to tell an untouched field from a typed path, so
                // the two must change together.
                modelPath_ = initial;
                modelShown_ = FromUtf8(ModelFileShownText(initial));
                field->ChangeValue(modelShown_);
                // A long file name shows whole in the tooltip.
                field->SetToolTip(modelShown_);
            } else {
                field->ChangeValue(FromUtf8(initial));
            }
            if (column != kChannelCount) {
                field->Bind(wxEVT_TEXT, [this, column](wxCommandEvent&) {
                    if (!filling_)
                        dirtyColumns.set(column);
                });
            } else {
                channelCountField = field;
            }
            control = field;
            if (column == kModelFile) {
                gdtfPathField = field;
                browseButton_ = new wxButton(parent, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
                browseButton_->Bind(wxEVT_BUTTON, &FixtureEditDialog::OnBrowseGdtf, this);
                auto* line = new wxBoxSizer(wxHORIZONTAL);
                line->Add(field, 1, wxEXPAND);
                line->Add(browseButton_, 0, wxLEFT, 4);
                grid->Add(line, 1, wxEXPAND);
            } else {
                grid->Add(control, 1, wxEXPAND);
            }
        }
        // The fields ask for no more width than their column has on a
        // small screen; they grow with the dialog.
        control->SetMinSize(wxSize(shared ? kSharedFieldWidth : kFieldWidth, -1));
        columnControls[column] = control;
    }
    // The baselines are the values a later edit is compared with, to decide whether the GDTF file
    // needs writing. The weight stays in the unit shown on screen; it is converted to kilograms
    // just before the write.
    baselinePower = ParseNumberOr(FieldText(kPower), 0.0f);
    baselineWeight = ParseNumberOr(FieldText(kWeight), 0.0f);

    fixtureBox->Add(fixtureGrid, 1, wxEXPAND | wxALL, 6);
    sharedBox->Add(sharedGrid, 0, wxEXPAND | wxALL, 6);
    auto* sharedNote =
        new wxStaticText(sharedBox->GetStaticBox(), wxID_ANY,
                         "Changes in this column update the GDTF file and append a GDTF revision entry.");
    sharedNote->Wrap(260);
    sharedBox->Add(sharedNote, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    sharedBox->Add(new wxStaticText(sharedBox->GetStaticBox(), wxID_ANY, "Mode channels"), 0, wxLEFT | wxRIGHT | wxTOP,
                   6);
    modeChannelsText = new wxTextCtrl(sharedBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxSize(-1, 150), wxTE_READONLY | wxTE_MULTILINE);
    sharedBox->Add(modeChannelsText, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* metadataBox = new wxStaticBoxSizer(wxVERTICAL, editingArea_, "GDTF metadata");
    auto* metadataGrid = new wxFlexGridSizer(2, 4, 8);
    metadataGrid->AddGrowableCol(1);
    for (const char* name : kMetadataNames) {
        metadataGrid->Add(new wxStaticText(metadataBox->GetStaticBox(), wxID_ANY, name), 0, wxALIGN_TOP);
        // The description gets a scrolling text control of its own, so metadataLabels and
        // metadataValues_ hold seven entries for eight names. Code that walks the names must
        // advance the label index only on the other seven.
        if (std::string(name) == "Description") {
            descriptionText = new wxTextCtrl(metadataBox->GetStaticBox(), wxID_ANY, "-", wxDefaultPosition,
                                             wxSize(kMetadataWrap, 90), wxTE_READONLY | wxTE_MULTILINE);
            descriptionText->SetMinSize(wxSize(kMetadataWrap, 90));
            metadataGrid->Add(descriptionText, 1, wxEXPAND);
        } else {
            auto* label = new wxStaticText(metadataBox->GetStaticBox(), wxID_ANY, "-");
            label->Wrap(kMetadataWrap);
            metadataLabels.push_back(label);
            metadataValues_.push_back("-");
            metadataGrid->Add(label, 1, wxEXPAND);
        }
    }
    metadataBox->Add(metadataGrid, 1, wxEXPAND | wxALL, 6);

    // Three columns side by side, the type's fields (Type, Mode, Ch Count
    // first) in the middle: each column is as tall as its own fields.
    auto* editing = new wxBoxSizer(wxHORIZONTAL);
    editing->Add(fixtureBox, 1, wxEXPAND | wxRIGHT, 6);
    editing->Add(sharedBox, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    editing->Add(metadataBox, 1, wxEXPAND | wxLEFT, 6);
    editingArea_->SetSizer(editing);

    auto* previewColumn = new wxBoxSizer(wxVERTICAL);
    preview = new FixturePreviewPanel(this);
    previewColumn->Add(preview, 1, wxEXPAND | wxBOTTOM, 5);
    auto* symbolsBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Symbols");
    for (int i = 0; i < 3; ++i) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(symbolsBox->GetStaticBox(), wxID_ANY, kSymbolCaptions[i]), 0,
                    wxALIGN_CENTER_HORIZONTAL);
        symbolPanels[i] =
            new wxPanel(symbolsBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(90, 70), wxSIMPLE_BORDER);
        // wxAutoBufferedPaintDC, used in OnSymbolPaint, requires this background style on the
        // window it paints.
        symbolPanels[i]->SetBackgroundStyle(wxBG_STYLE_PAINT);
        symbolPanels[i]->Bind(wxEVT_PAINT, &FixtureEditDialog::OnSymbolPaint, this);
        column->Add(symbolPanels[i], 0, wxALIGN_CENTER_HORIZONTAL);
        symbolsBox->Add(column, 0, i > 0 ? wxLEFT : 0, 6);
    }
    previewColumn->Add(symbolsBox, 0, wxEXPAND | wxBOTTOM, 5);
    auto* imageBox = new wxStaticBoxSizer(wxVERTICAL, this, "Fixture image");
    thumbnail = new wxStaticBitmap(imageBox->GetStaticBox(), wxID_ANY, wxBitmap(220, 220));
    imageBox->Add(thumbnail, 0, wxALIGN_CENTER | wxALL, 4);
    previewColumn->Add(imageBox, 0, wxEXPAND | wxBOTTOM, 5);

    auto* row_ = new wxBoxSizer(wxHORIZONTAL);
    row_->Add(editingArea_, 1, wxEXPAND | wxALL, 10);
    row_->Add(previewColumn, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 10);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(row_, 1, wxEXPAND);
    main->Add(CreateStdDialogButtonSizer(wxAPPLY | wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizer(main);
    Bind(wxEVT_BUTTON, &FixtureEditDialog::OnApply, this, wxID_APPLY);
    Bind(wxEVT_BUTTON, &FixtureEditDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &FixtureEditDialog::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_SHOW, &FixtureEditDialog::OnShown, this);

    // The controls must all exist before these calls fill them, and the size is worked out last so
    // that it takes the filled-in texts into account. Passing false leaves the channel count
    // unmarked, since opening the dialog is not an edit.
    RefreshModeChannels(false);
    RefreshSymbolsAndThumbnail();
    RefreshMetadata();
    FitOnScreen();
    filling_ = false;
    dirtyColumns.reset();
}

void FixtureEditDialog::SetScreenAreaForTesting(std::optional<wxRect> area) { ScreenAreaOverride() = area; }

void FixtureEditDialog::FitOnScreen() {
    // The size everything asks for (the fields unscrolled), then at most
    // the client area of the screen that shows the main window, centred on
    // that window.
    editingArea_->SetMinSize(editingArea_->GetSizer()->CalcMin());
    Fit();
    wxSize size = GetSize();
    wxWindow* owner = wxGetTopLevelParent(GetParent());
    const int display = wxDisplay::GetFromWindow(owner ? owner : this);
    // The override wins when one is set. A window that lies on no known display falls back to the
    // first one.
    const wxRect area = ScreenAreaOverride().value_or(
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea());
    // The size of a top-level window includes the window manager's frame;
    // the dialog takes at most nine tenths of the work area.
    size.DecTo(wxSize(static_cast<int>(area.width * kScreenShare), static_cast<int>(area.height * kScreenShare)));
    // The fields may now be smaller than they ask for: they scroll.
    editingArea_->SetMinSize(wxSize(200, 150));
    // The minimum never exceeds the size just computed; on a small screen a fixed 480 by 360 would
    // push the dialog back over its cap.
    SetMinSize(wxSize(std::min(size.x, 480), std::min(size.y, 360)));
    SetSize(size);
    const wxRect around = owner ? owner->GetScreenRect() : area;
    // Centres on the main window: an owner at x 100 with width 1000 and a dialog 900 wide give 100
    // + 50 = 150. The clamps below then pull the dialog back onto the screen if the owner hangs
    // over an edge.
    wxPoint position(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
    // GetRight is the last pixel inside the area, hence the + 1: an area from 0 with width 1920
    // and a dialog of 900 allow x up to 1020. The inner max keeps the upper bound from dropping
    // below the lower one, which std::clamp does not permit.
    position.x = std::clamp(position.x, area.x, std::max(area.x, area.GetRight() + 1 - size.x));
    position.y = std::clamp(position.y, area.y, std::max(area.y, area.GetBottom() + 1 - size.y));
    // Stored so that OnShown can put the dialog here again after it has appeared.
    placement_ = wxRect(position, size);
    Move(position);
    Layout();
}

void FixtureEditDialog::OnShown(wxShowEvent& event) {
    // Lets other handlers of the show event run as well.
    event.Skip();
    if (!event.IsShown())
        return;
    // A window manager places a new window where it likes: once the dialog
    // is on screen it goes where it belongs.
    CallAfter([this] { SetSize(placement_); });
}

FixtureEditDialog::~FixtureEditDialog() = default;

wxWindow* FixtureEditDialog::GetColumnControl(int column) const {
    return column >= 0 && static_cast<size_t>(column) < columnControls.size() ? columnControls[column] : nullptr;
}

// Returns null for a column out of range and also for one whose control is a choice or a colour
// picker, so callers can use it as a test for a plain text column.
wxTextCtrl* FixtureEditDialog::GetTextField(int column) const {
    return dynamic_cast<wxTextCtrl*>(GetColumnControl(column));
}

wxChoice* FixtureEditDialog::GetChoice(int column) const { return dynamic_cast<wxChoice*>(GetColumnControl(column)); }

std::string FixtureEditDialog::FieldText(int column) const {
    if (const wxTextCtrl* field = GetTextField(column))
        return ToUtf8(field->GetValue());
    return {};
}

// While the field still holds the text the dialog put there, the stored real path is returned,
// because the shown text may be a shortened form that opens nothing. Once the user has typed
// something else, that text is taken as the path.
std::string FixtureEditDialog::ModelPath() const {
    if (!gdtfPathField)
        return {};
    const wxString text = gdtfPathField->GetValue();
    return text == modelShown_ ? modelPath_ : ToUtf8(text);
}

// Inverse of the conversion in OnBrowseGdtf, which multiplies by the same constant. The GDTF file
// takes kilograms whatever unit the table shows.
float FixtureEditDialog::DisplayWeightToKg(float weight) const {
    const ConfigManager& config = panel_->GetServices().GetConfigManager();
    return ConfigManagerSceneAdapter::WeightUnits(config) == UnitSystem::Imperial
               ? static_cast<float>(weight / kPoundsPerKg)
               : weight;
}

// Reads the stored values rather than the labels, because Wrap puts line breaks into a label's own
// text.
std::vector<std::string> FixtureEditDialog::GetMetadataTexts() const {
    std::vector<std::string> texts;
    size_t label = 0;
    for (const char* name : kMetadataNames) {
        if (std::string(name) == "Description") {
            texts.push_back(ToUtf8(descriptionText->GetValue()));
        } else {
            texts.push_back(metadataValues_[label++]);
        }
    }
    return texts;
}

// Writes the marked columns in a fixed order: the row's cells, then the other fixtures of the
// type, the GDTF file, the dictionary, and last the table's write-back. The later steps read cells
// the first step has written, so they cannot move ahead of it. Nothing happens when the row is
// gone or no column is marked.
void FixtureEditDialog::ApplyChanges() {
    if (!panel_)
        return;
    const int row = panel_->FindRowByUuid(uuid_);
    if (row < 0)
        return;
    if (dirtyColumns.none())
        return;
    // Read once and used throughout, so the row, the GDTF update and the dictionary entry refer to
    // the same file.
    const std::string path = ModelPath();
    const int columns = static_cast<int>(columnControls.size());
    bool metadataStale = false;

    for (int column = 0; column < columns; ++column) {
        if (!dirtyColumns.test(column) || !columnControls[column])
            continue;
        if (column == kMode || column == kCategory) {
            const wxChoice* choice = GetChoice(column);
            if (!choice)
                continue;
            // With nothing selected the cell is written empty, not left as it was.
            const int selected = choice->GetSelection();
            panel_->WriteCell(row, column, selected >= 0 ? ToUtf8(choice->GetString(selected)) : std::string());
        } else if (column == kColor) {
            const auto* picker = dynamic_cast<wxColourPickerCtrl*>(columnControls[column]);
            if (!picker)
                continue;
            panel_->WriteCell(row, column, gui::ColourText(picker->GetColour()));
        } else if (column == kModelFile) {
            // The cell gets the bare file name while the row keeps the full path, so a file at
            // /lib/a.gdtf shows as a.gdtf but is still found.
            panel_->WriteCell(row, column, PathToUtf8String(PathFromUtf8(path).filename()));
            panel_->RowAt(row).gdtfPath = path;
        } else if (const wxTextCtrl* field = GetTextField(column)) {
            panel_->WriteCell(row, column, ToUtf8(field->GetValue()));
        }
    }

    // Power, weight and category belong to the fixture type: every fixture
    // of the type takes them in the same apply (one undo step).
    for (const int column : {kPower, kWeight, kCategory}) {
        if (column < columns && dirtyColumns.test(column))
            panel_->PropagateValueByType({row}, column);
    }

    // A new type or file brings the colour recorded for that type in the dictionary, unless the
    // user picked a colour in the same edit. The lookup uses the Type cell the loop above has
    // already written.
    if ((dirtyColumns.test(kType) || dirtyColumns.test(kModelFile)) && !dirtyColumns.test(kColor)) {
        if (const auto entry = LookupFixtureDictionaryEntry(panel_->CellText(row, kType));
            entry && !entry->color.empty()) {
            SetFixtureRowColor(panel_->GetTableControl(), row, entry->color);
        }
    }

    if (!path.empty()) {
        if (columns >= 18 && (dirtyColumns.test(kPower) || dirtyColumns.test(kWeight))) {
            // An unreadable field falls back to its baseline, so typing "abc" as the weight
            // compares equal and never reaches the file.
            const float power = ParseNumberOr(FieldText(kPower), baselinePower);
            const float weight = ParseNumberOr(FieldText(kWeight), baselineWeight);
            // A marked column alone is not enough to touch the file: a value must differ from its
            // baseline by more than 0.01. After browsing, power and weight are marked but equal
            // their baselines, so the chosen file is not rewritten.
            if (std::abs(power - baselinePower) > 0.01f || std::abs(weight - baselineWeight) > 0.01f) {
                if (UpdateGdtfPhysicalProperties(path, DisplayWeightToKg(weight), power, MakeModifiedByLabel())) {
                    // The baselines move on success only, so they keep describing what the file
                    // holds. The next comparison then starts from the values just written.
                    baselinePower = power;
                    baselineWeight = weight;
                    // The revision just written, not the one the file had.
                    metadataStale = true;
                } else {
                    wxMessageBox("Could not update GDTF physical properties (Weight/PowerConsumption).", "GDTF update",
                                 wxOK | wxICON_WARNING, this);
                }
            }
        }
        const bool typeMarks[] = {dirtyColumns.test(kType), dirtyColumns.test(kMode), dirtyColumns.test(kModelFile),
                                  dirtyColumns.test(kCategory)};
        // A change to power or weight alone skips this block and leaves the dictionary untouched.
        if (typeMarks[0] || typeMarks[1] || typeMarks[2] || typeMarks[3]) {
            std::string mode;
            if (modeChoice && modeChoice->GetSelection() >= 0)
                mode = ToUtf8(modeChoice->GetStringSelection());
            // Taken from the cell, not the control, so it holds the row's category even when that
            // column was not edited.
            const std::string category = NormalizeFixtureCategory(panel_->CellText(row, kCategory));
            // Picking another mode concerns this fixture and not its type, so that edit by itself
            // adds nothing to the dictionary.
            const bool onlyMode = typeMarks[1] && !typeMarks[0] && !typeMarks[2] && !typeMarks[3];
            if (!onlyMode) {
                // An existing entry keeps its mode; a new one is written only
                // with the mode the dialog shows, never without one.
                const bool known = LookupFixtureDictionaryEntry(openedTypeName).has_value();
                if (known || !mode.empty())
                    AddFixtureGdtfToDictionary(openedTypeName, path, known ? std::string() : mode, category);
            }
            panel_->RefreshModeForGdtf(path, mode);
        }
    }

    panel_->ReorderRowData({}, {uuid_});
    {
        // The type's dictionary entry was recorded above; the write-back
        // leaves the dictionary alone.
        const FixtureTableEditService::ScopedNoDictionaryCategory dictionaryKept;
        // The table's write-back says once what changed; the viewers follow it.
        panel_->ApplyEdits(true);
    }
    panel_->RecolourRows();
    // Makes a repeated call harmless: OK pressed straight after Apply finds no marks, returns
    // early and just closes the dialog.
    dirtyColumns.reset();
    if (metadataStale)
        RefreshMetadata();
}

void FixtureEditDialog::OnApply(wxCommandEvent&) { ApplyChanges(); }

void FixtureEditDialog::OnOk(wxCommandEvent&) {
    // The dialog closes whatever the outcome; a failed GDTF update has already been reported by
    // its message box.
    ApplyChanges();
    EndModal(wxID_OK);
}

// Drops edits made since the last Apply; what Apply has written stays.
void FixtureEditDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// Loads the chosen file's type, power, weight and modes into the fields and marks them, leaving
// the table and the file alone. Cancelling the chooser changes nothing.
void FixtureEditDialog::OnBrowseGdtf(wxCommandEvent&) {
    const auto chosen = file_chooser::ChooseFile(this, GdtfFileRequest());
    if (!chosen || !gdtfPathField)
        return;
    const std::string& path = *chosen;
    // The pair is replaced before the field is, so ModelPath already answers with the new path
    // when the refresh calls below ask for it.
    modelPath_ = path;
    modelShown_ = FromUtf8(path);
    gdtfPathField->SetValue(modelShown_);
    dirtyColumns.set(kModelFile);
    const int columns = static_cast<int>(columnControls.size());
    if (columns >= 3) {
        std::string typeName = GetGdtfFixtureTypeName(path);
        // A file that yields no type name is called after its file name, so the Type field does
        // not end up empty.
        if (typeName.empty())
            typeName = PathToUtf8String(PathFromUtf8(path).filename());
        if (wxTextCtrl* type = GetTextField(kType))
            type->SetValue(FromUtf8(typeName));
        dirtyColumns.set(kType);
    }
    float weightKg = 0.0f;
    float powerW = 0.0f;
    // On failure both values are set to zero again, so that a partly filled result cannot reach
    // the fields.
    if (!GetGdtfPhysicalProperties(path, weightKg, powerW)) {
        weightKg = 0.0f;
        powerW = 0.0f;
    }
    // The chosen file's own values become the baselines: only a change the
    // user types afterwards is written into that file.
    if (columns >= 17) {
        if (wxTextCtrl* power = GetTextField(kPower)) {
            power->SetValue(FromUtf8(FormatFixed(powerW, 1)));
            // The baseline is read back from the field, not taken from powerW, so that rounding
            // does not pass for an edit. A power of 1234.56 shows as 1234.6; against a baseline of
            // 1234.56 the difference of 0.04 would exceed 0.01 and rewrite the file.
            baselinePower = ParseNumberOr(FieldText(kPower), 0.0f);
        }
        dirtyColumns.set(kPower);
    }
    if (columns >= 18) {
        const ConfigManager& config = panel_->GetServices().GetConfigManager();
        // The file's weight is in kilograms and is shown in the table's unit. The baseline below
        // is in the shown unit too, as ApplyChanges expects.
        const double shown =
            ConfigManagerSceneAdapter::WeightUnits(config) == UnitSystem::Imperial ? weightKg * kPoundsPerKg : weightKg;
        if (wxTextCtrl* weight = GetTextField(kWeight)) {
            weight->SetValue(FromUtf8(FormatFixed(shown, 2)));
            baselineWeight = ParseNumberOr(FieldText(kWeight), 0.0f);
        }
        dirtyColumns.set(kWeight);
    }
    if (modeChoice) {
        modeChoice->Clear();
        for (const std::string& mode : GetGdtfModeNames(path))
            modeChoice->Append(FromUtf8(mode));
        // The first mode becomes the selection. A file without modes leaves the choice empty and
        // adds no mark for it here.
        if (modeChoice->GetCount() > 0) {
            modeChoice->SetSelection(0);
            dirtyColumns.set(kMode);
        }
    }
    // Setting the selection raised no event, so the channels are refreshed by hand, with true so
    // that the new channel count is written on apply.
    RefreshModeChannels(true);
    RefreshSymbolsAndThumbnail();
    RefreshMetadata();
}

// Reloads the preview, the channel list and the channel count for the current file and mode.
// Without a file or a selected mode the list and the count are emptied, while the preview is still
// told of the path.
void FixtureEditDialog::RefreshModeChannels(bool markChannelCount) {
    const std::string path = ModelPath();
    const std::string mode =
        modeChoice && modeChoice->GetSelection() >= 0 ? ToUtf8(modeChoice->GetStringSelection()) : std::string();
    if (preview)
        preview->LoadModel(path);
    modeChannels_.clear();
    std::string count;
    if (!path.empty() && !mode.empty()) {
        for (const GdtfChannelInfo& channel : GetGdtfModeChannels(path, mode)) {
            // One line per channel, for example "1: Dimmer" for offset 1 and a label of "Dimmer
            // [x]".
            modeChannels_ += std::to_string(channel.offset) + ": " + CleanChannelLabel(channel.label) + "\n";
        }
        const int channels = GetGdtfModeChannelCount(path, mode);
        // A negative result means no count is known, and the field is then left empty.
        if (channels >= 0)
            count = std::to_string(channels);
        // The count field is read-only and has no text handler, so this is the one place its
        // column gets marked. Without the mark the cell would keep the old mode's count.
        if (markChannelCount && columnControls.size() > 8)
            dirtyColumns.set(kChannelCount);
    }
    if (modeChannelsText)
        modeChannelsText->ChangeValue(FromUtf8(modeChannels_));
    if (channelCountField)
        channelCountField->ChangeValue(FromUtf8(count));
}

void FixtureEditDialog::RefreshMetadata() {
    GdtfMetadata metadata;
    const bool read = ReadGdtfMetadata(ModelPath(), metadata);
    // Must stay in the order of kMetadataNames, because the loop below pairs values with labels by
    // position alone.
    const std::string* values[] = {&metadata.manufacturer, &metadata.description, &metadata.creationDate,
                                   &metadata.userId,       &metadata.modifiedBy,  &metadata.revision,
                                   &metadata.lastModified, &metadata.version};
    size_t label = 0;
    for (size_t i = 0; i < 8; ++i) {
        // A dash stands both for a file that could not be read and for a single value that is
        // empty.
        const wxString text = read && !values[i]->empty() ? FromUtf8(*values[i]) : wxString("-");
        if (i == 1) {
            descriptionText->ChangeValue(text);
            // Brings the start of a long description into view.
            descriptionText->ShowPosition(0);
        } else {
            // Long values wrap inside their column; the texts stay as read.
            metadataValues_[label] = ToUtf8(text);
            // The text has to be set before Wrap, which breaks the label's current text into
            // lines.
            metadataLabels[label]->SetLabel(text);
            metadataLabels[label++]->Wrap(kMetadataWrap);
        }
    }
    Layout();
}

void FixtureEditDialog::RefreshSymbolsAndThumbnail() {
    const std::string path = ModelPath();
    // A symbol can take long to read: a thread reads the three views and
    // hands them back on the GUI thread; a newer request or a closed dialog
    // drops them. The weak reference is made, used and destroyed on the GUI
    // thread only.
    const unsigned request = ++symbolRequest_;
    // Clears the flags first, so the panels show "N/A" during the read instead of the previous
    // file's symbols.
    for (int i = 0; i < 3; ++i) {
        symbolLoaded_[i] = false;
        symbolPanels[i]->Refresh();
    }
    symbolsPending_ = !path.empty();
    if (symbolsPending_) {
        // The weak reference sits behind a shared pointer so that the worker passes the pointer
        // along without copying the reference itself; wxWeakRef registers with the window it
        // tracks and is not made for use across threads.
        auto self = std::make_shared<wxWeakRef<FixtureEditDialog>>(this);
        try {
            std::thread([self, path, request]() mutable {
                // Filled by the worker and emptied by the GUI callback, never by both at once.
                // Sharing it spares a copy of the drawings when the callback is queued.
                auto read = std::make_shared<std::array<std::optional<SvgSymbol>, 3>>();
                for (int i = 0; i < 3; ++i) {
                    SvgSymbol symbol;
                    if (LoadCorvalumeSvgSymbolFromGdtf(path, kSymbolViews[i], symbol))
                        (*read)[i] = std::move(symbol);
                }
                if (wxTheApp) {
                    wxTheApp->CallAfter([self = std::move(self), read, request] {
                        FixtureEditDialog* dialog = self->get();
                        // The reference is null once the dialog is destroyed, so it must be tested
                        // before the request number is read through it.
                        if (!dialog || request != dialog->symbolRequest_)
                            return;
                        for (int i = 0; i < 3; ++i) {
                            dialog->symbolLoaded_[i] = (*read)[i].has_value();
                            if ((*read)[i])
                                dialog->symbols[i] = std::move(*(*read)[i]);
                            dialog->symbolPanels[i]->Refresh();
                        }
                        dialog->symbolsPending_ = false;
                    });
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to give: read here.
            symbolsPending_ = false;
            // Reads the same three views in place, so the GUI waits for them, but the panels still
            // get their symbols.
            for (int i = 0; i < 3; ++i) {
                SvgSymbol symbol;
                symbolLoaded_[i] = LoadCorvalumeSvgSymbolFromGdtf(path, kSymbolViews[i], symbol);
                if (symbolLoaded_[i])
                    symbols[i] = std::move(symbol);
            }
        }
    }
    if (!thumbnail)
        return;
    wxImage image;
    // Unlike the symbols, the thumbnail is read right here on the GUI thread. An empty path skips
    // the read and gets the placeholder.
    thumbnailLoaded_ = !path.empty() && LoadGdtfThumbnail(path, image);
    if (thumbnailLoaded_) {
        thumbnailBitmap_ = wxBitmap(image);
        thumbnail->SetToolTip(wxString());
    } else {
        wxBitmap placeholder(kGdtfThumbnailSide, kGdtfThumbnailSide);
        {
            // The device context lives in a block of its own, so the bitmap is released from it
            // before being copied and shown.
            wxMemoryDC dc(placeholder);
            dc.SetBackground(wxBrush(wxColour(211, 211, 211)));
            dc.Clear();
            dc.SetTextForeground(*wxBLACK);
            const wxSize extent = dc.GetTextExtent("No image");
            dc.DrawText("No image", (kGdtfThumbnailSide - extent.x) / 2, (kGdtfThumbnailSide - extent.y) / 2);
        }
        thumbnailBitmap_ = placeholder;
        thumbnail->SetToolTip("No thumbnail image found in this GDTF.");
    }
    thumbnail->SetBitmap(thumbnailBitmap_);
    // The new bitmap may differ in size from the old one, so the sizers have to place things
    // again.
    Layout();
}

// Serves all three symbol panels. The panel that sent the event is looked up in symbolPanels, and
// its position there picks the symbol to draw.
void FixtureEditDialog::OnSymbolPaint(wxPaintEvent& event) {
    auto* window = dynamic_cast<wxPanel*>(event.GetEventObject());
    const auto it = std::find(symbolPanels.begin(), symbolPanels.end(), window);
    if (!window || it == symbolPanels.end())
        return;
    const size_t index = static_cast<size_t>(it - symbolPanels.begin());
    wxAutoBufferedPaintDC dc(window);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxRect rect = window->GetClientRect();
    // Covers both a symbol that is still being read and one the file does not have; a finished
    // read refreshes the panel and brings it back here.
    if (!symbolLoaded_[index]) {
        dc.SetTextForeground(*wxBLACK);
        const wxSize extent = dc.GetTextExtent("N/A");
        dc.DrawText("N/A", rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2);
        return;
    }
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc)
        return;
    const SvgSymbol& symbol = symbols[index];
    // One scale for both axes keeps the proportions, with 8 pixels per axis left as margin. A 200
    // by 100 symbol in an 88 by 68 panel gives min(80/200, 60/100) = 0.4, so it is drawn 80 by 40
    // at offset 4, 14. The lower bound of 1.0 avoids dividing by zero for a symbol without extent.
    const double s =
        std::min((rect.width - 8) / std::max(symbol.width, 1.0), (rect.height - 8) / std::max(symbol.height, 1.0));
    const double ox = (rect.width - symbol.width * s) / 2 + rect.x;
    const double oy = (rect.height - symbol.height * s) / 2 + rect.y;
    gc->SetPen(wxPen(wxColour(210, 210, 210), 1));
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->DrawRectangle(rect.x, rect.y, rect.width, rect.height);
    // Builds a closed path in panel coordinates. It reads the first point unchecked, so callers
    // pass only lists they have found to hold at least three points.
    auto ring = [&](const SvgPointList& points) {
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(points[0].x * s + ox, points[0].y * s + oy);
        for (size_t i = 1; i < points.size(); ++i)
            path.AddLineToPoint(points[i].x * s + ox, points[i].y * s + oy);
        path.CloseSubpath();
        return path;
    };
    gc->SetPen(*wxTRANSPARENT_PEN);
    const wxBrush area(wxColour(224, 224, 224));
    for (const SvgSymbolPolygon& polygon : symbol.polygons) {
        if (polygon.outer.size() < 3)
            continue;
        gc->SetBrush(area);
        gc->FillPath(ring(polygon.outer), wxODDEVEN_RULE);
        gc->SetBrush(*wxWHITE_BRUSH);
        // Holes are not cut out but painted white over the grey area, so they must follow their
        // own outline. A later polygon can cover them again.
        for (const SvgPointList& hole : polygon.holes) {
            if (hole.size() >= 3)
                gc->FillPath(ring(hole), wxODDEVEN_RULE);
        }
        gc->SetBrush(area);
    }
    // Lines come after the areas so that the fills do not hide them. They stay open, unlike the
    // rings, and need at least two points to be drawn.
    gc->SetPen(wxPen(*wxBLACK, 1));
    for (const SvgPointList& line : symbol.polylines) {
        if (line.size() < 2)
            continue;
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(line[0].x * s + ox, line[0].y * s + oy);
        for (size_t i = 1; i < line.size(); ++i)
            path.AddLineToPoint(line[i].x * s + ox, line[i].y * s + oy);
        gc->StrokePath(path);
    }
}
