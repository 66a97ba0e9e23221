/*
 * Gives tests their input files, scratch folders, temporary process settings and readable case
 * names. Corpus lookups build on each other, from SourceRoot through CorpusRoot to CorpusFile, and
 * absence travels up as an empty optional. ScopedEnv and ScopedGlobalLocale save process-wide
 * state when constructed and put it back when destroyed, so objects changing the same setting must
 * end in reverse order of creation.
 */
#include "test_support.h"

#include <cctype>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace testsupport {

std::filesystem::path SourceRoot() { return std::filesystem::path(CORVALUME_SOURCE_DIR); }

std::optional<std::filesystem::path> CorpusRoot() {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing corpus is caught
    // by the is_directory test.
    auto root = std::filesystem::weakly_canonical(SourceRoot() / ".." / "shared" / "corpus", ec);
    if (ec || !std::filesystem::is_directory(root, ec)) {
        return std::nullopt;
    }
    return root;
}

std::optional<std::filesystem::path> CorpusFile(const std::string& relative) {
    auto root = CorpusRoot();
    if (!root) {
        return std::nullopt;
    }
    std::error_code ec;
    auto file = *root / relative;
    if (!std::filesystem::exists(file, ec)) {
        return std::nullopt;
    }
    return file;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path base;
    if (const char* env = std::getenv("CORVALUME_TEST_TMP"); env && *env) {
        base = env;
    } else {
        base = std::filesystem::temp_directory_path();
    }
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // create_directory returns false for a folder that already exists, so leaving the loop means
    // this object made the folder itself; otherwise the counter gives the next name.
    for (;;) {
        path_ = base / ("cvlm_test_" + std::to_string(::getpid()) + "_" + std::to_string(ticks) + "_" +
                        std::to_string(counter++));
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        if (std::filesystem::create_directory(path_, ec)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Copied, because the setenv or unsetenv below may invalidate the pointer from getenv.
        previous_ = std::string(old);
    }
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedGlobalLocale::ScopedGlobalLocale(const char* name) : previousCpp_(std::locale()) {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) {
        previousC_ = current;
    }
    try {
        // An unknown name throws here, before the global locale is touched, so both locales stay
        // as they were.
        std::locale loc(name);
        std::locale::global(loc);  // also sets the C locale
        ok_ = true;
    } catch (const std::exception&) {
        ok_ = false;
    }
}

ScopedGlobalLocale::~ScopedGlobalLocale() {
    // The C++ locale goes first because setting it can also change the C locale; the setlocale
    // call after it then has the last word.
    std::locale::global(previousCpp_);
    if (!previousC_.empty()) {
        std::setlocale(LC_ALL, previousC_.c_str());
    }
}

std::string TestNameFromText(const std::string& text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // A gap becomes "_" only once another kept character follows, so "--a  b!" gives
            // "a_b".
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

std::string TestNameFromFileStem(const std::string& path) {
    return TestNameFromText(std::filesystem::path(path).stem().string());
}

std::string PngHeaderDeclaring(std::uint32_t width, std::uint32_t height) {
    // The length is given because the literal contains zero bytes, which would otherwise end the
    // string early. These 16 bytes, two 4-byte sides and 6 closing bytes make 30.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t side : {width, height}) {
        // PNG stores numbers most significant byte first: 256 becomes 00 00 01 00.
        png += static_cast<char>(side >> 24);
        png += static_cast<char>((side >> 16) & 0xff);
        png += static_cast<char>((side >> 8) & 0xff);
        png += static_cast<char>(side & 0xff);
    }
    png += std::string("\x08\x06\0\0\0\0", 6);
    return png;
}

}  // namespace testsupport
