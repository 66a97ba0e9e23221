/*
 * Decodes images from a file or from memory into the RGBA texture of a Mesh. Both entry points
 * register the image handlers, silence wxWidgets' log while decoding, and hand the decoded image
 * to one conversion step. That step writes the mesh last, so a failed load keeps its earlier
 * texture.
 */
#include "viewer3d/mesh_texture.h"

#include <mutex>

#include <wx/log.h>
#include <wx/mstream.h>

#include "core/base/wx_string_adapter.h"

void EnsureModelImageHandlers() {
    static std::once_flag once;
    std::call_once(once, [] { wxInitAllImageHandlers(); });
}

bool StoreImageAsTexture(const wxImage& image, Mesh& mesh) {
    if (!image.IsOk() || image.GetData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        return false;
    }
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    // Multiplied as size_t, since w * h could overflow int.
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    std::vector<unsigned char> rgba(pixels * 4);
    // Pixel 1 takes RGB bytes 3 to 5 and fills bytes 4 to 7; without an alpha channel it becomes
    // opaque, 255.
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = rgb[i * 3];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = alpha ? alpha[i] : 255;
    }
    mesh.texture = std::move(rgba);
    mesh.textureWidth = w;
    mesh.textureHeight = h;
    return true;
}

bool LoadTextureFile(const std::filesystem::path& path, Mesh& mesh) {
    EnsureModelImageHandlers();
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(PathToWxString(path), wxBITMAP_TYPE_ANY)) {
        return false;
    }
    return StoreImageAsTexture(image, mesh);
}

bool LoadTextureBytes(const void* data, std::size_t size, wxBitmapType type, Mesh& mesh) {
    EnsureModelImageHandlers();
    if (data == nullptr || size == 0) {
        return false;
    }
    wxLogNull quiet;
    wxMemoryInputStream stream(data, size);
    wxImage image;
    if (!image.LoadFile(stream, type)) {
        return false;
    }
    return StoreImageAsTexture(image, mesh);
}
