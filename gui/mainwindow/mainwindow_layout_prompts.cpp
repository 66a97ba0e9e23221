// The layout page's element commands ask through the real element dialogs.
#include "gui/mainwindow/mainwindow_layout_prompts.h"

#include <wx/window.h>

#include "gui/layouts/dialogs/layout_event_table_dialog.h"
#include "gui/layouts/dialogs/layout_image_prompt.h"
#include "gui/layouts/dialogs/layout_legend_edit_dialog.h"
#include "gui/layouts/dialogs/layout_text_dialog.h"
#include "gui/layouts/layout_viewer_panel.h"

// Fills in four functions, each opening a modal dialog on its own stack. Any answer but OK gives
// an empty optional, so the caller can tell Cancel from an edit that left a value blank. Results
// are copied out before the dialog is destroyed.
void InstallLayoutElementDialogs() {
    LayoutElementPrompts prompts;
    prompts.editEventTable =
        [](wxWindow* parent,
           const layouts::LayoutEventTableDefinition& table) -> std::optional<std::array<std::string, 7>> {
        LayoutEventTableDialog dialog(parent, table);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return dialog.GetValues();
    };
    prompts.editText = [](wxWindow* parent, const layouts::LayoutTextDefinition& text,
                          const std::string& plain) -> std::optional<LayoutTextEdit> {
        // The element's strings are UTF-8, the dialog works with wxString. Both directions convert
        // explicitly, so that text outside ASCII survives whatever the system's locale is.
        LayoutTextDialog dialog(parent, wxString::FromUTF8(text.richText), wxString::FromUTF8(plain),
                                text.solidBackground, text.drawFrame);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        LayoutTextEdit edit;
        edit.richText = std::string(dialog.GetRichText().ToUTF8());
        edit.text = std::string(dialog.GetPlainText().ToUTF8());
        edit.solidBackground = dialog.GetSolidBackground();
        edit.drawFrame = dialog.GetDrawFrame();
        return edit;
    };
    prompts.pickImage = [](wxWindow* parent, const wxString& title) -> std::optional<std::pair<std::string, float>> {
        std::optional<LayoutImageSelection> picked = PromptForLayoutImage(parent, title);
        if (!picked) {
            return std::nullopt;
        }
        // The order matters to the caller: the path first, then the aspect ratio.
        return std::make_pair(picked->path, picked->aspectRatio);
    };
    prompts.editLegend =
        [](wxWindow* parent, const layouts::LayoutLegendDefinition& legend,
           const std::vector<viewer2d::SharedLayoutLegendItem>& items) -> std::optional<LayoutLegendEdit> {
        LayoutLegendEditDialog dialog(parent, legend, items);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        // The braces fill the members in their declared order: the channel column choice, then the
        // item settings.
        return LayoutLegendEdit{dialog.GetShowChannelColumn(), dialog.GetItemSettings()};
    };
    // Hands over the whole set at once, so a prompt added to LayoutElementPrompts must be assigned
    // above this line.
    LayoutViewerPanel::SetElementPrompts(std::move(prompts));
}
