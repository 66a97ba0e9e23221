#pragma once
// "Print Setup": paper size, orientation (2D prints; a layout brings its
// own) and, when the build offers it, the detail of the fixture drawings.

#include <wx/dialog.h>

#include "core/layouts/print_options.h"

class wxRadioButton;

class Viewer2DPrintDialog : public wxDialog {
public:
    // The detail box follows the build's feature setting.
    Viewer2DPrintDialog(wxWindow* parent, const layouts::PrintOptions& options, bool showOrientation);
    // The same with the detail box chosen by the caller.
    Viewer2DPrintDialog(wxWindow* parent, const layouts::PrintOptions& options, bool showOrientation, bool showDetail);
    ~Viewer2DPrintDialog() override;

    // The choices: page size 1 when "A4" is selected, else 0; the landscape
    // flag given when there is no orientation box; the grid always on;
    // detailed only with the detail box and "Detailed" selected.
    layouts::PrintOptions GetOptions() const;

    wxRadioButton* GetA3() const { return a3_; }
    wxRadioButton* GetA4() const { return a4_; }
    wxRadioButton* GetPortrait() const { return portrait_; }
    wxRadioButton* GetLandscape() const { return landscape_; }
    wxRadioButton* GetDetailed() const { return detailed_; }
    wxRadioButton* GetSchematic() const { return schematic_; }

private:
    wxRadioButton* a3_ = nullptr;
    wxRadioButton* a4_ = nullptr;
    wxRadioButton* noPageSize_ = nullptr;
    wxRadioButton* portrait_ = nullptr;
    wxRadioButton* landscape_ = nullptr;
    wxRadioButton* detailed_ = nullptr;
    wxRadioButton* schematic_ = nullptr;
    bool showOrientation = false;
    bool showDetail = false;
    bool defaultLandscape = false;
};
