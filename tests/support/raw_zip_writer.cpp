/*
 * Builds ZIP archives in memory and writes them to disk. BuildRawZip goes over the entries once
 * and grows two strings side by side: the local headers with their data, and the central
 * directory, which is appended after the last entry and closed by the end record. Both headers of
 * an entry take their values from the same variables, so they agree with each other even when the
 * CRC is deliberately wrong.
 */
#include "raw_zip_writer.h"

#include <bzlib.h>
#include <zlib.h>

#include "test_support.h"

namespace testsupport {

void Put16(std::string& out, std::uint32_t value) {
    // Only the low 16 bits are kept: 0x12345 is written as the bytes 45 23.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // The negative window size makes zlib leave out its own header and trailer, which a ZIP entry
    // must not contain.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so that the single Z_FINISH call below can take all the input;
    // total_out then gives the length to keep.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string RawBzip2(const std::string& data) {
    // Worst-case room for bzip2, one percent plus 600 bytes: 1000 bytes of input get 1610. The
    // call reads `length` as the capacity and overwrites it with the compressed size.
    unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(length, '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()), 9,
                             0, 0);
    out.resize(length);
    return out;
}

std::string BuildRawZip(const std::vector<RawZipEntry>& entries) {
    std::string archive;
    std::string central;
    for (const RawZipEntry& entry : entries) {
        // Taken before this entry's header is appended, because the central directory must point
        // at the start of the local header; the first entry gets 0.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        if (entry.badCrc)
            crc ^= 0xA5A5A5A5u;
        // An explicit method takes precedence over `deflate`, and given `storedData` is never
        // compressed again, not even for method 12.
        const std::string stored = entry.method >= 0 ? (!entry.storedData.empty() ? entry.storedData
                                                        : entry.method == 12      ? RawBzip2(entry.data)
                                                                                  : entry.data)
                                   : entry.deflate   ? RawDeflate(entry.data)
                                                     : entry.data;
        const std::uint16_t method = entry.method >= 0 ? static_cast<std::uint16_t>(entry.method)
                                     : entry.deflate   ? 8
                                                       : 0;
        const std::uint16_t flags = entry.utf8Flag ? 0x0800 : 0;

        std::string header;
        Put32(header, 0x04034b50);
        Put16(header, 20);
        Put16(header, flags);
        Put16(header, method);
        Put16(header, entry.dosTime);
        Put16(header, entry.dosDate);
        Put32(header, crc);
        Put32(header, static_cast<std::uint32_t>(stored.size()));
        Put32(header, static_cast<std::uint32_t>(entry.data.size()));
        Put16(header, static_cast<std::uint32_t>(entry.name.size()));
        Put16(header, 0);
        archive += header;
        archive += entry.name;
        archive += stored;

        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, entry.dosTime);
        Put16(central, entry.dosDate);
        Put32(central, crc);
        Put32(central, static_cast<std::uint32_t>(stored.size()));
        Put32(central, static_cast<std::uint32_t>(entry.data.size()));
        Put16(central, static_cast<std::uint32_t>(entry.name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        // 0x10 is the MS-DOS folder attribute. The empty check comes first because back() on an
        // empty name is undefined.
        Put32(central, !entry.name.empty() && entry.name.back() == '/' ? 0x10 : 0);
        Put32(central, offset);
        central += entry.name;
    }
    // Must be read before the directory is appended, while the archive's size is still the
    // directory's start.
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(archive.size());
    archive += central;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-disk archive.
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(central.size()));
    Put32(archive, centralOffset);
    Put16(archive, 0);
    return archive;
}

bool WriteRawZip(const std::filesystem::path& path, const std::vector<RawZipEntry>& entries) {
    return WriteFileBytes(path, BuildRawZip(entries));
}

}  // namespace testsupport
