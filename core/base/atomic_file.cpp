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

#include "core/base/scratch_folders.h"

namespace {

namespace fs = std::filesystem;

thread_local int t_lastError = 0;
// The error number of the last failed WriteAllToDescriptor on this thread,
// kept before any later call can overwrite errno.
thread_local int t_descriptorError = 0;
std::atomic<DescriptorWriteFunction> g_descriptorWrite{nullptr};

std::string TemporaryNameFor(const std::string& fileName, unsigned serial) {
    return fileName + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The writer's process id in the name of a temporary file of `fileName`:
// "<name>.tmp.<pid>.<n>" (WriteFileAtomically) or ".<name>.o<pid>-XXXXXX"
// (SiblingTemporaryFile); 0 for any other name.
long TemporaryOwner(const std::string& entry, const std::string& fileName) {
    const std::string plain = fileName + ".tmp.";
    if (entry.size() > plain.size() && entry.compare(0, plain.size(), plain) == 0) {
        const std::string_view rest = std::string_view(entry).substr(plain.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || !AllDigits(rest.substr(0, dot)) || !AllDigits(rest.substr(dot + 1)) ||
            dot > 9) {
            return 0;
        }
        return std::stol(std::string(rest.substr(0, dot)));
    }
    const std::string sibling = "." + fileName + ".";
    if (entry.size() > sibling.size() && entry.compare(0, sibling.size(), sibling) == 0) {
        return scratch_folders::OwnerMarkOf(entry.substr(sibling.size() - 1));
    }
    return 0;
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

void RemoveStaleTemporaryFiles(const fs::path& target) {
    const std::string fileName = target.filename().string();
    if (fileName.empty()) {
        return;
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    const uid_t user = ::getuid();
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const long owner = TemporaryOwner(it->path().filename().string(), fileName);
        if (owner <= 0) {
            continue;  // not a temporary file of this target
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != user) {
            continue;
        }
        if (scratch_folders::OwnerIsGone(owner, info.st_mtime)) {
            RemoveQuietly(it->path());
        }
    }
}

namespace {

// A symbolic link is followed, so that the file it names is replaced and the
// link stays.
fs::path FinalTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec && !resolved.empty()) {
            return resolved;
        }
    }
    return path;
}

// A new temporary file beside `path`, created exclusively; a name that is
// taken (by a write running elsewhere, or by a file a killed process left
// under the same number) is passed over for the next one.
int CreateTemporary(const fs::path& path, fs::path& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temp = path.parent_path() / TemporaryNameFor(path.filename().string(), counter.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Copies the complete temporary file into the target itself, for a target
// with more than one name: every name then sees the new content.
bool CopyIntoTarget(const fs::path& temp, const fs::path& path) {
    const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAllToDescriptor(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// Creates the temporary file, lets `fill` write it, syncs, closes and renames
// it over `path`. `fill` returns false when its writing failed. The new file
// keeps the permission bits of the one it replaces, and its group where the
// user may give it; a target with several hard links is written in place once
// the temporary file is complete, so that the links stay one file.
template <typename Fill>
AtomicWriteStatus ReplaceThroughTemporary(const fs::path& requested, Fill fill) {
    t_lastError = 0;
    if (requested.empty() || !requested.has_filename()) {
        return AtomicWriteStatus::OpenFailed;
    }
    const fs::path path = FinalTarget(requested);
    RemoveStaleTemporaryFiles(path);
    struct stat old {};
    const bool replaces = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    fs::path temp;
    const int fd = CreateTemporary(path, temp);
    if (fd < 0) {
        t_lastError = errno;
        return AtomicWriteStatus::OpenFailed;
    }
    if (replaces) {
        if (old.st_gid != ::getegid()) {
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // refused unless the user is in the group
        }
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    errno = 0;
    t_descriptorError = 0;
    const bool written = fill(fd);
    const int writeError = t_descriptorError != 0 ? t_descriptorError : errno;
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    AtomicWriteStatus status = AtomicWriteStatus::Ok;
    if (!written) {
        t_lastError = writeError;
        status = AtomicWriteStatus::WriteFailed;
    } else if (!synced || !closed) {
        t_lastError = synced ? errno : syncError;
        status = AtomicWriteStatus::FlushFailed;
    } else if (replaces && old.st_nlink > 1) {
        if (!CopyIntoTarget(temp, path)) {
            t_lastError = errno;
            status = AtomicWriteStatus::RenameFailed;
        }
        RemoveQuietly(temp);
        return status;
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        t_lastError = errno;
        status = AtomicWriteStatus::RenameFailed;
    }
    if (status != AtomicWriteStatus::Ok) {
        RemoveQuietly(temp);
    }
    return status;
}

}  // namespace

std::string AtomicWriteFailureText(AtomicWriteStatus status) {
    std::string text;
    switch (status) {
    case AtomicWriteStatus::Ok:
        return {};
    case AtomicWriteStatus::OpenFailed:
        text = "a temporary file could not be created beside it";
        break;
    case AtomicWriteStatus::WriteFailed:
        text = "writing failed";
        break;
    case AtomicWriteStatus::FlushFailed:
        text = "the data could not be flushed to disk";
        break;
    case AtomicWriteStatus::RenameFailed:
        text = "the new file could not take the old one's place";
        break;
    }
    if (t_lastError != 0) {
        text += ": " + FileErrorInUserWords(t_lastError);
    }
    return text;
}

std::string FileErrorInUserWords(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "No space left on the disk";
    case EROFS:
        return "The folder is read-only";
    case EACCES:
    case EPERM:
        return "Permission denied";
    case EFBIG:
        return "The file is too large for the disk";
    case EIO:
        return "The disk reported an input/output error";
    default:
        return std::generic_category().message(error);
    }
}

int LastDescriptorWriteError() { return t_descriptorError; }

void SetDescriptorWriteForTests(DescriptorWriteFunction write) { g_descriptorWrite.store(write); }

bool WriteAllToDescriptor(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    const DescriptorWriteFunction write = g_descriptorWrite.load();
    while (left > 0) {
        const ssize_t n = write ? write(fd, data, left) : ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            t_descriptorError = errno;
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
    : path_((target.parent_path() /
             std::string(".").append(target.filename().string()).append(".o" + std::to_string(::getpid()) + "-XXXXXX"))
                .string()) {
    RemoveStaleTemporaryFiles(target);
    fd_ = ::mkstemp(path_.data());
    struct stat old {};
    if (fd_ >= 0 && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The file that replaces the target keeps its permission bits.
        if (old.st_gid != ::getegid()) {
            (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        }
        (void)::fchmod(fd_, old.st_mode & 07777);
    }
}

SiblingTemporaryFile::~SiblingTemporaryFile() {
    if (fd_ >= 0 && !keep_) {
        ::unlink(path_.c_str());
    }
}
