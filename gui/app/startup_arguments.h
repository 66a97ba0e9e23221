#pragma once
// The file named on the command line that the application opens once it has
// started: the first argument ending in ".cvlm" or ".mvr" (ASCII case
// ignored), made absolute against the folder the process was started from.

#include <optional>
#include <string>

// argv[1..argc-1] are looked at in order; `startupFolder` is UTF-8 and may be
// empty. The result is UTF-8; the file need not exist.
std::optional<std::string> FindStartupProjectArgument(int argc, const wchar_t* const* argv,
                                                      const std::string& startupFolder);

// The extension of the last path component from its last '.', lower-cased
// (ASCII); empty for a component without one, a component whose only '.' is
// its first character, and "." and "..".
std::string LowerFileExtension(const std::string& path);
