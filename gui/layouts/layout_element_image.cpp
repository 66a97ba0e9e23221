// The image element of the layout page canvas: its draw and its commands
// (delete, choose another picture, frames). Its picture is read through the
// one checked loader (ValidateLayoutImageFile) by the render rebuild.
#include "gui/layouts/layout_viewer_panel.h"

#include "core/config/config_manager.h"
#include "core/layouts/layout_collection.h"

// Finds the image a command is meant for, then draws it from the panel's render cache or edits it.
// The commands go through SelectImageElement, which writes the found element back to selection_,
// so the selection and the edited image agree from then on. An edit changes the image inside
// layout_ first and is then passed to LayoutCollection under the layout's name.
const layouts::LayoutImageDefinition* LayoutViewerPanel::FindImageElement() const {
    return layouts::FindSelectedOrFirst(layout_.imageViews, selection_, layouts::kLayoutElementImage);
}

const layouts::LayoutImageDefinition* LayoutViewerPanel::SelectImageElement() {
    const auto* image = FindImageElement();
    if (image != nullptr) {
        selection_ = {layouts::kLayoutElementImage, image->id};
    }
    return image;
}

void LayoutViewerPanel::DrawImageElement(const layouts::LayoutImageDefinition& image, int selectedId) {
    const LayoutElementCacheEntry& cache = GetImageCacheEntry(image.id);
    DrawElement(image.frame, cache.texture, cache.textureWidth, cache.textureHeight, cache.renderedZoom,
                selectedId == image.id, false, 230);
}

void LayoutViewerPanel::OnDeleteImage() {
    if (selection_.kind != layouts::kLayoutElementImage || layout_.imageViews.empty()) {
        return;
    }
    // The id is copied out because the second callback erases the very element this pointer leads
    // to.
    const int id = SelectImageElement()->id;
    DeleteElementOfKind(
        layouts::kLayoutElementImage, id, "delete layout image",
        [id](const std::string& name) { return layouts::LayoutCollection::Instance().RemoveImage(name, id); },
        [this, id] { std::erase_if(layout_.imageViews, [id](const auto& e) { return e.id == id; }); });
}

void LayoutViewerPanel::OnChangeImage() {
    if (selection_.kind != layouts::kLayoutElementImage || layout_.imageViews.empty()) {
        return;
    }
    auto* image = const_cast<layouts::LayoutImageDefinition*>(SelectImageElement());
    std::optional<std::pair<std::string, float>> chosen;
    const wxString title = "Selecciona una imagen";
    // The image choice is the main window's (its dialog lives above the canvas).
    if (LayoutElementPromptsForPanel().pickImage) {
        chosen = LayoutElementPromptsForPanel().pickImage(this, title);
    }
    if (!chosen) {
        return;
    }
    // The undo state is pushed after the choice and before the first change, so a cancelled choice
    // adds no undo step.
    layouts::ProcessSettingsStore().PushUndoState("edit layout image");
    image->imagePath = chosen->first;
    image->aspectRatio = chosen->second;
    image->frame = layouts::FitImageFrameToAspect(image->frame, chosen->second);
    // A layout without a name is changed in the panel's own layout_ only.
    if (!layout_.name.empty()) {
        layouts::LayoutCollection::Instance().UpdateImage(layout_.name, *image);
    }
    MarkHitIndexDirty();
    AfterElementEdit(GetImageCacheEntry(image->id));
}

void LayoutViewerPanel::SetSelectedImageFrame(const layouts::LayoutFrame& frame, bool move) {
    if (layout_.imageViews.empty()) {
        return;
    }
    auto* image = const_cast<layouts::LayoutImageDefinition*>(SelectImageElement());
    // The callback holds the pointer, not a copy, so it passes on the image as it stands when the
    // callback runs.
    ApplyElementFrame(image->frame, frame, move, [image](const std::string& name) {
        layouts::LayoutCollection::Instance().UpdateImage(name, *image);
    });
}
