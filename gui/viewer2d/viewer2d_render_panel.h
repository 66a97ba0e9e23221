#pragma once
// The "2D Render Options" side panel: render mode, dark mode, "Force bottom
// view", the view, the grid, the rulers of the three axes and the labels.
// Every control shows a float setting of the configuration and writes it
// back as soon as it changes, and says so through the scene notice; the
// plans read the settings when they paint. The render mode and the view are
// also handed to the registered 2D viewer, which keeps them in its view
// state. The Labels box writes the global label settings while no fixture
// is selected, else the overrides of the selected fixtures, and follows the
// fixture selection on the notice.

#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/scrolwin.h>

#include "core/scene/scene_view_refresh.h"

class ConfigManager;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxCommandEvent;
class wxFocusEvent;
class wxKeyEvent;
class wxRadioBox;
class wxSizer;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticText;

class Viewer2DRenderPanel : public wxScrolledWindow, public scene_views::SceneViewListener {
public:
    // Becomes the registered panel (the newest panel always does) and shows
    // the configuration.
    explicit Viewer2DRenderPanel(wxWindow* parent);
    ~Viewer2DRenderPanel() override;

    static Viewer2DRenderPanel* Instance();
    static void SetInstance(Viewer2DRenderPanel* panel);

    // What the main window lends the panels: its shortcuts switched off
    // while a numeric field is edited (and on again), and the view being
    // left stored into the layout element it edits. Empty: nothing.
    using AcceleratorSwitch = std::function<void(bool)>;
    static void SetAcceleratorSwitch(AcceleratorSwitch accelerators);
    static void SetViewLeaveHook(std::function<void()> hook);

    // The Labels box follows the fixture selection.
    void OnSceneChanged(const scene_views::SceneNotice& notice) override;

    // Every control from the configuration (no change events, nothing
    // written), then the radio boxes' render mode and view to the
    // registered 2D viewer.
    void LoadFromConfig();
    // Clamped to 0..2, selected, stored as "view2d_view", the label profile
    // of that view loaded and the registered 2D viewer switched.
    void ApplyView(int view);
    void SetView(int view);

    // The Labels box from the active profile, and its top line.
    void LoadLabelProfile();
    void UpdateProfileText();
    void RefreshSelectionProfile();
    // The fixture selection the Labels box was last loaded with.
    const std::vector<std::string>& GetLoadedFixtureSelection() const { return loadedFixtureSelection_; }

    wxRadioBox* GetRenderModeBox() const { return renderMode_; }
    wxCheckBox* GetDarkModeCheck() const { return darkMode_; }
    wxCheckBox* GetForceBottomViewCheck() const { return forceBottomView_; }
    wxRadioBox* GetViewBox() const { return view_; }
    wxCheckBox* GetShowGridCheck() const { return showGrid_; }
    wxRadioBox* GetGridStyleBox() const { return gridStyle_; }
    wxColourPickerCtrl* GetGridColourPicker() const { return gridColour_; }
    wxCheckBox* GetGridOnTopCheck() const { return gridOnTop_; }
    wxCheckBox* GetShowRulerCheck() const { return showRuler_; }
    // Axis 0 x, 1 y, 2 z.
    wxSpinCtrlDouble* GetRulerPositionField(int axis) const { return rulerPosition_[axis]; }
    wxColourPickerCtrl* GetRulerColourPicker(int axis) const { return rulerColour_[axis]; }
    wxCheckBox* GetShowNameCheck() const { return showName_; }
    wxCheckBox* GetShowIdCheck() const { return showId_; }
    wxCheckBox* GetShowDmxCheck() const { return showDmx_; }
    wxSpinCtrl* GetNameSizeField() const { return nameSize_; }
    wxSpinCtrl* GetIdSizeField() const { return idSize_; }
    wxSpinCtrl* GetDmxSizeField() const { return dmxSize_; }
    wxSpinCtrlDouble* GetDistanceField() const { return distance_; }
    wxSpinCtrl* GetAngleField() const { return angle_; }
    wxStaticText* GetProfileText() const { return profileText_; }

private:
    // Which label value a control edits.
    enum class LabelField { ShowName, ShowId, ShowDmx, NameSize, IdSize, DmxSize, Distance, Angle };

    wxSizer* BuildLabelsBox();
    void BindNumberField(wxWindow* field);
    void UpdateRulerAxisControls();
    int SelectedView() const;
    // The store rule of the Labels box: the global setting of the selected
    // view without a fixture selection, else the selected fixtures'
    // overrides.
    void StoreLabelValue(LabelField field, float value);
    // What the store holds for the field now: the first selected fixture's
    // effective value, else the global setting of the selected view.
    float CurrentLabelValue(LabelField field) const;
    // A setting the plans draw with changed (they repaint on the notice).
    void NotifySettingChanged();

    void OnCharHook(wxKeyEvent& event);
    void OnNumberFieldFocus(wxEvent& event);
    void OnNumberFieldKillFocus(wxFocusEvent& event);
    void OnNumberEntered(wxCommandEvent& event);
    // The field of the numeric group that is the window or one of its
    // ancestors, or null.
    wxWindow* NumberFieldOf(wxWindow* window) const;

    wxRadioBox* renderMode_ = nullptr;
    wxCheckBox* darkMode_ = nullptr;
    wxCheckBox* forceBottomView_ = nullptr;
    wxRadioBox* view_ = nullptr;
    wxCheckBox* showGrid_ = nullptr;
    wxRadioBox* gridStyle_ = nullptr;
    wxColourPickerCtrl* gridColour_ = nullptr;
    wxCheckBox* gridOnTop_ = nullptr;
    wxCheckBox* showRuler_ = nullptr;
    wxSpinCtrlDouble* rulerPosition_[3] = {nullptr, nullptr, nullptr};
    wxColourPickerCtrl* rulerColour_[3] = {nullptr, nullptr, nullptr};
    wxCheckBox* showName_ = nullptr;
    wxCheckBox* showId_ = nullptr;
    wxCheckBox* showDmx_ = nullptr;
    wxSpinCtrl* nameSize_ = nullptr;
    wxSpinCtrl* idSize_ = nullptr;
    wxSpinCtrl* dmxSize_ = nullptr;
    wxSpinCtrlDouble* distance_ = nullptr;
    wxSpinCtrl* angle_ = nullptr;
    wxStaticText* profileText_ = nullptr;

    std::vector<std::string> loadedFixtureSelection_;
    scene_views::ScopedSubscription subscription_{this, scene_views::ViewOrder::Pane};
};

// The colour of three settings (each value x 255, truncated, low 8 bits;
// alpha 255), and the colour written back as component / 255.
wxColour ReadConfigColour(const ConfigManager& config, const std::string& redKey, const std::string& greenKey,
                          const std::string& blueKey);
void WriteConfigColour(ConfigManager& config, const wxColour& colour, const std::string& redKey,
                       const std::string& greenKey, const std::string& blueKey);
// The typed text of a field as a number (classic locale, the whole text but
// surrounding blanks), else the field's value; 0 without a field.
float ReadSpinDoubleText(const wxSpinCtrlDouble* field);
int ReadSpinIntText(const wxSpinCtrl* field);

// The registered panel's Labels box follows a fixture selection made
// anywhere: it reloads when the selection differs from the one it shows.
void RefreshRenderPanelSelectionProfile(const ConfigManager& config);
