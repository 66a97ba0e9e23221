/*
 * Carries traced symbol views into the GDTF files of a fixture's type and inspects what such a
 * file already holds. Applying reads the model name from one file, the scene's if there is one,
 * and builds a single set of entries that is then written to the scene copy and the library copy.
 * The scene copy goes first, since its outcome decides whether a library failure fails the whole
 * call or is only reported. References in the scene may change on the way, so a later failure does
 * not mean the scene is unchanged.
 */
#include "core/symbol_store/symbol_apply.h"

#include "core/config/config_manager.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/symbol_store/fixture_gdtf_locations.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace {

// The views written into the file; what was loaded of it before (its
// models, which the views leave as they were) serves the new content.
bool WriteViews(const std::string& path, const SymbolViewEntrySet& entries, const SymbolViewEntryNames& names,
                std::string& error) {
    // The key has to be taken before the write, while the file still has its old content. Failing
    // to get one does not stop the write; it only means that nothing loaded earlier is carried
    // over.
    std::string previousKey;
    std::string keyError;
    const bool keyed = ComputeGdtfCacheKey(path, previousKey, keyError);
    std::string description;
    if (!WriteSymbolViewsIntoGdtf(path, entries, names, error, &description)) {
        return false;
    }
    if (keyed) {
        CarryGdtfEntryToRewrittenFile(path, previousKey, description);
    }
    return true;
}

}  // namespace

bool ApplySymbolViewsToFixtureGdtf(ConfigManager& config, const std::vector<TracedSymbolView>& views,
                                   const std::string& fixtureUuid, std::string& error,
                                   const SymbolApplyOptions& options, SymbolApplyReport* report) {
    SymbolApplyReport local;
    SymbolApplyReport& done = report ? *report : local;
    done = SymbolApplyReport{};
    if (fixtureUuid.empty()) {
        error = "No fixture was selected for this symbol preview.";
        return false;
    }
    MvrScene& scene = config.GetScene();
    const auto found = scene.fixtures.find(fixtureUuid);
    if (found == scene.fixtures.end()) {
        error = "Could not resolve the selected fixture in the scene.";
        return false;
    }
    // A copy, not a reference into the scene: MakeWritableSceneGdtfCopy rewrites gdtfSpec in the
    // scene's fixtures while it compares them with the old text passed from here.
    const Fixture fixture = found->second;
    const std::string scenePath = ResolveSceneGdtfPath(fixture, scene);
    const std::string libraryPath = ResolveLibraryGdtfPath(fixture, scenePath);
    if (scenePath.empty() && libraryPath.empty()) {
        error = "Could not resolve fixture GDTF path in scene or fixtures library.";
        return false;
    }
    const std::string& readPath = !scenePath.empty() ? scenePath : libraryPath;
    const std::string f = ReadGdtfModelFileName(readPath, error);
    if (f.empty()) {
        return false;
    }
    // The names are chosen once, from the file that was read, and used for both writes, so the
    // scene and library copies receive the same entries.
    const SymbolViewEntryNames names = ChooseSymbolViewEntryNames(readPath, f, error);
    const SymbolViewEntrySet entries = BuildSymbolViewEntries(views, names, error);
    if (entries.empty()) {
        error = "No valid symbol views were available to apply to the fixture.";
        return false;
    }

    // Written in place only inside the scene folder or the writable library;
    // a file elsewhere is copied into the scene folder first.
    const std::string& base = scene.basePath;
    std::string writePath;
    bool sceneWritten = false;
    if (options.writeSceneCopy) {
        std::string copySource;
        if (!scenePath.empty()) {
            if ((!base.empty() && IsPathInsideFolder(scenePath, base)) || IsInWritableLibrary(scenePath)) {
                // A scene file that lies in the writable library is also written in place, even if
                // it is outside the scene folder.
                writePath = scenePath;
            } else if (!base.empty()) {
                // Without a base folder there is nowhere to put a copy, so writePath stays empty
                // and only the library write below can still succeed.
                copySource = scenePath;
            }
        } else if (!base.empty() && !libraryPath.empty()) {
            copySource = libraryPath;
        }
        if (!copySource.empty()) {
            if (!MakeWritableSceneGdtfCopy(copySource, base, scene, fixture.gdtfSpec, writePath, error)) {
                return false;
            }
            // Marked before the views are written, because the fixtures already point at the new
            // copy even if that write fails.
            config.MarkModified();
        }
        if (!writePath.empty()) {
            if (!WriteViews(writePath, entries, names, error)) {
                return false;
            }
            sceneWritten = true;
            done.writtenScenePath = writePath;
        }
    }
    bool libraryWritten = false;
    // When the scene uses the library file itself, the views are already in it. It is then
    // reported as the scene copy, and writtenLibraryPath stays empty.
    if (options.updateLibrary && !libraryPath.empty() && libraryPath != writePath) {
        std::string libraryError;
        if (WriteViews(libraryPath, entries, names, libraryError)) {
            libraryWritten = true;
            done.writtenLibraryPath = libraryPath;
        } else if (!sceneWritten) {
            error = libraryError;
            return false;
        } else {
            // The scene copy already holds the views, so the call still succeeds and the reason
            // goes into the report, not into error.
            done.libraryError = libraryError;
        }
    }
    // Also reached when neither option was set, or when only the library was asked for and the
    // type has no file there.
    if (!sceneWritten && !libraryWritten) {
        error = "Could not prepare a writable fixture GDTF copy in the scene folder.";
        return false;
    }
    // A type without a library file gets the written scene copy as its dictionary entry. The
    // result is not checked, so a failure here does not undo the apply.
    if (libraryPath.empty() && !writePath.empty() && !fixture.typeName.empty()) {
        AddFixtureGdtfToDictionary(fixture.typeName, writePath, {}, {});
    }
    return true;
}

bool InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene, FixtureSymbolInspection& inspection,
                               std::string& error) {
    inspection = FixtureSymbolInspection{};
    inspection.scenePath = ResolveSceneGdtfPath(fixture, scene);
    inspection.libraryPath = ResolveLibraryGdtfPath(fixture, inspection.scenePath);
    const std::string& path = !inspection.scenePath.empty() ? inspection.scenePath : inspection.libraryPath;
    // Having no file is an answer and not an error: the inspection stays empty and the call
    // succeeds.
    if (path.empty()) {
        return true;
    }
    return InspectGdtfSymbolViews(path, inspection, error);
}
