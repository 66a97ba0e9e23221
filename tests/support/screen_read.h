#pragma once
// Reading back what the X server shows, for the window tests' pixel checks:
// the framework's screen device context can hand back what a top-level
// window showed when it was first drawn rather than what it shows now.

#include <dlfcn.h>

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace testsupport {

// The pixels of a screen area as the X server holds them now (read with
// XGetImage, reached at run time so the test needs no X11 link).
inline wxImage ReadScreen(const wxRect& area) {
    struct XImageHead {
        int width, height, xoffset, format;
        char* data;
        int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
    };
    using OpenDisplay = void* (*)(const char*);
    using DefaultRoot = unsigned long (*)(void*);
    using GetImage = XImageHead* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using Free = int (*)(void*);
    using CloseDisplay = int (*)(void*);
    static void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || area.width <= 0 || area.height <= 0) {
        return {};
    }
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto root = reinterpret_cast<DefaultRoot>(dlsym(x11, "XDefaultRootWindow"));
    auto get = reinterpret_cast<GetImage>(dlsym(x11, "XGetImage"));
    auto release = reinterpret_cast<Free>(dlsym(x11, "XFree"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    if (!open || !root || !get || !release || !close) {
        return {};
    }
    void* display = open(nullptr);
    if (!display) {
        return {};
    }
    constexpr unsigned long kAllPlanes = ~0ul;
    constexpr int kZPixmap = 2;
    XImageHead* shot = get(display, root(display), area.x, area.y, static_cast<unsigned>(area.width),
                           static_cast<unsigned>(area.height), kAllPlanes, kZPixmap);
    wxImage image;
    if (shot && shot->bits_per_pixel == 32) {
        image.Create(area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            const auto* row = reinterpret_cast<const unsigned char*>(shot->data + y * shot->bytes_per_line);
            for (int x = 0; x < area.width; ++x) {
                image.SetRGB(x, y, row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
            }
        }
    }
    if (shot) {
        release(shot->data);
        release(shot);
    }
    close(display);
    return image;
}

}  // namespace testsupport
