#pragma once
// Writing ZIP archives as whole files: the archive is built in a temporary
// file beside the target and replaces the target only when every entry, the
// archive's close and the flush to disk succeeded, so that a failed write
// never leaves a damaged file or costs the previous one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/atomic_file.h"

class wxZipOutputStream;

// Writes the archive that `fill` builds (entry names UTF-8, default
// compression level) to `path`. `fill` returns false when an entry could not
// be written; the target is then left as it was and no temporary file
// remains. A target that is a symbolic link keeps the link.
// `status`, when given, tells which step failed (the temporary file could
// not be created, the writing failed, or it could not replace the target);
// `reason`, when given, receives why a failed write failed.
bool WriteZipFileAtomically(const std::filesystem::path& path, const std::function<bool(wxZipOutputStream& zip)>& fill,
                            AtomicWriteStatus* status = nullptr, std::string* reason = nullptr);

// Adds one deflated entry named `entryName` (UTF-8), stamped with the current
// local time, holding the bytes of the file `source`, streamed in blocks of
// 4096 bytes. False when the file cannot be read or the stream fails.
bool AddZipEntryFromFile(wxZipOutputStream& zip, const std::filesystem::path& source, const std::string& entryName);

// Adds one deflated entry named `entryName` (UTF-8), stamped with the current
// local time, holding `bytes`. False when the stream fails.
bool AddZipEntryFromBytes(wxZipOutputStream& zip, std::string_view bytes, const std::string& entryName);
