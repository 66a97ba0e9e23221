/*
 * Decodes the candidate images of a GDTF archive from memory, one after another, and fits the
 * first that decodes into a square picture on white.
 */
#include "viewer3d/gdtf_thumbnail.h"

#include <algorithm>
#include <cmath>

#include <wx/log.h>
#include <wx/mstream.h>

#include "core/gdtf/gdtf_metadata.h"
#include "viewer3d/mesh_texture.h"

wxImage FitThumbnailImage(const wxImage& source) {
    const int w = std::max(1, source.GetWidth());
    const int h = std::max(1, source.GetHeight());
    // The smaller ratio makes the longer side fill the square: 440 by 110 gives min(0.5, 2.0) =
    // 0.5, so 220 by 55, pasted at (0, 82).
    const double scale =
        std::min(static_cast<double>(kGdtfThumbnailSide) / w, static_cast<double>(kGdtfThumbnailSide) / h);
    const int width = std::max(1, static_cast<int>(std::lround(w * scale)));
    // A very thin image, 1000 by 1 say, would otherwise round to a height of 0.
    const int height = std::max(1, static_cast<int>(std::lround(h * scale)));
    wxImage scaled = width != source.GetWidth() || height != source.GetHeight()
                         ? source.Scale(width, height, wxIMAGE_QUALITY_HIGH)
                         : source.Copy();
    wxImage result(kGdtfThumbnailSide, kGdtfThumbnailSide);
    result.SetRGB(wxRect(0, 0, kGdtfThumbnailSide, kGdtfThumbnailSide), 255, 255, 255);
    if (scaled.HasAlpha()) {
        scaled.ClearAlpha();
    }
    result.Paste(scaled, (kGdtfThumbnailSide - width) / 2, (kGdtfThumbnailSide - height) / 2);
    return result;
}

bool LoadGdtfThumbnail(const std::string& path, wxImage& image) {
    EnsureModelImageHandlers();
    for (const GdtfImageEntry& entry : ReadGdtfThumbnailCandidates(path)) {
        // Silences the wxWidgets decoder messages for this round, as a candidate that fails just
        // gives way to the next.
        wxLogNull quiet;
        wxMemoryInputStream stream(entry.bytes.data(), entry.bytes.size());
        wxImage decoded;
        if (!decoded.LoadFile(stream, wxBITMAP_TYPE_ANY) || !decoded.IsOk()) {
            continue;
        }
        image = FitThumbnailImage(decoded);
        return image.IsOk();
    }
    return false;
}
