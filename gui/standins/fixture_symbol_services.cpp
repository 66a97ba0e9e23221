/*
 * Finds the GDTF file of a fixture and has its symbol views inspected, while capture, calibration
 * and storing refuse with one fixed error text. Callers get the service from
 * GetFixtureSymbolServices, which prefers an installed object to the built-in one. Both live in
 * function-local statics, created on first use.
 */
#include "gui/standins/fixture_symbol_services.h"

#include <filesystem>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/scene_edit/scene_exports.h"

namespace {

constexpr const char* kNotAvailable = "symbol capture is not available in this build";

std::shared_ptr<FixtureSymbolServices>& Installed() {
    static std::shared_ptr<FixtureSymbolServices> services;
    return services;
}

bool IsFile(const std::string& path) {
    // With an error_code the file query reports failure instead of throwing, and a failed query
    // counts as no file.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

}  // namespace

bool FixtureSymbolServices::InspectFixtureSymbolViews(const Fixture& fixture, const MvrScene& scene,
                                                      FixtureSymbolInspection& inspection, std::string& error) {
    // Clearing the result first keeps the paths of an earlier fixture out of it.
    inspection = FixtureSymbolInspection{};
    if (fixture.gdtfSpec.empty()) {
        return true;
    }
    const std::string scenePath = ResolveSceneFileForExport(scene.basePath, fixture.gdtfSpec);
    if (IsFile(scenePath)) {
        inspection.scenePath = scenePath;
    }
    const std::string library = ProjectUtils::GetWritableLibraryPath("fixtures");
    if (!library.empty()) {
        // Only the file name of the spec counts here: "a/b.gdtf" is looked for as "b.gdtf"
        // directly in the library folder.
        const std::string libraryPath =
            PathToUtf8String(PathFromUtf8(library) / PathFromUtf8(fixture.gdtfSpec).filename());
        if (IsFile(libraryPath)) {
            inspection.libraryPath = libraryPath;
        }
    }
    // The scene's file wins over the library copy. Having neither is no error: the call succeeds
    // with an empty inspection.
    const std::string& path = !inspection.scenePath.empty() ? inspection.scenePath : inspection.libraryPath;
    if (path.empty()) {
        return true;
    }
    return InspectGdtfSymbolViews(path, inspection, error);
}

bool FixtureSymbolServices::CaptureFixtureSymbolViews(Viewer2DOffscreenRenderer&, const SymbolCaptureRequest&,
                                                      std::vector<TracedSymbolView>&, std::string& error) {
    error = kNotAvailable;
    return false;
}

bool FixtureSymbolServices::CalibrateSymbolViews(std::vector<TracedSymbolView>&, const std::string&,
                                                 std::string& error) {
    error = kNotAvailable;
    return false;
}

bool FixtureSymbolServices::ApplySymbolViewsToFixtureGdtf(const std::vector<TracedSymbolView>&, const std::string&,
                                                          std::string& error, const SymbolApplyOptions&) {
    error = kNotAvailable;
    return false;
}

FixtureSymbolServices& GetFixtureSymbolServices() {
    static FixtureSymbolServices leastForm;
    // Don't keep this reference across SetFixtureSymbolServices, which may destroy the object
    // behind it.
    return Installed() ? *Installed() : leastForm;
}

// A null pointer brings the built-in object back.
void SetFixtureSymbolServices(std::shared_ptr<FixtureSymbolServices> services) {
    Installed() = std::move(services);
}
