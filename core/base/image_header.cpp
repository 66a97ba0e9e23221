/*
 * Recognises an image by its leading bytes and reads the size from where that format keeps it.
 * PNG, GIF and BMP have fixed offsets, while JPEG needs a walk over its segments. The integer
 * helpers do not check bounds, so the callers compare the byte count first.
 */
#include "core/base/image_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The caller ensures that at + count lies within bytes; count is at most 4 to fit the result.
// Bytes 01 02 give 258.
unsigned ReadBigEndian(const std::string& bytes, std::size_t at, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

unsigned ReadLittleEndian(const std::string& bytes, std::size_t at, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool ReadJpegSize(const std::string& bytes, int& width, int& height) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return false;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        // Extra 0xFF bytes may pad a marker; moving on by one pairs the last of them with the
        // marker code.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const unsigned length = ReadBigEndian(bytes, at + 2, 2);
        if (length < 2)
            return false;
        // C4, C8 and CC lie in the frame range but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker 2, length 2, precision 1, height 2 and width 2 bytes make 9.
            if (at + 9 > bytes.size())
                return false;
            height = static_cast<int>(ReadBigEndian(bytes, at + 5, 2));
            width = static_cast<int>(ReadBigEndian(bytes, at + 7, 2));
            return true;
        }
        // The length counts its own two bytes but not the marker: a length of 16 moves on by 18.
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool ReadImageHeaderSize(const std::string& bytes, int& width, int& height) {
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() >= 24 && bytes.compare(0, 8, kPng, 8) == 0 && bytes.compare(12, 4, "IHDR") == 0) {
        // Clearing the top bit keeps the converted value from being negative.
        width = static_cast<int>(ReadBigEndian(bytes, 16, 4) & 0x7FFFFFFF);
        height = static_cast<int>(ReadBigEndian(bytes, 20, 4) & 0x7FFFFFFF);
        return true;
    }
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8) {
        return ReadJpegSize(bytes, width, height);
    }
    if (bytes.size() >= 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)) {
        width = static_cast<int>(ReadLittleEndian(bytes, 6, 2));
        height = static_cast<int>(ReadLittleEndian(bytes, 8, 2));
        return true;
    }
    if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0) {
        // Negative heights mark top-down rows; the most negative value has no
        // positive counterpart in 32 bits and is held at the largest one.
        const std::int64_t w = static_cast<std::int32_t>(ReadLittleEndian(bytes, 18, 4));
        // Held in 64 bits so that negating -2147483648 cannot overflow.
        const std::int64_t h = static_cast<std::int32_t>(ReadLittleEndian(bytes, 22, 4));
        width = static_cast<int>(std::min<std::int64_t>(w < 0 ? -w : w, INT32_MAX));
        height = static_cast<int>(std::min<std::int64_t>(h < 0 ? -h : h, INT32_MAX));
        return true;
    }
    return false;
}
