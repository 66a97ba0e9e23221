/*
 * Gives each file an export refers to one archive entry name and finds the files that 3DS and glTF
 * models pull in. New files go through RegisterResource, which reduces the source to a canonical
 * key and adds an entry only for an unseen key, so two spellings of one path share an entry.
 * Companions take the same route once they are known to lie inside the model's folder. All state
 * sits in the registry passed in, whose memos assume that the base path and the files stay
 * unchanged during the export.
 */
#include "mvr/export/mvr_export_resources.h"
#include "mvr/export/mvr_export_xml.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"
#include "core/base/text_utils.h"
#include "mvr/export/mvr_export_helpers.h"
#include "mvr/export/mvr_export_prepare.h"

namespace fs = std::filesystem;

namespace {

bool IsDriveAbsolute(const std::string& path) {
    return path.size() >= 3 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
           path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// The drive and "\\" forms are tested by hand because is_absolute follows the running platform: on
// POSIX it calls "C:/lib/a.gdtf" relative, and the base path would be put in front.
bool IsAbsoluteSourcePath(const std::string& path) {
    return IsDriveAbsolute(path) || path.rfind("\\\\", 0) == 0 || PathFromUtf8(path).is_absolute();
}

// True when the file, links resolved, lies below the folder.
bool LiesInsideFolder(const fs::path& file, const fs::path& folder) {
    // A path that cannot be resolved counts as outside, so an error leaves a companion out instead
    // of letting it in.
    std::error_code ec;
    const fs::path resolvedFile = fs::weakly_canonical(file, ec);
    if (ec) {
        return false;
    }
    const fs::path resolvedFolder = fs::weakly_canonical(folder, ec);
    if (ec) {
        return false;
    }
    // Compares whole path components, not characters. For the folder /m/a, the file /m/a/tex/x.png
    // uses up the folder's parts with two left over and passes; /m/ab/x.png differs at "ab", and
    // /m/a itself has nothing left over, so both are refused.
    const auto mismatch =
        std::mismatch(resolvedFolder.begin(), resolvedFolder.end(), resolvedFile.begin(), resolvedFile.end());
    return mismatch.first == resolvedFolder.end() && mismatch.second != resolvedFile.end();
}

// A glTF uri with a scheme ("file:", "http:") names no file beside the model.
bool HasUriScheme(const std::string& uri) {
    // With no slash, find returns npos, which is larger than any colon position, so "file:x" has a
    // scheme. In "tex/a:b.png" the slash at 3 precedes the colon at 5, so it has none.
    const std::size_t colon = uri.find(':');
    return colon != std::string::npos && colon < uri.find('/');
}

void WarnOutsideCompanion(const std::string& reference, const std::string& model) {
    LogExportWarning("MVR export skipped companion '" + reference + "' of model '" + model +
                     "': only files inside the model's folder are packed");
}

void RegisterCompanion(ExportResourceRegistry& registry, const fs::path& file, const fs::path& modelFolder,
                       const std::string& reference, const std::string& model) {
    if (!LiesInsideFolder(file, modelFolder)) {
        WarnOutsideCompanion(reference, model);
        return;
    }
    RegisterResource(registry, PathToUtf8String(file),
                     SanitizeArchivePath(reference, PathToUtf8String(file.filename())));
}

// ResolveResourceSourcePath through the registry's memo.
const std::string& SourceKey(ExportResourceRegistry& registry, const std::string& source) {
    // Resolving asks the file system, so each spelling is resolved once. The returned reference
    // survives later insertions because unordered_map does not move its elements.
    auto it = registry.sourceKeys.find(source);
    if (it == registry.sourceKeys.end()) {
        it = registry.sourceKeys.emplace(source, ResolveResourceSourcePath(registry.basePath, source)).first;
    }
    return it->second;
}

}  // namespace

ExportResourceRegistry::ExportResourceRegistry(const MvrScene& scene) : basePath(scene.basePath) {}

std::string ResolveResourceSourcePath(const std::string& basePath, const std::string& path) {
    fs::path full = PathFromUtf8(path);
    if (!IsAbsoluteSourcePath(path) && !basePath.empty()) {
        full = PathFromUtf8(basePath) / full;
    }
    std::error_code ec;
    fs::path key = fs::weakly_canonical(full, ec);
    // A key comes back even when the path cannot be resolved, but it may then still contain "..",
    // and two spellings of one file may get separate entries.
    if (ec) {
        key = fs::absolute(full, ec);
        if (ec) {
            key = full;
        }
    }
    return PathToUtf8String(key);
}

// The first call for a file fixes its entry name; later calls get that name back and their
// desiredName is ignored.
std::string RegisterResource(ExportResourceRegistry& registry, const std::string& source,
                             const std::string& desiredName) {
    if (source.empty()) {
        return {};
    }
    const std::string key = SourceKey(registry, source);
    if (const auto known = registry.entryBySource.find(key); known != registry.entryBySource.end()) {
        return known->second;
    }
    std::string entry = MakeUniqueEntryName(desiredName, registry.usedEntryNames);
    registry.entryBySource.emplace(key, entry);
    registry.entries.push_back({key, entry});
    return entry;
}

// The uuid is recorded even when the file is already registered, since many objects can share one
// file. A repeated uuid replaces its earlier name; an empty source leaves the table untouched.
std::string RegisterGdtf(GdtfRegistration& registration, const std::string& itemUuid, const std::string& source,
                         const std::string& entryName) {
    if (source.empty()) {
        return {};
    }
    // Most objects share a few files: the desired name only matters for a
    // file not registered yet.
    ExportResourceRegistry& registry = registration.registry;
    const auto known = registry.entryBySource.find(SourceKey(registry, source));
    std::string spec = known != registry.entryBySource.end()
                           ? known->second
                           : RegisterResource(registry, source,
                                              entryName.empty() ? SanitizeFileName(source, "fixture.gdtf") : entryName);
    if (!itemUuid.empty() && !spec.empty()) {
        registration.gdtfSpecByUuid[itemUuid] = spec;
    }
    return spec;
}

std::string RegisterGeometry(ExportResourceRegistry& registry, const std::string& source,
                             const std::string& fallbackName) {
    std::string entry = RegisterResource(registry, source, SanitizeFileName(source, fallbackName));
    RegisterModelCompanions(registry, source);
    return entry;
}

void RegisterModelCompanions(ExportResourceRegistry& registry, const std::string& source) {
    if (source.empty()) {
        return;
    }
    const std::string model = SourceKey(registry, source);
    const fs::path modelPath = PathFromUtf8(model);
    const fs::path folder = modelPath.parent_path();
    const std::string extension = ToLower(PathToUtf8String(modelPath.extension()));
    // Keeps the list under the model's key, empty lists included, so a model used by many objects
    // is read only once.
    const auto references = [&](auto read) -> const std::vector<std::string>& {
        auto it = registry.companionReferences.find(model);
        if (it == registry.companionReferences.end()) {
            it = registry.companionReferences.emplace(model, read(model)).first;
        }
        return it->second;
    };
    if (extension == ".3ds") {
        for (const std::string& texture : references(Read3dsTextureNames)) {
            if (!IsConfinedRelativeReference(TrimWhitespace(texture))) {
                WarnOutsideCompanion(texture, model);
                continue;
            }
            std::string found;
            // A texture that does not resolve is left out here without a warning; only references
            // leading outside are reported.
            if (ResolveBesideFile(model, texture, found)) {
                RegisterCompanion(registry, PathFromUtf8(found), folder, texture, model);
            }
        }
    } else if (extension == ".gltf" || extension == ".glb") {
        for (const std::string& uri : references(CollectGltfExternalUris)) {
            const std::string trimmed = TrimWhitespace(uri);
            if (trimmed.empty()) {
                continue;
            }
            // glTF writes uris percent-encoded ("my%20tex.png" for "my tex.png").
            const std::string reference = PercentDecode(trimmed);
            // Tested after decoding because escapes can hide what matters: "%2e%2e/x" becomes
            // "../x", and "%00" becomes a NUL byte that would cut the path short in a system call.
            if (HasUriScheme(reference) || reference.find('\0') != std::string::npos ||
                !IsConfinedRelativeReference(reference)) {
                WarnOutsideCompanion(trimmed, model);
                continue;
            }
            const fs::path file = folder / PathFromUtf8(reference);
            if (fs::exists(file)) {
                RegisterCompanion(registry, file, folder, reference, model);
            }
        }
    }
}

void WriteValueWithUnit(ExportXmlDocument& doc, ExportXmlElement* parent, const char* name, float value,
                        const std::string& unit) {
    // Leaves before NewElement, so no element is created without being inserted. Negative zero
    // equals 0.0f and is left out too.
    if (!parent || value == 0.0f) {
        return;
    }
    ExportXmlElement* element = doc.NewElement(name);
    element->SetAttribute("unit", unit.c_str());
    element->SetText(FormatFixed6(static_cast<double>(value)).c_str());
    parent->InsertEndChild(element);
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" becomes 4 * 16 + 1 = 65, the letter A, while "%4" at the end is copied as it
        // stands. Decoded bytes are not scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
