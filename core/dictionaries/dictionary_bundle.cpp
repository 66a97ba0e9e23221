/*
 * Import runs as a chain of gates: unpack the ZIP into a scratch folder, recognise the manifest,
 * verify the assets, try the entry references on a copy, and only then touch the library and write
 * the rewritten dictionary. A failed gate returns at once with its errors in the result. The
 * staging folder is deleted here only when the ZIP turns out to be no bundle; otherwise the result
 * hands it to the caller for removal. Library files added along the way are tracked by a guard
 * object that deletes them unless the last step succeeds.
 */
#include "core/dictionaries/dictionary_bundle.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "core/base/atomic_file.h"
#include "core/base/file_utils.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/base/file_hash.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kBundleKind = "corvalume.dictionary_bundle";
const char* const kManifestName = "manifest.json";
const char* const kRewrittenName = "dictionary_rewritten.json";
const char* const kStagingPrefix = "corvalume-dictionary-bundle-";
constexpr std::uint64_t kFnv64Prime = 0x100000001b3ull;
constexpr std::size_t kCopyBlock = 4096;

// Asset path (as the manifest writes it) to the library file it became.
using AssetMap = std::map<std::string, std::string>;

// A ZIP by its extension (any letter case) or by its first two bytes "PK".
bool LooksLikeZip(const fs::path& path) {
    if (ToLower(PathToUtf8String(path.extension())) == ".zip") {
        return true;
    }
    return zip_utils::StartsWithZipMagic(path);
}

// A filesystem exception becomes an empty path, which the importer reports as an ordinary error
// instead of letting it escape.
fs::path CreateBundleStagingFolder() {
    try {
        return zip_utils::CreateScratchFolder(kStagingPrefix);
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

// An empty path means there is nothing to remove, so results that never got a staging folder can
// be passed through here too.
void RemoveFolder(const fs::path& folder) {
    if (!folder.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}

// Extracts every file entry below the staging folder, stopping at the first
// entry that cannot be written. A name that is absolute or climbs out of the
// folder is refused like an unwritable target; the reader's caps on entries
// and bytes apply.
bool ExtractBundleArchive(const fs::path& archive, const fs::path& staging, std::string& error) {
    zip_utils::ZipReader reader(archive);
    if (!reader.IsOpen()) {
        error = "Could not open ZIP file";
        return false;
    }
    zip_utils::ZipEntryInfo entry;
    char buffer[kCopyBlock];
    while (reader.Next(entry)) {
        if (entry.isDirectory) {
            continue;
        }
        const std::optional<fs::path> target = zip_utils::SafeArchiveTarget(staging, entry.name);
        // A refused name has no resolved target, so the message then joins the staging folder and
        // the raw entry name.
        const std::string targetText =
            target ? PathToUtf8String(*target) : PathToUtf8String(staging) + "/" + entry.name;
        const std::string cannotWrite = "Could not write extracted file: " + targetText;
        if (!target) {
            error = cannotWrite;
            return false;
        }
        // The entry's stated size is tested before its output file is created, so an oversized
        // text member leaves no partial file behind.
        if (zip_utils::IsTextMemberName(entry.name) && entry.size > zip_utils::kMaxTextEntryBytes) {
            error = zip_utils::DescribeOversizedTextMember(entry.name, entry.size);
            return false;
        }
        // The error code is not read: if the folder could not be made, opening the file below
        // fails and reports it.
        std::error_code ec;
        fs::create_directories(target->parent_path(), ec);
        std::ofstream out(*target, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            error = cannotWrite;
            return false;
        }
        // A read of zero ends the loop for a finished entry as well as for a limit or damage, so
        // the causes are told apart afterwards.
        for (std::size_t got; (got = reader.Read(buffer, sizeof buffer)) > 0;) {
            out.write(buffer, static_cast<std::streamsize>(got));
        }
        // Closing flushes the last buffered bytes. It has to come before the test of out.fail(),
        // or a disk that fills up during that flush would go unnoticed.
        out.close();
        // The limit is tested before damage so that the error names the cap that was hit and not a
        // write failure. Leaving the loop leads to the shared report below, which also runs when
        // Next() ends the loop.
        if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None) {
            break;
        }
        if (reader.EntryDamaged() || out.fail()) {
            error = cannotWrite;
            return false;
        }
    }
    if (reader.GetLimitHit() != zip_utils::ZipReader::LimitHit::None) {
        error = "Could not extract bundle archive: " + reader.DescribeLimitHit();
        return false;
    }
    return true;
}

bool ReadJsonFile(const fs::path& path, json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = "Could not open JSON file: " + PathToUtf8String(path);
        return false;
    }
    try {
        out = json::parse(in);
    } catch (const json::exception& e) {
        error = "Could not parse JSON file '" + PathToUtf8String(path) + "': " + e.what();
        return false;
    }
    return true;
}

bool ReadFileBytes(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    bytes.clear();
    char buffer[kCopyBlock];
    // A short final block sets the stream's fail state but still delivers bytes, hence the second
    // test on gcount(). A file of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file sets only the eof and fail bits; the bad bit marks a real read
    // error.
    return !in.bad();
}

// Looks the entry's reference up exactly as it is spelled in the manifest. An entry without a
// reference stays as it is and is no error; a reference that matches no asset adds an error and
// also leaves the entry unchanged.
void RewriteBundleEntryReference(const AssetMap& assets, BundleImportResult& result, json& entry,
                                 const std::string& name) {
    std::string reference;
    if (!GetEntryFileReference(entry, reference)) {
        return;
    }
    const auto found = assets.find(reference);
    if (found == assets.end()) {
        result.errors.push_back("Entry '" + name + "' references unknown bundle asset: " + reference);
        return;
    }
    SetEntryFileReference(entry, found->second);
}

// Points every entry of the container at its library copy; false (with an
// error) when the container is neither an object nor an array.
bool RewriteBundleEntries(const AssetMap& assets, BundleImportResult& result, json& entries) {
    if (entries.is_object()) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            RewriteBundleEntryReference(assets, result, it.value(), it.key());
        }
        return true;
    }
    if (entries.is_array()) {
        for (json& element : entries) {
            // In the array form the name comes from the element itself, since there is no key.
            // Elements that are no object or lack a string "name" are passed over unchanged and
            // without an error.
            const auto name = element.is_object() ? element.find("name") : element.end();
            if (element.is_object() && name != element.end() && name->is_string()) {
                RewriteBundleEntryReference(assets, result, element, name->get<std::string>());
            }
        }
        return true;
    }
    result.errors.push_back("Bundle 'entries' must be an object or array");
    return false;
}

// One asset of the manifest that passed its checks.
struct VerifiedAsset {
    std::string path;  // as the manifest writes it
    fs::path source;   // the extracted file
};

// Checks every asset of the manifest (presence, fields, extracted file,
// checksum) and collects one error per bad asset.
std::vector<VerifiedAsset> VerifyBundleAssets(const json& assets, const fs::path& staging, BundleImportResult& result) {
    std::vector<VerifiedAsset> verified;
    for (const json& asset : assets) {
        if (!asset.is_object()) {
            result.errors.push_back("Bundle manifest has invalid asset entry");
            continue;
        }
        const auto path = asset.find("path");
        const auto checksum = asset.find("checksum");
        if (path == asset.end() || !path->is_string() || checksum == asset.end() || !checksum->is_string()) {
            result.errors.push_back("Bundle asset is missing required fields");
            continue;
        }
        const std::string assetPath = path->get<std::string>();
        // An absolute or climbing path names no file of the bundle.
        const std::optional<fs::path> source = zip_utils::SafeArchiveTarget(staging, assetPath);
        if (!source || !core::IsRegularFile(*source)) {
            result.errors.push_back("Bundle asset not found: " + assetPath);
            continue;
        }
        std::string bytes;
        if (!ReadFileBytes(*source, bytes)) {
            result.errors.push_back("Could not read extracted bundle asset: " + assetPath);
            continue;
        }
        // The texts are compared as they stand, so the manifest needs the "fnv1a64:" prefix and
        // lower-case digits padded to 16 places.
        if (FormatBundleChecksum(bytes) != checksum->get<std::string>()) {
            result.errors.push_back("Checksum mismatch for asset: " + assetPath);
            continue;
        }
        verified.push_back(VerifiedAsset{assetPath, *source});
    }
    return verified;
}

// Files this import put into the library, removed again when it fails.
class LibraryCopies {
public:
    // Runs on every way out of the import, early returns and exceptions included, and deletes what
    // was added unless Keep() was called before. Removal errors are ignored because a destructor
    // has nobody to report them to.
    ~LibraryCopies() {
        if (!keep_) {
            for (const fs::path& path : copied_) {
                std::error_code ec;
                fs::remove(path, ec);
            }
        }
    }
    void Add(const fs::path& path) { copied_.push_back(path); }
    void Keep() { keep_ = true; }
    const std::vector<fs::path>& Copied() const { return copied_; }

private:
    std::vector<fs::path> copied_;
    // Starts false so that forgetting nothing but success counts: a return without Keep() undoes
    // the copies.
    bool keep_ = false;
};

}  // namespace

// Each byte is XORed in before the multiplication, and the product wraps modulo 2^64, which
// unsigned arithmetic guarantees. With no bytes the start value itself is printed, giving
// "fnv1a64:43564c4d42444c31".
std::string FormatBundleChecksum(std::string_view bytes) {
    std::uint64_t state = kBundleChecksumStart;
    for (const char c : bytes) {
        // Without this cast a byte such as 0x80 would be sign-extended where char is signed and
        // would flip the upper 56 bits as well, so checksums would differ between platforms.
        state ^= static_cast<unsigned char>(c);
        state *= kFnv64Prime;
    }
    // Sixteen digits and the terminating zero.
    char text[17] = {};
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state));
    return std::string("fnv1a64:") + text;
}

bool GetEntryFileReference(const json& entry, std::string& reference) {
    reference = entry.is_string() ? entry.get<std::string>() : GetFileOrPathMember(entry).value_or(std::string());
    return !reference.empty();
}

// An object that named its file by "path" comes out with "file" only, so no stale second reference
// is left beside the new one.
void SetEntryFileReference(json& entry, const std::string& reference) {
    if (entry.is_object()) {
        entry["file"] = reference;
        entry.erase("path");
    } else {
        entry = reference;
    }
}

BundleImportResult ImportDictionaryBundle(const std::string& pathText, int dictionaryKind) {
    BundleImportResult result;
    const fs::path path = PathFromUtf8(pathText);
    // These exits return an untouched result, with isBundle false and no errors, which tells the
    // caller to try the file as a plain dictionary.
    if (path.empty() || !core::IsRegularFile(path) || !LooksLikeZip(path)) {
        return result;
    }

    const fs::path staging = CreateBundleStagingFolder();
    if (staging.empty()) {
        result.errors.push_back("Could not create temporary staging directory for bundle import");
        return result;
    }
    std::string error;
    // No manifest has been seen yet at this point, so isBundle stays false while the error and the
    // partly filled staging folder go back to the caller.
    if (!ExtractBundleArchive(path, staging, error)) {
        result.errors.push_back(error);
        result.stagingFolder = staging;
        return result;
    }
    const fs::path manifestPath = staging / kManifestName;
    if (!core::IsRegularFile(manifestPath)) {
        RemoveFolder(staging);  // a plain ZIP
        return result;
    }
    json manifest;
    if (!ReadJsonFile(manifestPath, manifest, error)) {
        result.errors.push_back(error);
        result.stagingFolder = staging;
        // A manifest that cannot be parsed still counts as a bundle, so the user sees the parse
        // error and the file is not taken for a plain dictionary.
        result.isBundle = true;
        return result;
    }
    // The kind is looked up only in an object. A ZIP whose manifest.json is of another kind is
    // treated like one without a manifest: the staging folder goes and no error is raised.
    const auto kind = manifest.is_object() ? manifest.find("kind") : manifest.end();
    if (!manifest.is_object() || kind == manifest.end() || !kind->is_string() ||
        kind->get<std::string>() != kBundleKind) {
        RemoveFolder(staging);
        return result;
    }
    result.isBundle = true;
    result.stagingFolder = staging;
    // The same word is compared with the manifest, names the library subfolder and labels the
    // rewritten dictionary. For dictionaryKind 1 it is "trusses", so a bundle of type "fixtures"
    // stops at the mismatch below.
    const std::string expectedType = dictionaryKind == 0 ? "fixtures" : (dictionaryKind == 1 ? "trusses" : "unknown");

    const auto type = manifest.find("dictionary_type");
    if (type == manifest.end() || !type->is_string()) {
        result.errors.push_back("Bundle manifest missing 'dictionary_type'");
        return result;
    }
    if (type->get<std::string>() != expectedType) {
        result.errors.push_back("Bundle dictionary_type mismatch (expected '" + expectedType + "')");
        return result;
    }
    const auto entries = manifest.find("entries");
    if (entries == manifest.end()) {
        result.errors.push_back("Bundle manifest missing 'entries'");
        return result;
    }
    const auto assets = manifest.find("assets");
    if (assets == manifest.end() || !assets->is_array()) {
        result.errors.push_back("Bundle manifest missing 'assets' array");
        return result;
    }

    // Everything is checked before the first file reaches the library.
    const std::vector<VerifiedAsset> verified = VerifyBundleAssets(*assets, staging, result);
    if (!result.errors.empty()) {
        return result;
    }
    // Trial run: each verified path maps to itself, so rewriting a copy of the entries changes no
    // target but records every reference without an asset. This way such a bundle fails before
    // anything is copied.
    AssetMap known;
    for (const VerifiedAsset& asset : verified) {
        known.emplace(asset.path, asset.path);
    }
    json checked = *entries;
    if (!RewriteBundleEntries(known, result, checked) || !result.errors.empty()) {
        return result;
    }

    const std::string folderText = ProjectUtils::GetWritableLibraryPath(expectedType);
    if (folderText.empty()) {
        result.errors.push_back("Could not copy bundle asset into library: no writable library folder for " +
                                expectedType);
        return result;
    }
    // The paths stored in the dictionary are built from this folder, and an absolute one keeps
    // them independent of the working directory. If the conversion yields nothing, the configured
    // text is used as it is.
    const std::string absoluteText = AbsolutePathToUtf8(PathFromUtf8(folderText));
    const fs::path folder = PathFromUtf8(absoluteText.empty() ? folderText : absoluteText);
    std::error_code ec;
    fs::create_directories(folder, ec);

    // Each asset gets a library file of its own: a different file already
    // there keeps its name and the asset goes under a hashed name.
    LibraryCopies copies;
    AssetMap library;
    for (const VerifiedAsset& asset : verified) {
        // A path the manifest lists twice is copied once, and both listings share that library
        // file.
        if (library.count(asset.path) != 0) {
            continue;
        }
        // Only the file name survives, not the bundle's folders, so "assets/a.gdtf" and
        // "assets/old/a.gdtf" aim at the same target. The Rename policy keeps them apart when
        // their contents differ.
        const fs::path target = folder / asset.source.filename();
        const LibraryCopyResult copy = CopyFileIntoLibrary(asset.source, target, LibraryCopyPolicy::Rename);
        if (!copy.ok) {
            result.errors.push_back("Could not copy bundle asset into library: " + PathToUtf8String(target));
            return result;
        }
        // A reused file was in the library before this import. It must stay off the list, or a
        // rollback would delete a file that other entries may use.
        if (copy.copied) {
            copies.Add(copy.path);
        }
        library.emplace(asset.path, PathToUtf8String(copy.path));
    }

    // Starts again from the manifest's entries. The library map has the same keys as the one in
    // the trial run, so each reference is known to resolve and the return value needs no test.
    json rewritten = *entries;
    RewriteBundleEntries(library, result, rewritten);
    const fs::path dictionaryPath = staging / kRewrittenName;
    std::string text;
    // Serialising throws when a string is not valid UTF-8. The empty text then takes the same
    // error path as a failed write.
    try {
        text = BuildDictionaryRootJson(expectedType, rewritten).dump(2);
    } catch (const json::exception&) {
        text.clear();
    }
    if (text.empty() || !WriteFileAtomically(dictionaryPath, text)) {
        result.errors.push_back("Could not write rewritten dictionary snapshot");
        return result;
    }
    // From here on the copies belong to the result, and undoing them is up to the caller through
    // RemoveBundleLibraryCopies.
    copies.Keep();
    result.createdLibraryFiles = copies.Copied();
    result.dictionaryPath = dictionaryPath;
    return result;
}

void RemoveBundleStagingFolder(const BundleImportResult& result) { RemoveFolder(result.stagingFolder); }

void RemoveBundleLibraryCopies(const BundleImportResult& result) {
    // Errors are ignored one file at a time, so a file that is locked or already gone does not
    // keep the others from being removed.
    for (const fs::path& path : result.createdLibraryFiles) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}
