/*
 * Asks for the sizes of simple shapes in small modal forms. A shared base dialog turns a list of
 * label and value pairs into spin controls, and thin subclasses supply the labels and read the
 * rows back by index. The show functions build such a dialog on the stack, run it, and write the
 * caller's record only after OK. Row order in a subclass's constructor and the indices used when
 * reading must agree.
 */
#include "gui/dialogs/primitive_dialogs.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace scene_object_primitives {

namespace {

using Rows = std::initializer_list<std::pair<const char*, double>>;

// A dialog of labelled length rows and, when asked for, a count row.
class SizeDialog : public wxDialog {
public:
    // The list of lengths is read only while the constructor runs; AddSpinRow copies what it
    // needs, so the caller may pass a temporary.
    SizeDialog(wxWindow* parent, const wxString& title, Rows lengths, bool withCount, int count)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* grid = new wxFlexGridSizer(2, 8, 8);
        grid->AddGrowableCol(1, 1);
        for (const auto& [label, value] : lengths) {
            AddSpinRow(grid, label, value);
        }
        if (withCount) {
            grid->Add(new wxStaticText(this, wxID_ANY, "Units:"), 0, wxALIGN_CENTER_VERTICAL);
            count_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                    1000, count);
            grid->Add(count_, 1, wxEXPAND);
        }
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND | wxALL, 12);
        sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
        SetSizerAndFit(sizer);
    }

    // True when the modal run ended with OK.
    bool Run() { return ShowModal() == wxID_OK; }
    // The spin value; a row left at the shown rounding of its start value
    // gives the start value itself, so that OK without a change keeps a
    // size such as 3.375 m that two decimals cannot show.
    double Length(std::size_t row) const {
        // With a start of 3.375, std::round(337.5) / 100 gives 3.38, so a control reading 3.38
        // returns 3.375, while a reading of 3.40 is returned as it is.
        const double value = lengths_[row]->GetValue();
        const double start = starts_[row];
        return std::fabs(value - std::round(start * 100.0) / 100.0) < 1e-9 ? start : value;
    }
    // count_ stays null when the dialog was built without a count row, hence the test.
    int Count() const { return count_ ? count_->GetValue() : 1; }

private:
    // A length row: the label and a spin control that holds a value outside
    // 0.01 to 1000 at the nearest bound.
    void AddSpinRow(wxFlexGridSizer* grid, const char* label, double value) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        // The clamped value, not the caller's, is what Length later compares with and returns: a
        // start of 0.004 becomes 0.01 and one of 2500 becomes 1000.
        const double held = value < kMinimum ? kMinimum : value > kMaximum ? kMaximum : value;
        auto* spin = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS, kMinimum, kMaximum, held, 0.1);
        spin->SetDigits(2);
        spin->SetValue(held);
        grid->Add(spin, 1, wxEXPAND);
        // Both vectors grow together, so one row index serves both. The dialog owns the controls
        // as child windows; the vector only points at them.
        lengths_.push_back(spin);
        starts_.push_back(held);
    }

    static constexpr double kMinimum = 0.01;
    static constexpr double kMaximum = 1000.0;
    std::vector<wxSpinCtrlDouble*> lengths_;
    std::vector<double> starts_;
    wxSpinCtrl* count_ = nullptr;
};

// Values() reads rows 0, 1 and 2 in the order the constructor lists them, so a reordered row must
// be changed in both places.
class CubeDialog : public SizeDialog {
public:
    CubeDialog(wxWindow* parent, const wxString& title, const CubeParameters& p, bool withCount)
        : SizeDialog(parent, title, {{"Length (m):", p.length}, {"Height (m):", p.height}, {"Width (m):", p.width}},
                     withCount, p.count) {}
    CubeParameters Values() const { return {Length(0), Length(1), Length(2), Count()}; }
};

class CylinderDialog : public SizeDialog {
public:
    CylinderDialog(wxWindow* parent, const wxString& title, const CylinderParameters& p, bool withCount)
        : SizeDialog(
              parent, title,
              {{"Top radius (m):", p.topRadius}, {"Bottom radius (m):", p.bottomRadius}, {"Height (m):", p.height}},
              withCount, p.count) {}
    CylinderParameters Values() const { return {Length(0), Length(1), Length(2), Count()}; }
};

// A single length row, so the radius is row 0 and the count follows directly.
class SphereDialog : public SizeDialog {
public:
    SphereDialog(wxWindow* parent, const wxString& title, const SphereParameters& p, bool withCount)
        : SizeDialog(parent, title, {{"Radius (m):", p.radius}}, withCount, p.count) {}
    SphereParameters Values() const { return {Length(0), Count()}; }
};

// Has no Values() of its own; ShowEditPipeDialog reads row 0 after OK.
class PipeEditDialog : public SizeDialog {
public:
    PipeEditDialog(wxWindow* parent, double length)
        : SizeDialog(parent, "Edit Pipe", {{"Length (m):", length}}, false, 1) {}
};

class ScreenEditDialog : public SizeDialog {
public:
    ScreenEditDialog(wxWindow* parent, const ScreenSize& size)
        : SizeDialog(parent, "Edit Screen", {{"Width (m):", size.width}, {"Height (m):", size.height}}, false, 1) {}
};

// The edit functions pass one record as both start and out. That works because the dialog copies
// the start values into its controls when built, and out is written only after the run has ended
// with OK.
template <typename Dialog, typename Record>
bool RunRecordDialog(wxWindow* parent, const char* title, const Record& start, bool withCount, Record& out) {
    Dialog dialog(parent, title, start, withCount);
    if (!dialog.Run()) {
        return false;
    }
    out = dialog.Values();
    return true;
}

}  // namespace

bool ShowAddCubeDialog(wxWindow* parent, CubeParameters& parameters) {
    return RunRecordDialog<CubeDialog>(parent, "Add Cube", CubeParameters{}, true, parameters);
}

bool ShowAddCylinderDialog(wxWindow* parent, CylinderParameters& parameters) {
    return RunRecordDialog<CylinderDialog>(parent, "Add Cylinder", CylinderParameters{}, true, parameters);
}

bool ShowAddSphereDialog(wxWindow* parent, SphereParameters& parameters) {
    return RunRecordDialog<SphereDialog>(parent, "Add Sphere", SphereParameters{}, true, parameters);
}

bool ShowEditCubeDialog(wxWindow* parent, CubeParameters& parameters) {
    return RunRecordDialog<CubeDialog>(parent, "Edit Cube", parameters, false, parameters);
}

bool ShowEditCylinderDialog(wxWindow* parent, CylinderParameters& parameters) {
    return RunRecordDialog<CylinderDialog>(parent, "Edit Cylinder", parameters, false, parameters);
}

bool ShowEditSphereDialog(wxWindow* parent, SphereParameters& parameters) {
    return RunRecordDialog<SphereDialog>(parent, "Edit Sphere", parameters, false, parameters);
}

bool ShowEditPipeDialog(wxWindow* parent, double& length) {
    PipeEditDialog dialog(parent, length);
    if (!dialog.Run()) {
        return false;
    }
    length = dialog.Length(0);
    return true;
}

bool ShowEditScreenDialog(wxWindow* parent, ScreenSize& size) {
    ScreenEditDialog dialog(parent, size);
    if (!dialog.Run()) {
        return false;
    }
    // Row 0 is the width and row 1 the height, as the ScreenEditDialog constructor lists them.
    size = {dialog.Length(0), dialog.Length(1)};
    return true;
}

}  // namespace scene_object_primitives
