// The event-table element of the layout page canvas: its image, its draw
// and its commands; and what the element kinds share (fonts, measuring,
// the dialogs seam, delete and edit bookkeeping).
#include "gui/layouts/layout_viewer_panel.h"
#include "gui/shell/dialog_screen_fit.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"
#include "gui/layouts/layout_element_render.h"
#include "gui/shell/layouttextutils.h"

// --- Shared by the element kinds ------------------------------------------------

wxSize MeasureTextCached(wxDC& dc, const wxString& text, TextExtentCache& cache) {
    // The key is the text alone, so one cache may serve only one font on one device context;
    // LayoutFontMeasurer therefore keeps a cache in each Face.
    if (auto it = cache.find(text); it != cache.end()) {
        return it->second;
    }
    const wxSize extent = dc.GetTextExtent(text);
    cache.emplace(text, extent);
    return extent;
}

gui::LayoutFontMeasurer::Face& gui::LayoutFontMeasurer::FaceOf(const layouts::BoxFont& font) {
    // Sizes are rounded to whole points and never fall below 1: 11.6 and 12.2 share the face for
    // 12, and 0.3 uses 1.
    const long size = std::max(1L, std::lround(font.size));
    auto [it, made] = faces_.try_emplace({size, font.bold});
    // The font is made only when the key is new; later calls find the finished face with the
    // extents measured so far.
    if (made) {
        it->second.font = MakeLayoutFont(static_cast<int>(size), font.bold ? 700 : 400);
    }
    return it->second;
}

// Takes the same face as Measure, so text is drawn in the very font, rounding included, that it
// was measured with.
void gui::LayoutFontMeasurer::Use(const layouts::BoxFont& font) { dc_.SetFont(FaceOf(font).font); }

layouts::BoxTextExtent gui::LayoutFontMeasurer::Measure(const std::string& utf8, const layouts::BoxFont& font) {
    Face& face = FaceOf(font);
    // Set on each call, since the context may still hold another face's font and a cache miss
    // measures with whatever is set.
    dc_.SetFont(face.font);
    const wxSize extent = MeasureTextCached(dc_, wxString::FromUTF8(utf8), face.extents);
    return {static_cast<double>(extent.GetWidth()), static_cast<double>(extent.GetHeight())};
}

layouts::BoxLineMetrics gui::LayoutFontMeasurer::Metrics(const layouts::BoxFont& font) {
    Face& face = FaceOf(font);
    dc_.SetFont(face.font);
    wxCoord width = 0;
    wxCoord height = 0;
    wxCoord descent = 0;
    // "Hg" reaches both above and below the baseline. A height of 20 with a descent of 4 gives an
    // ascent of 16 and a line height of 20.
    dc_.GetTextExtent("Hg", &width, &height, &descent);
    return {static_cast<double>(height - descent), static_cast<double>(height)};
}

wxColour gui::BoxColourToWx(const layouts::BoxColour& colour) {
    const auto channel = [](double value) {
        // 0.5 becomes 127.5 and rounds to 128; 1.2 becomes 306 and is held at 255, as a plain cast
        // to a byte would wrap around.
        return static_cast<unsigned char>(std::clamp(std::lround(value * 255.0), 0L, 255L));
    };
    return wxColour(channel(colour.r), channel(colour.g), channel(colour.b));
}

void gui::DrawLayoutBoxes(wxDC& dc, LayoutFontMeasurer& fonts, const layouts::LayoutBoxList& list,
                          const std::function<void(const layouts::LayoutBox&)>& drawSymbol) {
    // Boxes are drawn in list order, so later ones cover earlier ones. The measurer has to be
    // built on this same dc: Use sets the font on the measurer's context, while the text is drawn
    // through dc. Positions lose their fraction, so 10.9 draws at 10.
    for (const layouts::LayoutBox& box : list.boxes) {
        switch (box.kind) {
        case layouts::LayoutBoxKind::Text:
        case layouts::LayoutBoxKind::Run:
            if (box.text.empty()) {
                break;
            }
            fonts.Use(box.font);
            dc.SetTextForeground(BoxColourToWx(box.colour));
            dc.DrawText(wxString::FromUTF8(box.text), static_cast<int>(box.x), static_cast<int>(box.y));
            break;
        case layouts::LayoutBoxKind::Rule:
            // A rule runs from its corner to the opposite one: x 10, y 30, width 200 and height 0
            // draw a level line from 10, 30 to 210, 30. The pen is made transparent again
            // afterwards, so shapes drawn later get no outline from it.
            dc.SetPen(wxPen(BoxColourToWx(box.colour), static_cast<int>(box.lineWidth), wxPENSTYLE_SOLID));
            dc.DrawLine(static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.x + box.width),
                        static_cast<int>(box.y + box.height));
            dc.SetPen(*wxTRANSPARENT_PEN);
            break;
        case layouts::LayoutBoxKind::Symbol:
            // The callback may be empty, as it is for event tables; symbol boxes are then passed
            // over.
            if (drawSymbol) {
                drawSymbol(box);
            }
            break;
        }
    }
}

wxFont MakeLayoutFont(int pointSize, int weight) {
    const wxString face = GetDefaultFontFaceName();
    wxFontInfo info(std::max(1, pointSize));
    info.Family(wxFONTFAMILY_SWISS).Style(wxFONTSTYLE_NORMAL).Underlined(false).Encoding(wxFONTENCODING_DEFAULT);
    info.Weight(weight);
    // Without a face name the toolkit picks a font from the Swiss family set above.
    if (!face.empty()) {
        info.FaceName(face);
    }
    return wxFont(info);
}

wxImage DetachOpaqueImage(wxMemoryDC& memory, wxBitmap& bitmap) {
    // The bitmap has to leave the memory context before its pixels are read, so the context can no
    // longer draw to it after this call.
    memory.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    // Drawing into a 32-bit bitmap can leave an alpha channel behind; dropping it keeps the image
    // fully opaque.
    if (image.HasAlpha()) {
        image.ClearAlpha();
    }
    return image;
}

namespace {

// One set for the whole process, built at first use, so SetElementPrompts changes the prompts for
// all panels at once.
LayoutElementPrompts& Prompts() {
    static LayoutElementPrompts prompts;
    return prompts;
}

// "Edit Event Table": one labelled field per row.
std::optional<std::array<std::string, 7>> AskEventTable(wxWindow* parent,
                                                        const layouts::LayoutEventTableDefinition& table) {
    // A callback set here answers instead of the modal dialog, and its empty result counts as a
    // cancel just as below.
    if (Prompts().editEventTable) {
        return Prompts().editEventTable(parent, table);
    }
    wxDialog dialog(parent, wxID_ANY, "Edit Event Table");
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    std::array<wxTextCtrl*, 7> fields{};
    // Pointers to the table's own strings, in the order that the labels and the returned array
    // share.
    const auto values = layouts::EventTableFields(table);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(layouts::kEventTableLabels[i])), 0,
                  wxALIGN_CENTER_VERTICAL);
        fields[i] =
            new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(*values[i]), wxDefaultPosition, wxSize(280, -1));
        grid->Add(fields[i], 1, wxEXPAND);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    dialog.SetSizerAndFit(sizer);
    gui::KeepDialogOnScreen(dialog);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    std::array<std::string, 7> texts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The converted buffer lives only until the end of this statement; the assignment copies
        // it into the string in time.
        texts[i] = fields[i]->GetValue().ToUTF8().data();
    }
    return texts;
}

}  // namespace

void LayoutViewerPanel::SetElementPrompts(LayoutElementPrompts prompts) { Prompts() = std::move(prompts); }

LayoutElementPrompts& LayoutElementPromptsForPanel() { return Prompts(); }

void LayoutViewerPanel::SelectElement(int kind, int id) {
    selection_ = {kind, id};
    Refresh(false);
}

void LayoutViewerPanel::DropCacheEntry(int kind, int id) {
    // 2D views have a cache of their own and a capture stored under the same id, so both go. Other
    // kinds use the map from ElementCache, which may be null. In either case the texture is
    // released before erasing, while the entry that refers to it still exists.
    if (kind == layouts::kLayoutElement2DView) {
        if (auto it = viewCache_.find(id); it != viewCache_.end()) {
            ReleaseViewTexture(it->second);
            viewCache_.erase(it);
        }
        viewCaptures_.erase(id);
        return;
    }
    if (auto* cache = ElementCache(kind)) {
        if (auto it = cache->find(id); it != cache->end()) {
            ReleaseElementTexture(it->second);
            cache->erase(it);
        }
    }
}

void LayoutViewerPanel::SelectAfterDelete(int deletedKind, int deletedId) {
    if (selection_.id == deletedId) {
        // Picks from layout_, so the deleted element must already be gone from it or it could be
        // chosen again. A selection with another id is left alone.
        selection_ = layouts::FirstElementInOrder(layout_, layouts::DeleteSelectionOrder(deletedKind));
    }
}

void LayoutViewerPanel::AfterElementEdit(LayoutElementCacheEntry& entry) {
    entry.stale = true;
    RequestRenderRebuild();
    Refresh(false);
}

void LayoutViewerPanel::DeleteElementOfKind(int kind, int id, const char* undoName,
                                            const std::function<bool(const std::string&)>& removeFromCollection,
                                            const std::function<void()>& eraseFromCopy) {
    if (!layout_.name.empty()) {
        // The undo state is taken before the removal, so that it still contains the element. The
        // panel's copy follows only when the collection reports success; otherwise copy and
        // selection stay as they were. A layout without a name removes nothing.
        layouts::ProcessSettingsStore().PushUndoState(undoName);
        if (removeFromCollection(layout_.name)) {
            eraseFromCopy();
            MarkHitIndexDirty();
            SelectAfterDelete(kind, id);
        }
    }
    DropCacheEntry(kind, id);
    Refresh(false);
}

void LayoutViewerPanel::ApplyElementFrame(layouts::LayoutFrame& target, const layouts::LayoutFrame& frame, bool move,
                                          const std::function<void(const std::string&)>& save) {
    target.width = frame.width;
    target.height = frame.height;
    // A move also takes the position and only marks the change as pending, without calling save. A
    // resize ignores the frame's x and y, saves at once under the layout's name, and then has the
    // cached images checked against the new size.
    if (move) {
        target.x = frame.x;
        target.y = frame.y;
        movePending_ = true;
    } else {
        if (!layout_.name.empty()) {
            save(layout_.name);
        }
        RevalidateElementCaches(false);
        if (HasPendingRenderWork()) {
            RequestRenderRebuild();
        }
    }
    Refresh(false);
}

// --- Event tables ---------------------------------------------------------------

wxImage RenderEventTableImage(int pixelWidth, int pixelHeight, int frameWidth, int frameHeight, double scale,
                              const layouts::LayoutEventTableDefinition& table) {
    (void)frameWidth;
    // Written as a negated comparison so that a scale of NaN is refused too; "scale <= 0" would
    // let it pass.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(scale > 0.0)) {
        return {};
    }
    wxBitmap bitmap(pixelWidth, pixelHeight, 32);
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    {
        // The inner block ends this context before the bitmap is detached, so that its drawing has
        // reached the bitmap when the pixels are read.
        wxGCDC dc(memory);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxTRANSPARENT_PEN);
        // Built on the context that is drawn to, so layout and drawing agree on text sizes.
        gui::LayoutFontMeasurer measurer(dc);
        std::array<std::string, 7> texts;
        const auto fields = layouts::EventTableFields(table);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = *fields[i];
        }
        const layouts::LayoutBoxList boxes = layouts::LayoutEventTableBoxes(
            texts, pixelWidth, pixelHeight, frameHeight, layouts::LayoutBoxTarget::Screen(scale), measurer);
        gui::DrawLayoutBoxes(dc, measurer, boxes);
    }
    return DetachOpaqueImage(memory, bitmap);
}

const layouts::LayoutEventTableDefinition* LayoutViewerPanel::FindEventTableElement() const {
    return layouts::FindSelectedOrFirst(layout_.eventTables, selection_, layouts::kLayoutElementEventTable);
}

const layouts::LayoutEventTableDefinition* LayoutViewerPanel::SelectEventTableElement() {
    const auto* table = FindEventTableElement();
    // When the lookup fell back to another table, that one becomes the selection, so the commands
    // that follow act on the same element. Without a table the selection is unchanged.
    if (table != nullptr) {
        selection_ = {layouts::kLayoutElementEventTable, table->id};
    }
    return table;
}

void LayoutViewerPanel::DrawEventTableElement(const layouts::LayoutEventTableDefinition& table) {
    const LayoutElementCacheEntry& cache = GetEventTableCacheEntry(table.id);
    const bool selected = selection_.kind == layouts::kLayoutElementEventTable && selection_.id == table.id;
    DrawElement(table.frame, cache.texture, cache.textureWidth, cache.textureHeight, cache.renderedZoom, selected, true,
                245);
}

void LayoutViewerPanel::OnDeleteEventTable() {
    // The test for an empty list is also what allows the pointer from SelectEventTableElement to
    // be used without a null check.
    if (selection_.kind != layouts::kLayoutElementEventTable || layout_.eventTables.empty()) {
        return;
    }
    // The id is copied out because erasing the element from layout_ ends the object it came from.
    const int id = SelectEventTableElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElementEventTable, id, "delete layout event table",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().RemoveEventTable(name, id); },
        [this, id] { std::erase_if(layout_.eventTables, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::OnEditEventTable() {
    if (selection_.kind != layouts::kLayoutElementEventTable || layout_.eventTables.empty()) {
        return;
    }
    // The lookup returns a const pointer, but the table belongs to this panel's own layout_, so
    // writing to it is allowed.
    auto* table = const_cast<layouts::LayoutEventTableDefinition*>(SelectEventTableElement());
    const std::optional<std::array<std::string, 7>> texts = AskEventTable(this, *table);
    if (!texts) {
        return;
    }
    // These point into the table itself, so the writes below change the panel's copy directly.
    const auto fields = layouts::EventTableFields(*table);
    bool changed = false;
    for (std::size_t i = 0; i < fields.size() && !changed; ++i) {
        changed = *fields[i] != (*texts)[i];
    }
    if (!changed) {
        return;
    }
    // Pushed after the comparison, so that OK without a change adds no undo step, and before the
    // writes, so that the state holds the old texts.
    layouts::ProcessSettingsStore().PushUndoState("edit layout event table");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        *const_cast<std::string*>(fields[i]) = (*texts)[i];
    }
    if (!layout_.name.empty()) {
        // The panel's copy is already changed; this brings the collection's record in line. A
        // layout without a name changes only the copy.
        layouts::LayoutCollection::Instance().UpdateEventTable(layout_.name, *table);
    }
    AfterElementEdit(GetEventTableCacheEntry(table->id));
}

void LayoutViewerPanel::SetSelectedEventTableFrame(const layouts::LayoutFrame& frame, bool move) {
    if (layout_.eventTables.empty()) {
        return;
    }
    auto* table = const_cast<layouts::LayoutEventTableDefinition*>(SelectEventTableElement());
    // The save callback reads the table through the pointer when it is called, by which time
    // ApplyElementFrame has written the new size into table->frame, so the collection receives the
    // updated element.
    ApplyElementFrame(table->frame, frame, move, [table](const std::string& name) {
        layouts::LayoutCollection::Instance().UpdateEventTable(name, *table);
    });
}
