#pragma once
// Dictionary bundles: a ZIP archive with a "manifest.json"
//   {"kind": "corvalume.dictionary_bundle", "dictionary_type": "fixtures" | "trusses",
//    "entries": {...} | [...], "assets": [{"path": "assets/a.gdtf", "checksum": "fnv1a64:..."}]}
// and the asset files it lists. Importing one checks the manifest and every
// asset, copies the assets into the writable library and writes the entries,
// pointed at the copies, as an ordinary dictionary file
// ("dictionary_rewritten.json" in the staging folder) for the import by
// policy. The checksum guards against damaged files, not against a bundle of
// unknown origin.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct BundleImportResult {
    bool isBundle = false;                 // a ZIP with a manifest of the bundle kind
    std::filesystem::path dictionaryPath;  // the rewritten dictionary; set only on success
    std::filesystem::path stagingFolder;   // for RemoveBundleStagingFolder; empty when nothing to remove
    std::vector<std::string> errors;       // in the order they arose; empty on success
    // Library files this import created (new copies, not files it reused);
    // set only on success, for RemoveBundleLibraryCopies.
    std::vector<std::filesystem::path> createdLibraryFiles;
};

// The start value of the bundle checksum (in place of FNV-1a's offset
// basis); every writer of bundles must use the same.
inline constexpr std::uint64_t kBundleChecksumStart = 0x43564C4D42444C31ull;

// FNV-1a (64 bit) of the bytes from kBundleChecksumStart, as "fnv1a64:"
// followed by 16 lower-case hexadecimal digits.
std::string FormatBundleChecksum(std::string_view bytes);

// Imports the bundle at `path` (UTF-8) for the dictionary of `dictionaryKind`
// (0 fixtures, 1 trusses; anything else expects the type "unknown"). A file
// that is no bundle gives isBundle false and no error, so that it can be
// imported as a plain dictionary file. The assets are copied into the
// library only when every asset matches its checksum; an asset whose file
// name is taken there by a different file is stored under a hashed name, and
// an identical file already there is reused. Copies made by a failing import
// are removed again.
BundleImportResult ImportDictionaryBundle(const std::string& path, int dictionaryKind);

// Deletes the staging folder of an import with everything in it (errors
// ignored); call it once the rewritten dictionary was used, and after a
// failed import.
void RemoveBundleStagingFolder(const BundleImportResult& result);

// Removes the library files the import created, for an import the user
// stopped before it was applied; files it reused stay.
void RemoveBundleLibraryCopies(const BundleImportResult& result);

// The file reference of a bundle entry: the entry itself when it is a
// string, else its string "file", else its string "path"; false when there
// is none or it is empty.
bool GetEntryFileReference(const nlohmann::json& entry, std::string& reference);
// Stores a reference: a string entry is replaced by it; an object entry gets
// it as "file" and loses "path".
void SetEntryFileReference(nlohmann::json& entry, const std::string& reference);
