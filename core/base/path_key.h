#pragma once
// The two forms of a file reference written on another computer (quoted,
// with "%20", either slash):
// - the key form (`PathKey`), which compares and names cached things: both
//   separators read, dot segments folded, written with "\";
// - the native form (`NativePath`), which is handed to the file system:
//   "\" read as a separator and written "/", so that a folder in a reference
//   and a POSIX absolute path reach the disk as they are meant.
// The texts are UTF-8; nothing here touches the disk.

#include <string>

// Every "%20" becomes a blank; other percent signs stay.
std::string ReplacePercent20WithSpace(const std::string& text);
// White space removed at both ends, then one pair of enclosing double quotes.
std::string TrimAndUnquote(const std::string& text);
// The key form of a path: both separators read, lexically normal (dot
// segments folded), written with "\". Empty for empty input.
std::string NormalizePathString(const std::string& text);

// The key form (NormalizePathString) of a path text.
std::string PathKey(const std::string& text);
// The form the file system reads: every "\" becomes "/"; empty stays empty.
std::string NativePath(const std::string& text);
// The native form is an absolute path of this computer.
bool IsNativeAbsolutePath(const std::string& text);

// The entry's file name equals `wanted` byte for byte, or has the same stem
// (byte for byte) and an extension equal ignoring ASCII case: an entry
// "Spot.GDTF" matches "Spot.gdtf", an entry "spot.gdtf" does not.
bool FileNameMatches(const std::string& entryPath, const std::string& wanted);
