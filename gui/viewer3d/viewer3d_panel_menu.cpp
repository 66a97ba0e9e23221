// The context menu of the 3D viewport (fixture selection by type and by
// hanging position, the render style, the image export) and the export of
// the view as a 1920 x 1080 RGB PNG.

#include "gui/viewer3d/viewer3d_panel.h"

#include <functional>
#include <set>

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>

#include "core/base/atomic_file.h"
#include "core/config/config_manager.h"
#include "core/config/gui_config_services.h"
#include "core/config/scene_selection.h"
#include "gui/shell/export_place.h"
#include "gui/shell/file_chooser.h"
#include "viewer2d/viewer2d_types.h"
#include "viewer3d/renderer/viewer3d_controller.h"
#include "viewer3d/viewport/viewport_rules.h"

namespace {

const wxString kExportCaption = "Export image";

void ShowExportMessage(wxWindow* parent, const wxString& text, long icon) {
    wxMessageDialog box(parent, text, kExportCaption, wxOK | icon);
    box.ShowModal();
}

// The radio entries of the render style submenu, in menu order.
struct StyleEntry {
    Viewer3DRenderStyle style;
    const char* label;
};
constexpr StyleEntry kStyleEntries[] = {
    {Viewer3DRenderStyle::Standard, "Standard"}, {Viewer3DRenderStyle::WhiteModel, "Sketch mode"},
    {Viewer3DRenderStyle::Textured, "Textured"}, {Viewer3DRenderStyle::Wireframe, "Wireframe"},
    {Viewer3DRenderStyle::White, "White"},       {Viewer3DRenderStyle::ByDeviceType, "By device type"},
    {Viewer3DRenderStyle::ByLayer, "By layer"},  {Viewer3DRenderStyle::ByUniverse, "By universe"},
};

// One chooser serves all panels. As a function-local static it is built on first use, so setting
// it does not depend on the order in which globals are initialised.
std::function<int(wxWindow*, wxMenu&, const wxPoint&)>& MenuChooser() {
    static std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser;
    return chooser;
}

}  // namespace

// Replaces the popup for later right clicks: the chooser gets the filled menu and returns the id
// of an entry, or wxID_NONE for no choice. An empty function brings the normal popup back, because
// OnRightUp tests it before calling.
void Viewer3DPanel::SetPopupMenuChooser(std::function<int(wxWindow*, wxMenu&, const wxPoint&)> chooser) {
    MenuChooser() = std::move(chooser);
}

// Ends a camera drag first, then decides whether the release counts as a click and, if so, builds
// the menu, waits for the choice and carries it out. One ViewportMenuIds object both numbers the
// entries and decodes the answer.
void Viewer3DPanel::OnRightUp(wxMouseEvent& event) {
    // Copied and cleared before any return, so that a drag cannot suppress the menu of the next
    // plain click.
    const bool dragged = rightDragged_;
    rightDragged_ = false;
    if (rightDragging_) {
        rightDragging_ = false;
        FinishCameraDragAt(event.GetPosition());
        moved_ = false;
        Refresh();
    }
    // A context menu belongs to a click: a drag of the right button orbits.
    if (dragged || dragging_) {
        return;
    }
    const wxSize size = ClientPixels();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0 || !IsShownOnScreen()) {
        event.Skip();
        return;
    }
    ConfigManager& config = ConfigManager::Get();
    const MvrScene& scene = config.GetScene();
    bool offerSelection = false;
    // The selection submenus are offered only when the pick finds no fixture under the pointer.
    // The pick runs last, once the GL context is current. If that fails, the menu still opens with
    // the render style and export entries alone.
    if (ActiveKind() == ItemKind::Fixtures && !scene.fixtures.empty() && MakeContextCurrent()) {
        std::string uuid;
        offerSelection =
            !PickHovered(ItemKind::Fixtures, event.GetX(), event.GetY(), size.GetWidth(), size.GetHeight(), uuid);
    }
    // Sets drop duplicates and sort: fixtures of the types Wash, Spot and Wash give Spot, Wash.
    std::set<std::string> typeSet;
    std::set<std::string> positionSet;
    bool someWithoutPosition = false;
    if (offerSelection) {
        for (const auto& [uuid, fixture] : scene.fixtures) {
            if (!fixture.typeName.empty()) {
                typeSet.insert(fixture.typeName);
            }
            if (fixture.positionName.empty()) {
                someWithoutPosition = true;
            } else {
                positionSet.insert(fixture.positionName);
            }
        }
    }
    // Index i of these lists goes into ids.FixtureType and ids.Position and comes back as
    // choice.index, so the lists must keep their order until the choice is handled. In the example
    // above, index 1 is Wash.
    const std::vector<std::string> types(typeSet.begin(), typeSet.end());
    const std::vector<std::string> positions(positionSet.begin(), positionSet.end());
    const ViewportMenuIds ids(types.size(), positions.size());

    wxMenu menu;
    if (offerSelection) {
        auto* byType = new wxMenu;
        byType->Append(ids.AllFixtures(), "All fixtures");
        for (std::size_t i = 0; i < types.size(); ++i) {
            byType->Append(ids.FixtureType(i), wxString::FromUTF8(types[i]));
        }
        menu.AppendSubMenu(byType, "Select by fixture type");
        auto* byPosition = new wxMenu;
        byPosition->Append(ids.NoPosition(), "No position");
        for (std::size_t i = 0; i < positions.size(); ++i) {
            byPosition->Append(ids.Position(i), wxString::FromUTF8(positions[i]));
        }
        menu.AppendSubMenu(byPosition, "Select by position");
        menu.AppendSeparator();
    }
    auto* styles = new wxMenu;
    const Viewer3DRenderStyle current = ReadRenderStyleSetting();
    for (const StyleEntry& entry : kStyleEntries) {
        // The id comes from the enum value, not from the row, so rows can be reordered and the
        // cast after Decode still yields the right style.
        const int id = ids.RenderStyle(static_cast<int>(entry.style));
        styles->AppendRadioItem(id, entry.label);
        if (entry.style == current) {
            styles->Check(id, true);
        }
    }
    menu.AppendSubMenu(styles, "Render style");
    menu.AppendSeparator();
    menu.Append(ids.ExportImage(), "Export image...");

    const int chosen = MenuChooser() ? MenuChooser()(this, menu, event.GetPosition())
                                     : GetPopupMenuSelectionFromUser(menu, event.GetPosition());
    if (chosen == wxID_NONE) {
        return;
    }
    const ViewportMenuChoice choice = ids.Decode(chosen);
    switch (choice.action) {
    case ViewportMenuAction::RenderStyle:
        SetRenderStyle(static_cast<Viewer3DRenderStyle>(choice.index));
        return;
    case ViewportMenuAction::ExportImage:
        ExportImage();
        return;
    case ViewportMenuAction::AllFixtures:
        ApplyFixtureSelection(CollectFixtureUuidsByType(scene, std::string()));
        break;
    case ViewportMenuAction::FixtureType:
        ApplyFixtureSelection(CollectFixtureUuidsByType(scene, types[choice.index]));
        break;
    case ViewportMenuAction::NoPosition:
        // The flag from the first pass spares a search that would find nothing. The empty list
        // still goes through ApplyFixtureSelection, like any other pick.
        ApplyFixtureSelection(someWithoutPosition ? CollectFixtureUuidsByPosition(scene, std::string(), true)
                                                  : std::vector<std::string>());
        break;
    case ViewportMenuAction::Position:
        ApplyFixtureSelection(CollectFixtureUuidsByPosition(scene, positions[choice.index], false));
        break;
    case ViewportMenuAction::Nothing:
        return;
    }
    Refresh();
}

// Puts the picks into the order of the fixture table, then gives that same list to the shared
// selection, along with the history, and to the controller, so that both hold the same items.
void Viewer3DPanel::ApplyFixtureSelection(const std::vector<std::string>& picked) {
    const std::vector<std::string> uuids = scene_views::InTableOrder(SceneItemKind::Fixture, picked);
    IGuiConfigServices& services = ConfigManagerGuiConfigServices::Instance();
    SelectSceneItems(services.GetSelection(), services.GetHistory(), SceneItemKind::Fixture, uuids, this);
    controller_->SetSelectedUuids(uuids);
    WantFrame();
    Refresh();
}

// The setting is written before the notification, so a listener that reads it gets the new style.
// The style is not handed on directly: the menu and the export read it back through
// ReadRenderStyleSetting.
void Viewer3DPanel::SetRenderStyle(Viewer3DRenderStyle style) {
    ConfigManager::Get().SetValue("viewer3d_render_style", RenderStyleName(style));
    scene_views::Notify(scene_views::kViewSettingsChanged, this);
    WantFrame();
    Refresh();
}

// Asks for a path, draws one frame into a framebuffer of its own, reads the pixels back and leaves
// the file to SavePng. Returns true only once the file is written. A cancelled dialog returns
// false without a message; the other failures show one first.
bool Viewer3DPanel::ExportImage() {
    if (!IsShownOnScreen()) {
        ShowExportMessage(this, "Cannot export while the 3D viewer is hidden.", wxICON_WARNING);
        return false;
    }
    file_chooser::FileRequest request;
    request.title = kExportCaption;
    request.defaultDir = export_place::DefaultFolder();
    request.defaultFile = export_place::DefaultFileName("3D view", ".png", "viewer3d_export.png");
    request.defaultExtension = ".png";
    request.wildcard = "PNG files (*.png)|*.png";
    request.save = true;
    request.overwritePrompt = true;
    const std::optional<std::string> path = file_chooser::ChooseFile(this, request);
    if (!path || path->empty()) {
        return false;
    }
    // Done after the dialog, because another canvas may have made its own context current while
    // the dialog was open.
    InitGL();
    if (!glInitialized_ || !MakeContextCurrent()) {
        ShowExportMessage(this, "OpenGL is not initialized yet.", wxICON_ERROR);
        return false;
    }
    const wxSize client = ClientPixels();
    const double fovy = ExportFieldOfViewDegrees(client.GetWidth(), client.GetHeight());
    constexpr int kWidth = kExportImageWidth;
    constexpr int kHeight = kExportImageHeight;

    // The framebuffer functions exist only with OpenGL 3.0 or the
    // framebuffer extension (and a GLEW that loaded them).
    const bool framebuffers = !framebuffersUnavailable_ && glewOk_ &&
                              (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object) && glGenFramebuffers != nullptr;
    if (!framebuffers) {
        ShowExportMessage(this, "Failed to create an offscreen framebuffer for export.", wxICON_ERROR);
        return false;
    }
    // The bindings are read back instead of assumed, because a canvas need not draw into
    // framebuffer 0.
    GLint previousFramebuffer = 0;
    std::array<GLint, 4> previousViewport{};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_VIEWPORT, previousViewport.data());
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint depthStencil = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &texture);
    glGenRenderbuffers(1, &depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    // From the glGen calls on, each way out has to run this once, with the context still current.
    // It binds the previous framebuffer by its saved name, because deleting the bound one would
    // merely fall back to 0.
    const auto release = [&]() {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
        glDeleteRenderbuffers(1, &depthStencil);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &framebuffer);
    };
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Comes before the message box: the panel can repaint while the box is open and would
        // otherwise do so into the offscreen framebuffer.
        release();
        ShowExportMessage(this, "Failed to create an offscreen framebuffer for export.", wxICON_ERROR);
        return false;
    }
    // The controller draws this frame as for a resting camera. The panel's own flag is not changed
    // and gives the state to restore afterwards.
    const bool wasMoving = cameraMoving_;
    controller_->SetCameraMoving(false);
    DrawSceneFrame(kWidth, kHeight, fovy, ReadRenderStyleSetting());
    std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows must follow each other without padding, because SavePng computes row starts as
    // multiples of width * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    release();
    controller_->SetCameraMoving(wasMoving);
    if (!SavePng(*path, rgba)) {
        ShowExportMessage(this, "Failed to save PNG image.", wxICON_ERROR);
        return false;
    }
    return true;
}

// Expects the buffer as ExportImage fills it: the full export size, four bytes per pixel, bottom
// row first.
bool Viewer3DPanel::SavePng(const std::string& path, const std::vector<unsigned char>& rgba) const {
    constexpr int kWidth = kExportImageWidth;
    constexpr int kHeight = kExportImageHeight;
    wxImage image(kWidth, kHeight, false);
    unsigned char* rgb = image.GetData();
    for (int row = 0; row < kHeight; ++row) {
        // OpenGL delivers the bottom row first and wxImage wants the top row first. Target row 0
        // therefore reads from offset 1079 * 1920 * 4 = 8,286,720, the last source row.
        const unsigned char* source = rgba.data() + static_cast<std::size_t>(kHeight - 1 - row) * kWidth * 4;
        unsigned char* target = rgb + static_cast<std::size_t>(row) * kWidth * 3;
        // Four bytes in, three out: pixel 2 is read from offset 8 and written to offset 6. The
        // alpha byte is dropped.
        for (int x = 0; x < kWidth; ++x) {
            target[x * 3] = source[x * 4];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 2];
        }
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    // The fastest zlib level over unfiltered rows: with the defaults the
    // encoding of a full-HD frame took longer than drawing it; the file is a
    // fifth larger, its pixels the same.
    constexpr int kFastestDeflate = 1;
    constexpr int kPngFilterNone = 0x08;
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, kFastestDeflate);
    image.SetOption(wxIMAGE_OPTION_PNG_FILTER, kPngFilterNone);
    // Encoding goes to memory first, so a failure there returns before the chosen file is touched.
    wxMemoryOutputStream stream;
    if (!image.SaveFile(stream, wxBITMAP_TYPE_PNG)) {
        return false;
    }
    std::string bytes(stream.GetLength(), '\0');
    stream.CopyTo(bytes.data(), bytes.size());
    return WriteFileAtomically(std::filesystem::path(path), bytes);
}
