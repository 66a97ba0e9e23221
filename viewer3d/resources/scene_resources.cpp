#include "viewer3d/resources/scene_resources.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/base/text_utils.h"
#include "viewer3d/loader_3ds.h"
#include "viewer3d/loader_glb.h"
#include "viewer3d/mesh_texture.h"
#include "viewer3d/resources/model_path_resolver.h"

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Reads of a failing GDTF file between two changes of the resources.
constexpr std::uint64_t kGdtfReadAttempts = 3;

std::uint64_t Fnv1a(const unsigned char* bytes, std::size_t size) {
    std::uint64_t h = kFnvOffset;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

std::int32_t RoundedThousandths(float value) {
    const float scaled = value * 1000.0f;
    if (!std::isfinite(scaled)) {
        return std::isnan(scaled)
                   ? 0
                   : (scaled > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min());
    }
    const float rounded = std::round(scaled);
    if (rounded >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

std::mutex& LiveStatesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<const SceneResourceState*>& LiveStates() {
    static std::vector<const SceneResourceState*> states;
    return states;
}

// The mesh that another state holds of the model file for the same scene
// folder; null when none does.
const Mesh* ModelHeldElsewhere(const SceneResourceState& state, const std::string& path) {
    std::lock_guard<std::mutex> lock(LiveStatesMutex());
    for (const SceneResourceState* other : LiveStates()) {
        if (other == &state || other->resourceBasePath != state.resourceBasePath) {
            continue;
        }
        if (const auto found = other->modelCache.find(path);
            found != other->modelCache.end() && !found->second.vertices.empty()) {
            return &found->second;
        }
    }
    return nullptr;
}

// What a model file gave another state, without the GPU objects that state
// made of it (they belong to its context).
void CopyModelData(const Mesh& source, Mesh& mesh) {
    mesh = source;
    mesh.ForgetGpuObjects();
}

bool HasPendingGdtfRetry(const SceneResourceState& state) {
    for (const auto& [path, error] : state.gdtfLoadErrors) {
        const auto attempts = state.gdtfLoadAttempts.find(path);
        if (attempts == state.gdtfLoadAttempts.end() || attempts->second < kGdtfReadAttempts) {
            return true;
        }
    }
    return false;
}

void ReleaseAll(SceneResourceState& state, const ResourceLoadCallbacks& callbacks) {
    for (auto& [path, mesh] : state.modelCache) {
        if (callbacks.release) {
            callbacks.release(mesh);
        }
    }
    for (auto& [path, parts] : state.gdtfPartsCache) {
        // Parts of one type may share a mesh: each is released once.
        std::set<const Mesh*> released;
        for (GdtfModelPart& part : parts) {
            if (callbacks.release && released.insert(part.mesh.get()).second) {
                callbacks.release(*part.mesh);
            }
        }
    }
    state.modelCache.clear();
    state.gdtfPartsCache.clear();
    state.gdtfTreeCache.clear();
    state.gdtfLoadErrors.clear();
    state.gdtfLoadAttempts.clear();
    state.reportedGdtfFailureCounts.clear();
    state.reportedGdtfFailureMessages.clear();
    state.gdtfPathCache.clear();
    state.modelPathCache.clear();
    state.failedModelPaths.clear();
    state.reportedModelFailures.clear();
    state.fixturesPastPartCap.clear();
    state.reportedPartCapLine.clear();
    state.pendingGdtfPass.reset();
    state.gdtfReadAhead.reset();
    state.modelReadAhead.reset();
}

// The parts of a GDTF file, with its walked tree when the file's own reader
// read it (a reader callback gives parts only).
bool ReadGdtf(const ResourceLoadCallbacks& callbacks, const std::string& path, std::vector<GdtfModelPart>& parts,
              GdtfGeometryTree& tree, std::string& error) {
    try {
        if (callbacks.readGdtf) {
            return callbacks.readGdtf(path, parts, error);
        }
        if (LoadGdtfGeometryTree(path, tree, &error)) {
            parts = PlacedModelParts(tree);
            return true;
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error.clear();
    }
    parts.clear();
    tree = GdtfGeometryTree{};
    return false;
}

}  // namespace

// GDTF files read on worker threads, each into its own slot in the order
// asked: the workers touch nothing of the renderer but the callbacks' copies.
class GdtfReadAhead {
public:
    struct Read {
        bool ok = false;
        std::vector<GdtfModelPart> parts;
        GdtfGeometryTree tree;
        std::string error;
        // What the upload's first share gave for each distinct mesh.
        std::unordered_map<const Mesh*, std::vector<std::uint32_t>> prepared;
    };

    GdtfReadAhead(std::vector<std::string> paths, const ResourceLoadCallbacks& callbacks)
        : paths_(std::move(paths)), reads_(paths_.size()) {
        callbacks_.readGdtf = callbacks.readGdtf;
        if (callbacks.uploadPrepared) {
            callbacks_.prepare = callbacks.prepare;
        }
        // The geometry walk holds the GDTF cache's lock: more than two
        // workers would mostly wait.
        const std::size_t threads = std::min<std::size_t>(2, paths_.size());
        for (std::size_t i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { Run(); });
        }
    }
    ~GdtfReadAhead() {
        stopped_.store(true);
        Wait();
    }
    // Returns once every file asked was read.
    void Wait() {
        for (std::thread& worker : workers_) {
            if (worker.joinable()) {
                worker.join();
            }
        }
    }
    GdtfReadAhead(const GdtfReadAhead&) = delete;
    GdtfReadAhead& operator=(const GdtfReadAhead&) = delete;

    bool Done() const { return finished_.load(std::memory_order_acquire) == paths_.size(); }
    // Whether every path was asked of this one.
    bool Covers(const std::vector<std::string>& paths) const {
        return std::all_of(paths.begin(), paths.end(),
                           [this](const std::string& path) { return Find(path) != nullptr; });
    }
    // The read of `path` (once Done), or null when it was not asked.
    Read* Find(const std::string& path) {
        return const_cast<Read*>(static_cast<const GdtfReadAhead&>(*this).Find(path));
    }
    const Read* Find(const std::string& path) const {
        const auto it = std::find(paths_.begin(), paths_.end(), path);
        return it == paths_.end() ? nullptr : &reads_[static_cast<std::size_t>(it - paths_.begin())];
    }

private:
    void Run() {
        for (std::size_t i = next_++; i < paths_.size(); i = next_++) {
            if (!stopped_.load()) {
                Read& read = reads_[i];
                read.ok = ReadGdtf(callbacks_, paths_[i], read.parts, read.tree, read.error);
                for (GdtfModelPart& part : read.parts) {
                    if (!read.prepared.count(part.mesh.get())) {
                        SanitizeMesh(*part.mesh);
                        read.prepared[part.mesh.get()] =
                            callbacks_.prepare ? callbacks_.prepare(*part.mesh) : std::vector<std::uint32_t>{};
                    }
                }
            }
            finished_.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    std::vector<std::string> paths_;
    std::vector<Read> reads_;
    ResourceLoadCallbacks callbacks_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<bool> stopped_{false};
};

SceneResourceState::SceneResourceState() {
    std::lock_guard<std::mutex> lock(LiveStatesMutex());
    LiveStates().push_back(this);
}

SceneResourceState::~SceneResourceState() {
    std::lock_guard<std::mutex> lock(LiveStatesMutex());
    std::vector<const SceneResourceState*>& states = LiveStates();
    states.erase(std::remove(states.begin(), states.end(), this), states.end());
}

bool IsReadingGdtfAhead(const SceneResourceState& state) { return state.gdtfReadAhead && !state.gdtfReadAhead->Done(); }

void DropSceneResources(SceneResourceState& state, const ResourceLoadCallbacks& callbacks) {
    ReleaseAll(state, callbacks);
    // The caches hold their capacity after clear(): give it back.
    state.modelCache = {};
    state.gdtfPartsCache = {};
    state.gdtfTreeCache = {};
    state.resourceBasePath.clear();
    state.resourceHashValid = false;
}

SharedResourceReports& SharedResourceReports::Instance() {
    static SharedResourceReports reports;
    return reports;
}

bool SharedResourceReports::Claim(const std::string& load, const std::string& key, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (load != load_) {
        load_ = load;
        lines_.clear();
    }
    std::string& last = lines_[key];
    if (last == line) {
        return false;
    }
    last = line;
    return true;
}

std::uint64_t HashText(const std::string& text) {
    return Fnv1a(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::uint64_t HashCombine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::uint64_t HashRoundedFloat(float value) {
    const std::uint32_t n = static_cast<std::uint32_t>(RoundedThousandths(value));
    const unsigned char bytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    return Fnv1a(bytes, 4);
}

namespace {

std::uint64_t HashPlacementMatrix(const Matrix& matrix, std::uint64_t (*hashFloat)(float)) {
    std::uint64_t h = 0;
    for (const auto* axis : {&matrix.u, &matrix.v, &matrix.w, &matrix.o}) {
        for (const float value : *axis) {
            h = HashCombine(h, hashFloat(value));
        }
    }
    return h;
}

// Calls `visit` with every model reference the loader resolves and reads: a
// truss's model file; a scene object's parts, or its own model file when it
// has none.
template <class Visit>
void ForEachModelReference(const std::vector<const TrussEntry*>& trusses,
                           const std::vector<const SceneObjectEntry*>& sceneObjects, Visit visit) {
    for (const TrussEntry* entry : trusses) {
        visit(entry->second.symbolFile);
    }
    for (const SceneObjectEntry* entry : sceneObjects) {
        const SceneObject& object = entry->second;
        if (object.geometries.empty()) {
            visit(object.modelFile);
        } else {
            for (const SceneObjectGeometry& part : object.geometries) {
                visit(part.fileName);
            }
        }
    }
}

}  // namespace

std::uint64_t HashRoundedMatrix(const Matrix& matrix) { return HashPlacementMatrix(matrix, HashRoundedFloat); }

std::uint64_t HashResourceFields(const std::string& basePath, const std::vector<const TrussEntry*>& trusses,
                                 const std::vector<const SceneObjectEntry*>& sceneObjects,
                                 const std::vector<const FixtureEntry*>& fixtures, std::uint64_t (*hashFloat)(float)) {
    std::uint64_t h = HashText(basePath);
    for (const TrussEntry* entry : trusses) {
        const Truss& truss = entry->second;
        h = HashCombine(HashCombine(h, HashText(entry->first)), HashText(truss.symbolFile));
        h = HashCombine(h, HashPlacementMatrix(truss.transform, hashFloat));
        h = HashCombine(h, hashFloat(truss.lengthMm));
        h = HashCombine(h, hashFloat(truss.widthMm));
        h = HashCombine(h, hashFloat(truss.heightMm));
    }
    for (const SceneObjectEntry* entry : sceneObjects) {
        const SceneObject& object = entry->second;
        h = HashCombine(HashCombine(h, HashText(entry->first)), HashText(object.modelFile));
        h = HashCombine(h, HashPlacementMatrix(object.transform, hashFloat));
        for (const SceneObjectGeometry& part : object.geometries) {
            h = HashCombine(h, HashText(part.fileName));
            h = HashCombine(h, HashPlacementMatrix(part.transform, hashFloat));
        }
    }
    for (const FixtureEntry* entry : fixtures) {
        const Fixture& fixture = entry->second;
        h = HashCombine(HashCombine(h, HashText(entry->first)), HashText(fixture.gdtfSpec));
        h = HashCombine(h, HashPlacementMatrix(fixture.transform, hashFloat));
    }
    return h;
}

std::uint64_t HashVisibleResources(const std::string& basePath, const std::vector<const TrussEntry*>& trusses,
                                   const std::vector<const SceneObjectEntry*>& sceneObjects,
                                   const std::vector<const FixtureEntry*>& fixtures) {
    return HashResourceFields(basePath, trusses, sceneObjects, fixtures, HashRoundedFloat);
}

std::string ModelFileExtension(const std::string& path) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) {
        return {};
    }
    return ToLower(path.substr(dot));
}

bool ReadModelFile(const std::string& path, const std::string& textureSearchRoot, Mesh& mesh) {
    const std::string extension = ModelFileExtension(path);
    try {
        if (extension == ".3ds") {
            return Load3DS(path, mesh, textureSearchRoot);
        }
        if (extension == ".glb") {
            return LoadGLB(path, mesh);
        }
    } catch (...) {
        // A reader that throws has read nothing usable.
    }
    return false;
}

void SanitizeMesh(Mesh& mesh) {
    mesh.vertices.resize(mesh.vertices.size() / 3 * 3);
    const std::size_t vertexCount = mesh.VertexCount();
    std::size_t kept = 0;
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    for (std::size_t t = 0; t < whole; t += 3) {
        const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (a < vertexCount && b < vertexCount && c < vertexCount) {
            mesh.indices[kept++] = a;
            mesh.indices[kept++] = b;
            mesh.indices[kept++] = c;
        }
    }
    mesh.indices.resize(kept);
    if (!mesh.normals.empty() && mesh.normals.size() != mesh.vertices.size()) {
        mesh.normals.clear();
    }
    if (!mesh.uvs.empty() && mesh.uvs.size() != vertexCount * 2) {
        mesh.uvs.clear();
    }
    const bool textureFits = mesh.textureWidth > 0 && mesh.textureHeight > 0 &&
                             mesh.texture.size() == static_cast<std::size_t>(mesh.textureWidth) *
                                                        static_cast<std::size_t>(mesh.textureHeight) * 4u;
    if (!mesh.texture.empty() && !textureFits) {
        mesh.texture.clear();
        mesh.textureWidth = 0;
        mesh.textureHeight = 0;
    }
    if (!mesh.mirroredIndices.empty()) {
        mesh.mirroredIndices.clear();
    }
}

namespace {

// Reads one model file with the callback's reader or ReadModelFile and makes
// it safe to draw; true when it has vertices.
bool ReadAndCheckModel(const std::string& path, const std::string& basePath, const ResourceLoadCallbacks& callbacks,
                       Mesh& mesh) {
    const std::string extension = ModelFileExtension(path);
    bool ok = false;
    if (extension == ".3ds" || extension == ".glb") {
        try {
            ok = callbacks.readModel ? callbacks.readModel(path, basePath, mesh) : ReadModelFile(path, basePath, mesh);
        } catch (...) {
            ok = false;
        }
    }
    if (ok) {
        SanitizeMesh(mesh);
        ok = !mesh.vertices.empty();
    }
    return ok;
}

// Puts a read model into the cache (and hands it to the upload), or records
// and reports its failure once.
void StoreModel(const std::string& path, Mesh&& mesh, bool ok, SceneResourceState& state,
                const ResourceLoadCallbacks& callbacks, bool& modelsChanged,
                const std::vector<std::uint32_t>* prepared = nullptr) {
    if (!ok) {
        state.failedModelPaths.insert(path);
        if (callbacks.message && state.reportedModelFailures.insert(path).second) {
            const std::string line = "Failed to load model: " + path;
            if (!callbacks.claimReport || callbacks.claimReport("model\n" + path, line)) {
                callbacks.message(line);
            }
        }
        return;
    }
    Mesh& stored = state.modelCache.emplace(path, std::move(mesh)).first->second;
    if (prepared && callbacks.uploadPrepared) {
        callbacks.uploadPrepared(stored, *prepared);
    } else if (callbacks.upload) {
        callbacks.upload(stored);
    }
    modelsChanged = true;
}

// ReadAndCheckModel (or a copy of `held`, what the file gave another state),
// then the upload's first share when both shares are set (`isPrepared`
// tells).
bool ReadModelForUpload(const std::string& path, const std::string& basePath, const ResourceLoadCallbacks& callbacks,
                        const Mesh* held, Mesh& mesh, std::vector<std::uint32_t>& prepared, bool& isPrepared) {
    isPrepared = false;
    bool ok = true;
    if (held) {
        CopyModelData(*held, mesh);
    } else {
        ok = ReadAndCheckModel(path, basePath, callbacks, mesh);
    }
    if (ok && callbacks.prepare && callbacks.uploadPrepared) {
        prepared = callbacks.prepare(mesh);
        isPrepared = true;
    }
    return ok;
}

bool IsModelPending(const std::string& path, const SceneResourceState& state) {
    return !path.empty() && state.modelCache.count(path) == 0 && state.failedModelPaths.count(path) == 0;
}

// Below this many new files the reading stays on the calling thread.
constexpr std::size_t kParallelModelReadMinimum = 8;

// The model files an update reads, in the order of their first reference.
// The list grows while the references are still being resolved; once it
// holds enough files, workers start reading the files already listed while
// the calling thread goes on resolving. The readers touch no shared state:
// every file goes to its own Mesh. A reader callback keeps all reading on
// the calling thread.
class ModelReads {
public:
    ModelReads(std::size_t capacity, const std::string& basePath, const ResourceLoadCallbacks& callbacks)
        : basePath_(basePath), callbacks_(callbacks), paths_(capacity), held_(capacity), meshes_(capacity),
          ok_(capacity, 0), prepared_(capacity), isPrepared_(capacity, 0) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        threads_ = callbacks.readModel || capacity < kParallelModelReadMinimum
                       ? 1
                       : std::min<std::size_t>({4, cores, capacity / (kParallelModelReadMinimum / 2)});
    }
    ModelReads(const ModelReads&) = delete;
    ModelReads& operator=(const ModelReads&) = delete;
    // Left early (an exception): the workers read nothing more.
    ~ModelReads() {
        stopped_.store(true);
        complete_.store(true);
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    // Lists one more file (at most `capacity` in all), with what another
    // state holds of it (copied instead of read) or null.
    void Add(const std::string& path, const Mesh* held) {
        paths_[listed_] = path;
        held_[listed_] = held;
        published_.store(++listed_, std::memory_order_release);
        if (threads_ > 1 && !started_ && listed_ >= kParallelModelReadMinimum) {
            started_ = true;
            Start();
        }
    }

    // Once the workers started: reads what is left, here and on the
    // workers, and waits for them. Otherwise nothing was read: the files are
    // the caller's to read one by one (LoadModelFile).
    void Finish() {
        complete_.store(true, std::memory_order_release);
        if (started_) {
            Work();
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    // The files were read side by side (and wait in MeshAt).
    bool ReadSideBySide() const { return started_; }
    std::size_t Count() const { return listed_; }
    const std::string& Path(std::size_t i) const { return paths_[i]; }
    Mesh& MeshAt(std::size_t i) { return meshes_[i]; }
    bool Ok(std::size_t i) const { return ok_[i] != 0; }
    // What the upload's first share gave for file i, when it ran.
    const std::vector<std::uint32_t>* Prepared(std::size_t i) const {
        return isPrepared_[i] != 0 ? &prepared_[i] : nullptr;
    }

private:
    void Start() {
        // Image handlers are registered here, before any worker reads a texture.
        EnsureModelImageHandlers();
        try {
            for (std::size_t t = 1; t < threads_; ++t) {
                workers_.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) {
            // No more threads: the ones started and this one share the files.
        }
    }

    // Takes the next file; waits while it is not listed yet and the list
    // may still grow.
    void Work() {
        for (std::size_t i = next_++; !stopped_.load(std::memory_order_relaxed); i = next_++) {
            // A worker waiting for the next file gives way at once, and
            // sleeps briefly while a slow search keeps it waiting.
            for (int waits = 0; i >= published_.load(std::memory_order_acquire); ++waits) {
                if (complete_.load(std::memory_order_acquire)) {
                    if (i >= published_.load(std::memory_order_acquire)) {
                        return;
                    }
                    break;
                }
                if (waits < 64) {
                    std::this_thread::yield();
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            }
            bool isPrepared = false;
            ok_[i] =
                ReadModelForUpload(paths_[i], basePath_, callbacks_, held_[i], meshes_[i], prepared_[i], isPrepared)
                    ? 1
                    : 0;
            isPrepared_[i] = isPrepared ? 1 : 0;
        }
    }

    const std::string& basePath_;
    const ResourceLoadCallbacks& callbacks_;
    std::vector<std::string> paths_;
    std::vector<const Mesh*> held_;
    std::vector<Mesh> meshes_;
    std::vector<char> ok_;
    std::vector<std::vector<std::uint32_t>> prepared_;
    std::vector<char> isPrepared_;
    std::size_t threads_ = 1;
    bool started_ = false;
    std::size_t listed_ = 0;
    std::atomic<std::size_t> published_{0};
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> workers_;
};

}  // namespace

// Model files read (or meshes of other states prepared) on worker threads
// ahead of the update that stores them, each into its own slot; the workers
// touch nothing but their slots and the callbacks' copies.
class ModelReadAhead {
public:
    struct Read {
        std::string path;
        bool held = false;  // `mesh` is a copy of another state's mesh
        Mesh mesh;
        bool ok = false;
        std::vector<std::uint32_t> prepared;
        bool isPrepared = false;
    };

    ModelReadAhead(std::vector<Read> reads, const std::string& basePath, const ResourceLoadCallbacks& callbacks)
        : reads_(std::move(reads)), basePath_(basePath) {
        callbacks_.readModel = callbacks.readModel;
        if (callbacks.uploadPrepared) {
            callbacks_.prepare = callbacks.prepare;
        }
        EnsureModelImageHandlers();
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t threads = std::min<std::size_t>({4, cores, reads_.size()});
        try {
            for (std::size_t t = 0; t < threads; ++t) {
                workers_.emplace_back([this] { Run(); });
            }
        } catch (const std::system_error&) {
        }
        if (workers_.empty()) {
            Run();
        }
    }
    ~ModelReadAhead() {
        stopped_.store(true);
        Wait();
    }
    ModelReadAhead(const ModelReadAhead&) = delete;
    ModelReadAhead& operator=(const ModelReadAhead&) = delete;

    void Wait() {
        for (std::thread& worker : workers_) {
            if (worker.joinable()) {
                worker.join();
            }
        }
    }
    // The slot of `path`, or null when it was not asked.
    Read* Find(const std::string& path) {
        const auto it = std::find_if(reads_.begin(), reads_.end(), [&](const Read& read) { return read.path == path; });
        return it == reads_.end() ? nullptr : &*it;
    }

private:
    void Run() {
        for (std::size_t i = next_++; i < reads_.size() && !stopped_.load(); i = next_++) {
            Read& read = reads_[i];
            read.ok = read.held || ReadAndCheckModel(read.path, basePath_, callbacks_, read.mesh);
            if (read.ok && callbacks_.prepare) {
                read.prepared = callbacks_.prepare(read.mesh);
                read.isPrepared = true;
            }
        }
    }

    std::vector<Read> reads_;
    std::string basePath_;
    ResourceLoadCallbacks callbacks_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopped_{false};
};

void ReadSceneResourcesAhead(const MvrScene& scene, const std::vector<const TrussEntry*>& trusses,
                             const std::vector<const SceneObjectEntry*>& sceneObjects,
                             const std::vector<const FixtureEntry*>& fixtures, SceneResourceState& state,
                             const ResourceLoadCallbacks& callbacks) {
    if (!state.modelCache.empty() || !state.gdtfPartsCache.empty() || state.modelReadAhead || state.gdtfReadAhead) {
        return;
    }
    const std::string& basePath = scene.basePath;
    if (state.resourceBasePath != basePath) {
        // Holding nothing, it releases nothing: only its resolutions go.
        ReleaseAll(state, callbacks);
        state.resourceBasePath = basePath;
        state.resourceHashValid = false;
    }
    ResolveSession session;
    const auto resolved = [&](GdtfPathCache& cache, const std::string& reference) {
        const std::string key = MakeModelPathKey(reference);
        if (key.empty()) {
            return std::string();
        }
        ResolveInto(cache, basePath, reference, true, &session);
        const auto entry = cache.find(key);
        return entry != cache.end() && entry->second.resolved ? entry->second.resolvedPath : std::string();
    };
    std::vector<ModelReadAhead::Read> reads;
    {
        std::unordered_set<std::string> seen;
        ForEachModelReference(trusses, sceneObjects, [&](const std::string& reference) {
            const std::string path = resolved(state.modelPathCache, reference);
            if (!IsModelPending(path, state) || !seen.insert(path).second) {
                return;
            }
            ModelReadAhead::Read read;
            read.path = path;
            // Copied here: the other state is not touched off this thread.
            if (const Mesh* held = ModelHeldElsewhere(state, path)) {
                CopyModelData(*held, read.mesh);
                read.held = true;
            }
            reads.push_back(std::move(read));
        });
    }
    std::vector<std::string> gdtfFiles;
    {
        std::unordered_set<std::string> seen;
        for (const FixtureEntry* entry : fixtures) {
            const std::string path = resolved(state.gdtfPathCache, entry->second.gdtfSpec);
            if (!path.empty() && seen.insert(path).second) {
                gdtfFiles.push_back(path);
            }
        }
    }
    if (!reads.empty()) {
        state.modelReadAhead = std::make_shared<ModelReadAhead>(std::move(reads), basePath, callbacks);
    }
    if (!gdtfFiles.empty()) {
        state.gdtfReadAhead = std::make_shared<GdtfReadAhead>(std::move(gdtfFiles), callbacks);
    }
}

void LoadModelFile(const std::string& path, SceneResourceState& state, const ResourceLoadCallbacks& callbacks,
                   bool& modelsChanged, const std::string& basePath) {
    if (!IsModelPending(path, state)) {
        return;
    }
    Mesh mesh;
    std::vector<std::uint32_t> prepared;
    bool isPrepared = false;
    const bool ok =
        ReadModelForUpload(path, basePath, callbacks, ModelHeldElsewhere(state, path), mesh, prepared, isPrepared);
    StoreModel(path, std::move(mesh), ok, state, callbacks, modelsChanged, isPrepared ? &prepared : nullptr);
}

SceneResourceLoadResult LoadSceneResources(const MvrScene& scene, const std::vector<const TrussEntry*>& trusses,
                                           const std::vector<const SceneObjectEntry*>& sceneObjects,
                                           const std::vector<const FixtureEntry*>& fixtures, SceneResourceState& state,
                                           const ResourceLoadCallbacks& callbacks) {
    SceneResourceLoadResult result;
    const std::string& basePath = scene.basePath;

    // 1. A new scene folder forgets every mesh and every resolution.
    const bool newBase = state.resourceBasePath != basePath;
    if (newBase) {
        ReleaseAll(state, callbacks);
        state.resourceBasePath = basePath;
        result.modelsChanged = true;
    }

    // 2. The hash of what decides the resources; a change gives failures a
    // new chance. What was reported stays reported until the scene folder
    // changes, so edits and repaints repeat no console line.
    const std::uint64_t h = HashVisibleResources(basePath, trusses, sceneObjects, fixtures);
    if (!state.resourceHashValid || h != state.resourceHash) {
        state.resourceHash = h;
        state.resourceHashValid = true;
        result.resourcesChanged = true;
        state.gdtfLoadErrors.clear();
        state.gdtfLoadAttempts.clear();
        state.failedModelPaths.clear();
        // Other items: a pass left unfinished starts over.
        state.pendingGdtfPass.reset();
    }
    const bool revalidate = newBase || result.resourcesChanged;
    if (!revalidate && !HasPendingGdtfRetry(state) && !state.pendingGdtfPass && !state.gdtfReadAhead) {
        return result;
    }

    // 3. Resolve every reference once per call, in one search session. The
    // answers are kept per reference text for the steps below.
    ResolveSession session;
    // Keyed by views of the scene's own texts, which outlive the call.
    using PathsByReference = std::unordered_map<std::string_view, std::string>;
    PathsByReference modelPaths;
    PathsByReference gdtfPaths;
    const auto resolve = [&](GdtfPathCache& cache, PathsByReference& paths, const std::string& reference) {
        if (paths.count(reference) != 0) {
            return;
        }
        const std::string key = MakeModelPathKey(reference);
        if (!key.empty() && (revalidate || cache.count(key) == 0)) {
            ResolveInto(cache, basePath, reference, revalidate, &session);
        }
        const auto entry = key.empty() ? cache.end() : cache.find(key);
        paths.emplace(reference,
                      entry != cache.end() && entry->second.resolved ? entry->second.resolvedPath : std::string());
    };
    // Model references are taken once each, in the order of their first use.
    std::vector<const std::string*> modelReferences;
    {
        std::unordered_set<std::string_view> seen;
        ForEachModelReference(trusses, sceneObjects, [&](const std::string& reference) {
            if (seen.insert(reference).second) {
                modelReferences.push_back(&reference);
            }
        });
    }
    // 4. Models of trusses, then of scene objects. Files not read yet are
    // read side by side when there are enough of them, starting while the
    // references are still being resolved, else one by one here; they enter
    // the cache, reach the upload and report their failures in the order of
    // their first reference (those read ahead first).
    ModelReads reads(modelReferences.size(), basePath, callbacks);
    const std::shared_ptr<ModelReadAhead> ahead = std::move(state.modelReadAhead);
    state.modelReadAhead.reset();
    std::vector<ModelReadAhead::Read*> readAhead;
    {
        std::unordered_set<std::string_view> listed;
        for (const std::string* reference : modelReferences) {
            resolve(state.modelPathCache, modelPaths, *reference);
            const std::string& path = modelPaths.at(*reference);
            if (IsModelPending(path, state) && listed.insert(path).second) {
                if (ModelReadAhead::Read* read = ahead ? ahead->Find(path) : nullptr) {
                    readAhead.push_back(read);
                } else {
                    reads.Add(path, ModelHeldElsewhere(state, path));
                }
            }
        }
    }
    for (const FixtureEntry* entry : fixtures) {
        resolve(state.gdtfPathCache, gdtfPaths, entry->second.gdtfSpec);
    }
    if (ahead) {
        ahead->Wait();
    }
    for (ModelReadAhead::Read* read : readAhead) {
        StoreModel(read->path, std::move(read->mesh), read->ok, state, callbacks, result.modelsChanged,
                   read->isPrepared ? &read->prepared : nullptr);
    }
    reads.Finish();
    for (std::size_t i = 0; i < reads.Count(); ++i) {
        if (reads.ReadSideBySide()) {
            StoreModel(reads.Path(i), std::move(reads.MeshAt(i)), reads.Ok(i), state, callbacks, result.modelsChanged,
                       reads.Prepared(i));
        } else {
            LoadModelFile(reads.Path(i), state, callbacks, result.modelsChanged, basePath);
        }
    }

    // 5. GDTF geometry of fixtures, each file at most once per pass (one
    // update, or the updates of a pass that ran out of time). Files read
    // ahead are stored once all of them are read.
    if (callbacks.readGdtfAhead) {
        std::vector<std::string> wanted;
        std::unordered_set<std::string_view> seen;
        for (const FixtureEntry* entry : fixtures) {
            const std::string& reference = entry->second.gdtfSpec;
            const std::string& path = reference.empty() ? reference : gdtfPaths.at(reference);
            if (!path.empty() && state.gdtfPartsCache.count(path) == 0 && state.gdtfLoadErrors.count(path) == 0 &&
                seen.insert(path).second) {
                wanted.push_back(path);
            }
        }
        if (!wanted.empty()) {
            if (!state.gdtfReadAhead || !state.gdtfReadAhead->Covers(wanted)) {
                state.gdtfReadAhead.reset();
                state.gdtfReadAhead = std::make_shared<GdtfReadAhead>(std::move(wanted), callbacks);
            }
            if (!state.gdtfReadAhead->Done()) {
                result.pending = true;
                return result;
            }
        }
    } else if (state.gdtfReadAhead) {
        // An update that reads at once takes what is being read ahead.
        state.gdtfReadAhead->Wait();
    }
    const auto readGdtf = [&](const std::string& path, std::vector<GdtfModelPart>& parts, GdtfGeometryTree& tree,
                              std::string& error, const GdtfReadAhead::Read*& ahead) {
        GdtfReadAhead::Read* read = state.gdtfReadAhead ? state.gdtfReadAhead->Find(path) : nullptr;
        ahead = read;
        if (!read) {
            return ReadGdtf(callbacks, path, parts, tree, error);
        }
        parts = std::move(read->parts);
        tree = std::move(read->tree);
        error = read->error;
        return read->ok;
    };
    PendingGdtfPass pass = state.pendingGdtfPass ? std::move(*state.pendingGdtfPass) : PendingGdtfPass{};
    state.pendingGdtfPass.reset();
    std::map<std::string, std::size_t>& count = pass.failureCounts;
    std::map<std::string, std::string>& message = pass.failureMessages;
    std::unordered_set<std::string>& handled = pass.handled;
    // Every fixture of a file that failed in this pass counts in its report.
    std::unordered_set<std::string>& failedNow = pass.failedNow;
    bool stopped = false;
    const auto gdtfStart = std::chrono::steady_clock::now();
    for (std::size_t index = pass.nextFixture; index < fixtures.size(); ++index) {
        if (stopped) {
            pass.nextFixture = index;
            break;
        }
        const FixtureEntry* entry = fixtures[index];
        const std::string& reference = entry->second.gdtfSpec;
        if (reference.empty()) {
            continue;
        }
        const std::string& path = gdtfPaths.at(reference);
        if (path.empty()) {
            count[reference] += 1;
            message[reference] = "GDTF file not found";
            continue;
        }
        if (failedNow.count(path) != 0) {
            count[path] += 1;
            continue;
        }
        if (const auto failed = state.gdtfLoadErrors.find(path); failed != state.gdtfLoadErrors.end()) {
            const auto attempts = state.gdtfLoadAttempts.find(path);
            if (attempts != state.gdtfLoadAttempts.end() && attempts->second >= kGdtfReadAttempts) {
                count[path] += 1;
                message[path] = failed->second;
                continue;
            }
            state.gdtfLoadErrors.erase(failed);
        }
        if (!handled.insert(path).second || state.gdtfPartsCache.count(path) != 0) {
            continue;
        }
        std::vector<GdtfModelPart> parts;
        GdtfGeometryTree tree;
        std::string error;
        const GdtfReadAhead::Read* ahead = nullptr;
        if (readGdtf(path, parts, tree, error, ahead)) {
            // Parts may share a mesh: each distinct mesh is checked and
            // uploaded once.
            std::set<const Mesh*> distinct;
            for (GdtfModelPart& part : parts) {
                if (distinct.insert(part.mesh.get()).second) {
                    SanitizeMesh(*part.mesh);
                }
            }
            std::vector<GdtfModelPart>& stored = state.gdtfPartsCache[path];
            stored = std::move(parts);
            if (!tree.nodes.empty()) {
                state.gdtfTreeCache[path] = std::move(tree);
            }
            std::set<const Mesh*> uploaded;
            for (GdtfModelPart& part : stored) {
                if (!uploaded.insert(part.mesh.get()).second) {
                    continue;
                }
                const std::vector<std::uint32_t>* edges = nullptr;
                if (ahead && callbacks.prepare && callbacks.uploadPrepared) {
                    const auto prepared = ahead->prepared.find(part.mesh.get());
                    edges = prepared == ahead->prepared.end() ? nullptr : &prepared->second;
                }
                if (edges) {
                    callbacks.uploadPrepared(*part.mesh, *edges);
                } else if (callbacks.upload) {
                    callbacks.upload(*part.mesh);
                }
            }
            state.gdtfLoadAttempts.erase(path);
        } else {
            const std::string text = error.empty() ? "Failed to load GDTF" : error;
            state.gdtfLoadErrors[path] = text;
            state.gdtfLoadAttempts[path] += 1;
            count[path] += 1;
            message[path] = text;
            failedNow.insert(path);
        }
        result.modelsChanged = true;
        stopped = index + 1 < fixtures.size() && callbacks.timeUp &&
                  callbacks.timeUp(std::chrono::steady_clock::now() - gdtfStart);
    }
    if (stopped) {
        state.pendingGdtfPass = std::move(pass);
        result.pending = true;
    } else {
        state.gdtfReadAhead.reset();
    }

    // 6. The drawn parts and triangles of the whole scene stay within
    // kMaxSceneDrawnParts and kMaxSceneDrawnTriangles: trusses and scene
    // objects count first, then the fixtures in the order of their uuids
    // (the same ones in every viewer and after every edit); a fixture whose
    // parts would pass either draws its box.
    {
        const auto meshTriangles = [](const Mesh& mesh) { return mesh.indices.size() / 3; };
        std::size_t drawn = 0;
        std::size_t drawnTriangles = 0;
        ForEachModelReference(trusses, sceneObjects, [&](const std::string& reference) {
            ++drawn;
            const auto path = modelPaths.find(reference);
            const auto mesh = path == modelPaths.end() ? state.modelCache.end() : state.modelCache.find(path->second);
            if (mesh != state.modelCache.end()) {
                drawnTriangles += meshTriangles(mesh->second);
            }
        });
        // A type's triangles, summed once per call.
        std::unordered_map<const std::vector<GdtfModelPart>*, std::size_t> typeTriangles;
        std::size_t leftOutParts = 0;
        bool trianglesPassed = false;
        bool partsPassed = false;
        state.fixturesPastPartCap.clear();
        std::vector<const FixtureEntry*> byUuid(fixtures);
        std::sort(byUuid.begin(), byUuid.end(),
                  [](const FixtureEntry* a, const FixtureEntry* b) { return a->first < b->first; });
        for (const FixtureEntry* entry : byUuid) {
            const std::string& reference = entry->second.gdtfSpec;
            if (reference.empty()) {
                continue;
            }
            const auto parts = state.gdtfPartsCache.find(gdtfPaths.at(reference));
            const std::size_t n = parts == state.gdtfPartsCache.end() ? 0 : parts->second.size();
            if (n == 0) {
                continue;
            }
            const auto [known, first] = typeTriangles.try_emplace(&parts->second, 0);
            if (first) {
                for (const GdtfModelPart& part : parts->second) {
                    known->second += meshTriangles(*part.mesh);
                }
            }
            const std::size_t triangles = known->second;
            const bool pastParts = drawn + n > kMaxSceneDrawnParts;
            const bool pastTriangles = drawnTriangles + triangles > kMaxSceneDrawnTriangles;
            if (pastParts || pastTriangles) {
                state.fixturesPastPartCap.insert(entry->first);
                leftOutParts += n;
                partsPassed = partsPassed || pastParts;
                trianglesPassed = trianglesPassed || pastTriangles;
            } else {
                drawn += n;
                drawnTriangles += triangles;
            }
        }
        std::string line;
        if (!state.fixturesPastPartCap.empty()) {
            const std::size_t leftOut = state.fixturesPastPartCap.size();
            const std::string parts = FormatCountWithSeparators(kMaxSceneDrawnParts) + " parts";
            const std::string triangles = FormatCountWithSeparators(kMaxSceneDrawnTriangles) + " triangles";
            const std::string limit = !trianglesPassed ? parts : !partsPassed ? triangles : parts + " or " + triangles;
            line = "3D view: the scene draws more than " + limit + "; " + FormatCountWithSeparators(leftOut) +
                   (leftOut == 1 ? " fixture (" : " fixtures (") + FormatCountWithSeparators(leftOutParts) +
                   " parts) drawn as boxes";
        }
        if (!stopped && line != state.reportedPartCapLine) {
            state.reportedPartCapLine = line;
            const auto& write = callbacks.warning ? callbacks.warning : callbacks.message;
            if (!line.empty() && write && (!callbacks.claimReport || callbacks.claimReport("part cap", line))) {
                write(line);
            }
        }
    }

    // 7. Report what changed since the last report, once the pass is done.
    if (callbacks.message && !stopped) {
        for (const auto& [key, n] : count) {
            const std::string& m = message[key];
            const auto reportedCount = state.reportedGdtfFailureCounts.find(key);
            const auto reportedMessage = state.reportedGdtfFailureMessages.find(key);
            const bool same = reportedCount != state.reportedGdtfFailureCounts.end() && reportedCount->second == n &&
                              reportedMessage != state.reportedGdtfFailureMessages.end() &&
                              reportedMessage->second == m;
            if (!same) {
                const std::string line =
                    n < 2 ? "Failed to load GDTF " + key + ": " + m
                          : "Failed to load GDTF " + key + " (" + std::to_string(n) + " fixtures): " + m;
                if (!callbacks.claimReport || callbacks.claimReport("gdtf\n" + key, line)) {
                    callbacks.message(line);
                }
            }
            state.reportedGdtfFailureCounts[key] = n;
            state.reportedGdtfFailureMessages[key] = m;
        }
    }
    return result;
}
