#pragma once
// UUID texts of scene items. The canonical form is 36 characters: 32
// lower-case hexadecimal digits in groups of 8-4-4-4-12 joined by "-".

#include <string>
#include <string_view>

// Canonical form of a UUID text. Dashes and white space are skipped and
// digits of either case are accepted; any other character (braces included)
// or a digit count other than 32 gives the empty text.
std::string NormalizeUuid(std::string_view text);

// A deterministic UUID (version 5 and variant bits set) derived from the seed
// bytes: the same seed gives the same UUID in every run and on every machine.
std::string MakeNameBasedUuid(std::string_view seed);

// A random UUID in canonical form; all 32 digits are random. Uses one
// process-wide generator without a lock: call it on the GUI thread.
std::string GenerateRandomUuid();
