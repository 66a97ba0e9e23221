#pragma once
// Texture decoding shared by the model readers, through the GUI framework's
// image loader (which needs no display).

#include <cstddef>
#include <filesystem>

#include <wx/image.h>

#include "core/scene/mesh.h"

// Registers every image format of the framework once per process.
void EnsureModelImageHandlers();

// Copies a valid image into the mesh as RGBA (alpha 255 when the image has
// none) and sets its size. False, mesh untouched, for an empty image.
bool StoreImageAsTexture(const wxImage& image, Mesh& mesh);

// Decodes an image file (format detected from the content) into the mesh's
// texture; false when it does not decode. Nothing is logged.
bool LoadTextureFile(const std::filesystem::path& path, Mesh& mesh);

// Decodes image bytes in the given format (wxBITMAP_TYPE_ANY detects it).
bool LoadTextureBytes(const void* data, std::size_t size, wxBitmapType type, Mesh& mesh);
