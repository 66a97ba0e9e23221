// The text element of the layout page canvas: its image, its draw and its
// commands (delete, edit, outline and background toggles, frames).
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/dialog_screen_fit.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <cmath>

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/xml/xml.h>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_element_render.h"
#include "gui/shell/layouttextutils.h"

namespace {

// The text of every "text" element of a formatted text, paragraphs on
// lines of their own; none when it is no such document.
std::optional<std::string> RichTextLines(const std::string& richText) {
    wxStringInputStream input(wxString::FromUTF8(richText));
    wxLogNull quiet;  // a parse failure must not reach the framework's log
    wxXmlDocument document;
    if (!document.Load(input) || document.GetRoot() == nullptr) {
        return std::nullopt;
    }
    std::string lines;
    bool firstParagraph = true;
    // The lambda is held in a std::function because it calls itself by name to go down the tree.
    // It visits elements in document order, so the text comes out in reading order. The line break
    // is written before every paragraph but the first: paragraphs A and B give "A\nB" with no
    // break at the end, and an empty paragraph between them gives "A\n\nB".
    std::function<void(const wxXmlNode*)> walk = [&](const wxXmlNode* node) {
        for (const wxXmlNode* child = node->GetChildren(); child != nullptr; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE) {
                // Bare character data is skipped here, since GetNodeContent below reads it through
                // its "text" element.
                continue;
            }
            if (child->GetName() == "paragraph") {
                if (!firstParagraph) {
                    lines += "\n";
                }
                firstParagraph = false;
            }
            if (child->GetName() == "text") {
                wxString content = child->GetNodeContent();
                content.Trim(true).Trim(false);
                // Quotes around a run keep its outer spaces through the trim above, so one pair is
                // taken off after trimming. A lone quote both starts and ends the content, and the
                // length check leaves it as it is.
                if (content.StartsWith("\"") && content.EndsWith("\"") && content.length() >= 2) {
                    content = content.Mid(1, content.length() - 2);
                }
                lines += content.ToUTF8().data();
            }
            walk(child);
        }
    };
    walk(document.GetRoot());
    return lines;
}

// A prompt set in LayoutElementPromptsForPanel takes the place of the dialog altogether. In the
// dialog, nothing is returned on cancel, which keeps a cancel apart from an OK on an emptied text.
std::optional<LayoutTextEdit> AskText(wxWindow* parent, const layouts::LayoutTextDefinition& text,
                                      const std::string& plain) {
    if (LayoutElementPromptsForPanel().editText) {
        return LayoutElementPromptsForPanel().editText(parent, text, plain);
    }
    // The plain-text form until the rich-text editor is there: it hands
    // back no formatted text, so the element keeps its formatting.
    wxDialog dialog(parent, wxID_ANY, "Edit Text");
    // The controls are created with the dialog as parent, which deletes them; the dialog itself
    // lives on the stack.
    auto* editor = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(plain), wxDefaultPosition, wxSize(360, 160),
                                  wxTE_MULTILINE);
    auto* solid = new wxCheckBox(&dialog, wxID_ANY, "Solid background");
    solid->SetValue(text.solidBackground);
    auto* outline = new wxCheckBox(&dialog, wxID_ANY, "Show outline");
    outline->SetValue(text.drawFrame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(editor, 1, wxEXPAND | wxALL, 10);
    sizer->Add(solid, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(outline, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dialog.SetSizerAndFit(sizer);
    gui::KeepDialogOnScreen(dialog);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    LayoutTextEdit edit;
    edit.text = editor->GetValue().ToUTF8().data();
    edit.solidBackground = solid->GetValue();
    edit.drawFrame = outline->GetValue();
    return edit;
}

}  // namespace

// The formatted text comes first, then the plain text, then the fixed title. A rich text that does
// not parse, or yields no characters, falls through to the plain text: broken markup with the
// plain text "Stage" shows "Stage".
std::string LayoutTextToShow(const layouts::LayoutTextDefinition& text) {
    if (!text.richText.empty()) {
        if (std::optional<std::string> lines = RichTextLines(text.richText); lines && !lines->empty()) {
            return *lines;
        }
    }
    return text.text.empty() ? std::string("Light Plot") : text.text;
}

wxImage RenderTextElementImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                               const layouts::LayoutTextDefinition& text) {
    // The rich text as typed: its runs' sizes, bold, italic and alignment.
    return RenderLayoutTextToImage(text, pixelWidth, pixelHeight, frameWidth, frameHeight, scale);
}

const layouts::LayoutTextDefinition* LayoutViewerPanel::FindTextElement() const {
    return layouts::FindSelectedOrFirst(layout_.textViews, selection_, layouts::kLayoutElementText);
}

// Looks the element up and makes it the selection, so that the selection and the element a command
// works on agree. The commands below use the result without a null check once they know textViews
// is not empty, so the lookup has to find an element whenever there is one.
const layouts::LayoutTextDefinition* LayoutViewerPanel::SelectTextElement() {
    const auto* text = FindTextElement();
    if (text != nullptr) {
        selection_ = {layouts::kLayoutElementText, text->id};
    }
    return text;
}

void LayoutViewerPanel::DrawTextElement(const layouts::LayoutTextDefinition& text, int selectedId) {
    const LayoutElementCacheEntry& cache = GetTextCacheEntry(text.id);
    DrawElement(text.frame, cache.texture, cache.textureWidth, cache.textureHeight, cache.renderedZoom,
                selectedId == text.id, text.drawFrame, text.solidBackground ? 245 : -1);
}

void LayoutViewerPanel::OnDeleteText() {
    if (selection_.kind != layouts::kLayoutElementText || layout_.textViews.empty()) {
        return;
    }
    // The id is copied out first because the second callback erases the definition it came from.
    // Both callbacks hold the value, not a pointer into textViews.
    const int id = SelectTextElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElementText, id, "delete layout text",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().RemoveText(name, id); },
        [this, id] { std::erase_if(layout_.textViews, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::OnEditText() {
    if (selection_.kind != layouts::kLayoutElementText || layout_.textViews.empty()) {
        return;
    }
    // The lookup hands out a const pointer, but the element belongs to this panel's own layout_,
    // so the edit is written in place and then sent to the collection.
    auto* text = const_cast<layouts::LayoutTextDefinition*>(SelectTextElement());
    const std::string plain = text->text.empty() ? std::string("Light Plot") : text->text;
    const std::optional<LayoutTextEdit> edit = AskText(this, *text, plain);
    if (!edit) {
        return;
    }
    // The undo state is taken after the user confirmed and before anything is written, so a
    // cancelled edit leaves no undo step.
    layouts::ProcessSettingsStore().PushUndoState("edit layout text");
    // An empty rich text never replaces one that has content, because the built-in dialog leaves
    // that field unset. When the element had none either, the else branch just stores the empty
    // value.
    if (edit->richText.empty() && !text->richText.empty()) {
        log_->Log(Logger::WARN,
                  "LayoutViewerPanel::OnEditText received empty rich text, preserving previous rich text to avoid "
                  "losing formatting.");
    } else {
        text->richText = edit->richText;
    }
    text->text = edit->text;
    text->solidBackground = edit->solidBackground;
    text->drawFrame = edit->drawFrame;
    // A layout without a name has no key in the collection, so its change stays in the panel.
    if (!layout_.name.empty()) {
        layouts::LayoutCollection::Instance().UpdateText(layout_.name, *text);
    }
    AfterElementEdit(GetTextCacheEntry(text->id));
}

namespace {

// The member pointer picks which bool is flipped, so the outline and the background share this one
// path. For a layout without a name the flag still flips, but no undo step is made.
void ToggleTextFlag(LayoutViewerPanel& panel, layouts::LayoutDefinition& layout, layouts::LayoutTextDefinition& text,
                    bool layouts::LayoutTextDefinition::*flag, const char* undoName) {
    (void)panel;
    text.*flag = !(text.*flag);
    if (!layout.name.empty()) {
        // The snapshot comes from the collection, which still holds the old value.
        layouts::ProcessSettingsStore().PushUndoState(undoName);
        layouts::LayoutCollection::Instance().UpdateText(layout.name, text);
    }
}

}  // namespace

void LayoutViewerPanel::OnToggleTextBorder() {
    if (selection_.kind != layouts::kLayoutElementText || layout_.textViews.empty()) {
        return;
    }
    auto* text = const_cast<layouts::LayoutTextDefinition*>(SelectTextElement());
    ToggleTextFlag(*this, layout_, *text, &layouts::LayoutTextDefinition::drawFrame, "toggle layout text border");
    AfterElementEdit(GetTextCacheEntry(text->id));
}

void LayoutViewerPanel::OnToggleTextTransparentBackground() {
    if (selection_.kind != layouts::kLayoutElementText || layout_.textViews.empty()) {
        return;
    }
    auto* text = const_cast<layouts::LayoutTextDefinition*>(SelectTextElement());
    // The command speaks of transparency, while the stored flag is its opposite: going from true
    // to false makes DrawTextElement pass -1 instead of a background value.
    ToggleTextFlag(*this, layout_, *text, &layouts::LayoutTextDefinition::solidBackground,
                   "toggle layout text transparent background");
    AfterElementEdit(GetTextCacheEntry(text->id));
}

void LayoutViewerPanel::SetSelectedTextFrame(const layouts::LayoutFrame& frame, bool move) {
    if (layout_.textViews.empty()) {
        return;
    }
    auto* text = const_cast<layouts::LayoutTextDefinition*>(SelectTextElement());
    // The callback holds a pointer to the element whose frame is passed by reference, so the
    // definition it sends carries the frame as it stands when the callback runs. The pointer is
    // good only while textViews is not changed.
    ApplyElementFrame(text->frame, frame, move, [text](const std::string& name) {
        layouts::LayoutCollection::Instance().UpdateText(name, *text);
    });
}
