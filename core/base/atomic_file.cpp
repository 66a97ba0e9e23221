#include "core/base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    return temp;
}

void RemoveQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// A symbolic link is followed, so that the file it names is replaced and the
// link stays.
std::filesystem::path FinalTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec && !resolved.empty()) {
            return resolved;
        }
    }
    return path;
}

// Creates the temporary file, lets `fill` write it, syncs, closes and renames
// it over `path`. `fill` returns false when its writing failed.
template <typename Fill>
AtomicWriteStatus ReplaceThroughTemporary(const std::filesystem::path& requested, Fill fill) {
    if (requested.empty() || !requested.has_filename()) {
        return AtomicWriteStatus::OpenFailed;
    }
    const std::filesystem::path path = FinalTarget(requested);
    const std::filesystem::path temp = TemporaryPathFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return AtomicWriteStatus::OpenFailed;
    }
    const bool written = fill(fd);
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    AtomicWriteStatus status = AtomicWriteStatus::Ok;
    if (!written) {
        status = AtomicWriteStatus::WriteFailed;
    } else if (!synced || !closed) {
        status = AtomicWriteStatus::FlushFailed;
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        status = AtomicWriteStatus::RenameFailed;
    }
    if (status != AtomicWriteStatus::Ok) {
        RemoveQuietly(temp);
    }
    return status;
}

}  // namespace

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

AtomicWriteStatus WriteFileAtomicallyWithStatus(const std::filesystem::path& path, std::string_view bytes) {
    return ReplaceThroughTemporary(path, [&](int fd) { return WriteAllToDescriptor(fd, bytes); });
}

AtomicWriteStatus WriteFileAtomicallyThrough(const std::filesystem::path& path,
                                             const std::function<bool(int fd)>& fill) {
    return ReplaceThroughTemporary(path, [&](int fd) { return fill && fill(fd); });
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return WriteFileAtomicallyWithStatus(path, bytes) == AtomicWriteStatus::Ok;
}

bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(in);
        return false;
    }
    const AtomicWriteStatus status = ReplaceThroughTemporary(target, [&](int out) {
        std::vector<char> buffer(16384);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            if (n == 0) {
                return true;
            }
            if (!WriteAllToDescriptor(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                return false;
            }
        }
    });
    ::close(in);
    return status == AtomicWriteStatus::Ok;
}

SiblingTemporaryFile::SiblingTemporaryFile(const std::filesystem::path& target)
    : path_((target.parent_path() / std::string(".").append(target.filename().string()).append(".XXXXXX")).string()) {
    fd_ = ::mkstemp(path_.data());
}

SiblingTemporaryFile::~SiblingTemporaryFile() {
    if (fd_ >= 0 && !keep_) {
        ::unlink(path_.c_str());
    }
}
