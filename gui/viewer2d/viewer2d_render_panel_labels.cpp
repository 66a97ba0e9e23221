// The Labels box of the render options: the global label settings of the
// selected view while no fixture is selected, else the overrides of the
// selected fixtures, with a line that says which.
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/viewer2d/viewer2d_render_panel.h"

#include <cmath>

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/config/config_manager.h"
#include "gui/viewer2d/control_values.h"
#include "viewer2d/labels/label_overrides.h"

namespace {

// The order is the view index: 0 top, 1 front, 2 side. The words become the ends of configuration
// keys, so changing one would cut the panel off from values already stored under it.
constexpr const char* kViewSuffix[3] = {"top", "front", "side"};

// View 1 with the stem "label_show_name_" gives "label_show_name_front". The index is not checked
// here, so callers must pass 0 to 2.
std::string PerViewKey(const char* stem, int view) { return std::string(stem) + kViewSuffix[view]; }

}  // namespace

// Creates the controls with starting values only; the stored ones arrive with LoadLabelProfile.
// The returned sizer is not yet part of a layout, so the caller has to add it.
wxSizer* Viewer2DRenderPanel::BuildLabelsBox() {
    auto* labels = new wxStaticBoxSizer(wxVERTICAL, this, "Labels");
    wxWindow* box = labels->GetStaticBox();
    profileText_ = new wxStaticText(box, wxID_ANY, "Global profile (all fixtures)");
    labels->Add(profileText_, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    labels->AddSpacer(2);

    // The handler stores before it notifies, because the plans read the settings when they repaint
    // on the notice. The control pointer is captured by value, as the parameter is gone by the
    // time an event comes.
    const auto bindCheck = [this](wxCheckBox* check, LabelField field) {
        check->Bind(wxEVT_CHECKBOX, [this, check, field](wxCommandEvent& event) {
            StoreLabelValue(field, check->GetValue() ? 1.0f : 0.0f);
            NotifySettingChanged();
            event.Skip();
        });
    };
    // Shared by the three sizes and the angle. The field starts at its minimum, and
    // wxTE_PROCESS_ENTER makes it report the Enter key as an event of its own.
    const auto intField = [this](wxWindow* parent, int min, int max, LabelField field) {
        auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, min, max, min);
        spin->Bind(wxEVT_SPINCTRL, [this, spin, field](wxSpinEvent& event) {
            StoreLabelValue(field, static_cast<float>(spin->GetValue()));
            NotifySettingChanged();
            event.Skip();
        });
        BindNumberField(spin);
        return spin;
    };

    // Each row holds the addresses of two member pointers, so the loop below can create the
    // controls and fill in the members. A further label kind with a size needs a row here and its
    // cases in the store and read switches.
    const struct {
        const char* label;
        wxCheckBox** check;
        wxSpinCtrl** size;
        LabelField showField;
        LabelField sizeField;
    } rows[] = {
        {"Show name", &showName_, &nameSize_, LabelField::ShowName, LabelField::NameSize},
        {"Show ID", &showId_, &idSize_, LabelField::ShowId, LabelField::IdSize},
        {"Show DMX", &showDmx_, &dmxSize_, LabelField::ShowDmx, LabelField::DmxSize},
    };
    for (const auto& row : rows) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        *row.check = new wxCheckBox(box, wxID_ANY, row.label);
        // The pointer is passed by value, so the check box has to exist before this call.
        bindCheck(*row.check, row.showField);
        line->Add(*row.check, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
        line->Add(new wxStaticText(box, wxID_ANY, "Size"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
        *row.size = intField(box, 1, 5, row.sizeField);
        line->Add(*row.size, 0);
        labels->Add(line, 0, wxALL, 5);
    }

    auto* distanceRow = new wxBoxSizer(wxHORIZONTAL);
    distanceRow->Add(new wxStaticText(box, wxID_ANY, "Distance"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    distance_ = new wxSpinCtrlDouble(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0.0, 1.0, 0.5, 0.1);
    // Two digits keep a typed 0.25 exact to the hundredth, although the arrows move in steps of
    // 0.1.
    distance_->SetDigits(2);
    distance_->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent& event) {
        StoreLabelValue(LabelField::Distance, static_cast<float>(distance_->GetValue()));
        NotifySettingChanged();
        event.Skip();
    });
    BindNumberField(distance_);
    distanceRow->Add(distance_, 0);
    labels->Add(distanceRow, 0, wxALL, 5);

    auto* angleRow = new wxBoxSizer(wxHORIZONTAL);
    angleRow->Add(new wxStaticText(box, wxID_ANY, "Angle"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    // Both ends can be entered, so 0 and 360 are stored as different numbers.
    angle_ = intField(box, 0, 360, LabelField::Angle);
    angleRow->Add(angle_, 0);
    labels->Add(angleRow, 0, wxALL, 5);
    return labels;
}

namespace {

// The override of the first selected fixture, or null.
const LabelOverride* FirstSelectedOverride(const std::vector<std::string>& selected, const LabelOverrides& overrides) {
    // The pointer returned leads into the caller's overrides and is valid only while that
    // container lives unchanged. Only the first selected fixture counts: if it has no record the
    // result is null, even when the second one has overrides.
    if (selected.empty()) {
        return nullptr;
    }
    const auto found = overrides.find(selected.front());
    return found != overrides.end() ? &found->second : nullptr;
}

// A field's value in a profile: the record's where it has one, else the
// global setting of the view.
float EffectiveLabelValue(const ConfigManager& config, const LabelOverride* record, int view, int field) {
    // The numbers follow the declaration order of LabelField, from ShowName 0 to Angle 7, which
    // falls to the default. The enum is private to the panel, so this free function takes an int;
    // reordering the enum without these cases would show values in the wrong controls.
    switch (field) {
    case 0:
        return GetEffectiveLabelShowName(config, record, view) ? 1.0f : 0.0f;
    case 1:
        return GetEffectiveLabelShowId(config, record, view) ? 1.0f : 0.0f;
    case 2:
        return GetEffectiveLabelShowDmx(config, record, view) ? 1.0f : 0.0f;
    case 3:
        // The font sizes take no view, since one size serves the top, front and side views alike.
        return GetEffectiveLabelFontSizeName(config, record);
    case 4:
        return GetEffectiveLabelFontSizeId(config, record);
    case 5:
        return GetEffectiveLabelFontSizeDmx(config, record);
    case 6:
        return GetEffectiveLabelOffsetDistance(config, record, view);
    default:
        return GetEffectiveLabelOffsetAngle(config, record, view);
    }
}

}  // namespace

// With several fixtures selected the box shows the values of the first one, while an edit is
// handed to the whole selection.
void Viewer2DRenderPanel::LoadLabelProfile() {
    const ConfigManager& config = ConfigManager::Get();
    const int view = SelectedView();
    // Remembered so that RefreshRenderPanelSelectionProfile can tell whether the box is out of
    // date.
    loadedFixtureSelection_ = config.GetSelectedFixtures();
    // Must stay a local of this method: record points into it and is read by each call of the
    // lambda below.
    const LabelOverrides overrides = LoadLabelOverrides(config);
    const LabelOverride* record = FirstSelectedOverride(loadedFixtureSelection_, overrides);
    const auto value = [&](LabelField field) {
        return EffectiveLabelValue(config, record, view, static_cast<int>(field));
    };
    ShowValue(showName_, value(LabelField::ShowName) != 0.0f);
    ShowValue(showId_, value(LabelField::ShowId) != 0.0f);
    ShowValue(showDmx_, value(LabelField::ShowDmx) != 0.0f);
    // The cast drops the fraction, so a stored size of 2.7 is shown as 2.
    ShowValue(nameSize_, static_cast<int>(value(LabelField::NameSize)));
    ShowValue(idSize_, static_cast<int>(value(LabelField::IdSize)));
    ShowValue(dmxSize_, static_cast<int>(value(LabelField::DmxSize)));
    ShowValue(distance_, value(LabelField::Distance));
    ShowValue(angle_, static_cast<int>(value(LabelField::Angle)));
}

// Reads the live selection and loads the overrides afresh, so the result does not depend on what
// LoadLabelProfile last put into the controls.
float Viewer2DRenderPanel::CurrentLabelValue(LabelField field) const {
    const ConfigManager& config = ConfigManager::Get();
    const LabelOverrides overrides = LoadLabelOverrides(config);
    return EffectiveLabelValue(config, FirstSelectedOverride(config.GetSelectedFixtures(), overrides), SelectedView(),
                               static_cast<int>(field));
}

void Viewer2DRenderPanel::UpdateProfileText() {
    if (!profileText_) {
        return;
    }
    const std::size_t count = ConfigManager::Get().GetSelectedFixtures().size();
    const wxString text = count == 0 ? wxString("Global profile (all fixtures)")
                                     : wxString::Format("Selection profile active (%zu fixtures)", count);
    const wxColour colour = count == 0 ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : wxColour(0, 180, 200);
    // The control is touched only when the text or the colour differs, which spares a repaint when
    // the same selection is reported again.
    if (profileText_->GetLabel() != text || profileText_->GetForegroundColour() != colour) {
        profileText_->SetLabel(text);
        profileText_->SetForegroundColour(colour);
        profileText_->Refresh();
    }
}

void Viewer2DRenderPanel::RefreshSelectionProfile() {
    LoadLabelProfile();
    UpdateProfileText();
}

// Only stores; the caller sends the notice afterwards. Flags travel as floats, with anything but 0
// meaning on. With no fixture selected and the side view chosen, a distance of 0.4 goes to
// "label_offset_distance_side".
void Viewer2DRenderPanel::StoreLabelValue(LabelField field, float value) {
    ConfigManager& config = ConfigManager::Get();
    const int view = SelectedView();
    const std::vector<std::string> selected = config.GetSelectedFixtures();
    const bool on = value != 0.0f;
    if (selected.empty()) {
        switch (field) {
        case LabelField::ShowName:
            config.SetFloat(PerViewKey("label_show_name_", view), on ? 1.0f : 0.0f);
            break;
        case LabelField::ShowId:
            config.SetFloat(PerViewKey("label_show_id_", view), on ? 1.0f : 0.0f);
            break;
        case LabelField::ShowDmx:
            config.SetFloat(PerViewKey("label_show_dmx_", view), on ? 1.0f : 0.0f);
            break;
        case LabelField::NameSize:
            // No view suffix on the three size keys, so a size changed in one view applies to the
            // others too.
            config.SetFloat("label_font_size_name", value);
            break;
        case LabelField::IdSize:
            config.SetFloat("label_font_size_id", value);
            break;
        case LabelField::DmxSize:
            config.SetFloat("label_font_size_dmx", value);
            break;
        case LabelField::Distance:
            config.SetFloat(PerViewKey("label_offset_distance_", view), value);
            break;
        case LabelField::Angle:
            config.SetFloat(PerViewKey("label_offset_angle_", view), value);
            break;
        }
        // Leaves before the second switch, so a global edit never writes fixture overrides.
        return;
    }
    // The whole selection is passed on, so one edit reaches fixtures whose own values the box was
    // not showing. As with the global keys, the sizes go without a view.
    switch (field) {
    case LabelField::ShowName:
        SetLabelShowNameOverride(config, selected, view, on);
        break;
    case LabelField::ShowId:
        SetLabelShowIdOverride(config, selected, view, on);
        break;
    case LabelField::ShowDmx:
        SetLabelShowDmxOverride(config, selected, view, on);
        break;
    case LabelField::NameSize:
        SetLabelFontSizeNameOverride(config, selected, value);
        break;
    case LabelField::IdSize:
        SetLabelFontSizeIdOverride(config, selected, value);
        break;
    case LabelField::DmxSize:
        SetLabelFontSizeDmxOverride(config, selected, value);
        break;
    case LabelField::Distance:
        SetLabelOffsetDistanceOverride(config, selected, view, value);
        break;
    case LabelField::Angle:
        SetLabelOffsetAngleOverride(config, selected, view, value);
        break;
    }
}

void RefreshRenderPanelSelectionProfile(const ConfigManager& config) {
    Viewer2DRenderPanel* panel = Viewer2DRenderPanel::Instance();
    // The vectors are compared in order, so the same fixtures with a different first one also
    // cause a reload, as the first supplies the values shown. An equal selection leaves the
    // controls alone, even if an override was changed elsewhere.
    if (panel && panel->GetLoadedFixtureSelection() != config.GetSelectedFixtures()) {
        panel->RefreshSelectionProfile();
    }
}
