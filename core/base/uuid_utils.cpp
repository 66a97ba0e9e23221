/*
 * Builds and normalizes UUID texts, all in lower-case hexadecimal. NormalizeUuid gathers the
 * digits first and places the dashes afterwards; the two makers write digits and dashes in one
 * pass. Only GenerateRandomUuid keeps state, its generator.
 */
#include "core/base/uuid_utils.h"

#include <array>
#include <cstdint>
#include <random>

#include "core/base/text_utils.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Dashes go before the digits at these offsets (8-4-4-4-12 grouping).
bool DashBeforeDigit(std::size_t digitIndex) {
    return digitIndex == 8 || digitIndex == 12 || digitIndex == 16 || digitIndex == 20;
}

// FNV-1a: xor a byte in, then multiply, modulo 2^64. The order of the two steps is part of the
// result.
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string NormalizeUuid(std::string_view text) {
    char digits[32];
    std::size_t count = 0;
    for (const char c : text) {
        if (c == '-' || IsAsciiSpace(c)) {
            continue;
        }
        const int value = HexDigitValue(c);
        if (value < 0) {
            return {};
        }
        // Checked before the store, because a 33rd digit would run past the array.
        if (count == 32) {
            return {};  // too many digits
        }
        digits[count++] = kHexDigits[value];
    }
    if (count != 32) {
        return {};
    }
    std::string result(36, '-');
    // `at` runs ahead of `i` by the dashes passed: digit 8 lands at 9, digit 31 at 35.
    for (std::size_t i = 0, at = 0; i < count; ++i, ++at) {
        if (DashBeforeDigit(i)) {
            ++at;
        }
        result[at] = digits[i];
    }
    return result;
}

std::string MakeNameBasedUuid(std::string_view seed) {
    // One 64-bit hash fills half a UUID, so the seed is hashed twice from different starting
    // values. Changing either constant changes every UUID derived from a seed.
    const std::uint64_t first = Fnv1a64(seed, 0x8a5276090cd77f96ULL);
    const std::uint64_t second = Fnv1a64(seed, 0xd6d7a18d5449e8ccULL);
    std::array<unsigned char, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(first >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(second >> (56 - 8 * i));
    }
    // The high half of byte 6 becomes 5 and the top bits of byte 8 become 10: 0xFF turns into 0x5F
    // and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    std::string result;
    result.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte offsets here, two digits each: the same places as digits 8, 12, 16 and 20.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            result.push_back('-');
        }
        result.push_back(kHexDigits[bytes[i] >> 4]);
        result.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return result;
}

std::string GenerateRandomUuid() {
    // Seeded once, on first use; the initialisation of a function-local
    // static is safe against two first callers.
    static std::mt19937_64 generator{std::random_device{}()};
    // Each draw gives 16 uniform hexadecimal digits, four bits each.
    std::string result;
    result.reserve(36);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        // A draw lasts 16 digits, so digits 0 and 16 each take a new one.
        if (i % 16 == 0) {
            bits = generator();
        }
        if (DashBeforeDigit(i)) {
            result.push_back('-');
        }
        result.push_back(kHexDigits[bits & 15u]);
        bits >>= 4;
    }
    return result;
}
