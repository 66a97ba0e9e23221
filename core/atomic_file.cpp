/*
 * Writes or copies a file by filling a hidden temporary file beside the target and renaming it
 * over the target as the last step. Both entry points take a fresh name, write and close the
 * stream in an inner scope, and rename only after that scope reports no error. Each failure after
 * the name is chosen removes the temporary file, so the target is touched by the rename alone.
 */
#include "core/atomic_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The error code overload keeps a failed clean-up from throwing and hiding the failure that led to
// it.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool RenameOver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        RemoveQuietly(from);
        return false;
    }
    return true;
}

}  // namespace

fs::path MakeTemporarySiblingPath(const fs::path& target) {
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long salt = [] {
        std::random_device device;
        return (static_cast<unsigned long long>(device()) << 32) ^ device() ^
               static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    // Each call takes its own number, so threads writing the same target get different names: the
    // first two for "a.txt" start with ".a.txt.tmp-" and end in "-0" and "-1".
    const unsigned long long n = counter.fetch_add(1);
    std::string name = "." + target.filename().string() + ".tmp-" +
                       std::to_string(static_cast<long long>(::getpid())) + "-" +
                       std::to_string(salt % 1000000007ULL) + "-" + std::to_string(n);
    return target.parent_path() / name;
}

AtomicWriteStatus WriteFileAtomically(const fs::path& target, std::string_view bytes) {
    const fs::path temp = MakeTemporarySiblingPath(target);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            RemoveQuietly(temp);
            return AtomicWriteStatus::OpenFailed;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            RemoveQuietly(temp);
            return AtomicWriteStatus::WriteFailed;
        }
        out.flush();
        out.close();
        // Buffered bytes may fail only when flushed or closed, so the stream is checked again
        // before the rename.
        if (!out) {
            RemoveQuietly(temp);
            return AtomicWriteStatus::FlushFailed;
        }
    }
    return RenameOver(temp, target) ? AtomicWriteStatus::Ok : AtomicWriteStatus::RenameFailed;
}

bool CopyFileAtomically(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // On Linux a folder can be opened for reading and fails only at the first read, so it is
    // turned away here.
    if (fs::is_directory(source, ec)) {
        return false;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    const fs::path temp = MakeTemporarySiblingPath(target);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            RemoveQuietly(temp);
            return false;
        }
        std::vector<char> buffer(16384);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            if (got > 0) {
                out.write(buffer.data(), got);
                if (!out) {
                    break;
                }
            }
        }
        // The last read normally sets the fail bit too, so success means end of file without a bad
        // stream: 40,000 bytes arrive as 16,384, 16,384 and 7,232.
        const bool readOk = in.eof() && !in.bad();
        out.flush();
        out.close();
        if (!readOk || !out) {
            RemoveQuietly(temp);
            return false;
        }
    }
    return RenameOver(temp, target);
}
