#pragma once
// Loading truss types from files into scene Truss records, and the
// conversion of legacy ".gtruss" archives (a ZIP with "Truss.json" and model
// files) into truss GDTF files.
//
// Truss GDTF archives are unpacked once per file version into a per-user
// cache folder ($XDG_CACHE_HOME, else ~/.cache, then
// "Corvalume/truss-gdtf-cache", mode 0700), keyed by the file's path and
// modification time, so that the model files inside can be opened like any
// other file. An archive is unpacked into a temporary folder beside its
// cache folder and moved into place only when every entry was written, so a
// cache folder always holds a whole archive. Paths pass as UTF-8 text.
// GUI thread; no locks.

#include <filesystem>
#include <string>
#include <vector>

struct Truss;
struct TrussGdtfInput;

// Loads any truss file into `truss`, which is first reset to a default
// record (identity and placement included):
// - ".gdtf" (any case): ReadTrussGdtf;
// - ".gtruss": the ".gdtf" beside it (same folder and stem), written from the
//   archive first when it does not exist yet; the record names that file;
// - anything else: `symbolFile` and `modelFile` are the path, true without
//   looking at the disk.
bool LoadTrussDefinition(const std::string& utf8Path, Truss& truss);

// Reads a truss GDTF: name, maker, model, sizes (millimetres), weight, DMX
// mode ("Default" when it has none), `gdtfSpec` and `modelFile` (the file)
// and `symbolFile` (the cached model, else the cached SVG symbol). True when
// a symbol file was found; false, with the record untouched, for a missing
// file and, with what could be read filled in, for an archive that cannot be
// unpacked or read.
bool ReadTrussGdtf(const std::string& utf8Path, Truss& truss);

// Writes a truss GDTF for a scene truss: the model name falls back to the
// truss name; the geometry and symbol come from `symbolFile`, else from
// `modelFile`; a truss whose only model is a legacy ".gtruss" archive is
// converted. "No truss geometry file found" when there is no model at all.
bool ExportTrussGdtf(const Truss& truss, const std::filesystem::path& outputPath, std::string* error = nullptr);

// ConvertLegacyTrussArchive, then WriteTrussGdtf to `outputPath`; the error
// text is that of the failing step.
bool ConvertLegacyTrussToGdtf(const std::filesystem::path& archivePath, const std::filesystem::path& outputPath,
                              std::string* error = nullptr);

// Fills the input from a legacy archive, whose models are unpacked into a
// new private staging folder that stays for the caller ("corvalume-gtruss-"
// in the system temporary folder). Errors: "Failed to open legacy truss
// archive", "Failed to extract embedded model", "Legacy archive is missing
// Truss.json or geometry", "Invalid Truss.json metadata".
bool ConvertLegacyTrussArchive(const std::filesystem::path& archivePath, TrussGdtfInput& input,
                               std::string* error = nullptr);

// The per-user folder that caches the given GDTF file's current version (not
// created); empty when no cache folder can be named.
std::filesystem::path GetTrussGdtfCacheFolder(const std::filesystem::path& gdtfPath);

// Unpacks every entry into `destination`, which is created. False when the
// archive cannot be read, an entry name is absolute or climbs out with "..",
// an entry cannot be written, or the archive exceeds the extraction caps;
// what was written before stays.
bool ExtractZipToFolder(const std::filesystem::path& archivePath, const std::filesystem::path& destination);

// The first candidate, joined to `folder`, that exists; an empty path when
// none does.
std::filesystem::path FindFirstExistingPath(const std::filesystem::path& folder,
                                            const std::vector<std::filesystem::path>& candidates);
