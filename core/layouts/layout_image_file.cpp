/*
 * Checks an image file, reads it into memory, and builds the text and warning used when an image
 * is not shown. CheckLayoutImageFile goes from cheap tests on the path to tests on the open file,
 * then its bytes, then the size in its header, and returns at the first failure. Later steps rely
 * on earlier ones: the size limit bounds the buffer.
 */
#include "core/layouts/layout_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/image_header.h"
#include "core/layouts/layout_canvas.h"

namespace layouts {

namespace {

// Starts from a fresh result, so a refusal carries no bytes or dimensions from a check that was
// partly done.
LayoutImageFileCheck Refused(std::string error) {
    LayoutImageFileCheck check;
    check.error = std::move(error);
    return check;
}

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

LayoutImageFileCheck CheckLayoutImageFile(const std::string& pathUtf8) {
    if (pathUtf8.empty())
        return Refused("No image path selected.");
    struct stat status {};
    if (::stat(pathUtf8.c_str(), &status) != 0)
        return Refused("The selected image file does not exist.");
    if (!S_ISREG(status.st_mode))
        return Refused("The selected image file is not a regular file.");
    // Opened without blocking, so a file swapped for a pipe after the check
    // above cannot hold the caller; the open file is checked again.
    FileDescriptor file(::open(pathUtf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Overwrites status with that of the open file, so the type and size tested below belong to
    // the file that is read, not to whatever the path named earlier.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0)
        return Refused("Unable to read the selected image file.");
    if (!S_ISREG(status.st_mode))
        return Refused("The selected image file is not a regular file.");
    if (static_cast<std::uint64_t>(status.st_size) > kMaxLayoutImageFileBytes)
        return Refused("The selected image is too large. Please choose an image under 5 MB.");
    LayoutImageFileCheck check;
    check.bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full. An
    // interrupted call is retried; an error or an early end, as when the file has shrunk, leaves
    // filled short and is refused below.
    while (filled < check.bytes.size()) {
        const ssize_t got = ::read(file.get(), check.bytes.data() + filled, check.bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled != check.bytes.size())
        return Refused("Unable to read the selected image file.");
    if (!ReadImageHeaderSize(check.bytes, check.width, check.height))
        return Refused("Unsupported image format. Please select a PNG, JPG, BMP, or GIF file.");
    if (check.width < 1 || check.height < 1)
        return Refused("The selected image has no pixels.");
    // The byte limit can refuse an image whose sides pass: 8192 x 8192 x 4 is 268,435,456 bytes,
    // or 256 MiB.
    if (check.width > kMaxLayoutImageSide || check.height > kMaxLayoutImageSide ||
        static_cast<std::int64_t>(check.width) * check.height * 4 > kMaxRenderBytes)
        return Refused("The selected image is too large (at most 8192 x 8192 pixels and 64 MiB of pixels).");
    check.ok = true;
    return check;
}

namespace {

std::string FileNameOf(const std::string& path) {
    // Accepts both separators, so "C:\pics\logo.png" gives "logo.png" on this platform too. A path
    // ending in a separator has no name and is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

}  // namespace

LayoutTextDefinition MissingImageText(const LayoutImageDefinition& image, bool fileExists) {
    LayoutTextDefinition text;
    // Taking over id, zIndex and frame puts the text in the image's place and stacking order.
    text.id = image.id;
    text.zIndex = image.zIndex;
    text.frame = image.frame;
    text.text = FileNameOf(image.imagePath) + "\n" + (fileExists ? "not shown" : "missing");
    text.solidBackground = true;
    text.drawFrame = true;
    return text;
}

std::string MissingImageWarning(const LayoutImageDefinition& image, const std::string& reason) {
    return "Layout image \"" + image.imagePath + "\" not shown: " + reason;
}

}  // namespace layouts
