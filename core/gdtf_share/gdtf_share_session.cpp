/*
 * Makes the folder and then an empty cookie file in the constructor, and removes both in the
 * destructor.
 */
#include "core/gdtf_share/gdtf_share_session.h"

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"

GdtfShareSession::GdtfShareSession() {
    try {
        folder_ = zip_utils::CreateScratchFolder(kGdtfShareSessionPrefix);
    } catch (const std::filesystem::filesystem_error&) {
        folder_.clear();
        return;
    }
    const std::filesystem::path file = folder_ / "cookies.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The path is set only after a clean close; on failure folder_ stays set, so the destructor
    // still removes the folder.
    if (::close(fd) == 0)
        cookieFile_ = PathToUtf8String(file);
}

GdtfShareSession::~GdtfShareSession() {
    if (folder_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}
