#pragma once
// Writing files so that a failure never leaves a half-written file under the
// target name: the content goes to a temporary file in the target's folder,
// which is then renamed over the target.

#include <filesystem>
#include <string_view>

enum class AtomicWriteStatus {
    Ok,
    OpenFailed,   // the temporary file could not be created
    WriteFailed,  // writing the content failed
    FlushFailed,  // flushing or closing the temporary file failed
    RenameFailed  // the temporary file could not replace the target
};

// A name for a temporary file in the same folder as `target`, unique within
// the process and unlikely to collide with other processes.
std::filesystem::path MakeTemporarySiblingPath(const std::filesystem::path& target);

// Writes `bytes` to `target` (created or replaced) through a temporary file.
// On any failure the temporary file is removed and `target` is unchanged.
AtomicWriteStatus WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Copies the content of `source` to `target` (created or replaced) through a
// temporary file; false, with `target` unchanged, when anything fails.
bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);
