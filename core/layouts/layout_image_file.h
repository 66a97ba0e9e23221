#pragma once
// The check every layout image file passes before it is decoded, wherever
// its path came from (the picker, a template, a project): a regular file of
// at most 5,242,880 bytes whose header (PNG, JPEG, GIF, BMP) declares at
// most 8192 pixels a side and at most kMaxRenderBytes of RGBA. The file is
// opened without blocking and read once; its bytes are handed back, so what
// is decoded is what was checked.

#include <cstdint>
#include <string>

#include "core/layouts/layout_types.h"

namespace layouts {

inline constexpr std::uint64_t kMaxLayoutImageFileBytes = 5242880;
inline constexpr int kMaxLayoutImageSide = 8192;

struct LayoutImageFileCheck {
    bool ok = false;
    // Why the file was refused (empty when ok).
    std::string error;
    int width = 0;
    int height = 0;
    std::string bytes;
};

// Checks in this order: empty path, missing file, not a regular file,
// unreadable, too large, no known image header, declared size too large.
LayoutImageFileCheck CheckLayoutImageFile(const std::string& pathUtf8);

// What the page and the print show in place of an image whose file cannot
// be shown: a text over the image's frame, outlined on white, with the
// file's name and "missing" (a file that exists but is refused: "not
// shown"). `fileExists` tells which.
LayoutTextDefinition MissingImageText(const LayoutImageDefinition& image, bool fileExists);
// The console line of such an image.
std::string MissingImageWarning(const LayoutImageDefinition& image, const std::string& reason);

}  // namespace layouts
