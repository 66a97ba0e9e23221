#pragma once
// Brings a renderer's resource caches up to date with the visible items of
// the scene: every model and GDTF reference resolved, each model file read
// once into a Mesh (3DS and binary glTF; copied instead from another
// renderer's caches that hold it for the same scene folder, without their
// GPU objects), each GDTF file's geometry read once
// into its tree and placed parts, every new mesh handed to the upload
// callback, failures reported on the console once. An update over an
// unchanged scene touches no file (a failing GDTF file excepted, which is
// read three times in all).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/scene/scene_types.h"
#include "viewer3d/resources/scene_resource_state.h"

using TrussEntry = std::pair<const std::string, Truss>;
using SceneObjectEntry = std::pair<const std::string, SceneObject>;
using FixtureEntry = std::pair<const std::string, Fixture>;

struct ResourceLoadCallbacks {
    // Creates and deletes a mesh's GPU objects; writes one console line.
    std::function<void(Mesh&)> upload;
    std::function<void(Mesh&)> release;
    // The upload in two shares, used for model files read side by side when
    // both are set: `prepare` needs no context and runs on the reading
    // threads; what it gives is handed to `uploadPrepared` with the mesh.
    std::function<std::vector<std::uint32_t>(Mesh&)> prepare;
    std::function<void(Mesh&, const std::vector<std::uint32_t>&)> uploadPrepared;
    std::function<void(const std::string&)> message;
    // Writes one warning line (the console's WARN); empty: through message.
    std::function<void(const std::string&)> warning;
    // Asked before a failure line is written, with the failing file (or
    // reference) and the line; false keeps the line back (another viewer
    // of the same load wrote it). Empty: every line is written.
    std::function<bool(const std::string& key, const std::string& line)> claimReport;
    // Read a model file (".3ds" or ".glb") and a GDTF file's geometry; empty
    // ones call ReadModelFile and LoadGdtfGeometryTree (whose tree the state
    // keeps beside the parts).
    std::function<bool(const std::string& path, const std::string& basePath, Mesh& mesh)> readModel;
    std::function<bool(const std::string& path, std::vector<GdtfModelPart>& parts, std::string& error)> readGdtf;
    // Asked after each GDTF file read with the time this update spent on
    // GDTF files so far: true leaves the files not read yet to the next
    // update (see LoadSceneResources). Empty: all in one.
    std::function<bool(std::chrono::steady_clock::duration spent)> timeUp;
    // GDTF files not read yet are read on a worker thread (with `readGdtf`
    // when it is set, and `prepare` for their meshes): an update that finds
    // them still being read leaves every fixture's geometry to a later
    // update (pending), which stores what was read without reading again.
    bool readGdtfAhead = false;
};

struct SceneResourceLoadResult {
    bool resourcesChanged = false;  // the hash of the visible items' resource fields changed
    bool modelsChanged = false;     // caches reset, a model added, or a GDTF file read
    bool pending = false;           // GDTF files are left for the next update
};

// The failure lines of the resource updates of every viewer of the
// process: within one load (the scene folder and the project's content
// generation), a failure line is written once, however many viewers update
// their resources; a changed line for the same file is written again.
class SharedResourceReports {
public:
    static SharedResourceReports& Instance();
    // True when `line` is new for `key` within `load` (and records it);
    // another load forgets what the one before recorded.
    bool Claim(const std::string& load, const std::string& key, const std::string& line);

private:
    std::mutex mutex_;
    std::string load_;
    std::unordered_map<std::string, std::string> lines_;
};

// Most parts and triangles that the visible items of a scene draw together
// (a GDTF fixture draws one part per placed geometry; a truss one model; a
// scene object one per geometry, or its own model). Fixtures past either, in
// the order of their uuids, draw their placeholder box instead (and take
// that box as their bounds); the update writes one warning naming the cap
// passed and what was left out. The largest scenes met in practice draw
// about 15,000 parts and under a million triangles; every drawn part costs
// the frame its triangles and, on a software rasteriser, tens of kilobytes
// of memory, and a few million triangles take it seconds.
inline constexpr std::size_t kMaxSceneDrawnParts = 40000;
inline constexpr std::size_t kMaxSceneDrawnTriangles = 4000000;

// An update whose `timeUp` answers true stops after the GDTF file it has
// just read: the fixtures of the files read so far draw their parts, the
// others their placeholder box, and the next update goes on where this one
// stopped (as long as the visible items stay the same; a change starts
// over). The cap warning and the failure lines are written once the last
// file was read, as one uninterrupted update writes them.
SceneResourceLoadResult LoadSceneResources(const MvrScene& scene, const std::vector<const TrussEntry*>& trusses,
                                           const std::vector<const SceneObjectEntry*>& sceneObjects,
                                           const std::vector<const FixtureEntry*>& fixtures, SceneResourceState& state,
                                           const ResourceLoadCallbacks& callbacks);

// For a state that holds nothing yet (a renderer about to draw its first
// frame): starts reading on worker threads what the next LoadSceneResources
// of the same items would read (model files, or copies of the meshes that
// other states hold of them, and GDTF geometry, each with the upload's first
// share), so that that update only stores and uploads. Needs no GL context,
// touches no GPU object and reports nothing; the next update takes what it
// asks for (waiting for the workers) and reads as usual what was not read
// ahead. Nothing for a state that holds resources or reads ahead already.
void ReadSceneResourcesAhead(const MvrScene& scene, const std::vector<const TrussEntry*>& trusses,
                             const std::vector<const SceneObjectEntry*>& sceneObjects,
                             const std::vector<const FixtureEntry*>& fixtures, SceneResourceState& state,
                             const ResourceLoadCallbacks& callbacks);

// True while GDTF files of `state` are being read on a worker thread; once
// false, the next LoadSceneResources stores them.
bool IsReadingGdtfAhead(const SceneResourceState& state);

// Forgets every mesh and resolution of `state` as a new scene folder does
// (each mesh's GPU objects through `callbacks.release`, once per mesh): the
// next LoadSceneResources reads what the scene then shows afresh.
void DropSceneResources(SceneResourceState& state, const ResourceLoadCallbacks& callbacks);

// Reads the model at `path` into the cache unless it is there or failed
// before; sets modelsChanged when it was added. LoadSceneResources reads its
// new files with it when they are too few to be read side by side.
void LoadModelFile(const std::string& path, SceneResourceState& state, const ResourceLoadCallbacks& callbacks,
                   bool& modelsChanged, const std::string& basePath = std::string());

// Reads a ".3ds" or ".glb" file (the extension lower-cased from the last dot
// of the file name) with its loader; false for any other extension and when
// the loader fails or throws. Textures of 3DS files are searched no higher
// than `textureSearchRoot`.
bool ReadModelFile(const std::string& path, const std::string& textureSearchRoot, Mesh& mesh);

// The extension of the file name from its last dot, ASCII lower-cased; empty
// without a dot.
std::string ModelFileExtension(const std::string& path);

// Makes a mesh safe to draw: vertex floats cut to whole triples, triangles
// naming a missing vertex (and a trailing partial triangle) dropped, normals
// or texture coordinates of the wrong length and a texture whose size does
// not match emptied.
void SanitizeMesh(Mesh& mesh);

std::uint64_t HashText(const std::string& text);
std::uint64_t HashCombine(std::uint64_t seed, std::uint64_t value);
// The hash of the value rounded to thousandths.
std::uint64_t HashRoundedFloat(float value);
std::uint64_t HashRoundedMatrix(const Matrix& matrix);

// The hash of the items' resource fields (base path, then trusses with their
// model file, placement and sizes, scene objects with their model file,
// placement and parts, fixtures with their GDTF file and placement, in list
// order), each float hashed by `hashFloat`.
std::uint64_t HashResourceFields(const std::string& basePath, const std::vector<const TrussEntry*>& trusses,
                                 const std::vector<const SceneObjectEntry*>& sceneObjects,
                                 const std::vector<const FixtureEntry*>& fixtures, std::uint64_t (*hashFloat)(float));

// The resource hash of the visible items, placements and sizes rounded to
// thousandths.
std::uint64_t HashVisibleResources(const std::string& basePath, const std::vector<const TrussEntry*>& trusses,
                                   const std::vector<const SceneObjectEntry*>& sceneObjects,
                                   const std::vector<const FixtureEntry*>& fixtures);
