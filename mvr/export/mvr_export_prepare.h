#pragma once
// Files prepared for the MVR archive before it is written: the companions a
// model depends on (3DS texture maps, glTF/GLB external uris), patched
// copies of truss GDTF files, and the private scratch folders those copies
// and generated files live in for the time of one export.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mvr/export/mvr_export_archive.h"

// What the scene knows of a truss type, written into its packed GDTF.
struct GdtfExportPatch {
    std::optional<float> weight;  // kg
    std::optional<float> length;  // mm
    std::optional<float> width;   // mm
    std::optional<float> height;  // mm
    std::string manufacturer;     // may be empty
    std::string name;             // fixture type name (the truss model), may be empty
};

// GDTFSpec entry name -> patch.
using GdtfPatchesByEntry = std::unordered_map<std::string, GdtfExportPatch>;

// A new private folder "GDTF_XXXXXX" (mkdtemp, mode 0700) in the system's
// temporary folder, as UTF-8. Throws std::filesystem::filesystem_error
// ("create_directory") when it cannot be made.
std::string MakeGdtfScratchFolder();

// The scratch folders of one export; each is removed, with everything in
// it, when the object goes away.
class ExportScratchFolders {
public:
    ExportScratchFolders() = default;
    ~ExportScratchFolders();
    ExportScratchFolders(const ExportScratchFolders&) = delete;
    ExportScratchFolders& operator=(const ExportScratchFolders&) = delete;

    // A new folder (MakeGdtfScratchFolder), removed with this object.
    std::string Make();
    const std::vector<std::string>& Folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
};

// The texture file names a 3DS file's materials use as their first texture
// map, as written, each once (names equal without case count once). Empty
// for a file that cannot be read, does not begin with the main chunk, or
// whose chunk lengths run past their container.
std::vector<std::string> Read3dsTextureNames(const std::string& modelPath);

// The "uri" values of a glTF or GLB file that are not embedded data uris,
// each once (without regard to case), as written. Empty for a file that
// cannot be read, an empty file, or a GLB whose chunk lengths run past the
// file.
std::vector<std::string> CollectGltfExternalUris(const std::string& modelPath);

// A copy of the GDTF file carrying the patch (weight, sizes in metres,
// manufacturer, name, mutation audit and a revision), made in a new folder
// of `scratch`; the path of the copy, or empty when no copy could be made
// (the source is then packed as it is). The source is never changed.
std::string PatchGdtfForExport(const std::string& sourcePath, const GdtfExportPatch& patch,
                               ExportScratchFolders& scratch);

// Counts the archive entries that will be written ("GeneralSceneDescription.xml"
// once, each entry whose source exists once more) and replaces the source of
// each patched GDTF entry by its patched copy. A failure to check a source
// other than "not found" propagates.
ArchiveEntryCounts PrepareArchiveEntries(std::vector<ExportResourceEntry>& entries, const GdtfPatchesByEntry& patches,
                                         ExportScratchFolders& scratch);
