#pragma once
// Turning the stored bytes of one ZIP entry back into its data, one
// compression method per decoder. A method is added here and nowhere else:
// a class deriving from ZipMethodDecoder, and a case in MakeZipMethodDecoder.
// Checking the result (size, CRC-32) is the reader's job (core/base/zip_archive).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip_utils {

// The stored bytes of one entry: a window of the archive file, read with
// pread so that several windows of one file can be open at once.
class ZipStoredBytes {
public:
    // `length` bytes from `offset` on; with `bounded` false the window runs
    // to the end of the file (an entry whose size is not known beforehand).
    ZipStoredBytes(int fd, std::uint64_t offset, std::uint64_t length, bool bounded = true);

    // Up to `size` bytes of the window; 0 at its end, or where the file ends
    // before it (Truncated tells) or cannot be read.
    std::size_t Read(char* buffer, std::size_t size);
    bool Truncated() const { return truncated_; }
    // Bytes handed out so far.
    std::uint64_t Consumed() const { return consumed_; }

private:
    int fd_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
    bool bounded_;
    std::uint64_t consumed_ = 0;
    bool truncated_ = false;
};

// How decoding stands.
enum class ZipDecodeState {
    Running,    // more data may follow
    End,        // the method's data ended where it should
    Truncated,  // the stored bytes ended before the data did
    Corrupt,    // the stored bytes are not valid for the method
};

class ZipMethodDecoder {
public:
    virtual ~ZipMethodDecoder() = default;
    // Writes up to `size` bytes of entry data into `out` and returns how
    // many; 0 only once State() is no longer Running.
    virtual std::size_t Decode(ZipStoredBytes& input, char* out, std::size_t size) = 0;
    ZipDecodeState State() const { return state_; }
    // Stored bytes the data took, once State() is End (for entries whose
    // stored size is not known beforehand).
    virtual std::uint64_t StoredBytesUsed(const ZipStoredBytes& input) const { return input.Consumed(); }

protected:
    ZipDecodeState state_ = ZipDecodeState::Running;
};

// The decoder of a ZIP compression method (0 stored, 8 deflate, 12 bzip2); nullptr
// for a method this program cannot read.
std::unique_ptr<ZipMethodDecoder> MakeZipMethodDecoder(std::uint16_t method);

// True when the method's data ends by itself (so that an entry whose
// stored size is not written before its data can still be read).
bool ZipMethodMarksItsEnd(std::uint16_t method);

}  // namespace zip_utils
