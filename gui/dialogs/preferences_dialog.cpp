/*
 * Shows the stored settings in three notebook pages and writes them back as one unit. The page
 * builders fill the controls, and the distance choice then rewrites the bridge fields and labels
 * whenever the user changes it. OK and Apply both go through OnButton, which calls SaveSettings
 * and, after success, compares the result with the `shown...` members to decide whom to tell.
 * `fieldsImperial_` has to match the system the bridge texts are written in, or a conversion would
 * read them wrongly.
 */
#include "gui/dialogs/preferences_dialog.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/dialogs/preferences_events.h"
#include "viewer3d/renderer/render_frame.h"

namespace {

ConfigManager& Settings() { return ConfigManagerGuiConfigServices::Instance().GetConfigManager(); }

std::string Utf8(const wxString& text) { return std::string(text.ToUTF8()); }

// A missing key counts as no match, so the text a caller asks for sets the default: auto patch is
// on unless "0" is stored, and layers go by position unless "type" is stored.
bool StoredAs(const char* key, const char* text) {
    const std::optional<std::string> value = Settings().GetValue(key);
    return value && *value == text;
}

UnitSystem SystemOf(bool imperial) { return imperial ? UnitSystem::Imperial : UnitSystem::Metric; }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Indexed by column, in the order height, position, margin that the grid and SaveSettings also
// use. BridgeKey(0, 1) gives "rider_lx1_pos".
constexpr const char* kSuffixes[] = {"_height", "_pos", "_margin"};

std::string BridgeKey(int index, int column) { return "rider_lx" + std::to_string(index + 1) + kSuffixes[column]; }

// The render-style numbers from the top of the page down.
constexpr int kRenderStyleRows[] = {0, 2, 3, 4, 1, 5, 6, 7};

}  // namespace

PreferencesDialog::PreferencesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    // Set before the pages are built, since BuildRiderPage formats the lengths in this system.
    fieldsImperial_ = IsImperialUnits(Settings().GetValue("ui_distance_unit_system")) == UnitSystem::Imperial;

    auto* notebook = new wxNotebook(this, wxID_ANY);
    auto* rider = new wxPanel(notebook);
    auto* units = new wxPanel(notebook);
    auto* render = new wxPanel(notebook);
    // The rider page has to come first: BuildUnitsPage calls UpdateLxLabels, which writes to the
    // labels created here.
    BuildRiderPage(rider);
    BuildUnitsPage(units);
    BuildRenderPage(render);
    notebook->AddPage(rider, "Rider Import");
    notebook->AddPage(units, "Units");
    notebook->AddPage(render, "3D Viewer");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 5);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL | wxAPPLY), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(sizer);

    // `distance_` exists only after BuildUnitsPage.
    distance_->Bind(wxEVT_CHOICE, &PreferencesDialog::OnDistanceSystemChanged, this);
    // Button events travel up from the buttons to the dialog, and a bound handler runs before
    // wxDialog's own. OnButton can therefore keep OK from closing the dialog by not skipping the
    // event.
    Bind(wxEVT_BUTTON, &PreferencesDialog::OnButton, this);
}

void PreferencesDialog::BuildRiderPage(wxWindow* page) {
    ConfigManager& settings = Settings();
    auto* column = new wxBoxSizer(wxVERTICAL);
    autoPatch_ = new wxCheckBox(page, wxID_ANY, "Auto patch after import");
    autoPatch_->SetValue(!StoredAs("rider_autopatch", "0"));
    byPosition_ = new wxRadioButton(page, wxID_ANY, "Auto-create layers by position", wxDefaultPosition, wxDefaultSize,
                                    wxRB_GROUP);
    byType_ = new wxRadioButton(page, wxID_ANY, "Auto-create layers by fixture type");
    const bool byType = StoredAs("rider_layer_mode", "type");
    byType_->SetValue(byType);
    byPosition_->SetValue(!byType);
    column->Add(autoPatch_, 0, wxALL, 5);
    column->Add(byPosition_, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    column->Add(byType_, 0, wxALL, 5);

    // One row per bridge, three pairs of label and field; the odd columns hold the fields and take
    // the extra width.
    auto* grid = new wxFlexGridSizer(6, 5, 5);
    for (int col : {1, 3, 5})
        grid->AddGrowableCol(col, 1);
    const UnitSystem system = SystemOf(fieldsImperial_);
    for (int i = 0; i < kBridges; ++i) {
        std::array<wxTextCtrl*, kBridges>* fields[] = {&heights_, &positions_, &margins_};
        std::array<wxStaticText*, kBridges>* labels[] = {&heightLabels_, &positionLabels_, &marginLabels_};
        const char* names[] = {"height", "position", "margin"};
        for (int c = 0; c < 3; ++c) {
            auto* label = new wxStaticText(page, wxID_ANY,
                                           wxString::FromUTF8("LX" + std::to_string(i + 1) + " " + names[c] + ":"));
            // Settings hold metres while FormatLength takes millimetres: a stored 2.5 becomes
            // 2500. SaveSettings divides by the same 1000.
            const double mm = static_cast<double>(settings.GetFloat(BridgeKey(i, c))) * 1000.0;
            auto* field =
                new wxTextCtrl(page, wxID_ANY, wxString::FromUTF8(FormatLength(mm, system, UnitPrecision::Short)));
            (*labels[c])[i] = label;
            (*fields[c])[i] = field;
            grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(field, 1, wxEXPAND);
        }
    }
    column->Add(grid, 1, wxEXPAND | wxALL, 5);
    page->SetSizer(column);
}

void PreferencesDialog::BuildUnitsPage(wxWindow* page) {
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->AddGrowableCol(1, 1);
    const wxString systems[] = {"Metric", "Imperial"};
    distance_ = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, systems);
    weight_ = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, systems);
    grid->Add(new wxStaticText(page, wxID_ANY, "Distance system:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(distance_, 1, wxEXPAND);
    grid->Add(new wxStaticText(page, wxID_ANY, "Weight system:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(weight_, 1, wxEXPAND);
    // The choice must be set before UpdateLxLabels, which takes the unit from it. Index 1 means
    // imperial throughout this dialog, and a missing setting shows as metric.
    distance_->SetSelection(StoredAs("ui_distance_unit_system", "imperial") ? 1 : 0);
    UpdateLxLabels();
    weight_->SetSelection(StoredAs("ui_weight_unit_system", "imperial") ? 1 : 0);
    // These three values are the baseline OnButton compares with, so opening the dialog and
    // pressing OK without a unit change posts no unit event.
    shownDistance_ = Utf8(distance_->GetStringSelection());
    shownWeight_ = Utf8(weight_->GetStringSelection());
    shownRenderStyle_ = Settings().GetValue("viewer3d_render_style").value_or("");
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, 10);
    page->SetSizer(outer);
}

void PreferencesDialog::BuildRenderPage(wxWindow* page) {
    const char* labels[kRenderStyles] = {"Standard",  "White",          "Sketch mode", "Textured",
                                         "Wireframe", "By device type", "By layer",    "By universe"};
    // Radio buttons group by creation order, so they are created by style number with style 0
    // opening the group. The order on the page comes from the sizer below and may differ.
    for (int style = 0; style < kRenderStyles; ++style) {
        renderStyles_[style] = new wxRadioButton(page, wxID_ANY, labels[style], wxDefaultPosition, wxDefaultSize,
                                                 style == 0 ? wxRB_GROUP : 0);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(page, wxID_ANY, "Render mode:"), 0, wxALL, 5);
    for (int style : kRenderStyleRows) {
        column->Add(renderStyles_[style], 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    }
    renderStyles_[static_cast<int>(ReadRenderStyleSetting())]->SetValue(true);
    page->SetSizer(column);
}

void PreferencesDialog::UpdateLxLabels() {
    // The unit follows the choice, not `fieldsImperial_`, so after a change the labels are right
    // only together with converted fields.
    const std::string unit = LengthUnitLabel(SystemOf(distance_->GetSelection() == 1));
    for (int i = 0; i < kBridges; ++i) {
        const std::string n = "LX" + std::to_string(i + 1);
        heightLabels_[i]->SetLabel(wxString::FromUTF8(n + " height (" + unit + "):"));
        positionLabels_[i]->SetLabel(wxString::FromUTF8(n + " position (" + unit + "):"));
        marginLabels_[i]->SetLabel(wxString::FromUTF8(n + " margin (" + unit + "):"));
    }
}

void PreferencesDialog::ConvertLxValues() {
    const bool imperial = distance_->GetSelection() == 1;
    // Picking the same system again must not reformat: each pass through the short format may
    // round the value a little.
    if (imperial == fieldsImperial_) {
        return;
    }
    const UnitSystem before = SystemOf(fieldsImperial_);
    const UnitSystem after = SystemOf(imperial);
    for (auto* fields : {&heights_, &positions_, &margins_}) {
        for (wxTextCtrl* field : *fields) {
            // A text that does not parse, an empty one included, stays as typed. From then on it
            // is read in the new system, since `fieldsImperial_` changes for all fields at once.
            if (const std::optional<double> mm = ParseLength(Utf8(field->GetValue()), before)) {
                // ChangeValue, unlike SetValue, sends no text event.
                field->ChangeValue(wxString::FromUTF8(FormatLength(*mm, after, UnitPrecision::Short)));
            }
        }
    }
    fieldsImperial_ = imperial;
}

void PreferencesDialog::OnDistanceSystemChanged(wxCommandEvent& event) {
    ConvertLxValues();
    UpdateLxLabels();
    event.Skip();
}

bool PreferencesDialog::SaveSettings() {
    ConfigManager& settings = Settings();
    const UnitSystem system = SystemOf(distance_->GetSelection() == 1);
    // Every field is read before anything is stored: a refused field leaves
    // all settings as they were.
    std::array<std::array<double, 3>, kBridges> lengths{};
    // The loop goes on after a refused field, so one attempt marks every bad field and not just
    // the first.
    bool allRead = true;
    for (int i = 0; i < kBridges; ++i) {
        wxTextCtrl* row[] = {heights_[i], positions_[i], margins_[i]};
        for (int c = 0; c < 3; ++c) {
            wxTextCtrl* field = row[c];
            const std::string text = Utf8(field->GetValue());
            std::optional<double> mm = IsBlank(text) ? std::optional<double>(0.0) : ParseLength(text, system);
            if (!mm) {
                // Show why nothing was taken.
                allRead = false;
                field->SetForegroundColour(*wxRED);
                field->SetToolTip("Not a length");
                field->Refresh();
                continue;
            }
            // The tooltip doubles as the mark of an earlier refusal: a field that reads well now
            // gets its normal colour back, and one that was never refused is left alone.
            if (field->GetToolTip()) {
                field->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
                field->UnsetToolTip();
                field->Refresh();
            }
            lengths[i][c] = *mm;
        }
    }
    if (!allRead) {
        return false;
    }

    // Each key with its value before the write, in writing order; no value means the key was not
    // set. The rollback below works from this list, so any setting added here has to be recorded
    // before it is written.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    auto store = [&](const std::string& key, const std::string& value) {
        before.emplace_back(key, settings.GetValue(key));
        settings.SetValue(key, value);
    };
    for (int i = 0; i < kBridges; ++i) {
        for (int c = 0; c < 3; ++c) {
            const std::string key = BridgeKey(i, c);
            // Recorded by hand because `store` writes text while these go through SetFloat. The
            // old value is kept as text, so the rollback restores it without a float conversion.
            before.emplace_back(key, settings.GetValue(key));
            settings.SetFloat(key, static_cast<float>(lengths[i][c] / 1000.0));
        }
    }
    store("rider_autopatch", autoPatch_->GetValue() ? "1" : "0");
    store("rider_layer_mode", byType_->GetValue() ? "type" : "position");
    store("ui_distance_unit_system", distance_->GetSelection() == 1 ? "imperial" : "metric");
    store("ui_weight_unit_system", weight_->GetSelection() == 1 ? "imperial" : "metric");
    // Style 0 is what remains when none of the others is set, so the search can start at 1.
    int style = 0;
    for (int s = 1; s < kRenderStyles; ++s) {
        if (renderStyles_[s]->GetValue()) {
            style = s;
            break;
        }
    }
    store("viewer3d_render_style", RenderStyleName(static_cast<Viewer3DRenderStyle>(style)));
    if (!settings.SaveUserConfig()) {
        // Not taken: the settings go back to what they were.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (it->second) {
                settings.SetValue(it->first, *it->second);
            } else {
                // A key that had no value is removed again; storing an empty text would make it
                // count as set.
                settings.RemoveValue(it->first);
            }
        }
        wxMessageBox("Could not save the preferences file.", "Preferences", wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

void PreferencesDialog::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    // Cancel and any other button keep their default handling and store nothing.
    if (id != wxID_OK && id != wxID_APPLY) {
        event.Skip();
        return;
    }
    if (!SaveSettings()) {
        return;  // the dialog stays open with what needs attention
    }
    const std::string distance = Utf8(distance_->GetStringSelection());
    const std::string weight = Utf8(weight_->GetStringSelection());
    const std::string style = Settings().GetValue("viewer3d_render_style").value_or("");
    // Compared with what was last announced, not with the values at opening: after Apply has
    // announced a change, OK without a further one stays silent.
    const bool unitsChanged = distance != shownDistance_ || weight != shownWeight_;
    if (unitsChanged) {
        shownDistance_ = distance;
        shownWeight_ = weight;
        if (wxWindow* parent = GetParent()) {
            wxCommandEvent changed(EVT_PREFERENCES_CHANGED, 0);
            // wxPostEvent queues a copy, so the local event may go out of scope, and the parent
            // handles it later, when the settings are already saved.
            wxPostEvent(parent, changed);
        }
    }
    // The views draw with the units and the render style: they hear of a
    // change once.
    if (unitsChanged || style != shownRenderStyle_) {
        shownRenderStyle_ = style;
        scene_views::Notify(scene_views::kViewSettingsChanged);
    }
    // Passes the button on to wxDialog, which closes the dialog on OK and leaves it open on Apply.
    event.Skip();
}
