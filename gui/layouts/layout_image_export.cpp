/*
 * Turns an image element into flat RGB pixels for the layout PDF. The frame is scaled first and
 * decides both whether there is anything to print and how many pixels are made. The file is then
 * loaded through the checked loader, resampled to that size and blended onto white, since the
 * output has no alpha channel. Each failure along the way returns nothing, and a refusal by the
 * loader is also logged.
 */
#include "gui/layouts/layout_image_export.h"

#include <algorithm>
#include <cmath>

#include <wx/image.h>
#include <wx/string.h>

#include "core/base/logger.h"
#include "gui/layouts/layout_image_loading.h"

namespace {

constexpr int kMaxImagePixelSide = 8192;
constexpr long long kMaxImagePixels = 0x4000000;

// 72 points give 300 pixels and 1 point gives 4, while a length of zero or less still gives 1.
// Lengths beyond about 1966 points stop at 8192.
int PixelsFor(int points) {
    const double pixels = std::max(1.0, points / 72.0 * 300.0);
    return static_cast<int>(std::clamp<long>(std::lround(pixels), 1, kMaxImagePixelSide));
}

}  // namespace

std::pair<int, int> LayoutImagePixelSize(int frameWidth, int frameHeight) {
    const int width = PixelsFor(frameWidth);
    int height = PixelsFor(frameHeight);
    const long long most = kMaxImagePixels / width;
    if (height > most) {
        height = static_cast<int>(std::max(1LL, most));
    }
    return {width, height};
}

std::optional<LayoutImageExportData> BuildLayoutImageExportData(const layouts::LayoutImageDefinition& image, double sx,
                                                                double sy) {
    return BuildLayoutImageExportData(image, sx, sy, Logger::Instance());
}

std::optional<LayoutImageExportData> BuildLayoutImageExportData(const layouts::LayoutImageDefinition& image, double sx,
                                                                double sy, Logger& logger) {
    LayoutImageExportData data;
    data.frame = ScaleLayoutExportFrame(image.frame, sx, sy);
    data.zIndex = image.zIndex;
    if (data.frame[2] <= 0 || data.frame[3] <= 0 || image.imagePath.empty()) {
        return std::nullopt;
    }
    // The checked loader reads the declared size from the header before
    // anything is decoded, so a file that names a huge picture is refused
    // whatever its length.
    wxImage source;
    wxString error;
    if (!ValidateLayoutImageFile(image.imagePath, source, error)) {
        logger.Info("Layout print: leaving out image '" + image.imagePath + "': " + std::string(error.ToUTF8().data()));
        return std::nullopt;
    }
    if (!source.IsOk() || source.GetWidth() < 1 || source.GetHeight() < 1) {
        return std::nullopt;
    }
    // InitAlpha turns the mask into alpha, so masked pixels become white in the blend below
    // instead of showing the mask colour.
    if (source.HasMask() && !source.HasAlpha()) {
        source.InitAlpha();
    }
    const auto [width, height] = LayoutImagePixelSize(data.frame[2], data.frame[3]);
    // Both sides follow the frame, so a picture of other proportions is stretched to fill it.
    const wxImage scaled = source.Scale(width, height, wxIMAGE_QUALITY_HIGH);
    if (!scaled.IsOk() || scaled.GetWidth() < 1 || scaled.GetHeight() < 1) {
        return std::nullopt;
    }
    data.pixelWidth = scaled.GetWidth();
    data.pixelHeight = scaled.GetHeight();
    const std::size_t pixels = static_cast<std::size_t>(data.pixelWidth) * static_cast<std::size_t>(data.pixelHeight);
    const unsigned char* rgb = scaled.GetData();
    data.rgb.assign(rgb, rgb + pixels * 3);
    if (scaled.HasAlpha()) {
        const unsigned char* alpha = scaled.GetAlpha();
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned a = alpha[i];
            if (a == 255) {
                continue;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                std::uint8_t& value = data.rgb[i * 3 + c];
                // c * a/255 + (1 - a/255) * 255, in whole numbers first so
                // that exact results stay exact before truncation.
                const double blended = (static_cast<double>(value) * a + (255.0 - a) * 255.0) / 255.0;
                value = static_cast<std::uint8_t>(std::clamp(blended, 0.0, 255.0));
            }
        }
    }
    return data;
}
