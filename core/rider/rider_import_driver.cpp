// The rider import driver: the six stages of one import, the rigging stage
// and the closing steps.

#include <filesystem>
#include <regex>
#include <system_error>
#include <unordered_set>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/units.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/dictionaries/truss_loader.h"
#include "core/gdtf/dmx_patch.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_line_forms.h"
#include "core/rider/rider_line_grammar.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_position_names.h"
#include "core/rider/rider_placement.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_text_filter.h"
#include "core/rider/rider_truss_runs.h"
#include "core/scene/scene_types.h"
#include "core/scene/truss_description.h"

namespace fs = std::filesystem;

namespace rider {

// A trailing line feed counts as one more, empty line: "a\nb\n" gives 3. The parsing loop in
// ImportText runs exactly this many times, so its way of cutting lines and this count must agree.
int CountLines(const std::string& text) {
    if (text.empty())
        return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

int ProgressInterval(int lineCount) {
    if (lineCount <= 0)
        return 1;
    return std::max(1, lineCount / 30);
}

bool HasModelExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".3ds" || extension == ".glb";
}

// Tries the model file's folder before the GDTF file's and does not test whether the symbol exists
// there, so a file missing beside the model is not sought beside the GDTF. With model file
// "/lib/a/t.gdtf" and symbol "t.glb" the result is "/lib/a/t.glb". Without an absolute anchor the
// symbol comes back as stored.
std::string ResolveTrussSymbolPath(const Truss& truss) {
    const fs::path symbol(truss.symbolFile);
    if (symbol.is_absolute())
        return truss.symbolFile;
    if (!truss.modelFile.empty() && fs::path(truss.modelFile).is_absolute())
        return (fs::path(truss.modelFile).parent_path() / symbol).string();
    if (!truss.gdtfSpec.empty() && fs::path(truss.gdtfSpec).is_absolute())
        return (fs::path(truss.gdtfSpec).parent_path() / symbol).string();
    return truss.symbolFile;
}

namespace {

// The extension is tested first, so an empty symbol file is rejected without touching the disk.
// ResolveImportedTruss asks this twice: to leave early, and to check what a loaded definition
// brought.
bool IsRenderable(const Truss& truss) {
    if (!HasModelExtension(truss.symbolFile))
        return false;
    // A missing file or an invalid path counts as absent.
    std::error_code error;
    return fs::exists(ResolveTrussSymbolPath(truss), error);
}

// Two rules apply. The symbol file, model and cross-section of the loaded definition replace the
// truss's own when they are not empty; the file, mode and manufacturer fields only fill gaps, so
// what the import already set there survives.
void CopyLoadedTrussType(Truss& truss, const Truss& loaded) {
    if (!loaded.symbolFile.empty())
        truss.symbolFile = loaded.symbolFile;
    const auto fill = [](std::string& own, const std::string& from) {
        if (own.empty() && !from.empty())
            own = from;
    };
    fill(truss.modelFile, loaded.modelFile);
    fill(truss.gdtfSpec, loaded.gdtfSpec);
    fill(truss.gdtfMode, loaded.gdtfMode);
    fill(truss.manufacturer, loaded.manufacturer);
    if (!loaded.model.empty())
        truss.model = NormalizeTrussName(loaded.model);
    CopyPositiveSizes(truss, loaded);
    if (!loaded.crossSection.empty())
        truss.crossSection = loaded.crossSection;
}

// Only logs; the truss itself stays as it is. ResolveImportedTruss reaches this at most once for a
// truss, which keeps the promise of one WARN line.
void LogBoxFallback(Logger& logger, const Truss& truss, const std::string& reason) {
    logger.Log(Logger::WARN,
               "Rider import truss fallback to dummy box: " + DescribeTrussForLog(truss) + ". Reason: " + reason);
}

}  // namespace

// The cache lives for this one call, so nothing read here is reused for the next truss. ImportText
// passes the cache of its import state instead.
void ResolveImportedTruss(Truss& truss, Logger& logger) {
    TrussLookupCache cache;
    ResolveImportedTruss(cache, truss, logger);
}

// Sources are tried in a fixed order, and the first that loads wins: the truss's model file, its
// GDTF file, then the dictionary files found for its model and name. Failures are collected in
// `notes` and appear in the log only when no source loads.
void ResolveImportedTruss(TrussLookupCache& cache, Truss& truss, Logger& logger) {
    if (IsRenderable(truss))
        return;
    Truss loaded;
    bool ok = false;
    std::vector<std::string> notes;
    if (!truss.modelFile.empty()) {
        ok = LoadTrussDefinitionCached(cache, truss.modelFile, loaded);
        if (!ok)
            notes.push_back("LoadTrussDefinition(modelFile) returned false");
    }
    if (!ok && !truss.gdtfSpec.empty()) {
        ok = LoadTrussDefinitionCached(cache, truss.gdtfSpec, loaded);
        if (!ok)
            notes.push_back("LoadTrussDefinition(gdtfSpec) returned false");
    }
    if (!ok) {
        bool noted = false;
        for (const std::string& name : BuildTrussLookupCandidates(truss.model, truss.name)) {
            const auto file = FindTrussDictionaryFileCached(cache, name);
            if (!file)
                continue;
            // Each attempt loads into a fresh object, so a failed dictionary file leaves nothing
            // behind in `loaded`.
            Truss candidate;
            if (LoadTrussDefinitionCached(cache, *file, candidate)) {
                ok = true;
                loaded = std::move(candidate);
                // Recording the dictionary file as the model file gives ResolveTrussSymbolPath a
                // folder for a relative symbol. A model file that was already set is kept, even if
                // it failed to load.
                if (truss.modelFile.empty())
                    truss.modelFile = *file;
                break;
            }
            // Several candidate names may lead to files that fail; only the first failure adds a
            // note, so the reason does not repeat itself.
            if (!noted) {
                notes.push_back("LoadTrussDefinition(dictionary model) returned false");
                noted = true;
            }
        }
    }
    if (!ok) {
        std::string reason;
        for (const std::string& note : notes)
            reason += (reason.empty() ? "" : "; ") + note;
        // `notes` is empty when the truss had neither a model file nor a GDTF file and no
        // candidate name led to a dictionary file.
        LogBoxFallback(logger, truss, reason.empty() ? "missing or non-renderable symbolFile" : reason);
        return;
    }
    // A successful load is not enough: the copied symbol file may be empty, have another extension
    // or be absent from disk. The second check and the three messages below tell these cases
    // apart.
    CopyLoadedTrussType(truss, loaded);
    if (IsRenderable(truss))
        return;
    if (truss.symbolFile.empty())
        LogBoxFallback(logger, truss, "symbolFile is empty");
    else if (!HasModelExtension(truss.symbolFile))
        LogBoxFallback(logger, truss, "symbolFile extension is not .3ds/.glb");
    else
        LogBoxFallback(logger, truss,
                       "symbolFile does not exist on disk (checked path='" + ResolveTrussSymbolPath(truss) + "')");
}

namespace {

// The digits of a count that opens a line (blanks, an optional "-" or "*"
// bullet and blanks before it, a blank after it).
bool LeadingCount(const std::string& line, std::string& digits) {
    // " - 12 Acme Wash" gives "12". "12x Wash" fails because no blank follows the digits, and a
    // line holding just "12" fails because it ends there.
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && IsAsciiSpace(line[i]))
        ++i;
    if (i < n && (line[i] == '-' || line[i] == '*')) {
        std::size_t j = i + 1;
        while (j < n && IsAsciiSpace(line[j]))
            ++j;
        // The bullet is skipped only when a digit follows it. Otherwise `i` stays on the bullet,
        // no digits are found and the line has no count.
        if (j < n && line[j] >= '0' && line[j] <= '9')
            i = j;
    }
    const std::size_t first = i;
    while (i < n && line[i] >= '0' && line[i] <= '9')
        ++i;
    if (i == first || i == n || !IsAsciiSpace(line[i]))
        return false;
    digits = line.substr(first, i - first);
    return true;
}

// Lines of the raw text whose numbers would make the import loop beyond its
// limits are left out before filtering, each with one WARN naming it.
std::string DropOverlargeLines(const std::string& text, Logger& logger, RiderLineNotes& notes) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t start = 0;
    int number = 0;
    bool changed = false;
    // The comparison includes text.size() so that the empty line after a trailing line feed is
    // visited too; the `last` test ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        ++number;
        std::string line = text.substr(start, end - start);
        std::string why;
        if (line.size() <= kMaxRiderLineBytes) {
            // This `number` is the text of the run length and hides the line counter of the same
            // name until the block closes. It is a view, so it is turned into a string for parsing
            // and for the message.
            std::string_view number;
            if (MayNameTrussOrPipe(line) && FindMentionedRunLength(line, number)) {
                float metres = 0.0f;
                // The limit itself passes: a run of 500 m gives 500000 mm and is kept, while 501 m
                // gives 501000 mm and drops the line.
                if (TryParseFloat(std::string(number), metres) && metres * 1000.0f > kMaxRiderRunMm)
                    why = "run of " + std::string(number) + " m above 500 m";
            }
            std::string digits;
            if (why.empty() && LeadingCount(line, digits)) {
                int count = 0;
                // Digits that do not parse as an int are treated like a count above the limit.
                // 1000 passes and 1001 is dropped.
                if (!TryParseInt(digits, count) || count > kMaxRiderItemsPerLine)
                    why = "count " + digits + " above " + std::to_string(kMaxRiderItemsPerLine);
            }
        }
        if (why.empty()) {
            kept += line;
        } else {
            logger.Log(Logger::WARN, "Rider import: line " + std::to_string(number) + " skipped: " + why);
            notes.NotUnderstood(number, line);
            changed = true;
        }
        if (last)
            break;
        // The line feed is added even after a dropped line, which leaves an empty line in its
        // place: "a\nBAD\nc" becomes "a\n\nc". Later lines therefore keep their numbers in the
        // rider.
        kept += '\n';
        start = end + 1;
    }
    return changed ? kept : text;
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string NumberedLine(const std::pair<int, std::string>& line) {
    return line.first > 0 ? "line " + std::to_string(line.first) + ": " + line.second : line.second;
}

// Fixtures, trusses and hoists are counted only if their uuid is still in the scene, whereas
// screens and pipes are counted from the import's records.
void FillReport(const RiderImportState& state, const RiderLineNotes& notes, RiderImportReport& report) {
    report = RiderImportReport{};
    const MvrScene& scene = state.scene;
    std::unordered_set<std::string> untyped;
    for (const std::string& uuid : state.newFixtureUuids) {
        const auto found = scene.fixtures.find(uuid);
        if (found == scene.fixtures.end())
            continue;
        ++report.fixtures;
        if (found->second.gdtfSpec.empty()) {
            ++report.fixturesWithoutType;
            // The counter takes each fixture, the list each type name once in order of first
            // sight: ten fixtures of "A" and five of "B" without a GDTF file give 15 and the names
            // A, B.
            if (untyped.insert(found->second.typeName).second)
                report.typesWithoutEntry.push_back(found->second.typeName);
        }
    }
    for (const std::string& uuid : state.newTrussUuids)
        report.trusses += scene.trusses.count(uuid) ? 1 : 0;
    for (const std::string& uuid : state.newHoistUuids)
        report.hoists += scene.supports.count(uuid) ? 1 : 0;
    report.screens = static_cast<int>(state.screenRequests.size());
    report.pipes = static_cast<int>(state.pipeSpans.size());
    report.notUnderstood = notes.notUnderstood;
    report.skippedBySection = notes.skippedBySection;
    report.firstNotUnderstood = notes.firstNotUnderstood;
}

}  // namespace
}  // namespace rider

std::string RiderImportReport::SummaryLine() const {
    using rider::Plural;
    // Zero takes the plural form, as in "1 fixture, 0 trusses, 2 hoists; 1 line not understood".
    return Plural(fixtures, "fixture", "fixtures") + ", " + Plural(trusses, "truss", "trusses") + ", " +
           Plural(hoists, "hoist", "hoists") + "; " + Plural(notUnderstood, "line", "lines") + " not understood";
}

std::vector<std::string> RiderImportReport::ConsoleLines() const {
    using rider::Plural;
    std::vector<std::string> lines;
    // MadeNothing also counts screens and pipes, so a rider that gave just a screen gets no
    // warning here and its summary is led by "[INFO] ".
    if (MadeNothing())
        lines.push_back("[WARN] Nothing was imported from the rider: no line gave a fixture, truss or hoist.");
    lines.push_back((MadeNothing() ? "[WARN] " : "[INFO] ") + SummaryLine());
    if (screens > 0 || pipes > 0) {
        std::string also;
        if (screens > 0)
            also = Plural(screens, "screen", "screens");
        if (pipes > 0)
            also += (also.empty() ? "" : ", ") + Plural(pipes, "pipe", "pipes");
        lines.push_back("[INFO] Also made: " + also + ".");
    }
    if (skippedBySection > 0)
        lines.push_back("[INFO] " + Plural(skippedBySection, "item line", "item lines") +
                        " skipped under sound, video, control or rigging headings.");
    if (fixturesWithoutType > 0) {
        std::string names;
        for (const std::string& name : typesWithoutEntry)
            names += (names.empty() ? "" : ", ") + name;
        lines.push_back("[INFO] " + Plural(fixturesWithoutType, "fixture has", "fixtures have") +
                        " no fixtures dictionary entry (no GDTF: not patched, no weight): " + names);
    }
    for (const auto& line : firstNotUnderstood)
        lines.push_back("[WARN] Not understood, " + rider::NumberedLine(line));
    // `firstNotUnderstood` may hold fewer lines than were counted: with 12 counted and 5 held,
    // this adds "... and 7 more lines". The size is cast to int so that the comparison and
    // subtraction stay signed.
    if (notUnderstood > static_cast<int>(firstNotUnderstood.size()))
        lines.push_back("[WARN] ... and " +
                        Plural(notUnderstood - static_cast<int>(firstNotUnderstood.size()), "more line", "more lines") +
                        " not understood.");
    return lines;
}

// Does not test MadeNothing itself, so the caller must do that before showing the text.
std::string RiderImportReport::NothingMadeText() const {
    std::string text = "Nothing was imported from the rider: no line gave a fixture, truss or hoist.";
    if (!firstNotUnderstood.empty()) {
        text += "\n\nLines that could not be read:";
        for (const auto& line : firstNotUnderstood)
            text += "\n" + rider::NumberedLine(line);
        if (notUnderstood > static_cast<int>(firstNotUnderstood.size()))
            text += "\n...";
    }
    return text;
}

bool RiderImporter::Import(const std::string& path, ProgressCallback progress) {
    RiderImportReport report;
    return Import(path, std::move(progress), report);
}

bool RiderImporter::Import(const std::string& path, ProgressCallback progress, RiderImportReport& importReport) {
    // Clearing the report before the file is read means that a failed load leaves zeros, not the
    // result of an earlier import.
    importReport = RiderImportReport{};
    const std::string text = LoadRiderText(path);
    if (text.empty())
        return false;
    return ImportText(text, std::move(progress), Logger::Instance(), importReport);
}

bool RiderImporter::ImportText(const std::string& text, ProgressCallback progress) {
    return ImportText(text, std::move(progress), Logger::Instance());
}

bool RiderImporter::ImportText(const std::string& text, ProgressCallback progress, Logger& logger) {
    RiderImportReport report;
    return ImportText(text, std::move(progress), logger, report);
}

// The other overloads end here. The order of stages matters: the undo state is saved before the
// scene changes, all lines are parsed before anything is placed, and truss definitions are
// resolved before placing so that it sees the sizes copied from them.
bool RiderImporter::ImportText(const std::string& text, ProgressCallback progress, Logger& logger,
                               RiderImportReport& importReport) {
    using namespace rider;
    importReport = RiderImportReport{};
    if (text.empty())
        return false;
    const auto report = [&](int stage, std::string message) {
        if (progress)
            progress(ProgressState{std::move(message), stage, 6});
    };

    report(1, "Filtering text...");
    RiderLineNotes notes;
    const std::string checked = DropOverlargeLines(text, logger, notes);
    // The filter's notes are kept apart from `notes` so that they can be discarded when the filter
    // keeps nothing; the same lines are then read by the grammar and would be noted twice.
    RiderLineNotes filterNotes;
    const std::string filtered = FilterRiderText(checked, &logger, &filterNotes);
    const std::string& working = filtered.empty() ? checked : filtered;
    // The filter's notes name the rider's own lines; when it kept nothing,
    // the lines are read as typed and the grammar's notes name them.
    if (!filtered.empty())
        notes.Add(filterNotes);

    report(2, "Parsing lines...");
    const int lineCount = CountLines(working);
    const int interval = ProgressInterval(lineCount);

    ConfigManager& config = ConfigManager::Get();
    // Must come before the first change to the scene, since RevertNewestUndoState below relies on
    // this step when the import made nothing. The return for an empty text comes earlier and so
    // leaves no undo step.
    config.PushUndoState("import rider");
    // Each GDTF file's key is computed once for the whole import.
    GdtfKeyMemoScope gdtfKeys;

    MvrScene& scene = config.GetScene();
    RiderImportState state(scene);
    // WarnRiderLine uses this pointer without a null test, so it must be set before the first line
    // is parsed.
    state.logger = &logger;
    state.filteredText = !filtered.empty();
    const auto layerMode = config.GetValue("rider_layer_mode");
    // Any value but "type", or no value at all, leaves layering by type off.
    state.layerByType = layerMode && *layerMode == "type";
    state.unitSystem = IsImperialUnits(config.GetValue("ui_distance_unit_system"));
    state.currentLayer = config.GetCurrentLayer();
    state.existingLayers.reserve(scene.layers.size() + 4);
    // Indexing the open project's layers by name lets AssignItemToImportLayer reuse a layer
    // instead of adding a second one of that name.
    for (const auto& [key, layer] : scene.layers)
        state.existingLayers.emplace(layer.name, key);

    std::size_t start = 0;
    for (int i = 1; i <= lineCount; ++i) {
        std::size_t end = working.find('\n', start);
        if (end == std::string::npos)
            end = working.size();
        if (i == 1 || i % interval == 0 || i == lineCount)
            report(2, "Parsing lines... (" + std::to_string(i) + "/" + std::to_string(lineCount) + ")");
        // Set before the line is parsed because warnings raised during parsing quote it.
        state.lineNumber = i;
        ParseRiderLine(state, working.substr(start, end - start));
        start = end + 1;
    }

    report(3, "Resolving rigging data...");
    // All trusses share the cache in `state`, so many pieces of one type read their file once.
    for (const std::string& uuid : state.newTrussUuids) {
        if (const auto it = scene.trusses.find(uuid); it != scene.trusses.end())
            ResolveImportedTruss(state.trussLookups, it->second, logger);
    }

    report(4, "Placing imported scene objects...");
    PlaceImportedObjects(state);
    report(5, "Assigning fixture identities...");
    AssignFixtureIdentities(state);

    // The layer is looked for by name, because an existing "No Layer" may have another key. The
    // key and name added below match those AssignItemToImportLayer uses for an empty layer name.
    bool hasNoLayer = false;
    for (const auto& [key, layer] : scene.layers)
        hasNoLayer = hasNoLayer || layer.name == "No Layer";
    if (!hasNoLayer) {
        Layer layer;
        layer.uuid = "layer_default";
        layer.name = "No Layer";
        scene.layers["layer_default"] = std::move(layer);
    }

    // Judged by what the lines asked for, not by what ended up in the scene: a hoist request alone
    // is enough to keep the undo step.
    const bool createdSomething = !state.newTrussUuids.empty() || !state.newFixtureUuids.empty() ||
                                  !state.newHoistUuids.empty() || !state.pipeSpans.empty() ||
                                  !state.screenRequests.empty() || !state.hoistRequests.empty();
    if (!createdSomething) {
        logger.Log(Logger::INFO, "Rider import: nothing was recognised in the rider text.");
        // An import that made nothing leaves the project as it was: no
        // added layer, no undo step, no unsaved change.
        config.RevertNewestUndoState();
    } else if (!state.newFixtureUuids.empty()) {
        const auto autopatch = config.GetValue("rider_autopatch");
        // Patching is on by default; only the value "0" turns it off. Just the new fixtures are
        // handed over.
        if (!(autopatch && *autopatch == "0"))
            AutoPatchFixtures(scene, state.newFixtureUuids);
    }

    notes.Add(state.lineNotes);
    // When nothing was made the uuid lists are empty, so no lookup is made in the scene after the
    // revert.
    FillReport(state, notes, importReport);
    logger.Log(Logger::INFO, "Rider import: " + importReport.SummaryLine());

    report(6, "Completed.");
    // True also when nothing was recognised; a caller that needs to know must ask the report's
    // MadeNothing.
    return true;
}
