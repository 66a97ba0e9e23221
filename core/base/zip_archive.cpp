/*
 * Reads ZIP archives through one file descriptor, within limits on entries and bytes. The
 * constructor lists the central directory and, if that is damaged and the options allow it, walks
 * the local headers instead. OpenEntry finds an entry's data through its local header and pairs a
 * decoder with the stored bytes; Read checks each block against the declared size and the caps
 * before handing it out, and the CRC-32 at the end. Streams share the archive's descriptor, byte
 * total and refusal flag, so the archive must outlive them.
 */
#include "core/base/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "core/base/zip_entry_decoder.h"
#include "core/base/zip_entry_name.h"

namespace zip_utils {
namespace {

// Signatures as Le32 reads them: the bytes "P", "K", 3, 4 give 0x04034b50.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50u;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50u;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50u;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50u;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50u;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50u;
// Sizes of the fixed parts only; names, extra fields and comments of variable length come after
// them.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;
constexpr std::size_t kCopyBlock = 64 * 1024;

// Little-endian values are put together byte by byte, so neither the alignment of `p` nor the byte
// order of the machine matters. The caller checks that the bytes exist.
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Reads exactly `size` bytes or fails. pread takes its own offset, so the listing and several open
// streams can use one descriptor without moving a shared file position.
bool ReadAt(int fd, std::uint64_t fileSize, std::uint64_t offset, std::size_t size, std::string& out) {
    // Written as a subtraction because offset + size could overflow with offsets taken from the
    // file. With 100 bytes, offset 90 and size 20, 20 > 10 refuses the read.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out.assign(size, '\0');
    std::size_t done = 0;
    // pread may deliver less than asked for, so the loop goes on from where it stopped.
    while (done < size) {
        const ssize_t got = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ends earlier than its recorded size, for example because it was
        // shortened after opening.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool EndsWithSeparator(const std::string& name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// Sizes and offset that a ZIP64 extra field holds for the 32-bit fields
// that are saturated, in the order the format gives them.
void ApplyZip64Extra(const unsigned char* extra, std::size_t length, std::uint64_t& size, std::uint64_t& storedSize,
                     std::uint64_t* offset) {
    std::size_t e = 0;
    while (e + 4 <= length) {
        const std::uint16_t id = Le16(extra + e);
        const std::uint16_t len = Le16(extra + e + 2);
        // A field that claims more bytes than are left ends the search, and the values stay as
        // they were.
        if (e + 4 + len > length)
            return;
        if (id == 0x0001) {
            std::size_t f = e + 4;
            const std::size_t end = f + len;
            // Only saturated values take up room in the field, so `f` moves on only when one is
            // read. With a normal `size` and a saturated `storedSize`, the first eight bytes
            // belong to `storedSize`.
            if (size == 0xFFFFFFFFu && f + 8 <= end) {
                size = Le64(extra + f);
                f += 8;
            }
            if (storedSize == 0xFFFFFFFFu && f + 8 <= end) {
                storedSize = Le64(extra + f);
                f += 8;
            }
            if (offset && *offset == 0xFFFFFFFFu && f + 8 <= end)
                *offset = Le64(extra + f);
            return;
        }
        e += 4 + len;
    }
}

// Tells whether the ZIP64 field is present at all, whatever it holds; the walk over local headers
// needs this to choose the width of a data descriptor.
bool HasZip64Extra(const unsigned char* extra, std::size_t length) {
    for (std::size_t e = 0; e + 4 <= length; e += 4 + Le16(extra + e + 2)) {
        if (Le16(extra + e) == 0x0001)
            return true;
    }
    return false;
}

// Result of reading the directory. An incomplete listing keeps the entries read so far, and
// `declared` may then be larger than their number.
struct Listing {
    std::vector<ZipEntryInfo> entries;
    std::uint64_t declared = 0;
    bool complete = false;
    std::string damage;  // why the listing is incomplete
};

// Lists the central directory: at most `ceiling` entries, stopping at the
// first record that cannot be read (the listing is then incomplete).
Listing ListCentralDirectory(int fd, std::uint64_t fileSize, std::uint64_t ceiling) {
    Listing listing;
    listing.damage = "no end of central directory record found";
    if (fileSize < kEndRecordSize)
        return listing;
    // The archive comment after the end record has a 16-bit length, so the record starts within
    // the last 22 + 65535 = 65557 bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndRecordSize + 65535);
    std::string tail;
    if (!ReadAt(fd, fileSize, fileSize - tailSize, static_cast<std::size_t>(tailSize), tail))
        return listing;
    const unsigned char* t = Bytes(tail);
    std::size_t eocd = std::string::npos;
    // Searches backwards from the last place where a whole record fits, so the match nearest the
    // end wins. In a file of 22 bytes only position 0 is tried.
    for (std::size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
        if (Le32(t + i) == kEndRecordSignature) {
            eocd = i;
            break;
        }
    }
    if (eocd == std::string::npos)
        return listing;
    std::uint64_t count = Le16(t + eocd + 10);
    std::uint64_t cdSize = Le32(t + eocd + 12);
    std::uint64_t cdOffset = Le32(t + eocd + 16);
    // The directory ends where the (ZIP64) end record begins.
    std::uint64_t directoryEnd = fileSize - tailSize + eocd;
    // A saturated field points to the ZIP64 end record, whose position stands in the 20-byte
    // locator right before the end record. If that record does not read, the smaller fields stay
    // in use.
    if ((count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) && eocd >= 20 &&
        Le32(t + eocd - 20) == kZip64LocatorSignature) {
        const std::uint64_t zip64Offset = Le64(t + eocd - 20 + 8);
        std::string record;
        if (ReadAt(fd, fileSize, zip64Offset, 56, record) && Le32(Bytes(record)) == kZip64EndRecordSignature) {
            const unsigned char* r = Bytes(record);
            count = Le64(r + 32);
            cdSize = Le64(r + 40);
            cdOffset = Le64(r + 48);
            directoryEnd = zip64Offset;
        }
    }
    // Set before the directory is read, so that TooManyEntries can judge the declared count even
    // when the listing fails.
    listing.declared = count;
    if (count == 0) {
        listing.complete = true;
        listing.damage.clear();
        return listing;
    }
    listing.damage = "central directory not found where the end record points";
    // The directory is where the end record says, or, with data before the
    // archive (a self-extracting stub), right before the end record: then
    // every stored offset is shifted by that data.
    std::uint64_t shift = 0;
    std::string signature;
    // The offset is believed only when a central header really starts there.
    if (!(ReadAt(fd, fileSize, cdOffset, 4, signature) && Le32(Bytes(signature)) == kCentralHeaderSignature)) {
        if (cdSize > directoryEnd)
            return listing;
        const std::uint64_t actual = directoryEnd - cdSize;
        if (!(ReadAt(fd, fileSize, actual, 4, signature) && Le32(Bytes(signature)) == kCentralHeaderSignature))
            return listing;
        // With 1000 bytes in front, a stored offset of 5000 and a directory found at 6000, the
        // shift is 1000, and an entry stored at offset 0 is looked up at 1000. The minimum keeps
        // the unsigned difference from wrapping.
        shift = actual - std::min(actual, cdOffset);
        cdOffset = actual;
    }
    // A directory cut off by the end of the file is read as far as it goes.
    const std::uint64_t available = std::min(cdSize, fileSize - cdOffset);
    std::string cd;
    if (!ReadAt(fd, fileSize, cdOffset, static_cast<std::size_t>(available), cd))
        return listing;
    // Ends the listing early but keeps the entries already read; `complete` stays false.
    const auto cutAfter = [&listing, count]() {
        listing.damage = "central directory ends after " + std::to_string(listing.entries.size()) + " of " +
                         std::to_string(count) + " entries";
        return listing;
    };
    const unsigned char* c = Bytes(cd);
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Tested before the next record is parsed, so a directory with exactly `ceiling` entries
        // still counts as complete.
        if (listing.entries.size() >= ceiling) {
            listing.damage = "more entries than allowed";
            return listing;
        }
        // The fixed part must fit before any of its fields are read, as the three lengths come
        // from it.
        if (pos + kCentralHeaderSize > cd.size() || Le32(c + pos) != kCentralHeaderSignature)
            return cutAfter();
        const std::size_t nameLen = Le16(c + pos + 28);
        const std::size_t extraLen = Le16(c + pos + 30);
        const std::size_t commentLen = Le16(c + pos + 32);
        // The whole record, comment included, must lie inside the directory before the name and
        // the extra field are touched.
        if (pos + kCentralHeaderSize + nameLen + extraLen + commentLen > cd.size())
            return cutAfter();
        ZipEntryInfo entry;
        entry.flags = Le16(c + pos + 8);
        entry.method = Le16(c + pos + 10);
        entry.crc = Le32(c + pos + 16);
        entry.storedSize = Le32(c + pos + 20);
        entry.size = Le32(c + pos + 24);
        const std::uint32_t attributes = Le32(c + pos + 38);
        std::uint64_t offset = Le32(c + pos + 42);
        // Has to see the raw 32-bit values, as 0xFFFFFFFF is what marks a saturated field. The
        // shift is therefore added only afterwards.
        ApplyZip64Extra(c + pos + kCentralHeaderSize + nameLen, extraLen, entry.size, entry.storedSize, &offset);
        entry.headerOffset = offset + shift;
        const std::string_view raw(cd.data() + pos + kCentralHeaderSize, nameLen);
        entry.name = DecodeZipEntryName(raw, (entry.flags & kFlagUtf8Name) != 0);
        // Either sign is enough: the DOS directory attribute or a name that ends in a separator.
        entry.isDirectory = (attributes & kDosDirectoryAttribute) != 0 || EndsWithSeparator(entry.name);
        listing.entries.push_back(std::move(entry));
        pos += kCentralHeaderSize + nameLen + extraLen + commentLen;
    }
    listing.complete = true;
    listing.damage.clear();
    return listing;
}

// Where the data of the entry whose local header lies at `headerOffset`
// begins; nothing when there is no readable local header.
std::optional<std::uint64_t> DataOffset(int fd, std::uint64_t fileSize, std::uint64_t headerOffset) {
    std::string header;
    if (!ReadAt(fd, fileSize, headerOffset, kLocalHeaderSize, header) || Le32(Bytes(header)) != kLocalHeaderSignature)
        return std::nullopt;
    // The lengths come from the local header, since its extra field may differ in length from the
    // one in the directory. A header at 100 with a name of 8 bytes and no extra field puts the
    // data at 138.
    return headerOffset + kLocalHeaderSize + Le16(Bytes(header) + 26) + Le16(Bytes(header) + 28);
}

// Decodes data of unknown stored size from `dataOffset` on, to learn where
// it ends, its size and its CRC-32. False when the data does not end.
bool MeasureData(int fd, std::uint16_t method, std::uint64_t dataOffset, std::uint64_t& storedSize, std::uint64_t& size,
                 std::uint32_t& crc) {
    std::unique_ptr<ZipMethodDecoder> decoder = MakeZipMethodDecoder(method);
    if (!decoder)
        return false;
    ZipStoredBytes input(fd, dataOffset, 0, false);
    std::vector<char> buffer(kCopyBlock);
    uLong sum = crc32(0L, Z_NULL, 0);
    // Counts up even when the data turns out not to end; `storedSize` and `crc` are set only on
    // success.
    size = 0;
    for (std::size_t got; (got = decoder->Decode(input, buffer.data(), buffer.size())) > 0;) {
        sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        size += got;
    }
    // Decode also gives 0 on damage, so the state has to tell a proper end from a failure.
    if (decoder->State() != ZipDecodeState::End)
        return false;
    storedSize = decoder->StoredBytesUsed(input);
    crc = static_cast<std::uint32_t>(sum);
    return true;
}

// Walks the local headers from the start of the file, one entry after the
// other, until one cannot be read: at most `ceiling` entries.
std::vector<ZipEntryInfo> WalkLocalHeaders(int fd, std::uint64_t fileSize, std::uint64_t ceiling) {
    std::vector<ZipEntryInfo> entries;
    std::uint64_t pos = 0;
    std::string header;
    std::string bytes;
    while (entries.size() < ceiling) {
        // In an intact archive the walk ends here, when it meets the central directory's signature
        // in place of another local header.
        if (!ReadAt(fd, fileSize, pos, kLocalHeaderSize, header) || Le32(Bytes(header)) != kLocalHeaderSignature)
            break;
        const unsigned char* h = Bytes(header);
        ZipEntryInfo entry;
        entry.flags = Le16(h + 6);
        entry.method = Le16(h + 8);
        entry.crc = Le32(h + 14);
        entry.storedSize = Le32(h + 18);
        entry.size = Le32(h + 22);
        entry.headerOffset = pos;
        const std::size_t nameLen = Le16(h + 26);
        const std::size_t extraLen = Le16(h + 28);
        // Name and extra field are fetched in one read; the extra field starts at `nameLen` within
        // `bytes`.
        if (!ReadAt(fd, fileSize, pos + kLocalHeaderSize, nameLen + extraLen, bytes))
            break;
        entry.name = DecodeZipEntryName(std::string_view(bytes.data(), nameLen), (entry.flags & kFlagUtf8Name) != 0);
        entry.isDirectory = EndsWithSeparator(entry.name);
        // A local header has no offset field, hence the null pointer.
        ApplyZip64Extra(Bytes(bytes) + nameLen, extraLen, entry.size, entry.storedSize, nullptr);
        const bool zip64 = HasZip64Extra(Bytes(bytes) + nameLen, extraLen);
        // A header at 0 with a name of 5 bytes and no extra field puts the data at 35.
        const std::uint64_t dataOffset = pos + kLocalHeaderSize + nameLen + extraLen;
        const bool descriptor = (entry.flags & kFlagDataDescriptor) != 0;
        // A stored size that the header does give is used as it is; decoding is needed only when
        // it is zero.
        if (descriptor && entry.storedSize == 0) {
            // The sizes follow the data: find its end by decoding it.
            std::string next;
            // Stored data has no end mark of its own. If a known signature follows at once, the
            // entry is taken as empty and its stored size of zero is right.
            const bool emptyStored =
                entry.method == 0 && ReadAt(fd, fileSize, dataOffset, 4, next) &&
                (Le32(Bytes(next)) == kDescriptorSignature || Le32(Bytes(next)) == kLocalHeaderSignature ||
                 Le32(Bytes(next)) == kCentralHeaderSignature);
            // Without the end of the data the next header cannot be found, so this entry is the
            // last one listed.
            if (!emptyStored && !(ZipMethodMarksItsEnd(entry.method) &&
                                  MeasureData(fd, entry.method, dataOffset, entry.storedSize, entry.size, entry.crc))) {
                entries.push_back(std::move(entry));  // readable up to the damage
                break;
            }
        }
        std::uint64_t next = dataOffset + entry.storedSize;
        if (next > fileSize) {
            // Kept although the file ends too early: its first part may still be read, but no
            // header can follow.
            entries.push_back(std::move(entry));
            break;
        }
        if (descriptor) {
            // A descriptor with or without its signature, with 64-bit sizes
            // for ZIP64 entries; one that does not match what was found is
            // not there.
            std::string d;
            // The signature is optional, so the fields start either 4 bytes further on or right at
            // the end of the data.
            const bool withSignature = ReadAt(fd, fileSize, next, 4, d) && Le32(Bytes(d)) == kDescriptorSignature;
            const std::uint64_t at = withSignature ? next + 4 : next;
            // The ZIP64 form is 4 + 8 + 8 = 20 bytes, the short one 4 + 4 + 4 = 12. The stored
            // size is compared to recognize a descriptor. If neither form matches, `next` stays at
            // the end of the data, and a signature there is not skipped either.
            if (zip64 && ReadAt(fd, fileSize, at, 20, d) && Le64(Bytes(d) + 4) == entry.storedSize) {
                // The writer's own CRC-32 and size replace the header's or the measured ones, so a
                // later read checks the data against them.
                entry.crc = Le32(Bytes(d));
                entry.size = Le64(Bytes(d) + 12);
                next = at + 20;
            } else if (ReadAt(fd, fileSize, at, 12, d) && Le32(Bytes(d) + 4) == entry.storedSize) {
                entry.crc = Le32(Bytes(d));
                entry.size = Le32(Bytes(d) + 8);
                next = at + 12;
            }
        }
        // Pushed only after the descriptor is read, because the entry is moved from here and its
        // values must be final.
        entries.push_back(std::move(entry));
        pos = next;
    }
    return entries;
}

}  // namespace

// State of one archive. It owns the descriptor and closes it on destruction; streams keep a plain
// pointer to it.
struct ZipArchive::Impl {
    ZipReadOptions options;
    int fd = -1;
    std::uint64_t fileSize = 0;
    std::vector<ZipEntryInfo> entries;
    // The count the end record claims, which need not equal entries.size().
    std::uint64_t declared = 0;
    bool complete = false;
    bool fromLocalHeaders = false;
    // Once set it is never cleared: OpenEntry then gives only streams that have already ended.
    bool refused = false;
    // Bytes handed out over all entries, not per entry; reading an entry twice counts twice.
    std::uint64_t delivered = 0;
    // Stays set when the local headers supplied the entries, so the reason for the fallback can
    // still be told.
    std::string directoryDamage;
    // Replaced whenever a stream ends; a stream that ends whole resets it to no damage.
    ZipEntryDamage lastDamage;

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }

    bool Strict() const { return options.damage == ZipDamagePolicy::Strict; }
};

// State of one open entry. Until `ended` is set, `decoder` and `input` both exist; afterwards the
// decoder is gone and Read must not use it.
struct ZipArchive::EntryStream::State {
    ZipArchive::Impl* archive = nullptr;
    // A copy of the listed entry, whose size and CRC-32 are what the decoded data must match.
    ZipEntryInfo entry;
    std::uint64_t cap = 0;
    std::unique_ptr<ZipMethodDecoder> decoder;
    std::optional<ZipStoredBytes> input;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t produced = 0;
    bool ended = false;
    // Means something only once `ended` is set; until then it is just the starting value.
    ZipEntryRead result = ZipEntryRead::Whole;
    ZipEntryDamage damage;

    // The one way a stream finishes. It records the result, frees the decoder and reports the
    // damage to the archive as well; under the strict policy, damage here makes the archive refuse
    // every entry opened later.
    void End(ZipEntryRead how, ZipDamageKind kind = ZipDamageKind::None) {
        ended = true;
        result = how;
        decoder.reset();
        // A kind is kept only for damage, so an entry that is too large reports none.
        damage = ZipEntryDamage{how == ZipEntryRead::Damaged ? kind : ZipDamageKind::None, entry.method};
        archive->lastDamage = damage;
        if (how == ZipEntryRead::Damaged && archive->Strict())
            archive->refused = true;
    }
};

// The archive's size times the allowed expansion, raised to the minimum and cut to the maximum.
// With expansion 10, minimum 100 and maximum 1000, archives of 5, 50 and 200 bytes get 100, 500
// and 1000.
std::uint64_t TotalBytesCap(const ZipLimits& limits, std::uint64_t archiveBytes) {
    // The division tests for overflow before multiplying; a product that would not fit becomes the
    // largest value.
    const std::uint64_t grown = limits.maxExpansion == 0 ? 0
                                : archiveBytes > std::numeric_limits<std::uint64_t>::max() / limits.maxExpansion
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : archiveBytes * limits.maxExpansion;
    return std::min(limits.maxTotalBytes, std::max(limits.minTotalBytes, grown));
}

// If the file cannot be opened or is not a regular file, the descriptor stays -1, IsOpen() is
// false and there are no entries.
ZipArchive::ZipArchive(const std::filesystem::path& archive, ZipReadOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);  // a folder opens for reading too, but is no archive
        return;
    }
    // From here on Impl closes the descriptor, also when a later step throws.
    impl_->fd = fd;
    impl_->fileSize = static_cast<std::uint64_t>(info.st_size);
    // Replaces the caller's limit with the one worked out for this file, so Options() returns the
    // cap that reads really use.
    impl_->options.limits.maxTotalBytes = TotalBytesCap(options.limits, impl_->fileSize);
    const std::uint64_t cap = options.limits.maxEntries;
    // One entry more than allowed is listed, so that TooManyEntries can see the excess without
    // listing a huge directory. The test keeps the largest value from wrapping to 0.
    const std::uint64_t ceiling = cap < std::numeric_limits<std::uint64_t>::max() ? cap + 1 : cap;
    Listing listing = ListCentralDirectory(fd, impl_->fileSize, ceiling);
    impl_->entries = std::move(listing.entries);
    impl_->declared = listing.declared;
    impl_->complete = listing.complete;
    impl_->directoryDamage = std::move(listing.damage);
    if (!impl_->complete && options.walkLocalHeadersWhenDirectoryDamaged) {
        std::vector<ZipEntryInfo> walked = WalkLocalHeaders(fd, impl_->fileSize, ceiling);
        // The walk wins only when it finds more entries; on a tie the directory's list stays, as
        // it also carries attributes.
        if (walked.size() > impl_->entries.size()) {
            impl_->entries = std::move(walked);
            impl_->fromLocalHeaders = true;
        }
    }
    // `complete` speaks of the directory alone, so the strict policy refuses the archive even if
    // the walk found entries.
    impl_->refused = impl_->Strict() && !impl_->complete;
}

// Defined here because the unique_ptr needs the complete Impl to destroy it.
ZipArchive::~ZipArchive() = default;

bool ZipArchive::IsOpen() const { return impl_->fd >= 0; }
const ZipReadOptions& ZipArchive::Options() const { return impl_->options; }
const std::vector<ZipEntryInfo>& ZipArchive::Entries() const { return impl_->entries; }
bool ZipArchive::DirectoryComplete() const { return impl_->complete; }
bool ZipArchive::ListedFromLocalHeaders() const { return impl_->fromLocalHeaders; }
std::uint64_t ZipArchive::DeclaredEntries() const { return impl_->declared; }
bool ZipArchive::Refused() const { return impl_->refused; }
const std::string& ZipArchive::DirectoryDamage() const { return impl_->directoryDamage; }
const ZipEntryDamage& ZipArchive::LastEntryDamage() const { return impl_->lastDamage; }
std::uint64_t ZipArchive::BytesDelivered() const { return impl_->delivered; }
// Adds to the total that Read checks, so it reduces what later reads may still deliver.
void ZipArchive::CountDelivered(std::uint64_t bytes) { impl_->delivered += bytes; }

bool ZipArchive::TooManyEntries() const {
    const std::uint64_t cap = impl_->options.limits.maxEntries;
    // The declared count matters too, as a listing cut short may hold fewer entries than the
    // archive claims.
    return impl_->entries.size() > cap || impl_->declared > cap;
}

bool ZipArchive::ExceedsCaps(std::size_t index) const { return ExceedsCaps(index, impl_->options.maxEntryBytes); }

// Judges by the declared size alone, without reading data. A caller's cap can only tighten the one
// in the options. An index out of range throws, as it does in OpenEntry.
bool ZipArchive::ExceedsCaps(std::size_t index, std::uint64_t maxEntryBytes) const {
    const std::uint64_t size = impl_->entries.at(index).size;
    const std::uint64_t total = impl_->options.limits.maxTotalBytes;
    // Subtracting from the total cannot overflow: with 900 of 1000 bytes delivered, 100 are left
    // and a size of 200 is too large.
    return size > std::min(maxEntryBytes, impl_->options.maxEntryBytes) ||
           size > total - std::min(impl_->delivered, total);
}

std::unique_ptr<ZipArchive::EntryStream> ZipArchive::OpenEntry(std::size_t index) {
    return OpenEntry(index, impl_->options.maxEntryBytes);
}

// Never returns null: an entry that cannot be read gives a stream that has already ended, with the
// reason in Damage().
std::unique_ptr<ZipArchive::EntryStream> ZipArchive::OpenEntry(std::size_t index, std::uint64_t maxEntryBytes) {
    auto state = std::make_unique<EntryStream::State>();
    state->archive = impl_.get();
    state->entry = impl_->entries.at(index);
    state->cap = std::min(maxEntryBytes, impl_->options.maxEntryBytes);
    const std::optional<std::uint64_t> dataOffset =
        impl_->refused ? std::nullopt : DataOffset(impl_->fd, impl_->fileSize, state->entry.headerOffset);
    // Encrypted data gets no decoder, which leads to its own kind of damage below.
    if (dataOffset && (state->entry.flags & kFlagEncrypted) == 0)
        state->decoder = MakeZipMethodDecoder(state->entry.method);
    // Refusal is tested before the missing offset, because a refused archive leaves the offset
    // empty as well.
    if (state->decoder)
        state->input.emplace(impl_->fd, *dataOffset, state->entry.storedSize);
    else if (impl_->refused)
        state->End(ZipEntryRead::Damaged, ZipDamageKind::Refused);
    else if (!dataOffset)
        state->End(ZipEntryRead::Damaged, ZipDamageKind::NoLocalHeader);
    else if ((state->entry.flags & kFlagEncrypted) != 0)
        state->End(ZipEntryRead::Damaged, ZipDamageKind::Encrypted);
    else
        state->End(ZipEntryRead::Damaged, ZipDamageKind::UnsupportedMethod);
    return std::unique_ptr<EntryStream>(new EntryStream(std::move(state)));
}

namespace {

// What an entry that ran past its declared size turns out to be: decodes on,
// up to 1 MiB, into a scratch buffer; damage the decoder finds by then is
// named, else the size is wrong.
ZipDamageKind DamageOfOverrun(ZipMethodDecoder& decoder, ZipStoredBytes& input) {
    constexpr std::uint64_t kLookAhead = 1024 * 1024;
    std::vector<char> scratch(64 * 1024);
    // Stops after 1 MiB even if the data goes on; both that and a proper end are reported as a
    // wrong size.
    for (std::uint64_t seen = 0; seen < kLookAhead;) {
        const std::size_t got = decoder.Decode(input, scratch.data(), scratch.size());
        if (got == 0) {
            const ZipDecodeState decoded = decoder.State();
            if (decoded == ZipDecodeState::Truncated)
                return ZipDamageKind::Truncated;
            if (decoded != ZipDecodeState::End)
                return ZipDamageKind::BadData;
            break;
        }
        seen += got;
    }
    return ZipDamageKind::SizeMismatch;
}

}  // namespace

ZipArchive::EntryStream::EntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::EntryStream::~EntryStream() = default;
bool ZipArchive::EntryStream::Ended() const { return state_->ended; }
ZipEntryRead ZipArchive::EntryStream::Result() const { return state_->result; }
const ZipEntryDamage& ZipArchive::EntryStream::Damage() const { return state_->damage; }

// Returns 0 once the entry has ended, and Result() then tells how. The CRC-32 is compared only at
// that point, so blocks already handed out may still turn out to belong to a damaged entry.
std::size_t ZipArchive::EntryStream::Read(char* buffer, std::size_t size) {
    State& s = *state_;
    if (s.ended || size == 0)
        return 0;
    const std::size_t got = s.decoder->Decode(*s.input, buffer, size);
    if (got == 0) {
        // The first check that fails names the damage. Size comes before CRC-32, since data that
        // ends too early would usually fail both.
        const ZipDecodeState decoded = s.decoder->State();
        if (decoded == ZipDecodeState::Truncated)
            s.End(ZipEntryRead::Damaged, ZipDamageKind::Truncated);
        else if (decoded != ZipDecodeState::End)
            s.End(ZipEntryRead::Damaged, ZipDamageKind::BadData);
        else if (s.produced != s.entry.size)
            s.End(ZipEntryRead::Damaged, ZipDamageKind::SizeMismatch);
        else if (static_cast<std::uint32_t>(s.crc) != s.entry.crc)
            s.End(ZipEntryRead::Damaged, ZipDamageKind::CrcMismatch);
        else
            s.End(ZipEntryRead::Whole);
        return 0;
    }
    // Data beyond the declared size is damage, found as soon as it arrives:
    // none of it is delivered, and an entry that claims a few bytes and
    // inflates to gigabytes is never inflated far. A little more is decoded
    // (and dropped) so that damage the decoder finds a block later (a bzip2
    // block is checked at its end) is named as what it is.
    if (got > s.entry.size - std::min(s.produced, s.entry.size)) {
        // The look-ahead runs while the arguments are evaluated, before End frees the decoder it
        // uses.
        s.End(ZipEntryRead::Damaged, DamageOfOverrun(*s.decoder, *s.input));
        return 0;
    }
    const std::uint64_t total = s.archive->options.limits.maxTotalBytes;
    // A block that crosses a cap is dropped whole: with a cap of 100 and 80 bytes produced, a
    // block of 30 ends the entry and none of it counts.
    if (got > s.cap - std::min(s.produced, s.cap) || got > total - std::min(s.archive->delivered, total)) {
        s.End(ZipEntryRead::TooLarge);
        return 0;
    }
    // Only blocks that passed all checks enter the CRC-32 and the counters, which keeps them equal
    // to what the caller received.
    s.crc = crc32(s.crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
    s.produced += got;
    s.archive->delivered += got;
    return got;
}

ZipEntryRead ZipArchive::ReadEntry(std::size_t index, const ZipSink& sink) {
    return ReadEntry(index, sink, impl_->options.maxEntryBytes);
}

ZipEntryRead ZipArchive::ReadEntry(std::size_t index, const ZipSink& sink, std::uint64_t maxEntryBytes) {
    // Turns away an entry by its declared size before anything is opened; Read catches one that
    // holds more than it declares.
    if (ExceedsCaps(index, maxEntryBytes))
        return ZipEntryRead::TooLarge;
    const std::unique_ptr<EntryStream> stream = OpenEntry(index, maxEntryBytes);
    std::vector<char> buffer(kCopyBlock);
    for (std::size_t got; (got = stream->Read(buffer.data(), buffer.size())) > 0;) {
        // A sink that returns false ends the read early, so neither the full size nor the CRC-32
        // is checked.
        if (!sink(buffer.data(), got))
            return ZipEntryRead::Stopped;
    }
    return stream->Result();
}

// Compares the end of the name, taking only "A" to "Z" as equal to their small letters: "DATA.XML"
// matches, and so does a bare ".xml".
bool IsTextMemberName(const std::string& name) {
    const auto endsWith = [&name](std::string_view suffix) {
        if (name.size() < suffix.size())
            return false;
        for (std::size_t i = 0; i < suffix.size(); ++i) {
            const char c = name[name.size() - suffix.size() + i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i])
                return false;
        }
        return true;
    };
    return endsWith(".xml") || endsWith(".json");
}

// The limit is given in whole MiB, the entry's own size in exact bytes.
std::string DescribeOversizedTextMember(const std::string& name, std::uint64_t size) {
    return "The entry '" + name + "' is larger than " + std::to_string(kMaxTextEntryBytes / (1024 * 1024)) + " MiB (" +
           std::to_string(size) + " bytes); it is not read.";
}

std::string DescribeZipEntryDamage(const ZipEntryDamage& damage) {
    // Without a default case, compilers can warn about a kind that is not handled; the return at
    // the end covers values outside the enumeration.
    switch (damage.kind) {
    case ZipDamageKind::None:
        return {};
    case ZipDamageKind::Refused:
        return "archive refused after earlier damage";
    case ZipDamageKind::NoLocalHeader:
        return "no local header";
    case ZipDamageKind::Encrypted:
        return "encrypted";
    case ZipDamageKind::UnsupportedMethod:
        return "compression method " + std::to_string(damage.method) + " is not supported";
    case ZipDamageKind::Truncated:
        return "data cut off";
    case ZipDamageKind::BadData:
        return "invalid compressed data";
    case ZipDamageKind::SizeMismatch:
        return "size differs from the directory";
    case ZipDamageKind::CrcMismatch:
        return "CRC-32 mismatch";
    }
    return {};
}

namespace {

// The first `size` bytes of the file; fewer when it is shorter or unreadable.
std::size_t ReadHead(const std::filesystem::path& path, unsigned char* head, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t got = ::pread(fd, head, size, 0);
    ::close(fd);
    // An error gives -1, which must not reach the unsigned result.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace

// Accepts the signature of a local header (3, 4), of the end record that an empty archive starts
// with (5, 6), and 7, 8, which can open a split archive.
bool HasZipSignature(const std::filesystem::path& path) {
    unsigned char head[4] = {};
    if (ReadHead(path, head, sizeof head) != sizeof head || head[0] != 'P' || head[1] != 'K')
        return false;
    return (head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8);
}

// Looser than HasZipSignature: any file that begins with "PK" passes, whatever follows.
bool StartsWithZipMagic(const std::filesystem::path& path) {
    unsigned char head[2] = {};
    return ReadHead(path, head, sizeof head) == sizeof head && head[0] == 'P' && head[1] == 'K';
}

}  // namespace zip_utils
