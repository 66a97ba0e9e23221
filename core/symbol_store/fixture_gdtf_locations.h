#pragma once
// Where a scene fixture's GDTF lies: the file the scene uses (its reference,
// absolute or relative to the scene folder or the working folder) and the
// fixture type's copy in the writable fixtures library. Writing happens in
// place only inside the scene folder or the writable library; a GDTF
// elsewhere is first copied into the scene's "fixtures" folder, and every
// fixture that named it is pointed at the copy.
//
// A library file found only by its file name counts as the fixture's only
// when its GDTF type name is the fixture's: a same-named file of another
// type is never written.
//
// All paths are UTF-8 texts; an empty text means there is no such path.

#include <string>

#include "core/dictionaries/dictionary_file.h"
#include "core/scene/scene_types.h"

// The file the scene uses: the reference when absolute and existing, else
// beside the scene folder, else in the working folder; empty otherwise.
std::string ResolveSceneGdtfPath(const Fixture& fixture, const MvrScene& scene);

// The type's GDTF in the writable library: the reference itself when it
// lies there; the same file name in the library's "fixtures" folder; the
// dictionary entry of the fixture's type; a dictionary entry of the same
// file name. Name-only matches need the same GDTF type name as scenePath's
// (or, without it, the fixture's type name). Only files inside the writable
// library are returned.
std::string ResolveLibraryGdtfPath(const Fixture& fixture, const std::string& scenePath = {});

// The file of the type's dictionary entry when it exists on disk, else empty.
// The entry stored under exactly that name is taken first, else the one the
// dictionary's own key rule finds for it (blanks and letter case ignored).
std::string FindDictionaryGdtfPath(const FixtureDictionary& dictionary, const std::string& typeName);

// The Name of the GDTF's FixtureType; empty when it cannot be read.
std::string ReadGdtfFixtureTypeName(const std::string& gdtfPath);

// The path lies inside the folder (both made weakly canonical, compared by
// components: "scene2/x" is not inside "scene").
bool IsPathInsideFolder(const std::string& filePath, const std::string& folderPath);

// Inside the writable library's "fixtures" folder or the folder of the
// active fixtures dictionary.
bool IsInWritableLibrary(const std::string& path);

// Copies the source into sceneFolder/"fixtures" (an identical file there is
// reused; a different one of that name keeps its place and the copy gets a
// new name) and points every fixture whose reference is `reference` at it,
// as a scene-relative path with forward slashes. writablePath receives the
// copy. False, with the reason, when nothing could be copied.
bool MakeWritableSceneGdtfCopy(const std::string& sourcePath, const std::string& sceneFolder, MvrScene& scene,
                               const std::string& reference, std::string& writablePath, std::string& error);

// Copies the scene's GDTF of the fixture over its library copy (atomically:
// a failed copy leaves the library file as it was). True when there is
// nothing to do.
bool UpdateFixtureLibraryGdtf(const Fixture& fixture, const MvrScene& scene, std::string& error);
