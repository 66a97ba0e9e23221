#pragma once
// Helpers shared by the test programs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Root of the project's sources.
std::filesystem::path SourceRoot();

// The shared third-party corpus (../shared/corpus beside the source root),
// or nothing when it is not there.
std::optional<std::filesystem::path> CorpusRoot();

// A file of the corpus by its path relative to the corpus root, or nothing
// when the corpus or that file is missing.
std::optional<std::filesystem::path> CorpusFile(const std::string& relative);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes to a file, creating its folder; returns false on failure.
bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The first 30 bytes of a PNG (signature and header chunk, no checksum)
// declaring an 8-bit RGBA picture of `width` x `height`: enough for a
// loader that reads the size before decoding.
std::string PngHeaderDeclaring(std::uint32_t width, std::uint32_t height);

// A fresh, empty folder that is removed again with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object and restores
// the previous value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Switches the C and C++ global locales to the given one (for example
// "de_DE.UTF-8", whose decimal separator is a comma) and back afterwards.
// ok() is false when the locale is not installed.
class ScopedGlobalLocale {
public:
    explicit ScopedGlobalLocale(const char* name);
    ~ScopedGlobalLocale();
    ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
    ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    std::string previousC_;
    std::locale previousCpp_;
};

// A test name for a parameter described by `text`: letters and digits kept,
// every run of other characters one "_" (none at either end); "empty" for a
// text without letters or digits. Parameterised suites name their cases
// with it, so that the names are the same at every run and -R can pick them.
std::string TestNameFromText(const std::string& text);

// TestNameFromText of the last component of a path without its extension
// ("dir/basic_festival.mvr" gives "basic_festival").
std::string TestNameFromFileStem(const std::string& path);

}  // namespace testsupport

// Skips the current test with a message when a corpus file is missing;
// otherwise declares `var` as its path.
#define CORVALUME_CORPUS_FILE_OR_SKIP(var, relative)                                                                   \
    const auto var##_opt = ::testsupport::CorpusFile(relative);                                                        \
    if (!var##_opt) {                                                                                                  \
        GTEST_SKIP() << "corpus file not available: " << (relative);                                                   \
    }                                                                                                                  \
    const std::filesystem::path var = *var##_opt
