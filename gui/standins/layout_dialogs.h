#pragma once
// Least forms of the layout editor's dialogs that the main window opens:
// the "2D View Editor" (a 2D plan viewer of its own, its render options, a
// frame scale, OK and Cancel) and the image choice of a layout image
// element.

#include <optional>
#include <string>

#include <wx/dialog.h>

class ConfigManager;
class Viewer2DPanel;
class Viewer2DRenderPanel;

class Layout2DViewDialog : public wxDialog {
public:
    // The same configuration twice (the layer and summary panes of the full
    // dialog take one each).
    Layout2DViewDialog(wxWindow* parent, ConfigManager* layers, ConfigManager* summary);

    Viewer2DPanel* GetViewer() const { return viewer_; }
    Viewer2DRenderPanel* GetRenderPanel() const { return renderPanel_; }
    // The scale of the frame guide over the plan (1 at first): clamped to
    // 0.1..10 and handed to the viewer.
    void SetFrameScale(float scale);
    float GetFrameScale() const { return frameScale_; }

private:
    Viewer2DPanel* viewer_ = nullptr;
    Viewer2DRenderPanel* renderPanel_ = nullptr;
    float frameScale_ = 1.0f;
};

// A chosen layout image: its path (UTF-8) and its width / height.
struct LayoutImageSelection {
    std::string path;
    float aspectRatio = 1.0f;
};

// Asks for an image file with the given title and reads its size; nothing
// on Cancel or when the file is no readable image.
std::optional<LayoutImageSelection> PromptForLayoutImage(wxWindow* parent, const wxString& title);
