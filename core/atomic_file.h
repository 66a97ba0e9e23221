#pragma once
// Replacing a file safely: the new content goes to a temporary file in the
// same folder, every write and the close are checked, and only then is the
// temporary file renamed over the old one. On any failure the old file stays
// as it was and the temporary file is removed.

#include <filesystem>
#include <string_view>

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
