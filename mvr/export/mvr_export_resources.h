#pragma once
// The files of one MVR export: every file the scene description references
// (GDTF files, models, their textures and external buffers, generated
// primitive GLBs) is registered once under a unique archive entry name; the
// registry's ordered list becomes the archive's entries after the
// description.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mvr/export/mvr_export_archive.h"

class ExportXmlDocument;
class ExportXmlElement;

struct MvrScene;

struct ExportResourceRegistry {
    ExportResourceRegistry() = default;
    explicit ExportResourceRegistry(const MvrScene& scene);

    // The folder relative references are read against (the scene's base path).
    std::string basePath;
    // Source key (ResolveResourceSourcePath) -> archive entry name.
    std::unordered_map<std::string, std::string> entryBySource;
    // Entry names handed out so far.
    std::unordered_set<std::string> usedEntryNames;
    // (source, entry name) pairs in registration order.
    std::vector<ExportResourceEntry> entries;
    // Source as given -> its source key, looked up once per export.
    std::unordered_map<std::string, std::string> sourceKeys;
    // Model source key -> the companion references its file names (texture
    // names of a 3DS file, external uris of a glTF), read once per export.
    std::unordered_map<std::string, std::vector<std::string>> companionReferences;
    // Sources found to exist in this export (ExportSourceExists); files
    // that were missing are looked for again each time.
    mutable std::unordered_set<std::string> existingSources;
};

// Object uuid as stored in the scene -> its GDTFSpec entry name.
using GdtfSpecByUuid = std::unordered_map<std::string, std::string>;

// What RegisterGdtf needs: the registry and the table it records into.
struct GdtfRegistration {
    ExportResourceRegistry& registry;
    GdtfSpecByUuid& gdtfSpecByUuid;
};

// The key a source file is registered under: the path (relative ones joined
// to the base path) in weakly canonical form, as UTF-8.
std::string ResolveResourceSourcePath(const std::string& basePath, const std::string& path);

// The entry name of the source file, registered under the desired name made
// unique when the file is new; empty for an empty source.
std::string RegisterResource(ExportResourceRegistry& registry, const std::string& source,
                             const std::string& desiredName);

// Registers an object's GDTF file (under `entryName`, or its sanitised file
// name when that is empty) and records the result for the object's uuid.
std::string RegisterGdtf(GdtfRegistration& registration, const std::string& itemUuid, const std::string& source,
                         const std::string& entryName = {});

// Registers a model file and the files it depends on; returns the model's
// entry name.
std::string RegisterGeometry(ExportResourceRegistry& registry, const std::string& source,
                             const std::string& fallbackName);

// Registers the companions of a model: the texture maps a 3DS file names and
// the external uris of a glTF or GLB file, found inside the model's folder
// tree only; references that are absolute, climb out of the folder or lead
// out of it are skipped with a WARN line.
void RegisterModelCompanions(ExportResourceRegistry& registry, const std::string& source);

// A child element with attribute "unit" and the value in "%f" form; nothing
// for 0 (a NaN is written).
void WriteValueWithUnit(ExportXmlDocument& doc, ExportXmlElement* parent, const char* name, float value,
                        const std::string& unit);

// A relative reference ("%20" and the like) decoded to its bytes; invalid
// escapes are kept as written.
std::string PercentDecode(const std::string& text);
