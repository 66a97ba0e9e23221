/*
 * Checks SHA-256 digests and the copying of files into a library folder that relies on them.
 * Digests are compared with fixed answers, from memory, from files and in chunks, and with the
 * system's sha256sum where it can be run. The copy tests share a fixture that writes one source
 * file and names a library folder that does not exist yet. Each test prepares the destination,
 * copies, and then checks the result's flags, path and digests against what is really on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/base/file_hash.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Deterministic bytes that are not a repeated pattern of the block size.
std::string MakeMixedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The fixed digest of the 1 MiB case belongs to exactly this formula, so a change here
        // needs a new digest there. The first bytes are 3 >> 3 = 0, 41 >> 3 = 5 and 141 >> 3 = 17.
        bytes[i] = static_cast<char>(((i * i * 31 + i * 7 + 3) >> 3) & 0xff);
    }
    return bytes;
}

// The digest the system's sha256sum prints for a file, or nothing when the
// tool is not available.
std::optional<std::string> SystemSha256Sum(const fs::path& path) {
    // The quotes keep a path with spaces, such as "two blocks.bin", in one argument. Error output
    // is dropped, so a missing tool simply prints nothing.
    const std::string command = "sha256sum '" + path.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // This catches only a pipe that could not be started. When the shell runs but finds no
    // sha256sum, popen still succeeds and the length check below returns nothing.
    if (!pipe) {
        return std::nullopt;
    }
    char buffer[128] = {};
    // The tool prints the 64 hexadecimal digits first and the file name after them, so the first
    // 64 characters are the digest.
    const std::size_t got = std::fread(buffer, 1, 64, pipe);
    ::pclose(pipe);
    if (got != 64) {
        return std::nullopt;
    }
    return std::string(buffer, 64);
}

}  // namespace

TEST(Sha256, KnownAnswersInMemoryAndFromFiles) {
    struct Case {
        std::string label;
        std::string message;
        std::string digest;
    };
    // The lengths sit around the padding limit of a 64-byte block. 55 bytes plus one marker byte
    // and the 8-byte length fill one block exactly, 56 bytes spill into a second, and 64 bytes
    // leave the padding a block of its own.
    const std::vector<Case> cases = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"55 bytes", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 bytes", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"64 bytes", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"1 MiB mixed", MakeMixedBytes(1 << 20), "195088849fd6f63436d6de753587f40c59f002a55d461205f1f08c1b1d3d92d8"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ComputeSha256Hex(c.message), c.digest);
        const fs::path file = dir / (c.label + ".bin");
        ASSERT_TRUE(WriteFileBytes(file, c.message));
        EXPECT_EQ(ComputeFileSha256(file), c.digest);
        // Without the tool the fixed digests are still checked; only this cross-check drops out.
        if (const auto system = SystemSha256Sum(file)) {
            EXPECT_EQ(*system, c.digest);
        }
    }
}

TEST(Sha256, UpdatesInChunksGiveTheSameDigest) {
    const std::string message = MakeMixedBytes(1000);
    // The sizes lie below, at and just above the 64-byte block, so partial blocks must be kept
    // between calls. With 999 the second update gets the single byte that is left.
    for (std::size_t chunk : {1u, 3u, 55u, 63u, 64u, 65u, 999u}) {
        Sha256State state;
        Sha256Init(state);
        for (std::size_t at = 0; at < message.size(); at += chunk) {
            const std::size_t n = std::min(chunk, message.size() - at);
            Sha256Update(state, message.data() + at, n);
        }
        EXPECT_EQ(Sha256FinishHex(state), ComputeSha256Hex(message)) << "chunk " << chunk;
    }
}

TEST(Sha256, CorpusGdtfMatchesSha256sum) {
    CORVALUME_CORPUS_FILE_OR_SKIP(gdtf, "mvrdevelopment__libMVRgdtf/unittest/files/allWorking.gdtf");
    const auto digest = ComputeFileSha256(gdtf);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size(), 64u);
    const auto system = SystemSha256Sum(gdtf);
    // The checks above have already run by now, so a skip gives up only the comparison with the
    // tool.
    if (!system) {
        GTEST_SKIP() << "sha256sum not available";
    }
    EXPECT_EQ(*digest, *system);
}

TEST(Sha256, UnreadableInputsGiveNothing) {
    TempDir dir;
    EXPECT_FALSE(ComputeFileSha256(dir / "missing.bin").has_value());
    // On Linux a folder can be opened like a file but not read, so it must give nothing and not
    // the digest of empty content.
    EXPECT_FALSE(ComputeFileSha256(dir.path()).has_value());
}

TEST(HashedFileName, StemDigitsExtension) {
    const std::string digest = "3fa91c07aabbccddeeff00112233445566778899aabbccddeeff001122334455";
    // The first eight digits of the digest go between the stem and the last extension.
    EXPECT_EQ(MakeHashedFileName("folder/lamp.gdtf", digest), "lamp_3fa91c07.gdtf");
    EXPECT_EQ(MakeHashedFileName("folder/lamp", digest), "lamp_3fa91c07");
    EXPECT_EQ(MakeHashedFileName("folder/my.lamp.gdtf", digest), "my.lamp_3fa91c07.gdtf");
    // A leading dot alone starts no extension, so the digits go at the end of the whole name.
    EXPECT_EQ(MakeHashedFileName("folder/.hidden", digest), ".hidden_3fa91c07");
    // The optional third argument sets how many digits are used, here 3fa9.
    EXPECT_EQ(MakeHashedFileName("lamp.gdtf", digest, 4), "lamp_3fa9.gdtf");
}

// Members are initialised in the order they are declared, so dir must stay ahead of the two paths
// built from it. The digest is taken from a second copy of the content text, and the two literals
// must stay the same.
class CopyIntoLibrary : public ::testing::Test {
protected:
    TempDir dir;
    fs::path source = dir / "incoming/lamp.gdtf";
    fs::path library = dir / "library/fixtures";
    std::string content = "new lamp content";
    std::string digest = ComputeSha256Hex("new lamp content");

    void SetUp() override { ASSERT_TRUE(WriteFileBytes(source, content)); }
};

TEST_F(CopyIntoLibrary, FreshDestinationIsCopiedIntoNewFolders) {
    // The library folder does not exist at this point, so the copy has to create it along with its
    // parent.
    const auto result = CopyFileIntoLibrary(source, library / "lamp.gdtf", LibraryCopyPolicy::Rename);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.copied);
    EXPECT_FALSE(result.reused_existing);
    EXPECT_EQ(result.path, library / "lamp.gdtf");
    EXPECT_EQ(result.source_sha256, digest);
    EXPECT_EQ(result.sha256, digest);
    EXPECT_EQ(ReadFileBytes(library / "lamp.gdtf"), content);
    // Only the destination is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(library), fs::directory_iterator()), 1);
}

TEST_F(CopyIntoLibrary, ExistingDestinationTable) {
    // One row for each combination of policy and existing file. Identical content is reused under
    // both Rename and KeepExisting. Different content leads to a hashed name beside the old file,
    // to replacement, or to a refusal that leaves the old file alone.
    struct Case {
        std::string label;
        LibraryCopyPolicy policy;
        std::string existing;
        std::string target;  // destination file name
        bool ok, copied, reused;
        std::string usedName;  // empty: nothing expected at a new name
        std::string existingAfter;
    };
    const std::string hashed = "lamp_" + digest.substr(0, 8) + ".gdtf";
    const std::vector<Case> cases = {
        {"identical under Rename", LibraryCopyPolicy::Rename, content, "lamp.gdtf", true, false, true, "lamp.gdtf",
         content},
        {"identical under KeepExisting", LibraryCopyPolicy::KeepExisting, content, "lamp.gdtf", true, false, true,
         "lamp.gdtf", content},
        {"different under Rename", LibraryCopyPolicy::Rename, "old", "lamp.gdtf", true, true, false, hashed, "old"},
        {"different under Overwrite", LibraryCopyPolicy::Overwrite, "old", "lamp.gdtf", true, true, false, "lamp.gdtf",
         content},
        {"different under KeepExisting", LibraryCopyPolicy::KeepExisting, "old", "lamp.gdtf", false, false, false, "",
         "old"},
        {"unknown policy value overwrites", static_cast<LibraryCopyPolicy>(7), "old", "lamp.gdtf", true, true, false,
         "lamp.gdtf", content},
        {"no extension under Rename", LibraryCopyPolicy::Rename, "old", "lamp", true, true, false,
         "lamp_" + digest.substr(0, 8), "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes what the previous row left, since the file count at the end of the loop depends
        // on an empty start.
        fs::remove_all(library);
        ASSERT_TRUE(WriteFileBytes(library / c.target, c.existing));
        const auto result = CopyFileIntoLibrary(source, library / c.target, c.policy);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.copied, c.copied);
        EXPECT_EQ(result.reused_existing, c.reused);
        EXPECT_EQ(result.source_sha256, digest);
        // The digest of the stored file is given only on success, while the source digest is given
        // even when KeepExisting refuses the copy.
        EXPECT_EQ(result.sha256, c.ok ? digest : std::string());
        EXPECT_EQ(ReadFileBytes(library / c.target), c.existingAfter);
        if (!c.usedName.empty()) {
            EXPECT_EQ(result.path, library / c.usedName);
            EXPECT_EQ(ReadFileBytes(library / c.usedName), content);
        }
        const auto files = std::distance(fs::directory_iterator(library), fs::directory_iterator());
        // One file remains when the destination was reused, replaced or kept, and two when a
        // renamed copy stands beside it.
        EXPECT_EQ(files, (c.usedName.empty() || c.usedName == c.target) ? 1 : 2);
    }
}

TEST_F(CopyIntoLibrary, SecondRenameReplacesTheHashedCopy) {
    ASSERT_TRUE(WriteFileBytes(library / "lamp.gdtf", "old"));
    const auto first = CopyFileIntoLibrary(source, library / "lamp.gdtf", LibraryCopyPolicy::Rename);
    const auto second = CopyFileIntoLibrary(source, library / "lamp.gdtf", LibraryCopyPolicy::Rename);
    EXPECT_TRUE(second.ok);
    // The hashed copy from the first call already has this content, yet the second call writes it
    // again. Only a match at the requested name counts as reuse.
    EXPECT_TRUE(second.copied);
    EXPECT_FALSE(second.reused_existing);
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(second.path.filename(), "lamp_" + digest.substr(0, 8) + ".gdtf");
    EXPECT_EQ(ReadFileBytes(second.path), content);
    EXPECT_EQ(ReadFileBytes(library / "lamp.gdtf"), "old");
}

TEST_F(CopyIntoLibrary, UnreadableSourceCopiesNothing) {
    const auto result = CopyFileIntoLibrary(dir / "nowhere.gdtf", library / "lamp.gdtf", LibraryCopyPolicy::Rename);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.source_sha256.empty());
    EXPECT_TRUE(result.sha256.empty());
    // Even on failure the path names the requested destination, so a filled path is no sign of
    // success.
    EXPECT_EQ(result.path, library / "lamp.gdtf");
    EXPECT_FALSE(fs::exists(library / "lamp.gdtf"));
}

TEST_F(CopyIntoLibrary, FolderThatCannotBeCreatedFails) {
    // A regular file stands where a parent folder is needed, so the folders cannot be made. The
    // source digest is still reported.
    ASSERT_TRUE(WriteFileBytes(dir / "blocker", "a file where a folder is wanted"));
    const auto result = CopyFileIntoLibrary(source, dir / "blocker/sub/lamp.gdtf", LibraryCopyPolicy::Rename);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.source_sha256, digest);
}

TEST_F(CopyIntoLibrary, UnreadableDestinationCountsAsDifferent) {
    // Root can read a file whatever its mode, so the destination would match and be reused, and
    // the case could not arise.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions are not enforced for root";
    }
    ASSERT_TRUE(WriteFileBytes(library / "lamp.gdtf", content));
    // The content equals the source and would be reused if it could be read. Without read
    // permission it cannot be compared, so Rename picks the hashed name.
    fs::permissions(library / "lamp.gdtf", fs::perms::none);
    const auto result = CopyFileIntoLibrary(source, library / "lamp.gdtf", LibraryCopyPolicy::Rename);
    fs::permissions(library / "lamp.gdtf", fs::perms::owner_all);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.reused_existing);
    EXPECT_EQ(result.path.filename(), "lamp_" + digest.substr(0, 8) + ".gdtf");
}
