#pragma once
// The reversible scrambling with which older versions kept the GDTF Share
// password in their files. It only reads those values: nothing writes the
// scrambled form any more, the password goes to the credential store.

#include <string>

// Each byte combined with a fixed constant by exclusive-or, written as two
// lower-case hexadecimal digits.
std::string ScrambleCredential(const std::string& text);
// The inverse: pairs of characters read as hexadecimal (an odd last
// character is ignored; a pair not starting with a hexadecimal digit counts
// as 0).
std::string UnscrambleCredential(const std::string& scrambled);
