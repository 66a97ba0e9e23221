/*
 * Turns a text into hexadecimal digits and back, one byte to two digits, with the same key in both
 * directions because a second exclusive-or undoes the first.
 */
#include "core/config/credential_scramble.h"

#include <cstdlib>

namespace {

constexpr unsigned char kScrambleKey = 0x5A;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ScrambleCredential(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const unsigned char value = static_cast<unsigned char>(c) ^ kScrambleKey;
        // High half first: 'a' is 0x61, combined with the key 0x3B, written as "3b".
        out.push_back(kDigits[value >> 4]);
        out.push_back(kDigits[value & 0x0F]);
    }
    return out;
}

std::string UnscrambleCredential(const std::string& scrambled) {
    std::string out;
    out.reserve(scrambled.size() / 2);
    // The bound i + 1 keeps the second character in range, so "3b7" gives one byte.
    for (std::size_t i = 0; i + 1 < scrambled.size(); i += 2) {
        // Read as strtol reads a hexadecimal pair: the leading digits count.
        int value = 0;
        const int high = HexValue(scrambled[i]);
        if (high >= 0) {
            value = high;
            const int low = HexValue(scrambled[i + 1]);
            // Without a valid second digit the first one stands alone: "4g" counts as 4, not 64.
            if (low >= 0)
                value = value * 16 + low;
        }
        out.push_back(static_cast<char>(static_cast<unsigned char>(value) ^ kScrambleKey));
    }
    return out;
}
