#pragma once
// SHA-256 digests of files and the one way files are copied into a library
// folder: an identical file already there is reused, a different one is never
// replaced silently (it is renamed around, overwritten or kept, as asked).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Running state of one SHA-256 computation (FIPS 180-4).
struct Sha256State {
    std::array<std::uint32_t, 8> hash{};
    std::array<std::uint8_t, 64> block{};
    std::size_t blockLength = 0;    // bytes waiting in `block`
    std::uint64_t totalLength = 0;  // bytes fed so far
};

// Starts a digest with the standard initial hash values.
void Sha256Init(Sha256State& state);
// Processes one 64-byte block into the hash words.
void Sha256Transform(std::array<std::uint32_t, 8>& hash, const std::uint8_t* block);
// Feeds bytes to the digest.
void Sha256Update(Sha256State& state, const void* data, std::size_t size);
// Pads the message, finishes the digest and returns it as 64 lower-case
// hexadecimal digits. The state must be re-initialised before reuse.
std::string Sha256FinishHex(Sha256State& state);

// SHA-256 of bytes held in memory, as 64 lower-case hexadecimal digits.
std::string ComputeSha256Hex(std::string_view bytes);

// SHA-256 of a file's content, read in one streaming pass; nothing when the
// file cannot be opened or read.
std::optional<std::string> ComputeFileSha256(const std::filesystem::path& path);

// What to do when a different file already sits at the destination.
enum class LibraryCopyPolicy {
    Rename = 0,       // copy under the hashed file name beside it
    Overwrite = 1,    // replace the existing file
    KeepExisting = 2  // copy nothing, fail
};

struct LibraryCopyResult {
    bool ok = false;               // a file with the source's content is at `path`
    bool copied = false;           // this call copied the source to `path`
    bool reused_existing = false;  // an identical file was already at the destination
    std::filesystem::path path;    // destination actually used
    std::string source_sha256;     // empty when the source cannot be read
    std::string sha256;            // digest of the file at `path`; set only when ok
};

// The destination's file name without its extension, "_", the first `length`
// characters of the digest text, then the extension (from the last '.' that is
// not the first character of the name). "lamp.gdtf" -> "lamp_3fa91c07.gdtf".
std::string MakeHashedFileName(const std::filesystem::path& destination, const std::string& sha256,
                               std::size_t length = 8);

// Copies `source` to `destination` (creating its folders), following `policy`
// when a different file is already there. The copy is written to a temporary
// name in the destination folder and renamed into place, so a failed copy
// never leaves a partial file under the destination name.
LibraryCopyResult CopyFileIntoLibrary(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      LibraryCopyPolicy policy);
