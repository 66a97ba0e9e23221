#pragma once
// The one ZIP reader of the program: it lists an archive's entries from its
// central directory (or, where asked, from its local headers), decodes their
// names, reads their data through core/base/zip_entry_decoder, checks sizes
// and CRC-32 and applies the caps. Every archive reader (MVR import, project
// packages, dictionary bundles, trusses, the GDTF cache, write-back and
// symbol entries) goes through it; what differs between them on purpose is
// chosen with ZipReadOptions.
//
// - Names are taken from the central directory exactly as stored (a leading
//   "/" or a drive prefix is kept, so that it can be refused) and decoded by
//   DecodeZipEntryName (core/base/zip_entry_name.h).
// - An entry is whole when its data decodes to the size and CRC-32 the
//   directory lists; anything else is damage (truncation, bad data, a bad
//   checksum, a method this program cannot read, encryption).
// - Data before the archive (a self-extracting stub) is allowed; ZIP64
//   records are read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zip_utils {

// The caps of one archive read. The entry data of one archive may grow to
// maxExpansion times the archive's size (real packages unpack to less than
// 15 times theirs), at least minTotalBytes and at most maxTotalBytes: a
// small file cannot ask for gigabytes.
struct ZipLimits {
    std::uint64_t maxTotalBytes = 4ull * 1024 * 1024 * 1024;  // 4 GiB of entry data
    std::uint64_t maxEntries = 100000;
    std::uint64_t maxExpansion = 200;
    std::uint64_t minTotalBytes = 128ull * 1024 * 1024;
};

// The entry data an archive of archiveBytes may deliver under these limits.
std::uint64_t TotalBytesCap(const ZipLimits& limits, std::uint64_t archiveBytes);

// What a reader does with a damaged archive.
enum class ZipDamagePolicy {
    // An incomplete central directory gives the entries listed before the
    // damage; a damaged entry is reported and the next one can be read.
    Lenient,
    // Refuses damaged archives: a central directory that cannot be read in
    // full, or lists fewer entries than the archive declares, refuses the
    // whole archive; after the first damaged entry nothing more is read.
    Strict,
};

// Cap on one text member read into memory whole (a scene description, a
// GDTF description, a project's config.json, any JSON or XML member): far
// above what real files hold (the largest scene descriptions and GDTF
// descriptions seen are below 3 MB), far below what exhausts memory once
// parsed.
inline constexpr std::uint64_t kMaxTextEntryBytes = 128ull * 1024 * 1024;

// True for entry names whose data is read into memory whole as text: names
// ending in ".xml" or ".json" (any case).
bool IsTextMemberName(const std::string& name);

// The sentence that refuses such a member: "The entry 'NAME' is larger than
// 128 MiB (SIZE bytes); it is not read."
std::string DescribeOversizedTextMember(const std::string& name, std::uint64_t size);

struct ZipReadOptions {
    ZipReadOptions() = default;
    explicit ZipReadOptions(const ZipLimits& caps) : limits(caps) {}

    ZipLimits limits;
    ZipDamagePolicy damage = ZipDamagePolicy::Lenient;
    // Cap on the data of any one entry, declared or delivered (an entry above
    // it is not read); by default only the caps in `limits` apply.
    std::uint64_t maxEntryBytes = std::numeric_limits<std::uint64_t>::max();
    // When the central directory cannot be read in full, walk the local
    // headers from the start of the file and take the entries of that walk
    // if it finds more: the entries before the damage stay readable.
    bool walkLocalHeadersWhenDirectoryDamaged = false;
};

struct ZipEntryInfo {
    std::string name;  // UTF-8, as stored (see DecodeZipEntryName)
    bool isDirectory = false;
    std::uint64_t size = 0;          // uncompressed size the archive declares
    std::uint64_t storedSize = 0;    // bytes of its stored (compressed) data
    std::uint16_t method = 0;        // compression method
    std::uint16_t flags = 0;         // general-purpose flags
    std::uint32_t crc = 0;           // CRC-32 the archive declares
    std::uint64_t headerOffset = 0;  // of its local header in the file
};

// How reading one entry's data ended.
enum class ZipEntryRead {
    Whole,     // every byte, with the declared size and CRC-32
    Damaged,   // truncated, bad data or checksum, unreadable method
    TooLarge,  // above the per-entry cap or beyond the byte cap
    Stopped,   // the sink asked to stop
};

// What the reader found wrong with an entry whose read ended Damaged.
enum class ZipDamageKind {
    None,
    Refused,        // strict reading had refused the archive before
    NoLocalHeader,  // no local header where the directory points
    Encrypted,
    UnsupportedMethod,  // a compression method this program cannot read
    Truncated,          // the stored data ends before the entry's data does
    BadData,            // the stored data is not valid for its method
    SizeMismatch,       // the data ends at another size than declared
    CrcMismatch,
};

struct ZipEntryDamage {
    ZipDamageKind kind = ZipDamageKind::None;
    std::uint16_t method = 0;  // the entry's compression method
};

// A short text of what was found, e.g. "compression method 14 is not
// supported" or "data cut off"; empty for ZipDamageKind::None.
std::string DescribeZipEntryDamage(const ZipEntryDamage& damage);

// Receives an entry's data block by block; false stops the read.
using ZipSink = std::function<bool(const char* data, std::size_t size)>;

class ZipArchive {
public:
    explicit ZipArchive(const std::filesystem::path& archive, ZipReadOptions options = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False when the file could not be opened as a regular file. A file that
    // is no ZIP opens and lists no entries.
    bool IsOpen() const;
    const ZipReadOptions& Options() const;
    // The entries in archive order; listing stops one entry above the cap on
    // entries.
    const std::vector<ZipEntryInfo>& Entries() const;
    // The central directory was found and listed to its end with as many
    // entries as the archive declares.
    bool DirectoryComplete() const;
    // Why the central directory could not be listed to its end (for example
    // "no end of central directory record found"); empty when it could.
    const std::string& DirectoryDamage() const;
    // The entries come from a walk of the local headers.
    bool ListedFromLocalHeaders() const;
    // The entry count the archive declares; 0 when no directory was found.
    std::uint64_t DeclaredEntries() const;
    // More entries (listed or declared) than the cap allows.
    bool TooManyEntries() const;
    // Strict reading found damage: nothing (more) is read.
    bool Refused() const;
    // The declared size of entry `index` is above `maxEntryBytes` (or the
    // options' per-entry cap) or beyond what remains of the byte cap.
    bool ExceedsCaps(std::size_t index) const;
    bool ExceedsCaps(std::size_t index, std::uint64_t maxEntryBytes) const;
    // What the last entry read (ReadEntry or an EntryStream) that ended
    // Damaged found; kind None when the last read did not end Damaged.
    const ZipEntryDamage& LastEntryDamage() const;
    // Entry data delivered so far (counted against the byte cap).
    std::uint64_t BytesDelivered() const;
    // Counts `bytes` read by another reader of the same file against the byte
    // cap, as if this one had delivered them.
    void CountDelivered(std::uint64_t bytes);

    // Streams the data of entry `index` to `sink`, checking caps, size and
    // CRC-32 as it goes. Data read before damage has been delivered.
    ZipEntryRead ReadEntry(std::size_t index, const ZipSink& sink);
    ZipEntryRead ReadEntry(std::size_t index, const ZipSink& sink, std::uint64_t maxEntryBytes);

    // The data of one entry, pulled in blocks (for readers that hand the
    // data on piecewise).
    class EntryStream {
    public:
        ~EntryStream();
        // Up to `size` bytes; 0 at the end of the data, on damage or at a cap
        // (Result tells which, once Read returned 0).
        std::size_t Read(char* buffer, std::size_t size);
        // Running until Read returned 0; then Whole, Damaged or TooLarge.
        bool Ended() const;
        ZipEntryRead Result() const;
        // What was found when Result() is Damaged.
        const ZipEntryDamage& Damage() const;

    private:
        friend class ZipArchive;
        struct State;
        explicit EntryStream(std::unique_ptr<State> state);
        std::unique_ptr<State> state_;
    };
    // Opens entry `index` for reading with the per-entry cap `maxEntryBytes`.
    // A stream that ends at once as Damaged when its local header cannot be
    // read, the method is unknown or the archive was refused.
    std::unique_ptr<EntryStream> OpenEntry(std::size_t index, std::uint64_t maxEntryBytes);
    std::unique_ptr<EntryStream> OpenEntry(std::size_t index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when the file starts with a ZIP signature (a local header, an empty
// archive's end record, or a spanning marker).
bool HasZipSignature(const std::filesystem::path& path);

// True when the file starts with "PK", the two bytes every ZIP record
// starts with (the loose test of files recognised by their content).
bool StartsWithZipMagic(const std::filesystem::path& path);

}  // namespace zip_utils
