// The options of the shared ZIP reader on the same damaged archives: strict
// (what the GDTF write-back asks: a damaged archive is refused), lenient
// (what the MVR import asks: a damaged entry is reported, the others are
// read), and the local-header walk of the GDTF symbol reader.

#include "core/base/zip_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/base/zip_utils.h"
#include "gdtf_test_archives.h"
#include "raw_zip_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::RawZipEntry;

namespace {

// Offset of the central directory of an archive made by BuildRawZip.
std::size_t CentralDirectoryOffset(const std::string& bytes) {
    const std::size_t end = bytes.size() - 22;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + end + 16);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::size_t>(p[3]) << 24);
}

// Overwrites a 32-bit field (at `field` within the record) of the `index`th
// record of the central directory: 20 the stored size, 24 the size.
void SetCentralField(std::string& bytes, int index, std::size_t field, std::uint32_t value) {
    std::size_t at = CentralDirectoryOffset(bytes);
    for (int i = 0; i < index; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        at += 46 + (p[28] | (p[29] << 8)) + (p[30] | (p[31] << 8)) + (p[32] | (p[33] << 8));
    }
    for (int k = 0; k < 4; ++k)
        bytes[at + field + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// A sink that appends the data to `data`.
zip_utils::ZipSink AppendTo(std::string& data) {
    return [&data](const char* bytes, std::size_t size) {
        data.append(bytes, size);
        return true;
    };
}

// "name:how" for every entry, in order: whole, damaged; "refused" once
// strict reading stops.
std::string ReadEveryEntry(const fs::path& path, const zip_utils::ZipReadOptions& options) {
    zip_utils::ZipArchive archive(path, options);
    std::string out;
    if (archive.Refused())
        return "refused";
    for (std::size_t i = 0; i < archive.Entries().size(); ++i) {
        if (!out.empty())
            out += ' ';
        if (archive.Refused()) {
            out += "refused";
            break;
        }
        const zip_utils::ZipEntryRead read = archive.ReadEntry(i, [](const char*, std::size_t) { return true; });
        out += archive.Entries()[i].name + (read == zip_utils::ZipEntryRead::Whole ? ":whole" : ":damaged");
    }
    return out;
}

// The same walk through ZipReader, as the MVR import makes it.
std::string WalkInOrder(const fs::path& path, const zip_utils::ZipReadOptions& options) {
    zip_utils::ZipReader reader(path, options);
    std::string out;
    zip_utils::ZipEntryInfo entry;
    while (reader.Next(entry)) {
        char buffer[100];
        while (reader.Read(buffer, sizeof buffer) > 0) {
        }
        if (!out.empty())
            out += ' ';
        out += entry.name + (reader.EntryDamaged() ? ":damaged" : ":whole");
    }
    return out;
}

}  // namespace

TEST(ZipReadOptions, StrictRefusesLenientSkipsAndTheWalkRecoversOnTheSameDamagedArchives) {
    testsupport::TempDir dir;
    const std::string description = gdtftest::GdtfDescription("Name=\"T\"", "");
    const std::string model(3000, 'm');

    std::string badCrc = testsupport::BuildRawZip(
        {{"description.xml", description}, {"models/body.3ds", model, true, false, true}, {"thumbnail.png", "png"}});
    std::string truncated = testsupport::BuildRawZip(
        {{"description.xml", description}, {"models/body.3ds", model, true}, {"thumbnail.png", "png"}});
    SetCentralField(truncated, 1, 20, 8);  // the stored data ends early
    const std::string whole = testsupport::BuildRawZip(
        {{"description.xml", description}, {"models/body.3ds", model, true}, {"thumbnail.png", "png"}});
    const std::string noDirectory = whole.substr(0, CentralDirectoryOffset(whole));
    const std::string hostile = testsupport::BuildRawZip({{"description.xml", description},
                                                          {"../evil.txt", "1"},
                                                          {"/abs.txt", "2"},
                                                          {"C:\\x.txt", "3"},
                                                          {"a\\..\\..\\b", "4"}});

    struct Case {
        const char* name;
        std::string bytes;
        std::string strict;   // the GDTF write-back's reading
        std::string lenient;  // the MVR import's reading
        std::string walked;   // lenient, walking local headers when the directory is damaged
    } cases[] = {
        {"bad CRC", badCrc, "description.xml:whole models/body.3ds:damaged refused",
         "description.xml:whole models/body.3ds:damaged thumbnail.png:whole",
         "description.xml:whole models/body.3ds:damaged thumbnail.png:whole"},
        {"truncated entry", truncated, "description.xml:whole models/body.3ds:damaged refused",
         "description.xml:whole models/body.3ds:damaged thumbnail.png:whole",
         "description.xml:whole models/body.3ds:damaged thumbnail.png:whole"},
        {"missing central directory", noDirectory, "refused", "",
         "description.xml:whole models/body.3ds:whole thumbnail.png:whole"},
        // Names are no damage: both read them as stored, so that the caller
        // can refuse them (the write-back then fails on the rebuilt names,
        // the import skips them).
        {"hostile names", hostile,
         "description.xml:whole ../evil.txt:whole /abs.txt:whole C:\\x.txt:whole a\\..\\..\\b:whole",
         "description.xml:whole ../evil.txt:whole /abs.txt:whole C:\\x.txt:whole a\\..\\..\\b:whole",
         "description.xml:whole ../evil.txt:whole /abs.txt:whole C:\\x.txt:whole a\\..\\..\\b:whole"},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / (std::string(c.name) + ".zip");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        zip_utils::ZipReadOptions strict;
        strict.damage = zip_utils::ZipDamagePolicy::Strict;
        zip_utils::ZipReadOptions lenient;
        zip_utils::ZipReadOptions walking;
        walking.walkLocalHeadersWhenDirectoryDamaged = true;
        EXPECT_EQ(ReadEveryEntry(path, strict), c.strict) << c.name;
        EXPECT_EQ(ReadEveryEntry(path, lenient), c.lenient) << c.name;
        EXPECT_EQ(WalkInOrder(path, lenient), c.lenient) << c.name;
        EXPECT_EQ(ReadEveryEntry(path, walking), c.walked) << c.name;

        zip_utils::ZipArchive archive(path, strict);
        EXPECT_EQ(archive.DirectoryComplete(), c.strict != "refused") << c.name;
    }
    for (const char* name : {"../evil.txt", "/abs.txt", "C:\\x.txt", "a\\..\\..\\b"})
        EXPECT_TRUE(zip_utils::IsUnsafeArchivePath(name)) << name;
}

TEST(ZipReadOptions, PerEntryCapRefusesOnlyTheEntriesAboveIt) {
    testsupport::TempDir dir;
    const fs::path path = dir / "a.zip";
    ASSERT_TRUE(testsupport::WriteRawZip(
        path, {{"small", "12345"}, {"big", std::string(5000, 'b'), true}, {"small2", "678", true}}));
    zip_utils::ZipReadOptions options;
    options.maxEntryBytes = 1000;
    zip_utils::ZipArchive archive(path, options);
    ASSERT_EQ(archive.Entries().size(), 3u);
    std::string data;
    const zip_utils::ZipSink append = AppendTo(data);
    EXPECT_EQ(archive.ReadEntry(0, append), zip_utils::ZipEntryRead::Whole);
    EXPECT_EQ(archive.ReadEntry(1, append), zip_utils::ZipEntryRead::TooLarge);
    EXPECT_EQ(archive.ReadEntry(2, append), zip_utils::ZipEntryRead::Whole);
    EXPECT_EQ(data, "12345678");
    // A cap smaller than the options' for one read.
    EXPECT_EQ(archive.ReadEntry(0, append, 4), zip_utils::ZipEntryRead::TooLarge);

    // A declared size that lies is caught on the data, as soon as the data
    // runs past it: nothing beyond the declared size is delivered.
    std::string bytes = testsupport::BuildRawZip({{"big", std::string(5000, 'b'), true}});
    SetCentralField(bytes, 0, 24, 10);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "lying.zip", bytes));
    zip_utils::ZipArchive lying(dir / "lying.zip", options);
    data.clear();
    EXPECT_FALSE(lying.ExceedsCaps(0));
    EXPECT_EQ(lying.ReadEntry(0, append), zip_utils::ZipEntryRead::Damaged);
    EXPECT_EQ(lying.LastEntryDamage().kind, zip_utils::ZipDamageKind::SizeMismatch);
    EXPECT_LE(data.size(), 10u);
}

TEST(ZipReadOptions, TheArchiveSizeBoundsItsData) {
    struct Case {
        std::uint64_t archiveBytes;
        std::uint64_t cap;
    };
    const zip_utils::ZipLimits limits;
    const std::uint64_t MiB = 1024 * 1024;
    const Case cases[] = {
        {0, 128 * MiB},                                           // the floor
        {4 * MiB, 800 * MiB},                                     // a 4 MB file: 200 times
        {100 * MiB, 4096 * MiB},                                  // the ceiling
        {std::numeric_limits<std::uint64_t>::max(), 4096 * MiB},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip_utils::TotalBytesCap(limits, c.archiveBytes), c.cap) << c.archiveBytes;

    // A small file whose entries unpack to far more than it is refuses the
    // entry that would pass the bound, and says which bound.
    testsupport::TempDir dir;
    const fs::path path = dir / "dense.zip";
    ASSERT_TRUE(
        testsupport::WriteRawZip(path, {{"a", std::string(600, 'a'), true}, {"b", std::string(5000, 'b'), true}}));
    zip_utils::ZipLimits dense;
    dense.maxExpansion = 2;
    dense.minTotalBytes = 1000;
    zip_utils::ZipArchive archive(path, zip_utils::ZipReadOptions(dense));
    ASSERT_EQ(archive.Entries().size(), 2u);
    EXPECT_EQ(archive.Options().limits.maxTotalBytes, 1000u);
    std::string data;
    EXPECT_EQ(archive.ReadEntry(0, AppendTo(data)), zip_utils::ZipEntryRead::Whole);
    EXPECT_TRUE(archive.ExceedsCaps(1));
    EXPECT_EQ(archive.ReadEntry(1, AppendTo(data)), zip_utils::ZipEntryRead::TooLarge);
    EXPECT_EQ(zip_utils::DescribeZipLimitHit(zip_utils::ZipReader::LimitHit::Bytes, archive.Options().limits),
              "the archive's data exceeds 1000 bytes");
}

TEST(ZipReadOptions, LocalHeaderWalkFindsTheEndOfEntriesWhoseSizesFollowTheirData) {
    // Streamed archives write sizes and CRC in a descriptor after the data
    // (with or without its signature); cut before the central directory.
    using testsupport::Put16;
    using testsupport::Put32;
    const std::string first(2000, 'a');
    const std::string second = "second entry";
    std::string bytes;
    const auto put = [&](const std::string& name, const std::string& data, bool signedDescriptor) {
        const std::string stored = testsupport::RawDeflate(data);
        Put32(bytes, 0x04034b50);
        Put16(bytes, 20);
        Put16(bytes, 0x0008);  // sizes follow the data
        Put16(bytes, 8);
        Put16(bytes, 0);
        Put16(bytes, 0x21);
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put16(bytes, static_cast<std::uint32_t>(name.size()));
        Put16(bytes, 0);
        bytes += name + stored;
        if (signedDescriptor)
            Put32(bytes, 0x08074b50);
        Put32(bytes, static_cast<std::uint32_t>(
                         crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
        Put32(bytes, static_cast<std::uint32_t>(stored.size()));
        Put32(bytes, static_cast<std::uint32_t>(data.size()));
    };
    put("a.txt", first, true);
    put("b.txt", second, false);
    put("c.txt", "third", true);
    bytes.resize(bytes.size() - 3);  // the last descriptor is cut short

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "streamed.zip", bytes));
    zip_utils::ZipReadOptions walking;
    walking.walkLocalHeadersWhenDirectoryDamaged = true;
    zip_utils::ZipArchive archive(dir / "streamed.zip", walking);
    EXPECT_TRUE(archive.ListedFromLocalHeaders());
    ASSERT_EQ(archive.Entries().size(), 3u);
    std::string data;
    const zip_utils::ZipSink append = AppendTo(data);
    EXPECT_EQ(archive.ReadEntry(0, append), zip_utils::ZipEntryRead::Whole);
    EXPECT_EQ(data, first);
    data.clear();
    EXPECT_EQ(archive.ReadEntry(1, append), zip_utils::ZipEntryRead::Whole);
    EXPECT_EQ(data, second);
    data.clear();
    EXPECT_EQ(archive.ReadEntry(2, append), zip_utils::ZipEntryRead::Whole);
    EXPECT_EQ(data, "third");
    // Without the option nothing is listed.
    EXPECT_TRUE(zip_utils::ZipArchive(dir / "streamed.zip").Entries().empty());
}

TEST(ZipEntryDamage, Bzip2EntriesReadWholeAndEveryDamageIsNamed) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "<Channel Offset=\"" + std::to_string(i) + "\"/>\n";
    const std::string payload = testsupport::RawBzip2(text);
    struct Case {
        const char* name;
        RawZipEntry entry;
        std::uint64_t cap;                         // per-entry cap of the read
        std::function<void(std::string&)> damage;  // applied to the archive's bytes
        zip_utils::ZipEntryRead read;
        const char* found;  // DescribeZipEntryDamage of the read
    };
    const auto cutStored = [](std::string& bytes) { SetCentralField(bytes, 0, 20, 40); };
    const auto flipData = [&](std::string& bytes) {
        const std::size_t at = gdtftest::FindEntryDataOffset(bytes, "d.xml") + payload.size() / 2;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    };
    const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"bzip2", {"d.xml", text, false, false, false, 12}, none, {}, zip_utils::ZipEntryRead::Whole, ""},
        {"bzip2, bad CRC",
         {"d.xml", text, false, false, true, 12},
         none,
         {},
         zip_utils::ZipEntryRead::Damaged,
         "CRC-32 mismatch"},
        {"bzip2, stored data cut",
         {"d.xml", text, false, false, false, 12},
         none,
         cutStored,
         zip_utils::ZipEntryRead::Damaged,
         "data cut off"},
        {"bzip2, data changed",
         {"d.xml", text, false, false, false, 12},
         none,
         flipData,
         zip_utils::ZipEntryRead::Damaged,
         "invalid compressed data"},
        {"bzip2 above the per-entry cap",
         {"d.xml", text, false, false, false, 12},
         100,
         {},
         zip_utils::ZipEntryRead::TooLarge,
         ""},
        {"LZMA",
         {"d.xml", text, false, false, false, 14},
         none,
         {},
         zip_utils::ZipEntryRead::Damaged,
         "compression method 14 is not supported"},
        {"deflate, bad CRC",
         {"d.xml", text, true, false, true},
         none,
         {},
         zip_utils::ZipEntryRead::Damaged,
         "CRC-32 mismatch"},
        {"stored, size differs",
         {"d.xml", text},
         none,
         [](std::string& bytes) { SetCentralField(bytes, 0, 24, 9); },
         zip_utils::ZipEntryRead::Damaged,
         "size differs from the directory"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        std::string bytes = testsupport::BuildRawZip({c.entry, {"after.txt", "next"}});
        if (c.damage)
            c.damage(bytes);
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "a.zip", bytes));
        zip_utils::ZipArchive archive(dir / "a.zip");
        ASSERT_EQ(archive.Entries().size(), 2u) << c.name;
        EXPECT_EQ(archive.DirectoryDamage(), "") << c.name;
        std::string data;
        EXPECT_EQ(archive.ReadEntry(0, AppendTo(data), c.cap), c.read) << c.name;
        EXPECT_EQ(zip_utils::DescribeZipEntryDamage(archive.LastEntryDamage()), c.found) << c.name;
        if (c.read == zip_utils::ZipEntryRead::Whole)
            EXPECT_TRUE(data == text) << c.name;
        // The next entry reads whole, and clears what was found.
        data.clear();
        EXPECT_EQ(archive.ReadEntry(1, AppendTo(data)), zip_utils::ZipEntryRead::Whole) << c.name;
        EXPECT_EQ(data, "next") << c.name;
        EXPECT_EQ(archive.LastEntryDamage().kind, zip_utils::ZipDamageKind::None) << c.name;
    }

    // The MVR import's walk reads bzip2 entries through the same decoder.
    ASSERT_TRUE(testsupport::WriteRawZip(dir / "b.zip", {{"d.xml", text, false, false, false, 12}}));
    EXPECT_EQ(WalkInOrder(dir / "b.zip", {}), "d.xml:whole");
    // Local-header walks find where a bzip2 stream of unknown size ends.
    std::string streamed = testsupport::BuildRawZip({{"d.xml", text, false, false, false, 12}});
    streamed[6] = 0x08;  // sizes follow the data ...
    for (int k = 14; k < 26; ++k)
        streamed[k] = 0;                       // ... and are not in the local header
    streamed.resize(30 + 5 + payload.size());  // no descriptor, no directory
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "c.zip", streamed));
    zip_utils::ZipReadOptions walking;
    walking.walkLocalHeadersWhenDirectoryDamaged = true;
    zip_utils::ZipArchive walked(dir / "c.zip", walking);
    ASSERT_EQ(walked.Entries().size(), 1u);
    EXPECT_EQ(walked.Entries()[0].size, text.size());
    std::string data;
    EXPECT_EQ(walked.ReadEntry(0, AppendTo(data)), zip_utils::ZipEntryRead::Whole);
    EXPECT_TRUE(data == text);
}

TEST(ZipEntryDamage, DirectoryDamageSaysWhatWasFound) {
    const std::string whole = testsupport::BuildRawZip({{"a.txt", "first"}, {"b.txt", "second"}});
    std::string fewer = whole;
    // The end record declares three entries where two are listed.
    fewer[whole.size() - 22 + 8] = 3;
    fewer[whole.size() - 22 + 10] = 3;
    const struct {
        const char* name;
        std::string bytes;
        const char* found;
    } cases[] = {
        {"whole", whole, ""},
        {"empty archive", testsupport::BuildRawZip({}), ""},
        {"truncated", whole.substr(0, whole.size() / 2), "no end of central directory record found"},
        {"not a ZIP", "plain text", "no end of central directory record found"},
        {"fewer entries than declared", fewer, "central directory ends after 2 of 3 entries"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "a.zip", c.bytes));
        zip_utils::ZipArchive archive(dir / "a.zip");
        EXPECT_EQ(archive.DirectoryDamage(), c.found) << c.name;
        EXPECT_EQ(archive.DirectoryComplete(), std::string(c.found).empty()) << c.name;
    }
}
