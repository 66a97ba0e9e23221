#pragma once
// Truss types as GDTF files: a ZIP archive with a minimal fixture-type
// "description.xml" (one model, one geometry, one DMX mode without channels,
// the weight), the 3D model as "models/gltf/main.glb" or
// "models/3ds/main.3ds" and an optional plan symbol "models/svg/main.svg".
// The FixtureTypeID is a hash of the type's key fields, so the same truss
// type always gets the same identifier.
//
// Paths pass as UTF-8 text or std::filesystem::path. Failures give false
// and, when the caller passes an error text, one of the texts documented
// below; nothing is thrown except the standard file-system error of an
// existence test that fails for another reason than absence. No state; GUI
// thread.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/path_utils.h"

struct Truss;

// The message of the error thrown when a truss file cannot be tested for,
// other than by its absence (`core::PathExists`).
inline constexpr const char* kTrussTestFailure = "cannot test for a truss file";

struct TrussGdtfInput {
    std::string manufacturer;
    std::string model;
    float lengthMm = 0.0f;
    float widthMm = 0.0f;
    float heightMm = 0.0f;
    float weightKg = 0.0f;
    std::filesystem::path geometryPath;  // ".glb" or ".3ds", required
    std::filesystem::path symbolPath;    // ".svg", optional
    std::string typeKey;
};

// The path named by a UTF-8 text.
inline std::filesystem::path Utf8StringToPath(const std::string& utf8) { return PathFromUtf8(utf8); }

// Writes the archive for a filled input, replacing `outputPath` only once the
// whole archive is written (the output's folder is created). Errors: "Only
// .glb and .3ds truss geometry is supported" (the extension is compared as
// written), "Failed to write description.xml", and those of
// WriteZipFromFiles.
bool WriteTrussGdtf(const TrussGdtfInput& input, const std::filesystem::path& outputPath, std::string* error = nullptr);

// The text of "description.xml" for the input (tinyxml2's pretty print, four
// blanks of indentation, sizes in metres and floats with up to eight
// significant digits).
std::string BuildTrussDescriptionXml(const TrussGdtfInput& input);

// The FixtureTypeID of the input: HashToUuidText of
// "corvalume-truss-type:v2|typeKey|manufacturer|model|geometry|symbol|L|W|H|kg"
// (texts slugged, numbers with three decimals). Logs the identifier.
std::string BuildStableFixtureTypeId(const TrussGdtfInput& input);

// The text key of BuildStableFixtureTypeId.
std::string BuildStableFixtureTypeKey(const TrussGdtfInput& input);

// The UUID-shaped hash of a key (two FNV-1a 64 hashes, version 5 and the
// RFC 4122 variant bits): the name-based uuid of the key.
std::string HashToUuidText(const std::string& key);

// ASCII letters and digits in lower case, every run of other bytes one "_",
// no "_" at either end; `fallback` when nothing is left.
std::string SlugifyIdPart(const std::string& value, const std::string& fallback);

// Sorts one existing file into the input by its extension (any case): a
// ".glb" or ".3ds" becomes the geometry (true), an ".svg" the symbol
// (false). Anything else, or nothing on disk by that name: false, input
// unchanged.
bool AssignTrussInputFile(TrussGdtfInput& input, const std::string& utf8Path);

// Writes a ZIP archive of the files (entry name, source path), deflated, in
// list order, to a temporary file beside `outputPath` that replaces it only
// when every entry was written. Errors: "Failed to open destination file",
// "Failed to read source file: <path>", "Failed to write destination file".
bool WriteZipFromFiles(const std::filesystem::path& outputPath,
                       const std::vector<std::pair<std::string, std::filesystem::path>>& entries,
                       std::string* error = nullptr);
