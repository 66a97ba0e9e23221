/*
 * Builds the settings column of the 2D plan and keeps its controls, the stored settings and the
 * plan in step. A change made by hand goes from the control into the ConfigManager and then out as
 * a view settings notice; the render mode and the view are also handed straight to the
 * Viewer2DPanel instance, which keeps them in its own state. LoadFromConfig is the way back, from
 * the store to the controls and the plan, and needs every control to exist. Number fields switch
 * the accelerators off while text is typed, and Enter commits the typed text through
 * OnNumberEntered. The current panel, the accelerator switch and the view leave hook are shared by
 * the whole process.
 */
#include "gui/viewer2d/viewer2d_panel.h"  // GL headers come first

#include "gui/viewer2d/viewer2d_render_panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/config/config_manager.h"
#include "gui/viewer2d/control_values.h"

namespace {

// Not owned: the constructor points it at the newest panel, SetInstance can replace it, and the
// destructor clears it.
Viewer2DRenderPanel* gRenderPanel = nullptr;

// The order is the axis index used throughout: rulerPosition_, rulerColour_ and the flags in
// UpdateRulerAxisControls follow it.
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// The axis must be 0 to 2, as it indexes the names unchecked; 1 gives "ruler_axis_y_position".
std::string RulerPositionKey(int axis) { return std::string("ruler_axis_") + kAxisNames[axis] + "_position"; }
// The component is 'r', 'g' or 'b'; axis 2 with 'g' gives "ruler_axis_z_color_g".
std::string RulerColourKey(int axis, char component) {
    return std::string("ruler_axis_") + kAxisNames[axis] + "_color_" + component;
}

// The store holds flags as floats, so anything but zero reads as on, while WriteFlag writes
// exactly 1 or 0.
bool ReadFlag(const ConfigManager& config, const char* key) { return config.GetFloat(key) != 0.0f; }
void WriteFlag(ConfigManager& config, const char* key, bool value) { config.SetFloat(key, value ? 1.0f : 0.0f); }

// A radio box keeps its selection for a stored value outside its items.
void SelectStored(wxRadioBox* box, float stored) {
    if (!std::isfinite(stored)) {
        return;
    }
    // The fraction is dropped towards zero, so 2.9 selects item 2. The range is checked in double
    // before the cast, because converting a float too large for an int is undefined.
    const double index = std::trunc(stored);
    if (index >= 0 && index < static_cast<double>(box->GetCount())) {
        ShowSelection(box, static_cast<int>(index));
    }
}

// A static inside the function is made at its first use, so the switch can be set before any panel
// exists. It stays empty until then.
Viewer2DRenderPanel::AcceleratorSwitch& AcceleratorSlot() {
    static Viewer2DRenderPanel::AcceleratorSwitch accelerators;
    return accelerators;
}

std::function<void()>& ViewLeaveSlot() {
    static std::function<void()> hook;
    return hook;
}

// Without a switch this does nothing, so the panel also works where no accelerators are handed in.
void SetAccelerators(bool enabled) {
    if (AcceleratorSlot()) {
        AcceleratorSlot()(enabled);
    }
}

// Only spaces, tabs and line ends are cut, and text made of nothing else comes back empty. Both
// number parsers start from this, so blanks around a typed number do no harm.
std::string TrimmedText(const wxString& text) {
    std::string s = text.ToUTF8().data();
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

wxColour ReadConfigColour(const ConfigManager& config, const std::string& redKey, const std::string& greenKey,
                          const std::string& blueKey) {
    const float b = config.GetFloat(blueKey);
    const float g = config.GetFloat(greenKey);
    const float r = config.GetFloat(redKey);
    const auto component = [](float value) {
        // Truncates rather than rounds, so 0.5 becomes 127 (from 127.5). Only the low byte is
        // kept: a stored 2.0 becomes 510 and then 254, not 255.
        return static_cast<unsigned char>(static_cast<int>(value * 255.0f) & 0xff);
    };
    return wxColour(component(r), component(g), component(b), 255);
}

void WriteConfigColour(ConfigManager& config, const wxColour& colour, const std::string& redKey,
                       const std::string& greenKey, const std::string& blueKey) {
    // Stored as fractions of 1, for example 51 as 0.2. Alpha is not stored; ReadConfigColour gives
    // back an opaque colour.
    config.SetFloat(redKey, colour.Red() / 255.0f);
    config.SetFloat(greenKey, colour.Green() / 255.0f);
    config.SetFloat(blueKey, colour.Blue() / 255.0f);
}

namespace {

// An empty result means the text is no number, which lets each caller choose its own fallback: the
// control's value or the stored one.
std::optional<float> ParseSpinDoubleText(const wxString& text) {
    float value = 0.0f;
    if (ReadWholeFloat(TrimmedText(text), value)) {
        return value;
    }
    return std::nullopt;
}

std::optional<int> ParseSpinIntText(const wxString& text) {
    const std::string digits = TrimmedText(text);
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 10);
    // The whole text has to be a number: "12.5" stops at the point and is refused, as are "+5",
    // empty text and a value too large for an int. "-5" is accepted.
    if (!digits.empty() && ec == std::errc() && ptr == end) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

float ReadSpinDoubleText(const wxSpinCtrlDouble* field) {
    if (!field) {
        return 0.0f;
    }
    // The typed text goes first, since the control may not have taken it over yet. It is returned
    // as typed, without a clamp to the field's range. The argument of value_or is evaluated in any
    // case, so the control is asked even when the text parses.
    return ParseSpinDoubleText(field->GetTextValue()).value_or(static_cast<float>(field->GetValue()));
}

int ReadSpinIntText(const wxSpinCtrl* field) {
    if (!field) {
        return 0;
    }
    // Works as ReadSpinDoubleText does, for whole numbers: typed text first, then the control's
    // own value, and no clamp.
    return ParseSpinIntText(field->GetTextValue()).value_or(field->GetValue());
}

Viewer2DRenderPanel::Viewer2DRenderPanel(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL) {
    gRenderPanel = this;
    // The hook runs before the focused control handles the key, which lets OnCharHook take Enter
    // out of a number field.
    Bind(wxEVT_CHAR_HOOK, &Viewer2DRenderPanel::OnCharHook, this);
    ConfigManager& config = ConfigManager::Get();
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // The position of an item is both the stored number and the value cast to Viewer2DRenderMode,
    // so the order here has to match that enumeration; "By layer" is stored as 3.
    const wxString modes[] = {"Wireframe", "White", "By device type", "By layer", "By universe"};
    renderMode_ =
        new wxRadioBox(this, wxID_ANY, "Render mode", wxDefaultPosition, wxDefaultSize, 5, modes, 1, wxRA_SPECIFY_COLS);
    renderMode_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& event) {
        const int mode = renderMode_->GetSelection();
        ConfigManager::Get().SetFloat("view2d_render_mode", static_cast<float>(mode));
        // The plan these options drive keeps the mode in its view state.
        if (Viewer2DPanel* viewer = Viewer2DPanel::Instance()) {
            viewer->SetRenderMode(static_cast<Viewer2DRenderMode>(mode));
        }
        NotifySettingChanged();
        event.Skip();
    });
    sizer->Add(renderMode_, 0, wxEXPAND | wxALL, 5);

    darkMode_ = new wxCheckBox(this, wxID_ANY, "Dark mode");
    darkMode_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        // The store is written before the notice goes out, so that a listener reading the setting
        // finds the new value. The other handlers keep the same order.
        WriteFlag(ConfigManager::Get(), "view2d_dark_mode", darkMode_->GetValue());
        NotifySettingChanged();
        event.Skip();
    });
    sizer->Add(darkMode_, 0, wxALL, 5);

    forceBottomView_ = new wxCheckBox(this, wxID_ANY, "Force bottom view");
    forceBottomView_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        WriteFlag(ConfigManager::Get(), "view2d_top_fixtures_inverted", forceBottomView_->GetValue());
        NotifySettingChanged();
        event.Skip();
    });
    sizer->Add(forceBottomView_, 0, wxALL, 5);

    const wxString views[] = {"Top", "Front", "Side"};
    view_ = new wxRadioBox(this, wxID_ANY, "View", wxDefaultPosition, wxDefaultSize, 3, views, 1, wxRA_SPECIFY_COLS);
    view_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& event) {
        // A click takes the same path as SetView, so the leave hook, the labels and the ruler rows
        // are dealt with in both cases.
        ApplyView(view_->GetSelection());
        event.Skip();
    });
    sizer->Add(view_, 0, wxEXPAND | wxALL, 5);

    // A check box of the settings' 1 or 0 followed by a resync.
    const auto bindFlag = [this](wxCheckBox* box, const char* key) {
        // The box and the key are captured by value because the handler outlives this function.
        // Only the key's pointer is kept, so pass a string literal.
        box->Bind(wxEVT_CHECKBOX, [this, box, key](wxCommandEvent& event) {
            WriteFlag(ConfigManager::Get(), key, box->GetValue());
            NotifySettingChanged();
            event.Skip();
        });
    };

    auto* grid = new wxStaticBoxSizer(wxVERTICAL, this, "Grid");
    // Controls inside a static box sizer take the box itself as their parent, as wxWidgets
    // advises.
    wxWindow* gridBox = grid->GetStaticBox();
    showGrid_ = new wxCheckBox(gridBox, wxID_ANY, "Show grid");
    bindFlag(showGrid_, "grid_show");
    grid->Add(showGrid_, 0, wxALL, 5);
    const wxString styles[] = {"Lines", "Points", "Crosses"};
    gridStyle_ = new wxRadioBox(gridBox, wxID_ANY, "Grid style", wxDefaultPosition, wxDefaultSize, 3, styles, 1,
                                wxRA_SPECIFY_COLS);
    gridStyle_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& event) {
        ConfigManager::Get().SetFloat("grid_style", static_cast<float>(gridStyle_->GetSelection()));
        NotifySettingChanged();
        event.Skip();
    });
    grid->Add(gridStyle_, 0, wxALL, 5);
    auto* colourRow = new wxBoxSizer(wxHORIZONTAL);
    colourRow->Add(new wxStaticText(gridBox, wxID_ANY, "Color"), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    gridColour_ = new wxColourPickerCtrl(gridBox, wxID_ANY,
                                         ReadConfigColour(config, "grid_color_r", "grid_color_g", "grid_color_b"));
    gridColour_->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& event) {
        WriteConfigColour(ConfigManager::Get(), event.GetColour(), "grid_color_r", "grid_color_g", "grid_color_b");
        NotifySettingChanged();
        event.Skip();
    });
    colourRow->Add(gridColour_, 0);
    grid->Add(colourRow, 0, wxALL, 5);
    gridOnTop_ = new wxCheckBox(gridBox, wxID_ANY, "Draw grid on top");
    bindFlag(gridOnTop_, "grid_draw_above");
    grid->Add(gridOnTop_, 0, wxALL, 5);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 5);

    auto* ruler = new wxStaticBoxSizer(wxVERTICAL, this, "Ruler");
    wxWindow* rulerBox = ruler->GetStaticBox();
    showRuler_ = new wxCheckBox(rulerBox, wxID_ANY, "Show ruler");
    bindFlag(showRuler_, "ruler_show");
    ruler->Add(showRuler_, 0, wxALL, 5);
    const char* rowNames[3] = {"X ruler", "Y ruler", "Z ruler"};
    for (int axis = 0; axis < 3; ++axis) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(rulerBox, wxID_ANY, rowNames[axis]), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
        // wxTE_PROCESS_ENTER is needed for the field to send wxEVT_TEXT_ENTER, which
        // BindNumberField connects.
        auto* field = new wxSpinCtrlDouble(rulerBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                           wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, -100.0, 100.0, 0.0, 0.1);
        field->SetDigits(2);
        // At least 72 pixels, and never below what the toolkit needs for
        // the text and its two buttons.
        field->SetMinSize(wxSize(std::max(72, field->GetBestSize().GetWidth()), -1));
        // The value goes in before the handlers are bound, so nothing the field sends for it is
        // written back to the store.
        field->SetValue(config.GetFloat(RulerPositionKey(axis)));
        // The field and the axis are captured by value, as the loop's variables are gone when the
        // handler runs.
        field->Bind(wxEVT_SPINCTRLDOUBLE, [this, field, axis](wxSpinDoubleEvent& event) {
            ConfigManager::Get().SetFloat(RulerPositionKey(axis), static_cast<float>(field->GetValue()));
            NotifySettingChanged();
            event.Skip();
        });
        BindNumberField(field);
        rulerPosition_[axis] = field;
        row->Add(field, 0, wxRIGHT, 4);
        auto* picker = new wxColourPickerCtrl(
            rulerBox, wxID_ANY,
            ReadConfigColour(config, RulerColourKey(axis, 'r'), RulerColourKey(axis, 'g'), RulerColourKey(axis, 'b')));
        picker->SetMinSize(wxSize(36, 36));
        picker->SetMaxSize(wxSize(36, 36));
        picker->Bind(wxEVT_COLOURPICKER_CHANGED, [this, axis](wxColourPickerEvent& event) {
            WriteConfigColour(ConfigManager::Get(), event.GetColour(), RulerColourKey(axis, 'r'),
                              RulerColourKey(axis, 'g'), RulerColourKey(axis, 'b'));
            NotifySettingChanged();
            event.Skip();
        });
        rulerColour_[axis] = picker;
        row->Add(picker, 0);
        ruler->Add(row, 0, wxALL, 5);
    }
    sizer->Add(ruler, 0, wxEXPAND | wxALL, 5);

    sizer->Add(BuildLabelsBox(), 0, wxEXPAND | wxALL, 5);

    SetSizer(sizer);
    // Never narrower than the controls (with room for the scroll bar): the
    // spin controls cannot be squeezed.
    SetMinSize(wxSize(sizer->GetMinSize().GetWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), -1));
    // Sets the scrolled area from the sizer. The rate below gives steps of 10 pixels downwards and
    // none sideways.
    FitInside();
    SetScrollRate(0, 10);
    Layout();
    // Comes last, because it uses the controls made above without checking them for null.
    LoadFromConfig();
}

Viewer2DRenderPanel::~Viewer2DRenderPanel() {
    // A newer panel or SetInstance may have put another panel here, and that one has to stay
    // registered.
    if (gRenderPanel == this) {
        gRenderPanel = nullptr;
    }
}

Viewer2DRenderPanel* Viewer2DRenderPanel::Instance() { return gRenderPanel; }

void Viewer2DRenderPanel::SetInstance(Viewer2DRenderPanel* panel) { gRenderPanel = panel; }

void Viewer2DRenderPanel::NotifySettingChanged() { scene_views::Notify(scene_views::kViewSettingsChanged, this); }

void Viewer2DRenderPanel::SetAcceleratorSwitch(AcceleratorSwitch accelerators) {
    AcceleratorSlot() = std::move(accelerators);
}

// An empty hook is allowed: ApplyView then skips the call.
void Viewer2DRenderPanel::SetViewLeaveHook(std::function<void()> hook) { ViewLeaveSlot() = std::move(hook); }

void Viewer2DRenderPanel::OnSceneChanged(const scene_views::SceneNotice& notice) {
    // A fixture selection made anywhere reaches the Labels box, so that what
    // it shows matches what its edits write.
    if (notice.Has(scene_views::kSelectionChanged | scene_views::kSceneReplaced) &&
        loadedFixtureSelection_ != ConfigManager::Get().GetSelectedFixtures()) {
        // Reached only when the fixture selection differs from the one loaded, so a notice that
        // leaves the fixtures as they were does not reload the box.
        RefreshSelectionProfile();
    }
}

void Viewer2DRenderPanel::BindNumberField(wxWindow* field) {
    field->Bind(wxEVT_SET_FOCUS, &Viewer2DRenderPanel::OnNumberFieldFocus, this);
    // Text changes share the focus handler because Enter switches the accelerators back on while
    // the field may keep the focus; the next edit switches them off again.
    field->Bind(wxEVT_TEXT, &Viewer2DRenderPanel::OnNumberFieldFocus, this);
    field->Bind(wxEVT_KILL_FOCUS, &Viewer2DRenderPanel::OnNumberFieldKillFocus, this);
    field->Bind(wxEVT_TEXT_ENTER, &Viewer2DRenderPanel::OnNumberEntered, this);
}

void Viewer2DRenderPanel::LoadFromConfig() {
    const ConfigManager& config = ConfigManager::Get();
    SelectStored(renderMode_, config.GetFloat("view2d_render_mode"));
    ShowValue(darkMode_, ReadFlag(config, "view2d_dark_mode"));
    ShowValue(forceBottomView_, ReadFlag(config, "view2d_top_fixtures_inverted"));
    SelectStored(view_, config.GetFloat("view2d_view"));
    ShowValue(showGrid_, ReadFlag(config, "grid_show"));
    SelectStored(gridStyle_, config.GetFloat("grid_style"));
    ShowValue(gridColour_, ReadConfigColour(config, "grid_color_r", "grid_color_g", "grid_color_b"));
    ShowValue(gridOnTop_, ReadFlag(config, "grid_draw_above"));
    ShowValue(showRuler_, ReadFlag(config, "ruler_show"));
    for (int axis = 0; axis < 3; ++axis) {
        ShowValue(rulerPosition_[axis], config.GetFloat(RulerPositionKey(axis)));
        ShowValue(rulerColour_[axis], ReadConfigColour(config, RulerColourKey(axis, 'r'), RulerColourKey(axis, 'g'),
                                                       RulerColourKey(axis, 'b')));
    }
    // Reads the view from the radio box, so it has to follow the SelectStored call for view_.
    UpdateRulerAxisControls();
    LoadLabelProfile();
    UpdateProfileText();
    if (Viewer2DPanel* viewer = Viewer2DPanel::Instance()) {
        // The plan gets what the boxes show, not the stored numbers. A stored value outside the
        // items leaves a box as it was, and the plan still agrees with it.
        viewer->SetRenderMode(static_cast<Viewer2DRenderMode>(renderMode_->GetSelection()));
        viewer->SetView(view_->GetSelection());
    }
}

void Viewer2DRenderPanel::ApplyView(int view) {
    // The main window writes the view being left into the layout element it
    // edits, if any.
    if (ViewLeaveSlot()) {
        // Has to run before the setting and the plan change, while both still hold the view being
        // left. After a click the radio box already shows the new one.
        ViewLeaveSlot()();
    }
    // A radio box without a selection reports -1, which becomes 0 (Top); 5 would become 2 (Side).
    view = std::clamp(view, 0, 2);
    // Setting the selection from code sends no radio box event, so this does not come back into
    // ApplyView.
    view_->SetSelection(view);
    ConfigManager::Get().SetFloat("view2d_view", static_cast<float>(view));
    LoadLabelProfile();
    UpdateProfileText();
    UpdateRulerAxisControls();
    if (Viewer2DPanel* viewer = Viewer2DPanel::Instance()) {
        viewer->SetView(view);
    }
    NotifySettingChanged();
}

void Viewer2DRenderPanel::SetView(int view) { ApplyView(view); }

int Viewer2DRenderPanel::SelectedView() const { return std::clamp(view_->GetSelection(), 0, 2); }

void Viewer2DRenderPanel::UpdateRulerAxisControls() {
    // Top shows x and y, Front x and z, Side y and z.
    const int view = SelectedView();
    // Each axis is off in the one view that looks along it: view 1 (Front) gives true, false,
    // true, so the y row is greyed out. Its stored position and colour stay untouched.
    const bool shown[3] = {view != 2, view != 1, view != 0};
    for (int axis = 0; axis < 3; ++axis) {
        rulerPosition_[axis]->Enable(shown[axis]);
        rulerColour_[axis]->Enable(shown[axis]);
    }
}

// --- Numeric fields ------------------------------------------------------------

wxWindow* Viewer2DRenderPanel::NumberFieldOf(wxWindow* window) const {
    wxWindow* const fields[] = {rulerPosition_[0], rulerPosition_[1], rulerPosition_[2], nameSize_,
                                idSize_,           dmxSize_,          distance_,         angle_};
    // The focus can sit on an inner window of a spin control, so the search climbs through the
    // parents until it meets a field. It ends at this panel, or at the top of the window tree when
    // the focus is elsewhere. A null window gives null.
    for (wxWindow* w = window; w; w = w->GetParent()) {
        for (wxWindow* field : fields) {
            if (field && w == field) {
                return field;
            }
        }
        if (w == this) {
            break;
        }
    }
    return nullptr;
}

void Viewer2DRenderPanel::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        if (wxWindow* field = NumberFieldOf(wxWindow::FindFocus())) {
            wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
            // OnNumberEntered finds the field by comparing the event object, so it must be the
            // field itself and not the inner window with the focus.
            enter.SetEventObject(field);
            OnNumberEntered(enter);
            // The key is not skipped, so neither the control nor a default button gets it, and the
            // value is committed once. Enter outside a number field is passed on below.
            return;
        }
    }
    event.Skip();
}

void Viewer2DRenderPanel::OnNumberFieldFocus(wxEvent& event) {
    SetAccelerators(false);
    // Focus events must be skipped, or the native control misses its own focus handling.
    event.Skip();
}

void Viewer2DRenderPanel::OnNumberFieldKillFocus(wxFocusEvent& event) {
    SetAccelerators(true);
    event.Skip();
}

void Viewer2DRenderPanel::OnNumberEntered(wxCommandEvent& event) {
    // The typed text counts, whether or not the spin control has taken it
    // yet. Text that is no number commits the value the field stands for
    // (asking the toolkit's control for it would parse the bad text). The
    // field then shows what was stored, so that it sends no change of its
    // own for the same text later. Label values keep to the field's range,
    // as the overrides are stored as given.
    wxObject* object = event.GetEventObject();
    ConfigManager& config = ConfigManager::Get();
    bool handled = false;
    for (int axis = 0; axis < 3 && !handled; ++axis) {
        wxSpinCtrlDouble* field = rulerPosition_[axis];
        if (object == field) {
            const std::string key = RulerPositionKey(axis);
            // Text that is no number writes the stored position again: with 1.5 stored and "abc"
            // typed, the store keeps 1.5 and the next line puts 1.5 back into the field.
            config.SetFloat(key, ParseSpinDoubleText(field->GetTextValue()).value_or(config.GetFloat(key)));
            field->SetValue(config.GetFloat(key));
            handled = true;
        }
    }
    // A new whole number field needs a row here, a place in the list of NumberFieldOf and a call
    // to BindNumberField for Enter to work in it.
    const struct {
        wxSpinCtrl* field;
        LabelField label;
    } intFields[] = {{nameSize_, LabelField::NameSize},
                     {idSize_, LabelField::IdSize},
                     {dmxSize_, LabelField::DmxSize},
                     {angle_, LabelField::Angle}};
    for (const auto& entry : intFields) {
        if (!handled && object == entry.field) {
            const int typed = ParseSpinIntText(entry.field->GetTextValue())
                                  .value_or(static_cast<int>(CurrentLabelValue(entry.label)));
            // A number typed above the maximum is stored as the maximum, and the field is set to
            // the same value, so the two agree.
            const int value = std::clamp(typed, entry.field->GetMin(), entry.field->GetMax());
            entry.field->SetValue(value);
            StoreLabelValue(entry.label, static_cast<float>(value));
            handled = true;
        }
    }
    if (!handled && object == distance_) {
        const float typed =
            ParseSpinDoubleText(distance_->GetTextValue()).value_or(CurrentLabelValue(LabelField::Distance));
        // The limits of this control are doubles, and std::clamp needs one type for all three
        // arguments, hence the cast.
        const double value = std::clamp(static_cast<double>(typed), distance_->GetMin(), distance_->GetMax());
        distance_->SetValue(value);
        StoreLabelValue(LabelField::Distance, static_cast<float>(value));
    }
    // Sent once, after the value is stored, whichever field was entered and even if its value
    // stayed the same.
    NotifySettingChanged();
    SetAccelerators(true);
    event.Skip();
}
