#pragma once
// Writes ZIP archives byte by byte, exactly as told: any entry name (also
// absolute, climbing or over-long ones), STORED or DEFLATE data, the UTF-8
// name flag on or off, and deliberately broken checksums. Used to build
// hostile and unusual archives that regular writers refuse to produce.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct RawZipEntry {
    std::string name;  // stored bytes; a trailing "/" marks a folder entry
    std::string data;
    bool deflate = false;
    bool utf8Flag = false;
    bool badCrc = false;  // store a wrong CRC-32
    // When not -1, the compression method written instead of 0 or 8, with
    // sizes and CRC those of `data`. A non-empty `storedData` is written as
    // the entry's data as it stands (already compressed, or any bytes);
    // without it, method 12 compresses `data` with bzip2 and any other
    // method stores `data` unchanged under that method's number.
    int method = -1;
    std::uint16_t dosTime = 0;     // MS-DOS time and date fields as stored
    std::uint16_t dosDate = 0x21;  // 1980-01-01
    std::string storedData = {};
};

// Appends `value` as two (Put16) or four (Put32) bytes, least significant
// first, as ZIP headers store their numbers.
void Put16(std::string& out, std::uint32_t value);
void Put32(std::string& out, std::uint32_t value);

// `data` compressed as a raw DEFLATE stream (no zlib header), as a ZIP
// entry stores it.
std::string RawDeflate(const std::string& data);

// `data` compressed as one bzip2 stream, as a method-12 ZIP entry stores it.
std::string RawBzip2(const std::string& data);

// The bytes of an archive holding the entries in order, with a central
// directory.
std::string BuildRawZip(const std::vector<RawZipEntry>& entries);

// Writes BuildRawZip(entries) to `path` (its folder is created); false on
// failure.
bool WriteRawZip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries);

}  // namespace testsupport
