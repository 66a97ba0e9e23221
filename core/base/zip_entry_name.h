#pragma once
// Entry names of ZIP archives as UTF-8 text.
//
// Names flagged as UTF-8 (general-purpose bit 11) are taken as UTF-8. Older
// archives store names in an unspecified 8-bit code page: such a name is kept
// as it is when its bytes form valid UTF-8 (what most tools write without
// setting the flag), and read as code page 437 (the ZIP default) otherwise.
// The process locale plays no part.

#include <string>
#include <string_view>

// Stored name bytes to UTF-8: as they are when flagged or valid UTF-8,
// otherwise decoded as code page 437.
std::string DecodeZipEntryName(std::string_view storedBytes, bool utf8Flag);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
