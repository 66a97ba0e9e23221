// The check a layout image file passes before it is decoded: regular files
// within the size cap whose header declares a picture within the render
// limits; anything else is refused with the reason, without blocking.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "core/base/path_utils.h"
#include "core/layouts/layout_image_file.h"
#include "test_support.h"

using namespace layouts;

namespace {

// Writes small files to a temporary folder and checks what CheckLayoutImageFile says about them.
// The header builders put together just the leading bytes of a PNG, JPEG, GIF or BMP, with no
// pixel data, so a picture of 40000 x 40000 pixels costs a few dozen bytes. One test varies the
// declared format and size, the other the kind and length of the file itself. Both compare the
// exact error text, so rewording a message means changing the tables here too.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// Takes the low byte first and stops after count bytes: 300 in two bytes is 2C 01. Higher bits
// that do not fit are dropped.
std::string LittleEndian(std::uint32_t value, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    // The lengths are passed because a string built from a bare literal ends at its first zero
    // byte. 13 is the IHDR payload: 4 + 4 for the sides and 5 for the rest.
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) + BigEndian32(height) +
           std::string("\x08\x06\x00\x00\x00", 5);
}

std::string JpegHeader(int width, int height) {
    std::string bytes("\xFF\xD8", 2);
    bytes += std::string("\xFF\xE0\x00\x04\x00\x00", 6);  // an APP0 segment before the frame
    // The frame segment stores the height before the width. Its length 0x11 is 17: 2 for the
    // length itself, 1 for the precision, 4 for the sides and the 10 zero bytes at the end.
    bytes += std::string("\xFF\xC0\x00\x11\x08", 5);
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    return bytes + std::string(10, '\0');
}

std::string GifHeader(int width, int height) {
    return "GIF89a" + LittleEndian(width, 2) + LittleEndian(height, 2) + std::string(4, '\0');
}

std::string BmpHeader(std::int32_t width, std::int32_t height) {
    // Two letters and 16 filler bytes put the width at offset 18 and the height at 22. The cast
    // keeps the bits of a negative height, so -30 is written as E2 FF FF FF.
    return "BM" + std::string(16, '\0') + LittleEndian(static_cast<std::uint32_t>(width), 4) +
           LittleEndian(static_cast<std::uint32_t>(height), 4) + std::string(8, '\0');
}

TEST(LayoutImageFile, HeadersWithinTheLimitsPass) {
    testsupport::TempDir dir;
    // The pixel cap counts 4 bytes each: 8192 * 2048 * 4 is 64 MiB and passes, 8192 * 8192 * 4 is
    // 256 MiB and does not. 8193 x 1 needs little memory but breaks the side limit. INT32_MIN has
    // no positive int counterpart, so negating it as an int would overflow.
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        int width, height;
        std::string error;
    } cases[] = {
        {"a.png", PngHeader(640, 480), true, 640, 480, ""},
        {"edge.png", PngHeader(8192, 2048), true, 8192, 2048, ""},  // 64 MiB of RGBA exactly
        {"huge.png", PngHeader(40000, 40000), false, 0, 0,
         "The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels)."},
        {"wide.png", PngHeader(8193, 1), false, 0, 0,
         "The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels)."},
        {"square.png", PngHeader(8192, 8192), false, 0, 0,
         "The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels)."},
        {"empty.png", PngHeader(0, 10), false, 0, 0, "The selected image has no pixels."},
        {"b.jpg", JpegHeader(300, 200), true, 300, 200, ""},
        {"c.gif", GifHeader(16, 9), true, 16, 9, ""},
        {"d.bmp", BmpHeader(20, -30), true, 20, 30, ""},  // top-down rows
        {"e.bmp", BmpHeader(20, INT32_MIN), false, 0, 0,
         "The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels)."},
        {"notes.png", "just some text", false, 0, 0,
         "Unsupported image format. Please select a PNG, JPG, BMP, or GIF file."},
        {"zero.png", "", false, 0, 0, "Unsupported image format. Please select a PNG, JPG, BMP, or GIF file."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / c.name, c.bytes));
        const LayoutImageFileCheck check = CheckLayoutImageFile(PathToUtf8String(dir.path() / c.name));
        EXPECT_EQ(check.ok, c.ok) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
        if (c.ok) {
            EXPECT_EQ(check.width, c.width) << c.name;
            EXPECT_EQ(check.height, c.height) << c.name;
            // A passing check returns the whole file content, not just the header.
            EXPECT_EQ(check.bytes, c.bytes) << c.name;
        }
    }
}

// A pipe nobody writes to would hold a reader forever: it is refused
// without being read.
TEST(LayoutImageFile, OnlyRegularFilesWithinTheSizeCapAreRead) {
    testsupport::TempDir dir;
    const std::string png = PngHeader(10, 10);
    // 5242880 is 5 * 1024 * 1024, and the cap is inclusive: this file passes and the next, one
    // byte longer, is refused.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / "cap.png", png + std::string(5242880 - png.size(), '\0')));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() / "over.png", png + std::string(5242881 - png.size(), '\0')));
    // A failed mkfifo would leave no file, and the row would then meet the missing-file message
    // instead.
    ASSERT_EQ(::mkfifo(PathToUtf8String(dir.path() / "x.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder.png");
    struct Case {
        std::string path;
        bool ok;
        std::string error;
    } cases[] = {
        {PathToUtf8String(dir.path() / "cap.png"), true, ""},
        {PathToUtf8String(dir.path() / "over.png"), false,
         "The selected image is too large. Please choose an image under 5 MB."},
        {PathToUtf8String(dir.path() / "x.png"), false, "The selected image file is not a regular file."},
        {PathToUtf8String(dir.path() / "folder.png"), false, "The selected image file is not a regular file."},
        {PathToUtf8String(dir.path() / "gone.png"), false, "The selected image file does not exist."},
        {"", false, "No image path selected."},
    };
    for (const Case& c : cases) {
        const LayoutImageFileCheck check = CheckLayoutImageFile(c.path);
        EXPECT_EQ(check.ok, c.ok) << c.path;
        EXPECT_EQ(check.error, c.error) << c.path;
        if (!c.ok)
            EXPECT_TRUE(check.bytes.empty()) << c.path;
    }
}

}  // namespace
