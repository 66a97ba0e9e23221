#pragma once
// The modal "Preferences" dialog: how a rider import patches, layers and
// places the bridges LX1 to LX6, the distance and weight unit systems, and
// the 3D render style. It reads the settings when it opens; OK and Apply
// write all of them and the user configuration file, and post
// EVT_PREFERENCES_CHANGED (preferences_events.h) to the parent when a unit
// system changed since it was last announced.
//
// A bridge field that does not read as a length is marked in red ("Not a
// length"), and then nothing is stored; an emptied field stores 0. While a
// field is marked, or when the file could not be written ("Could not save the
// preferences file.", the settings restored), OK keeps the dialog open.

#include <array>
#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class PreferencesDialog : public wxDialog {
public:
    static constexpr int kBridges = 6;
    static constexpr int kRenderStyles = 8;

    explicit PreferencesDialog(wxWindow* parent);

    // Writes the settings from the controls, then the user configuration
    // file; false, with every setting as it was, when a field was refused or
    // the file was not written.
    bool SaveSettings();

    // The controls, for the tests that drive them (index 0 is LX1; the
    // render-style buttons are indexed by their style number).
    wxTextCtrl* HeightField(int index) const { return heights_[index]; }
    wxTextCtrl* PositionField(int index) const { return positions_[index]; }
    wxTextCtrl* MarginField(int index) const { return margins_[index]; }
    wxStaticText* HeightLabel(int index) const { return heightLabels_[index]; }
    wxStaticText* PositionLabel(int index) const { return positionLabels_[index]; }
    wxStaticText* MarginLabel(int index) const { return marginLabels_[index]; }
    wxCheckBox* AutoPatchBox() const { return autoPatch_; }
    wxRadioButton* ByPositionButton() const { return byPosition_; }
    wxRadioButton* ByTypeButton() const { return byType_; }
    wxRadioButton* RenderStyleButton(int style) const { return renderStyles_[style]; }
    wxChoice* DistanceChoice() const { return distance_; }
    wxChoice* WeightChoice() const { return weight_; }

private:
    void BuildRiderPage(wxWindow* page);
    void BuildUnitsPage(wxWindow* page);
    void BuildRenderPage(wxWindow* page);
    void OnDistanceSystemChanged(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void ConvertLxValues();
    void UpdateLxLabels();

    std::array<wxTextCtrl*, kBridges> heights_{};
    std::array<wxTextCtrl*, kBridges> positions_{};
    std::array<wxTextCtrl*, kBridges> margins_{};
    std::array<wxStaticText*, kBridges> heightLabels_{};
    std::array<wxStaticText*, kBridges> positionLabels_{};
    std::array<wxStaticText*, kBridges> marginLabels_{};
    wxCheckBox* autoPatch_ = nullptr;
    wxRadioButton* byPosition_ = nullptr;
    wxRadioButton* byType_ = nullptr;
    std::array<wxRadioButton*, kRenderStyles> renderStyles_{};
    wxChoice* distance_ = nullptr;
    wxChoice* weight_ = nullptr;
    // The selections last announced (or shown at the start).
    std::string shownDistance_;
    std::string shownWeight_;
    // The render style stored when the dialog opened or was last applied.
    std::string shownRenderStyle_;
    // The distance system the fields are written in.
    bool fieldsImperial_ = false;
};
