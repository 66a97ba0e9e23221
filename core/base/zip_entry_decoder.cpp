/*
 * Turns the stored bytes of a ZIP entry into its data, block by block. A byte window pulls from
 * the file descriptor, and a decoder chosen by method number drains it into the caller's buffer.
 * Each decoder starts in state Running and leaves it once, for End, Truncated or Corrupt; from
 * then on Decode returns 0. The call that changes the state may still return bytes, so take the
 * data before acting on the state. A decoder carries its position between calls and needs the same
 * window each time.
 */
#include "core/base/zip_entry_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <bzlib.h>
#include <zlib.h>

namespace zip_utils {

ZipStoredBytes::ZipStoredBytes(int fd, std::uint64_t offset, std::uint64_t length, bool bounded)
    : fd_(fd), offset_(offset), remaining_(length), bounded_(bounded) {}

// Fills the buffer as far as the window and file allow, so a short count means one of them ended.
// With a bounded length of 100 and only 60 bytes left in the file, the first call for 100 returns
// 60 and sets truncated_; the next returns 0.
std::size_t ZipStoredBytes::Read(char* buffer, std::size_t size) {
    if (bounded_)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
    std::size_t done = 0;
    while (done < size) {
        // pread takes an explicit offset and leaves the descriptor's own position alone, so other
        // reads through it don't disturb this window.
        const ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset_ + consumed_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The file ends (or fails) inside the window; an unbounded
            // window simply ends with the file.
            truncated_ = bounded_;
            remaining_ = 0;
            break;
        }
        done += static_cast<std::size_t>(got);
        consumed_ += static_cast<std::uint64_t>(got);
        if (bounded_)
            remaining_ -= static_cast<std::uint64_t>(got);
    }
    return done;
}

namespace {

// Method 0: the data is stored as it is.
class StoredDecoder : public ZipMethodDecoder {
public:
    std::size_t Decode(ZipStoredBytes& input, char* out, std::size_t size) override {
        if (state_ != ZipDecodeState::Running || size == 0)
            return 0;
        const std::size_t got = input.Read(out, size);
        // Zero bytes alone doesn't tell a used-up window from a file that ended early; the
        // window's truncated flag does.
        if (got == 0)
            state_ = input.Truncated() ? ZipDecodeState::Truncated : ZipDecodeState::End;
        return got;
    }
};

// Method 8: a raw DEFLATE stream, which marks its own end.
class DeflateDecoder : public ZipMethodDecoder {
public:
    DeflateDecoder() : buffer_(64 * 1024) {
        // Negative window bits select raw DEFLATE, without zlib header or checksum.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
            state_ = ZipDecodeState::Corrupt;
        else
            initialised_ = true;
    }
    ~DeflateDecoder() override {
        if (initialised_)
            inflateEnd(&stream_);
    }

    std::size_t Decode(ZipStoredBytes& input, char* out, std::size_t size) override {
        if (state_ != ZipDecodeState::Running || size == 0)
            return 0;
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        // zlib counts in 32 bits: uncapped, a size of 4 GiB would be cast to 0.
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        const uInt wanted = stream_.avail_out;
        // Loops until at least one byte comes out or the state changes, since inflate may take
        // input without giving output. A 0 for a nonzero size therefore means decoding has ended.
        while (stream_.avail_out == wanted) {
            // Refill only when empty: next_in points into buffer_, and reading over it would lose
            // unused input.
            if (stream_.avail_in == 0 && !inputEnded_) {
                const std::size_t got = input.Read(buffer_.data(), buffer_.size());
                stream_.next_in = reinterpret_cast<Bytef*>(buffer_.data());
                stream_.avail_in = static_cast<uInt>(got);
                inputEnded_ = got == 0;
            }
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                state_ = ZipDecodeState::End;
                break;
            }
            // Z_BUF_ERROR only means no progress was possible; it is truncation once no input is
            // left.
            if (result == Z_BUF_ERROR && stream_.avail_in == 0 && inputEnded_) {
                state_ = ZipDecodeState::Truncated;
                break;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                state_ = ZipDecodeState::Corrupt;
                break;
            }
        }
        return wanted - stream_.avail_out;
    }

    // The window is read in blocks of up to 64 KiB and can run past the stream's end; total_in
    // counts just what inflate took.
    std::uint64_t StoredBytesUsed(const ZipStoredBytes&) const override { return stream_.total_in; }

private:
    z_stream stream_{};
    std::vector<char> buffer_;
    bool initialised_ = false;
    bool inputEnded_ = false;
};

// Method 12: one bzip2 stream, which marks its own end.
class Bzip2Decoder : public ZipMethodDecoder {
public:
    Bzip2Decoder() : buffer_(64 * 1024) {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK)
            state_ = ZipDecodeState::Corrupt;
        else
            initialised_ = true;
    }
    ~Bzip2Decoder() override {
        if (initialised_)
            BZ2_bzDecompressEnd(&stream_);
    }

    std::size_t Decode(ZipStoredBytes& input, char* out, std::size_t size) override {
        if (state_ != ZipDecodeState::Running || size == 0)
            return 0;
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        const unsigned wanted = stream_.avail_out;
        while (stream_.avail_out == wanted) {
            if (stream_.avail_in == 0 && !inputEnded_) {
                const std::size_t got = input.Read(buffer_.data(), buffer_.size());
                stream_.next_in = buffer_.data();
                stream_.avail_in = static_cast<unsigned>(got);
                inputEnded_ = got == 0;
            }
            const int result = BZ2_bzDecompress(&stream_);
            if (result == BZ_STREAM_END) {
                state_ = ZipDecodeState::End;
                break;
            }
            if (result != BZ_OK) {
                state_ = ZipDecodeState::Corrupt;
                break;
            }
            // Every stored byte taken, nothing more to give, and the stream
            // has not ended.
            if (stream_.avail_in == 0 && inputEnded_ && stream_.avail_out == wanted) {
                state_ = ZipDecodeState::Truncated;
                break;
            }
        }
        return wanted - stream_.avail_out;
    }

    std::uint64_t StoredBytesUsed(const ZipStoredBytes&) const override {
        // libbz2 splits its count into two 32-bit halves: high 1 and low 5 give 4294967301.
        return (static_cast<std::uint64_t>(stream_.total_in_hi32) << 32) | stream_.total_in_lo32;
    }

private:
    bz_stream stream_{};
    std::vector<char> buffer_;
    bool initialised_ = false;
    bool inputEnded_ = false;
};

}  // namespace

// Returns null for any other method, so check the result before use.
std::unique_ptr<ZipMethodDecoder> MakeZipMethodDecoder(std::uint16_t method) {
    switch (method) {
    case 0:
        return std::make_unique<StoredDecoder>();
    case 8:
        return std::make_unique<DeflateDecoder>();
    case 12:
        return std::make_unique<Bzip2Decoder>();
    default:
        return nullptr;
    }
}

// Keep in step with the switch above. Stored data has no end mark and relies on the window's
// length.
bool ZipMethodMarksItsEnd(std::uint16_t method) { return method == 8 || method == 12; }

}  // namespace zip_utils
