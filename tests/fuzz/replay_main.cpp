// Runs a fuzz target without libFuzzer: every file of its seed folders
// (the shared corpus beside the source root, the saved reproductions beside
// it, and folders of the source tree) goes through LLVMFuzzerTestOneInput
// once; the target aborts on a wrong result, the sanitizers on a fault. A
// seed of the form "entry:PATTERN:NAME" feeds the entry NAME of every
// archive matching PATTERN. A missing folder is skipped with a message.

#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/zip_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// Inputs above this are left out, as the libFuzzer runs leave them out.
constexpr std::uintmax_t kMaxInputBytes = 4u * 1024 * 1024;

fs::path CorpusRoot() {
    if (const char* root = std::getenv("CORVALUME_CORPUS"); root && *root)
        return root;
    return fs::path(CORVALUME_SOURCE_DIR).parent_path() / "shared" / "corpus";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Files below `folder` whose names match `pattern` (any case), in a fixed order.
std::vector<fs::path> Matching(const fs::path& folder, const std::string& pattern) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::printf("skipped: %s is missing\n", folder.c_str());
        return found;
    }
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->file_size(ec) <= kMaxInputBytes &&
            fnmatch(pattern.c_str(), it->path().filename().c_str(), FNM_CASEFOLD) == 0)
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t Feed(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The data of every entry named `name` in the archive, each fed in turn.
std::size_t FeedEntries(const fs::path& archive, const std::string& name) {
    zip_utils::ZipArchive zip(archive);
    std::size_t fed = 0;
    for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
        const std::string& entry = zip.Entries()[i].name;
        if (entry != name && (entry.size() <= name.size() ||
                              entry.compare(entry.size() - name.size() - 1, std::string::npos, "/" + name) != 0))
            continue;
        std::string data;
        if (zip.ReadEntry(
                i,
                [&data](const char* bytes, std::size_t size) {
                    data.append(bytes, size);
                    return data.size() <= kMaxInputBytes;
                },
                kMaxInputBytes) == zip_utils::ZipEntryRead::Whole)
            fed += Feed(data);
    }
    return fed;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("CORVALUME_FUZZ_WORK")) {
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
            setenv("CORVALUME_FUZZ_WORK", tmp, 1);
    }
    LLVMFuzzerInitialize(&argc, &argv);
    const fs::path corpus = CorpusRoot();
    const fs::path notes = corpus.parent_path() / "notes" / "fuzz";
    std::size_t fed = 0;
    for (const std::string& seed : Split(CORVALUME_REPLAY_SEEDS, '|')) {
        const std::vector<std::string> parts = Split(seed, ':');
        if (parts.size() == 3 && parts[0] == "entry") {
            for (const fs::path& archive : Matching(corpus, parts[1]))
                fed += FeedEntries(archive, parts[2]);
            continue;
        }
        if (parts.size() != 2) {
            std::fprintf(stderr, "bad seed '%s'\n", seed.c_str());
            return 2;
        }
        const fs::path pattern = parts[1];
        fs::path folder = corpus;
        if (parts[0] == "notes")
            folder = notes;
        else if (parts[0] == "source")
            folder = fs::path(CORVALUME_SOURCE_DIR) / pattern.parent_path();
        for (const fs::path& file : Matching(folder, pattern.filename().string()))
            fed += Feed(ReadFile(file));
    }
    std::printf("%zu inputs replayed\n", fed);
    std::error_code ec;
    fs::remove_all(fuzzsupport::WorkFolder(), ec);
    return 0;
}
