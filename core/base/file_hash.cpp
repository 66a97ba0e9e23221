/*
 * Computes SHA-256 digests piece by piece and uses them to decide whether a file has to be copied
 * at all. A digest needs Sha256Init first, then Sha256Update as often as there is data, then
 * Sha256FinishHex once; the last two pass full 64-byte blocks to Sha256Transform, which folds them
 * into the hash words. The digests of memory and of files both drive that sequence.
 * CopyFileIntoLibrary hashes the source, compares it with what sits at the destination, and only
 * then settles the final path and copies.
 */
#include "core/base/file_hash.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.h"
#include "core/base/path_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Equals 256 blocks of 64 bytes, so a full read leaves nothing waiting in the state.
constexpr std::size_t kFileBufferSize = 16384;

// n must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; the calls here
// use 2 to 25.
inline std::uint32_t RotateRight(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256Init(Sha256State& state) {
    state.hash = kInitialHash;
    state.block.fill(0);
    state.blockLength = 0;
    state.totalLength = 0;
}

void Sha256Transform(std::array<std::uint32_t, 8>& hash, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
        // Words are big-endian whatever the host's byte order: bytes 61 62 63 80 become
        // 0x61626380.
        w[t] = (static_cast<std::uint32_t>(block[t * 4]) << 24) | (static_cast<std::uint32_t>(block[t * 4 + 1]) << 16) |
               (static_cast<std::uint32_t>(block[t * 4 + 2]) << 8) | static_cast<std::uint32_t>(block[t * 4 + 3]);
    }
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        // The sums are meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    std::uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + sum1 + choose + kRoundConstants[t] + w[t];
        const std::uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = sum0 + majority;
        // The order matters: each variable is passed on before it is overwritten, so e takes the
        // old d, and a changes last because b needs its old value.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the incoming words, not replacing them, chains this block to the ones before it.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

void Sha256Update(Sha256State& state, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    state.totalLength += size;
    while (size > 0) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 start the
        // next one.
        const std::size_t take = std::min(size, state.block.size() - state.blockLength);
        std::memcpy(state.block.data() + state.blockLength, bytes, take);
        state.blockLength += take;
        bytes += take;
        size -= take;
        // A full block is processed at once, so blockLength is below 64 between calls;
        // Sha256FinishHex relies on that for its 0x80 byte.
        if (state.blockLength == state.block.size()) {
            Sha256Transform(state.hash, state.block.data());
            state.blockLength = 0;
        }
    }
}

std::string Sha256FinishHex(Sha256State& state) {
    // The padding is written straight into the block and never counted in totalLength, so this is
    // the length of the message alone.
    const std::uint64_t bitLength = state.totalLength * 8;
    state.block[state.blockLength++] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 bytes waiting, the 0x80 makes
    // 56 and the length still fits; with 56 it makes 57, so this block is filled with zeros and
    // processed, and a second one carries the length.
    if (state.blockLength > 56) {
        std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.end(), 0);
        Sha256Transform(state.hash, state.block.data());
        state.blockLength = 0;
    }
    std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(state.blockLength), state.block.begin() + 56, 0);
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first: a 3-byte message has 24 bits, so seven zeros and then 24
        // are stored.
        state.block[56 + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    }
    Sha256Transform(state.hash, state.block.data());
    state.blockLength = 0;

    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (std::uint32_t word : state.hash) {
        // Starts at the top four bits and always emits eight digits per word, so leading zeros are
        // kept.
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex.push_back(kDigits[(word >> shift) & 0xF]);
        }
    }
    return hex;
}

std::string ComputeSha256Hex(std::string_view bytes) {
    Sha256State state;
    Sha256Init(state);
    Sha256Update(state, bytes.data(), bytes.size());
    return Sha256FinishHex(state);
}

std::optional<std::string> ComputeFileSha256(const fs::path& path) {
    std::error_code ec;
    // On Linux a stream can open a folder and fail only when reading, so folders are turned away
    // first.
    if (fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    Sha256State state;
    Sha256Init(state);
    std::vector<char> buffer(kFileBufferSize);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and marks the stream as failed, yet its bytes
        // belong to the digest; hence the count is tested, not the stream.
        const std::streamsize got = in.gcount();
        if (got > 0) {
            Sha256Update(state, buffer.data(), static_cast<std::size_t>(got));
        }
    }
    // Reaching the end sets only the eof and fail bits; the bad bit means a read error, and the
    // digest would cover just part of the file.
    if (in.bad()) {
        return std::nullopt;
    }
    return Sha256FinishHex(state);
}

std::string MakeHashedFileName(const fs::path& destination, const std::string& sha256, std::size_t length) {
    const std::string name = PathToUtf8String(destination.filename());
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz", while ".lamp" is all stem.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    return stem + "_" + sha256.substr(0, std::min(length, sha256.size())) + extension;
}

LibraryCopyResult CopyFileIntoLibrary(const fs::path& source, const fs::path& destination, LibraryCopyPolicy policy) {
    LibraryCopyResult result;
    // Set before anything can fail, so an early return still names the requested destination.
    result.path = destination;

    const std::optional<std::string> sourceHash = ComputeFileSha256(source);
    if (!sourceHash) {
        return result;
    }
    result.source_sha256 = *sourceHash;

    std::error_code ec;
    const fs::path folder = destination.parent_path();
    // A bare file name has no parent folder, so there is nothing to create.
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec)) {
            return result;
        }
    }

    // Links are not followed here, so a dangling link counts as existing and goes through the
    // policy instead of passing for a free name.
    const bool destinationExists = fs::exists(fs::symlink_status(destination, ec));
    if (destinationExists) {
        // A destination that cannot be read counts as different.
        if (ComputeFileSha256(destination) == sourceHash) {
            result.ok = true;
            result.reused_existing = true;
            result.sha256 = *sourceHash;
            return result;
        }
        switch (policy) {
        case LibraryCopyPolicy::KeepExisting:
            // ok stays false, but source_sha256 is already filled in.
            return result;
        case LibraryCopyPolicy::Rename:
            result.path = folder / PathFromUtf8(MakeHashedFileName(destination, *sourceHash));
            break;
        case LibraryCopyPolicy::Overwrite:
        default:
            break;
        }
    }

    if (!CopyFileAtomically(source, result.path)) {
        return result;
    }
    result.ok = true;
    result.copied = true;
    result.sha256 = *sourceHash;
    return result;
}
