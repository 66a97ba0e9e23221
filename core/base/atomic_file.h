#pragma once
// Replacing a file safely: the new content goes to a temporary file in the
// same folder, every write, the flush to disk and the close are checked, and
// only then is the temporary file renamed over the old one. On any failure
// the old file stays as it was and the temporary file is removed. A target
// that is a symbolic link keeps the link: the file it names is replaced.
// The new file keeps the permission bits of the old one (and its group where
// the user may set it). A target with more than one hard link is written in
// place once the temporary file is complete, so that every name still shows
// the one file (a crash during that copy can leave it partly written).
// Temporary files of the same target that a process left which no longer
// runs (killed during a write) are removed first, and a name that is taken
// never makes a write fail: the next free one is used.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

enum class AtomicWriteStatus {
    Ok,
    OpenFailed,   // the temporary file could not be created
    WriteFailed,  // writing the content failed
    FlushFailed,  // flushing to disk or closing the temporary file failed
    RenameFailed  // the temporary file could not replace the target
};

// Why the last write on this thread ended with `status`, in plain words with
// the system's reason where there is one; empty for Ok.
std::string AtomicWriteFailureText(AtomicWriteStatus status);

// Writes all of `bytes` to an open descriptor, going on after interrupted
// and partial writes; false when a write fails (its error number is then
// LastDescriptorWriteError()).
bool WriteAllToDescriptor(int fd, std::string_view bytes);

// The error number of the write call that made the last failed
// WriteAllToDescriptor of this thread fail; 0 before any failure.
int LastDescriptorWriteError();

// A file system error number as the user reads it: "No space left on the
// disk", "The folder is read-only", "Permission denied", else the system's
// own text.
std::string FileErrorInUserWords(int error);

// Tests put a write function of their own under WriteAllToDescriptor (a
// full disk, say); nullptr restores the system call.
using DescriptorWriteFunction = long (*)(int fd, const void* data, std::size_t size);
void SetDescriptorWriteForTests(DescriptorWriteFunction write);

// Writes `bytes` to `path` (created or replaced); true on success.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same, telling which step failed.
AtomicWriteStatus WriteFileAtomicallyWithStatus(const std::filesystem::path& path, std::string_view bytes);

// Copies the content of `source` to `target` (created or replaced) in the
// same way, streaming; false, with `target` unchanged, when anything fails
// (a source that is a folder or cannot be read included).
bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

// The same for content that a writer produces itself: `fill` receives the
// descriptor of the temporary file, open for writing, and returns whether
// everything it wrote succeeded. It must not close the descriptor.
AtomicWriteStatus WriteFileAtomicallyThrough(const std::filesystem::path& path,
                                             const std::function<bool(int fd)>& fill);

// Removes the temporary files of `target` in its folder that processes left
// which no longer run: "<name>.tmp.<pid>.<n>" and ".<name>.o<pid>-XXXXXX".
void RemoveStaleTemporaryFiles(const std::filesystem::path& target);

// A new, uniquely named file beside `target` (in its folder, named "." and
// the target's file name, ".o", this process's id, "-" and six random
// characters; mode 0600), for a writer that
// renames it over the target once it is complete. The file is removed when
// the object goes out of scope unless Keep() was called. The descriptor
// belongs to the caller, who closes it.
class SiblingTemporaryFile {
public:
    explicit SiblingTemporaryFile(const std::filesystem::path& target);
    ~SiblingTemporaryFile();
    SiblingTemporaryFile(const SiblingTemporaryFile&) = delete;
    SiblingTemporaryFile& operator=(const SiblingTemporaryFile&) = delete;

    // The descriptor, open for reading and writing; -1 when the file could
    // not be created (nothing is removed then).
    int Descriptor() const { return fd_; }
    // The file's path.
    const std::string& Path() const { return path_; }
    // The file stays when the object goes out of scope (it was renamed).
    void Keep() { keep_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool keep_ = false;
};
