#pragma once
// A private HOME and TMPDIR for a whole benchmark run, so that the settings
// store, the user library and the import scratch folders stay out of the
// user's folders.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/zip_utils.h"

namespace bench {

struct PrivateFolders {
    explicit PrivateFolders(const std::string& prefix = "cvbench_") {
        root = zip_utils::CreateScratchFolder(prefix);
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "tmp");
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    ~PrivateFolders() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    // Removes the "cv_" extraction folders the imports left in TMPDIR.
    void EmptyTemp() const {
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(root / "tmp", ec)) {
            if (item.path().filename().string().rfind("cv_", 0) == 0)
                std::filesystem::remove_all(item.path(), ec);
        }
    }

    std::filesystem::path root;
};

}  // namespace bench
