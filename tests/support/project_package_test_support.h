#pragma once
// Helpers of the project package tests: a recorder of the standard error
// stream, the scene reading and writing installed for one test, and the
// scratch folders left in a folder.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/project_scene_io.h"
#include "gdtf_test_archives.h"

namespace projecttest {

// True when the unzip tool lists exactly "config.json" then "scene.mvr",
// both deflated (a tiny scene that does not compress may be stored, when
// `sceneMayBeStored`).
inline ::testing::AssertionResult IsProjectPackage(const std::filesystem::path& package,
                                                   bool sceneMayBeStored = false) {
    const auto listing = gdtftest::ListZipEntriesWithUnzip(package);
    std::string listed;
    for (const auto& entry : listing)
        listed += " " + entry.name + " (" + entry.method + ")";
    const bool ok = listing.size() == 2 && listing[0].name == "config.json" && listing[0].method == "Defl:N" &&
                    listing[1].name == "scene.mvr" && (listing[1].method == "Defl:N" || sceneMayBeStored);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unzip lists:" << listed;
}

// Everything written to std::cerr while the object lives.
class StderrRecorder {
public:
    StderrRecorder() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~StderrRecorder() { std::cerr.rdbuf(previous_); }
    StderrRecorder(const StderrRecorder&) = delete;
    StderrRecorder& operator=(const StderrRecorder&) = delete;
    std::string Text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// Installs scene reading and writing for the life of the object.
class ScopedProjectSceneIo {
public:
    explicit ScopedProjectSceneIo(ProjectSceneIo io) : previous_(SetProjectSceneIo(std::move(io))) {}
    ~ScopedProjectSceneIo() { SetProjectSceneIo(previous_); }
    ScopedProjectSceneIo(const ScopedProjectSceneIo&) = delete;
    ScopedProjectSceneIo& operator=(const ScopedProjectSceneIo&) = delete;

private:
    ProjectSceneIo previous_;
};

// Names of the entries of `folder` that begin with `prefix`, sorted.
inline std::vector<std::string> EntriesWithPrefix(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace projecttest
