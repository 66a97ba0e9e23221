// What follows the walk of a scene description: the fixtures dictionary
// against the package's GDTF files, and the DMX modes of the fixtures.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/gdtf/gdtf_cache.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/symbols/gdtf_same_type.h"
#include "mvr/import/mvr_element_readers.h"
#include "mvr/import/mvr_gdtf_conflicts.h"
#include "mvr/import/mvr_gdtf_refs.h"
#include "mvr/import/mvr_geometry.h"

namespace {

// Reports `message` for the i-th of n fixtures (from 1): the first, the last
// and every 50th.
void ReportFixtureStep(MvrImportContext& context, const char* message, int i, int n) {
    if (n > 0 && (i == 1 || i == n || i % 50 == 0))
        ReportProgress(context.progress, message, i, n);
}

// Per-import memo key of several texts.
std::string MemoKey(std::initializer_list<std::string_view> parts) {
    std::string key;
    for (std::string_view part : parts) {
        key.append(part);
        key += '\0';
    }
    return key;
}

// The channel count of a mode of a GDTF, present only when it is 1 or more;
// asked once per file and mode in an import.
std::optional<int> ModeChannelCount(MvrImportContext& context, const std::string& path, const std::string& mode) {
    if (path.empty() || mode.empty())
        return std::nullopt;
    const std::string key = MemoKey({path, mode});
    auto it = context.modeChannelCounts.find(key);
    if (it == context.modeChannelCounts.end())
        it = context.modeChannelCounts.emplace(key, GetGdtfModeChannelCount(path, mode)).first;
    const int count = it->second;
    return count >= 1 ? std::optional<int>(count) : std::nullopt;
}

// ResolveGdtfMode, once per file, requested mode and channel count in an
// import.
std::string ResolveModeCached(MvrImportContext& context, const std::string& path, const std::string& mode,
                              std::optional<int> count) {
    const std::string key = MemoKey({path, mode, count ? std::to_string(*count) : std::string()});
    auto it = context.resolvedModes.find(key);
    if (it == context.resolvedModes.end())
        it = context.resolvedModes.emplace(key, ResolveGdtfMode(path, mode, count)).first;
    return it->second;
}

// The file a fixture's GDTF reference names. A reference that names an
// existing file as written (the dictionary's files lie outside the package,
// often in folders with capitals in their names) is taken as it is; others
// are looked up in the package as the readers do. Looked up once per
// reference in an import.
std::string FixtureGdtfPath(MvrImportContext& context, const std::string& reference) {
    if (reference.empty())
        return {};
    if (const auto it = context.fixtureGdtfPaths.find(reference); it != context.fixtureGdtfPaths.end())
        return it->second;
    std::string path = ResolveAgainstSceneFolder(context.scene, reference);
    std::error_code ec;
    if (!ScenePathExists(PathFromUtf8(path)) || !std::filesystem::is_regular_file(PathFromUtf8(path), ec))
        path = ResolveGdtfSpecPath(context, reference);
    context.fixtureGdtfPaths.emplace(reference, path);
    return path;
}

// The dictionary entry of a type when it names a GDTF file; an entry with
// only a mode, category or colour counts as none.
const FixtureDictionaryEntry* EntryWithFile(MvrImportContext& context, const std::string& typeName) {
    const std::optional<FixtureDictionaryEntry>& entry =
        GetCachedDictionaryEntry(context.fixtures.dictionaryEntries, typeName);
    return entry && !entry->file.empty() ? &*entry : nullptr;
}

// Gives a fixture the GDTF file `file` of the dictionary entry `entry`: the
// reference relative to the scene folder, the entry's mode when the fixture
// has none, the mode resolved against the new file (by the footprint of the
// old mode too) and the new file's type name.
void ApplyGdtfFile(MvrImportContext& context, Fixture& fixture, const std::string& file,
                   const FixtureDictionaryEntry& entry) {
    const std::optional<int> count =
        ModeChannelCount(context, FixtureGdtfPath(context, fixture.gdtfSpec), fixture.gdtfMode);
    fixture.gdtfSpec = file;
    if (!fixture.gdtfSpec.empty())
        fixture.gdtfSpec = MakeScenePathRelativeCached(context, FixtureGdtfPath(context, fixture.gdtfSpec));
    if (fixture.gdtfMode.empty())
        fixture.gdtfMode = entry.mode;
    const std::string path = FixtureGdtfPath(context, fixture.gdtfSpec);
    fixture.gdtfMode = ResolveModeCached(context, path, fixture.gdtfMode, count);
    if (const std::string name = LookupGdtfTypeInfo(context, path).typeName; !name.empty())
        fixture.typeName = name;
}

std::vector<GdtfConflict> CollectConflictRows(MvrImportContext& context) {
    std::vector<GdtfConflict> rows;
    for (auto& [typeName, row] : context.fixtures.conflictRows)
        rows.push_back(row);
    context.fixtures.conflictRows.clear();
    if (!rows.empty() || context.scene.fixtures.empty())
        return rows;

    // The readers found none: one more look over the fixtures as stored.
    const int n = static_cast<int>(context.scene.fixtures.size());
    int i = 0;
    std::unordered_set<std::string> met;
    for (const auto& [uuid, fixture] : context.scene.fixtures) {
        ReportFixtureStep(context, "Preparing GDTF conflict analysis...", ++i, n);
        if (fixture.typeName.empty() || !met.insert(fixture.typeName).second)
            continue;
        if (const FixtureDictionaryEntry* entry = EntryWithFile(context, fixture.typeName))
            rows.push_back({fixture.typeName, fixture.gdtfSpec, entry->file});
    }
    return rows;
}

}  // namespace

void RunGdtfStage(MvrImportContext& context) {
    const std::vector<GdtfConflict> rows = CollectConflictRows(context);
    if (rows.empty())
        return;
    const int n = static_cast<int>(context.scene.fixtures.size());
    int i = 0;

    if (context.promptConflicts) {
        // A dictionary file that is the package's file with the plan symbols
        // this application wrote into it (the library copy after the symbol
        // update) is no conflict: the type takes it without a question, as
        // the question's default would.
        std::unordered_map<std::string, std::string> chosen;
        std::vector<GdtfConflict> asked;
        for (const GdtfConflict& row : rows) {
            if (SameGdtfApartFromSymbolViews(FixtureGdtfPath(context, row.mvrFile),
                                             FixtureGdtfPath(context, row.appFile)))
                chosen.emplace(row.typeName, row.appFile);
            else
                asked.push_back(row);
        }
        if (!asked.empty()) {
            ReportProgress(context.progress, "Conflict dialog:show", 0, 0);
            const GdtfConflictSelection selection = PromptGdtfConflicts(asked);
            ReportProgress(context.progress, "Conflict dialog:hide", 0, 0);
            // A type for which the dictionary's file was chosen takes it; a
            // type left to the package keeps, fixture by fixture, the file it
            // named.
            for (const GdtfConflict& row : asked) {
                const auto it = selection.find(row.typeName);
                if (it != selection.end() && it->second == row.appFile)
                    chosen.emplace(row.typeName, row.appFile);
            }
        }
        ReportProgress(context.progress, "Applying GDTF conflict selection...", 0, 0);
        for (auto& [uuid, fixture] : context.scene.fixtures) {
            ReportFixtureStep(context, "Applying GDTF conflict selection...", ++i, n);
            const auto it = chosen.find(fixture.typeName);
            if (it == chosen.end())
                continue;
            if (const FixtureDictionaryEntry* entry = EntryWithFile(context, fixture.typeName))
                ApplyGdtfFile(context, fixture, it->second, *entry);
        }
        return;
    }

    for (auto& [uuid, fixture] : context.scene.fixtures) {
        ReportFixtureStep(context, "Applying dictionary GDTF mappings...", ++i, n);
        if (const FixtureDictionaryEntry* entry = EntryWithFile(context, fixture.typeName))
            ApplyGdtfFile(context, fixture, entry->file, *entry);
    }
}

void ResolveFixtureModes(MvrImportContext& context) {
    const int n = static_cast<int>(context.scene.fixtures.size());
    int i = 0;
    for (auto& [uuid, fixture] : context.scene.fixtures) {
        ReportFixtureStep(context, "Resolving GDTF modes...", ++i, n);
        if (fixture.gdtfSpec.empty())
            continue;
        const std::string path = FixtureGdtfPath(context, fixture.gdtfSpec);
        fixture.gdtfMode =
            ResolveModeCached(context, path, fixture.gdtfMode, ModeChannelCount(context, path, fixture.gdtfMode));
    }
}
