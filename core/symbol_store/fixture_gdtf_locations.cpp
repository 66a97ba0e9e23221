/*
 * Finds the GDTF file a scene fixture uses and its counterpart in the writable fixtures library,
 * and copies between the two places. The scene file is resolved first, because its path goes on to
 * the library search, where the type name read from it decides whether a file found by name alone
 * belongs to the fixture. Library results pass the same acceptance test whichever step found them.
 * No state is kept here between calls, and lookups answer with an empty text when nothing fits, so
 * callers test for that before using a path.
 */
#include "core/symbol_store/fixture_gdtf_locations.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include <tinyxml2.h>

#include "core/base/atomic_file.h"
#include "core/base/file_hash.h"
#include "core/base/file_utils.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/symbols/corvalume_svg_symbol.h"
#include "core/symbols/symbol_gdtf_archive.h"

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following a link. An empty path or a failed lookup counts as
// missing, and nothing is thrown.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// Resolves links in the part of the path that exists and only normalises the rest, so a file that
// is not there yet can still be compared.
std::optional<fs::path> WeaklyCanonical(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    result = result.lexically_normal();
    // "dir/" ends in an empty component that names nothing.
    if (!result.empty() && result.filename().empty()) {
        // With the empty component kept, the folder "/a/b/" would not contain "/a/b/x", because
        // "x" would be compared with the empty name.
        result = result.parent_path();
    }
    return result;
}

// A file found only by its file name is the fixture's when its GDTF type
// name is the one expected.
bool SameFixtureType(const std::string& candidate, const Fixture& fixture, const std::string& scenePath) {
    // When a scene path is given but its type name cannot be read, expected stays empty and the
    // candidate is refused; the fixture's own type name does not step in.
    const std::string expected = !scenePath.empty() ? ReadGdtfFixtureTypeName(scenePath) : fixture.typeName;
    return !expected.empty() && ReadGdtfFixtureTypeName(candidate) == expected;
}

}  // namespace

std::string ReadGdtfFixtureTypeName(const std::string& gdtfPath) {
    GdtfArchiveEntryReader archive(gdtfPath);
    if (!archive.IsOpen()) {
        return {};
    }
    const std::string text = ReadZipEntryText(archive, FindGdtfDescriptionEntry(archive));
    if (text.empty()) {
        return {};
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return {};
    }
    const tinyxml2::XMLElement* fixtureType = FindSymbolFixtureType(doc);
    const char* name = fixtureType ? fixtureType->Attribute("Name") : nullptr;
    // The attribute text belongs to doc, which is destroyed on return, so it has to be copied into
    // the result.
    return name ? name : "";
}

std::string ResolveSceneGdtfPath(const Fixture& fixture, const MvrScene& scene) {
    if (fixture.gdtfSpec.empty()) {
        return {};
    }
    const fs::path reference = PathFromUtf8(fixture.gdtfSpec);
    if (reference.is_absolute()) {
        // An absolute reference is tried only as it stands; a missing one is not looked for in the
        // scene or working folder.
        return Exists(reference) ? PathToUtf8String(reference) : std::string();
    }
    if (!scene.basePath.empty()) {
        // With the base folder "/shows/a", the reference "fixtures/par.gdtf" becomes
        // "/shows/a/fixtures/par.gdtf".
        const fs::path beside = PathFromUtf8(scene.basePath) / reference;
        if (Exists(beside)) {
            return PathToUtf8String(beside);
        }
    }
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    if (!ec && !working.empty() && Exists(working / reference)) {
        return PathToUtf8String(working / reference);
    }
    return {};
}

std::string FindDictionaryGdtfPath(const FixtureDictionary& dictionary, const std::string& typeName) {
    if (typeName.empty()) {
        return {};
    }
    auto found = dictionary.find(typeName);
    if (found == dictionary.end()) {
        if (const std::optional<std::string> key = FindFixtureDictionaryKey(dictionary, typeName)) {
            found = dictionary.find(*key);
        }
    }
    if (found == dictionary.end() || found->second.file.empty() || !Exists(PathFromUtf8(found->second.file))) {
        return {};
    }
    return found->second.file;
}

bool IsPathInsideFolder(const std::string& filePath, const std::string& folderPath) {
    if (folderPath.empty() || filePath.empty()) {
        return false;
    }
    const std::optional<fs::path> file = WeaklyCanonical(PathFromUtf8(filePath));
    const std::optional<fs::path> folder = WeaklyCanonical(PathFromUtf8(folderPath));
    if (!file || !folder) {
        return false;
    }
    // Walks both paths together and succeeds once the folder's components are used up, so the
    // folder itself also counts as inside. The end of the file path is tested before it is read:
    // "/a" against the folder "/a/b" runs out at "b" and fails.
    auto f = file->begin();
    for (auto d = folder->begin(); d != folder->end(); ++d, ++f) {
        if (f == file->end() || *f != *d) {
            return false;
        }
    }
    return true;
}

bool IsInWritableLibrary(const std::string& path) {
    const std::string fixtures = ProjectUtils::GetWritableLibraryPath("fixtures");
    if (!fixtures.empty() && IsPathInsideFolder(path, fixtures)) {
        return true;
    }
    const fs::path dictionary = GetActiveFixturesDictionaryPath();
    return !dictionary.empty() && IsPathInsideFolder(path, PathToUtf8String(dictionary.parent_path()));
}

std::string ResolveLibraryGdtfPath(const Fixture& fixture, const std::string& scenePath) {
    const fs::path reference = PathFromUtf8(fixture.gdtfSpec);
    const fs::path name = reference.filename();
    // Applied before each return of a found path, because a reference or a dictionary entry may
    // name a file outside the writable folders, and callers overwrite what they get.
    const auto accept = [](const fs::path& path) {
        return core::IsRegularFile(path) && IsInWritableLibrary(PathToUtf8String(path));
    };
    if (reference.is_absolute() && accept(reference)) {
        return PathToUtf8String(reference);
    }
    const std::string fixtures = ProjectUtils::GetWritableLibraryPath("fixtures");
    if (!name.empty() && !fixtures.empty()) {
        const fs::path inLibrary = PathFromUtf8(fixtures) / name;
        if (accept(inLibrary) && SameFixtureType(PathToUtf8String(inLibrary), fixture, scenePath)) {
            return PathToUtf8String(inLibrary);
        }
    }
    const std::optional<FixtureDictionary> dictionary = LoadFixturesDictionary();
    if (!dictionary) {
        return {};
    }
    const std::string byType = FindDictionaryGdtfPath(*dictionary, fixture.typeName);
    // The entry is already tied to the fixture's type, so its archive is not opened to compare
    // type names; only a differing file name rules it out.
    if (!byType.empty() && accept(PathFromUtf8(byType)) && (name.empty() || PathFromUtf8(byType).filename() == name)) {
        return byType;
    }
    if (name.empty()) {
        return {};
    }
    for (const auto& [type, entry] : *dictionary) {
        if (entry.file.empty()) {
            continue;
        }
        const fs::path file = PathFromUtf8(entry.file);
        // The file name is compared first, so that archives are opened for their type name only
        // where the name already fits.
        if (file.filename() == name && accept(file) && SameFixtureType(entry.file, fixture, scenePath)) {
            return entry.file;
        }
    }
    return {};
}

// The scene and writablePath change only after the copy and its relative path have both succeeded.
// The reference must not be the gdtfSpec text of a fixture inside this scene: the loop would
// overwrite it at the first match and then miss the remaining fixtures.
bool MakeWritableSceneGdtfCopy(const std::string& sourcePath, const std::string& sceneFolder, MvrScene& scene,
                               const std::string& reference, std::string& writablePath, std::string& error) {
    if (sourcePath.empty() || sceneFolder.empty()) {
        error = "Could not prepare a writable fixture GDTF copy in the scene folder.";
        return false;
    }
    const fs::path folder = PathFromUtf8(sceneFolder) / "fixtures";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        error = "Could not create scene fixtures directory for writable GDTF copy.";
        return false;
    }
    const fs::path source = PathFromUtf8(sourcePath);
    const LibraryCopyResult copy = CopyFileIntoLibrary(source, folder / source.filename(), LibraryCopyPolicy::Rename);
    if (!copy.ok) {
        error = "Could not copy fixture GDTF into the scene folder.";
        return false;
    }
    // Both sides are made canonical before the relative path is taken; otherwise a scene folder
    // reached through a link could give a path that climbs out of it. "/shows/a/fixtures/par.gdtf"
    // below "/shows/a" gives "fixtures/par.gdtf".
    const std::optional<fs::path> target = WeaklyCanonical(copy.path);
    const std::optional<fs::path> base = WeaklyCanonical(PathFromUtf8(sceneFolder));
    const fs::path relative = target && base ? target->lexically_relative(*base) : fs::path();
    if (relative.empty()) {
        error = "Could not compute scene-relative fixture GDTF path.";
        return false;
    }
    std::string text = relative.generic_string();
    for (auto& [uuid, fixture] : scene.fixtures) {
        // Compares the exact text, so a fixture that names the same file in another spelling keeps
        // its reference.
        if (fixture.gdtfSpec == reference) {
            fixture.gdtfSpec = text;
        }
    }
    writablePath = PathToUtf8String(copy.path);
    return true;
}

bool UpdateFixtureLibraryGdtf(const Fixture& fixture, const MvrScene& scene, std::string& error) {
    const std::string scenePath = ResolveSceneGdtfPath(fixture, scene);
    const std::string libraryPath = ResolveLibraryGdtfPath(fixture, scenePath);
    // Equal paths mean that the scene uses the library file directly, which leaves nothing to
    // copy.
    if (scenePath.empty() || libraryPath.empty() || scenePath == libraryPath) {
        return true;
    }
    if (!CopyFileAtomically(PathFromUtf8(scenePath), PathFromUtf8(libraryPath))) {
        error = "Could not update fixture in the fixtures library.";
        return false;
    }
    return true;
}
