#pragma once
// "Edit Text": the rich text of a layout text element (bold, italic, font
// size 6 to 72, alignment) and its "Solid background" and "Show outline"
// flags. Stores nothing: after OK the caller hands the results to
// StoreLayoutTextEdit. Stored rich text is black whatever the editor shows.

#include <functional>
#include <string>

#include <wx/bmpbndl.h>
#include <wx/dialog.h>

#include "core/layouts/layout_types.h"

class wxCheckBox;
class wxRichTextCtrl;
class wxSpinCtrl;
class wxSpinEvent;

class LayoutTextDialog : public wxDialog {
public:
    // The rich text (rich-text XML) is shown when it loads, else the plain
    // text.
    LayoutTextDialog(wxWindow* parent, const wxString& richText, const wxString& plainText, bool solidBackground,
                     bool drawFrame);

    // The editor's text as rich-text XML with every character black; empty
    // without an editor.
    wxString GetRichText() const;
    wxString GetPlainText() const;
    bool GetSolidBackground() const;
    bool GetDrawFrame() const;

    wxRichTextCtrl* GetEditor() const { return editor_; }
    wxSpinCtrl* GetSizeSpin() const { return sizeSpin_; }
    wxCheckBox* GetSolidBackgroundBox() const { return solidBackground_; }
    wxCheckBox* GetDrawFrameBox() const { return drawFrame_; }

    // The size in the spin control plus the step, kept within 6..72, shown
    // and applied.
    void StepFontSize(int step);
    // The size on the selection, else on the whole text and on what is typed
    // next.
    void ApplyFontSize(int size);

    // The SVG icon resources/icons/outline/<name>.svg at 16 x 16, else the
    // toolkit's missing-image picture.
    static wxBitmapBundle LoadToolbarIcon(const std::string& name);

private:
    void AddToolButton(wxSizer* row, const std::string& icon, const wxString& tooltip, std::function<void()> action);
    // Editor text in the colour that reads on the editor's background (dark
    // on light, white on dark), also for what is typed next.
    void ApplyDefaultStyle();

    wxRichTextCtrl* editor_ = nullptr;
    wxSpinCtrl* sizeSpin_ = nullptr;
    wxCheckBox* solidBackground_ = nullptr;
    wxCheckBox* drawFrame_ = nullptr;
};

// Writes the dialog's results into the element: an empty rich text never
// replaces the element's formatting (logged), the plain text and both flags
// always do.
void StoreLayoutTextEdit(layouts::LayoutTextDefinition& element, const wxString& richText, const wxString& plainText,
                         bool solidBackground, bool drawFrame);
