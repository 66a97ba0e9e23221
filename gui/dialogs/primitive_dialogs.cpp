#include "gui/dialogs/primitive_dialogs.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace scene_object_primitives {

namespace {

// A dialog of labelled length rows and a count row.
class PrimitiveDialog : public wxDialog {
public:
    PrimitiveDialog(wxWindow* parent, const wxString& title,
                    std::initializer_list<std::pair<const char*, double>> lengths, int count)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        auto* grid = new wxFlexGridSizer(2, 8, 8);
        grid->AddGrowableCol(1, 1);
        for (const auto& [label, value] : lengths) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* spin = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                              wxSP_ARROW_KEYS, 0.01, 1000.0, value, 0.1);
            spin->SetDigits(2);
            grid->Add(spin, 1, wxEXPAND);
            lengths_.push_back(spin);
        }
        grid->Add(new wxStaticText(this, wxID_ANY, "Units:"), 0, wxALIGN_CENTER_VERTICAL);
        count_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                1, 1000, count);
        grid->Add(count_, 1, wxEXPAND);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND | wxALL, 12);
        sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
        SetSizerAndFit(sizer);
    }

    double Length(std::size_t row) const { return lengths_[row]->GetValue(); }
    int Count() const { return count_->GetValue(); }

private:
    std::vector<wxSpinCtrlDouble*> lengths_;
    wxSpinCtrl* count_ = nullptr;
};

}  // namespace

bool ShowAddCubeDialog(wxWindow* parent, CubeParameters& parameters) {
    PrimitiveDialog dialog(parent, "Add Cube", {{"Length (m):", 1.0}, {"Height (m):", 1.0}, {"Width (m):", 1.0}}, 1);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    parameters = {dialog.Length(0), dialog.Length(1), dialog.Length(2), dialog.Count()};
    return true;
}

bool ShowAddCylinderDialog(wxWindow* parent, CylinderParameters& parameters) {
    PrimitiveDialog dialog(parent, "Add Cylinder",
                           {{"Top radius (m):", 0.5}, {"Bottom radius (m):", 0.5}, {"Height (m):", 1.0}}, 1);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    parameters = {dialog.Length(0), dialog.Length(1), dialog.Length(2), dialog.Count()};
    return true;
}

bool ShowAddSphereDialog(wxWindow* parent, SphereParameters& parameters) {
    PrimitiveDialog dialog(parent, "Add Sphere", {{"Radius (m):", 1.0}}, 1);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    parameters = {dialog.Length(0), dialog.Count()};
    return true;
}

}  // namespace scene_object_primitives
