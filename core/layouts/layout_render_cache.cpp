/*
 * Decides which cached pictures of a layout's elements must be drawn again. Hashes of the scene,
 * of a view's definition and of element contents stand for what a picture was made from, and
 * RevalidateElementCaches compares the scene and view hashes, the page size and the zoom with the
 * values stored at the last sync or rendering. Differences set stale on an entry or needsRender on
 * the state, which HasPendingWork reports; MarkEntryRendered clears stale once a picture exists.
 * Helpers beside this fit image frames, choose the next selection after a deletion and lift hidden
 * layers for a scope.
 */
#include "core/layouts/layout_render_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/config/config_manager.h"
#include "core/scene/scene_types.h"

namespace layouts {

namespace {

// Lays the bytes out lowest first by shifting, so the hash does not depend on the machine's byte
// order: 0x01020304 is hashed as 04 03 02 01.
template <typename T>
std::uint64_t HashLittleEndian(T value) {
    unsigned char bytes[sizeof(T)];
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<unsigned char>(bits & 0xffu);
        bits = static_cast<U>(bits >> 8);
    }
    return HashBytes(bytes, sizeof bytes);
}

// Starts from the entry count, so an empty map still contributes a value. Each uuid is tied to its
// record's hash before being folded in, and entries are taken in the map's own iteration order.
template <typename Map, typename RecordHash>
std::uint64_t HashMap(const Map& map, RecordHash recordHash) {
    std::uint64_t h = HashCountValue(map.size());
    for (const auto& [uuid, record] : map)
        h = CombineHash(h, CombineHash(HashStringValue(uuid), recordHash(record)));
    return h;
}

std::uint64_t HashSupportForSignature(const Support& support) {
    std::uint64_t h = HashStringValue(support.layer);
    h = CombineHash(h, HashStringValue(support.name));
    h = CombineHash(h, HashStringValue(support.hoistFunction));
    return CombineHash(h, HashMatrixForSignature(support.transform));
}

}  // namespace

std::uint64_t HashFloatValue(float value) {
    // The two zeros compare equal but differ in their sign bit, so without this a matrix entry
    // going from 0 to -0 would look like a change.
    if (value == 0.0f)
        value = 0.0f;  // -0 and +0 alike
    std::uint32_t bits = 0;
    // Copies the exact bits, with no tolerance: the smallest change of a value is a different
    // input to the hash.
    std::memcpy(&bits, &value, sizeof bits);
    return HashLittleEndian(bits);
}

std::uint64_t HashIntValue(std::int32_t value) { return HashLittleEndian(static_cast<std::uint32_t>(value)); }

std::uint64_t HashBoolValue(bool value) {
    const unsigned char byte = value ? 1 : 0;
    return HashBytes(&byte, 1);
}

std::uint64_t HashCountValue(std::uint64_t count) { return HashLittleEndian(count); }

std::uint64_t HashMatrixForSignature(const Matrix& matrix) {
    std::uint64_t h = 0;
    for (const auto* triple : {&matrix.u, &matrix.v, &matrix.w, &matrix.o}) {
        for (float value : *triple)
            h = CombineHash(h, HashFloatValue(value));
    }
    return h;
}

// Only the fields folded in here count as a change of the fixture; an edit to any other field
// leaves the scene signature as it was. A field that affects the drawn picture therefore has to be
// added here.
std::uint64_t HashFixtureForSignature(const Fixture& fixture) {
    std::uint64_t h = HashStringValue(fixture.layer);
    for (const std::string* text :
         {&fixture.name, &fixture.typeName, &fixture.gdtfSpec, &fixture.gdtfMode, &fixture.color})
        h = CombineHash(h, HashStringValue(*text));
    return CombineHash(h, HashMatrixForSignature(fixture.transform));
}

std::uint64_t HashTrussForSignature(const Truss& truss) {
    std::uint64_t h = HashStringValue(truss.layer);
    for (const std::string* text : {&truss.name, &truss.symbolFile, &truss.modelFile})
        h = CombineHash(h, HashStringValue(*text));
    return CombineHash(h, HashMatrixForSignature(truss.transform));
}

std::uint64_t HashSceneObjectForSignature(const SceneObject& object) {
    std::uint64_t h = HashStringValue(object.layer);
    h = CombineHash(h, HashStringValue(object.name));
    h = CombineHash(h, HashStringValue(object.modelFile));
    h = CombineHash(h, HashMatrixForSignature(object.transform));
    // The count goes in ahead of the parts, which are then hashed in list order, so reordering the
    // geometries feeds a different sequence.
    h = CombineHash(h, HashCountValue(object.geometries.size()));
    for (const SceneObjectGeometry& part : object.geometries) {
        h = CombineHash(h, HashStringValue(part.fileName));
        h = CombineHash(h, HashMatrixForSignature(part.transform));
    }
    return h;
}

// The four maps are folded in a fixed order. The result is what RevalidateElementCaches takes as
// sceneSignature, to detect a scene edit without keeping a copy of the scene.
std::uint64_t ComputeSceneContentSignature(const MvrScene& scene) {
    std::uint64_t signature = 0;
    signature = CombineHash(signature, HashMap(scene.fixtures, HashFixtureForSignature));
    signature = CombineHash(signature, HashMap(scene.trusses, HashTrussForSignature));
    signature = CombineHash(signature, HashMap(scene.sceneObjects, HashSceneObjectForSignature));
    signature = CombineHash(signature, HashMap(scene.supports, HashSupportForSignature));
    return signature;
}

// Covers the camera, the render options and the hidden lists, but not view.frame, whose pixel size
// RevalidateSize checks by itself. A new option that changes the picture must be added here, or an
// edit to it would not mark the view stale.
std::uint64_t ComputeViewDefinitionHash(const Layout2DViewDefinition& view) {
    const Layout2DViewCamera& camera = view.camera;
    const LayoutRenderOptions& options = view.renderOptions;
    std::uint64_t h = HashIntValue(view.id);
    auto add = [&h](std::uint64_t value) { h = CombineHash(h, value); };
    add(HashFloatValue(camera.offsetPixelsX));
    add(HashFloatValue(camera.offsetPixelsY));
    add(HashFloatValue(camera.zoom));
    add(HashIntValue(camera.view));
    add(HashIntValue(options.renderMode));
    add(HashBoolValue(options.darkMode));
    // A marker goes before the value so that the three states stay apart: unset adds 0, false adds
    // 1 then 0, true adds 1 then 1.
    if (options.forceBottomViewForTopFixtures) {
        add(HashIntValue(1));
        add(HashBoolValue(*options.forceBottomViewForTopFixtures));
    } else {
        add(HashIntValue(0));
    }
    add(HashBoolValue(options.showGrid));
    add(HashIntValue(options.gridStyle));
    add(HashFloatValue(options.gridColorR));
    add(HashFloatValue(options.gridColorG));
    add(HashFloatValue(options.gridColorB));
    add(HashBoolValue(options.gridDrawAbove));
    add(HashBoolValue(options.showRuler));
    for (const auto* colours : {&options.rulerColorR, &options.rulerColorG, &options.rulerColorB})
        for (float value : *colours)
            add(HashFloatValue(value));
    for (const auto* flags : {&options.showLabelName, &options.showLabelId, &options.showLabelDmx})
        for (bool value : *flags)
            add(HashBoolValue(value));
    add(HashFloatValue(options.labelFontSizeName));
    add(HashFloatValue(options.labelFontSizeId));
    add(HashFloatValue(options.labelFontSizeDmx));
    for (const auto* values : {&options.labelOffsetDistance, &options.labelOffsetAngle})
        for (float value : *values)
            add(HashFloatValue(value));
    // Each list with its count, so that a name moved from one list to the
    // other is another definition.
    add(HashCountValue(view.hiddenLayers.size()));
    for (const std::string& layer : view.hiddenLayers)
        add(HashStringValue(layer));
    add(HashCountValue(view.hiddenFixtureTypes.size()));
    for (const std::string& type : view.hiddenFixtureTypes)
        add(HashStringValue(type));
    // A resize sets the viewport so that the next capture matches the
    // frame: the old capture must not stay stretched on screen.
    add(HashIntValue(camera.viewportWidth));
    add(HashIntValue(camera.viewportHeight));
    return h;
}

// Runs parallel to EventTableFields: the label at an index belongs to the field at the same index,
// so both must be changed together.
const std::array<const char*, 7> kEventTableLabels = {
    "Venue:", "Location:", "Date:", "Stage:", "Version:", "Design:", "Mail:"};

// The pointers lead into the given table, so they hold only as long as it lives and must not be
// kept from a temporary.
std::array<const std::string*, 7> EventTableFields(const LayoutEventTableDefinition& table) {
    return {&table.venue, &table.location, &table.date, &table.stage, &table.version, &table.design, &table.mail};
}

std::uint64_t ComputeEventTableContentKey(const LayoutEventTableDefinition& table) {
    std::uint64_t h = 7;
    for (const std::string* field : EventTableFields(table))
        h = CombineHash(h, HashStringValue(*field));
    return h;
}

// Rich text wins over plain text, so editing the plain text while rich text is present leaves the
// key unchanged. The background is appended as a suffix: "Hi" on a solid background hashes
// "Hi|bg1".
std::uint64_t ComputeTextContentKey(const LayoutTextDefinition& text) {
    std::string combined = text.richText.empty() ? text.text : text.richText;
    combined += text.solidBackground ? "|bg1" : "|bg0";
    return HashStringValue(combined);
}

// Adds the file's size and write time to the path, so replacing the picture under the same name
// gives another key. A missing file leaves just the path and the aspect ratio, and the key changes
// once the file appears.
std::uint64_t ComputeImageContentKey(const LayoutImageDefinition& image) {
    std::uint64_t h = HashStringValue(image.imagePath);
    if (!image.imagePath.empty()) {
        namespace fs = std::filesystem;
        // The overloads taking an error code do not throw for file system errors; a fact that
        // can't be read is left out of the key. Each successful call clears the code, so it can be
        // reused.
        std::error_code error;
        const fs::path path = fs::u8path(image.imagePath);
        const fs::file_status status = fs::status(path, error);
        if (!error && fs::exists(status)) {
            const std::uintmax_t size = fs::file_size(path, error);
            if (!error)
                h = CombineHash(h, HashCountValue(size));
            const fs::file_time_type written = fs::last_write_time(path, error);
            if (!error)
                h = CombineHash(h, HashCountValue(static_cast<std::uint64_t>(written.time_since_epoch().count())));
        }
    }
    return CombineHash(h, HashFloatValue(image.aspectRatio));
}

LayoutFrame FitImageFrameToAspect(const LayoutFrame& frame, float aspectRatio) {
    // Written as a negation so that NaN is turned away along with zero and negative ratios.
    if (!(aspectRatio > 0.0f))
        return frame;
    LayoutFrame fitted = frame;
    // The width is kept and the height derived: 300 wide at ratio 1.5 gives 200 high. At ratio 20
    // the result would be 15, and the minimum of 24 wins over the exact ratio.
    if (frame.width >= 1) {
        fitted.height = std::max(24, static_cast<int>(std::lroundf(frame.width / aspectRatio)));
    } else if (frame.height >= 1) {
        // With no usable width the height leads: 100 high at ratio 1.5 gives 150 wide.
        fitted.width = std::max(24, static_cast<int>(std::lroundf(frame.height * aspectRatio)));
    } else {
        // With neither side usable the frame starts at 24 wide; ratio 0.5 then gives 48 high.
        fitted.width = 24;
        fitted.height = std::max(24, static_cast<int>(std::lroundf(24.0f / aspectRatio)));
    }
    return fitted;
}

float PictureAspectRatio(int width, int height) {
    // Avoids a division by zero by treating the picture as square. A zero width gives 0, which
    // FitImageFrameToAspect answers with the frame unchanged.
    if (height == 0)
        return 1.0f;
    return static_cast<float>(width) / static_cast<float>(height);
}

// Takes the front element of the first kind that has one. A kind not known here is passed over,
// and a layout without elements yields a default selection.
LayoutSelection FirstElementInOrder(const LayoutDefinition& layout, const std::array<int, 5>& kindOrder) {
    for (int kind : kindOrder) {
        std::optional<int> id;
        switch (kind) {
        case kLayoutElement2DView:
            if (!layout.view2dViews.empty())
                id = layout.view2dViews.front().id;
            break;
        case kLayoutElementLegend:
            if (!layout.legendViews.empty())
                id = layout.legendViews.front().id;
            break;
        case kLayoutElementEventTable:
            if (!layout.eventTables.empty())
                id = layout.eventTables.front().id;
            break;
        case kLayoutElementText:
            if (!layout.textViews.empty())
                id = layout.textViews.front().id;
            break;
        case kLayoutElementImage:
            if (!layout.imageViews.empty())
                id = layout.imageViews.front().id;
            break;
        default:
            break;
        }
        if (id)
            return {kind, *id};
    }
    return {};
}

// The order to hand to FirstElementInOrder after a deletion. Views lead and legends follow in
// every case; a deleted event table, text or image puts its own kind last, so deleting one of two
// texts selects an image, if there is one, before the other text.
std::array<int, 5> DeleteSelectionOrder(int deletedKind) {
    switch (deletedKind) {
    case kLayoutElementEventTable:
        return {kLayoutElement2DView, kLayoutElementLegend, kLayoutElementText, kLayoutElementImage,
                kLayoutElementEventTable};
    case kLayoutElementText:
        return {kLayoutElement2DView, kLayoutElementLegend, kLayoutElementEventTable, kLayoutElementImage,
                kLayoutElementText};
    case kLayoutElementLegend:
        return {kLayoutElement2DView, kLayoutElementLegend, kLayoutElementText, kLayoutElementEventTable,
                kLayoutElementImage};
    case kLayoutElement2DView:
        return {kLayoutElement2DView, kLayoutElementLegend, kLayoutElementImage, kLayoutElementText,
                kLayoutElementEventTable};
    case kLayoutElementImage:
    default:
        return {kLayoutElement2DView, kLayoutElementLegend, kLayoutElementEventTable, kLayoutElementText,
                kLayoutElementImage};
    }
}

// Views have no map here because theirs holds ViewCaptureCacheEntry, a different map type. Callers
// must expect null for that kind and for unknown ones.
std::unordered_map<int, ElementImageCacheEntry>* LayoutRenderCacheState::ElementMap(int kind) {
    switch (kind) {
    case kLayoutElementLegend:
        return &legends;
    case kLayoutElementEventTable:
        return &eventTables;
    case kLayoutElementText:
        return &texts;
    case kLayoutElementImage:
        return &images;
    default:
        return nullptr;
    }
}

bool LayoutRenderCacheState::HasPendingWork() const {
    if (needsRender)
        return true;
    for (const auto& [id, entry] : views)
        if (entry.stale)
            return true;
    for (const auto* map : {&legends, &eventTables, &texts, &images})
        for (const auto& [id, entry] : *map)
            if (entry.stale)
                return true;
    return false;
}

namespace {

// Only ever sets stale, never clears it; that is left to MarkEntryRendered.
void RevalidateSize(ElementImageCacheEntry& entry, const LayoutFrame& frame, const PagePlacement& placement,
                    const ReleaseEntryTexture& release) {
    // A frame without a place on screen gives up its texture. It is marked stale so that it is
    // drawn again when it returns.
    if (!placement.FrameToScreen(frame)) {
        if (entry.texture != 0) {
            entry.stale = true;
            // Must run before the ids are zeroed, as the callback gets the entry and needs them to
            // free what they name. The callback may be empty.
            if (release)
                release(entry);
            entry.texture = 0;
            entry.pixelBuffer = 0;
            entry.pixelBufferCapacity = 0;
        }
        // Zeroed even when there was no texture: a renderedZoom of 0 makes the test below mark the
        // entry stale as soon as the frame is visible again.
        entry.textureWidth = 0;
        entry.textureHeight = 0;
        entry.renderedZoom = 0.0;
        return;
    }
    const RenderPixelSize size = ComputeRenderPixelSize(frame, placement.zoom);
    // The zoom is compared exactly, besides the size, because two close zooms can round to the
    // same pixel size and still need a new picture.
    if (entry.renderedZoom == 0.0 || entry.renderedZoom != placement.zoom || entry.textureWidth != size.width ||
        entry.textureHeight != size.height)
        entry.stale = true;
}

template <typename Map>
typename Map::mapped_type& EntryOf(LayoutRenderCacheState& state, Map& map, int id) {
    // Creates the entry on first sight of an id and leaves an existing one untouched. A new entry
    // requests a render even if zoom, page and scene are as before.
    auto [it, created] = map.try_emplace(id);
    if (created)
        state.needsRender = true;
    return it->second;
}

}  // namespace

// Works in two steps that must keep their order: compare with the synced values, then store the
// new ones at the end. Storing first would hide every change. Entries whose element has left the
// layout are not removed here.
void RevalidateElementCaches(LayoutRenderCacheState& state, const LayoutDefinition& layout,
                             const PagePlacement& placement, std::optional<std::uint64_t> sceneSignature,
                             const ReleaseEntryTexture& release) {
    const bool zoomChanged = placement.zoom != state.syncedZoom;
    const bool pageChanged =
        placement.pageWidth != state.syncedPageWidth || placement.pageHeight != state.syncedPageHeight;
    // Without a signature the scene check is skipped and the stored one kept. The first signature
    // ever given counts as a change, whatever its value.
    const bool sceneChanged = sceneSignature && (!state.sceneSignatureSet || *sceneSignature != state.sceneSignature);

    for (const Layout2DViewDefinition& view : layout.view2dViews) {
        ViewCaptureCacheEntry& entry = EntryOf(state, state.views, view.id);
        const std::uint64_t hash = ComputeViewDefinitionHash(view);
        // A hash of 0 stands for no rendered definition, so there is nothing to compare with yet.
        if (entry.renderedDefinitionHash != 0 && entry.renderedDefinitionHash != hash)
            entry.stale = true;
        // A scene change also resets the capture state, whereas a changed definition alone only
        // marks the entry stale.
        if (sceneChanged) {
            entry.captureSceneRevision = -1;
            entry.captureRequested = false;
            entry.stale = true;
        }
        RevalidateSize(entry, view.frame, placement, release);
    }
    for (const LayoutLegendDefinition& legend : layout.legendViews) {
        ElementImageCacheEntry& entry = EntryOf(state, state.legends, legend.id);
        if (sceneChanged) {
            entry.holdsLegendImage = false;
            entry.stale = true;
        }
        RevalidateSize(entry, legend.frame, placement, release);
    }
    // Event tables, texts and images are checked for size alone, since a scene change does not
    // mark them stale; their content keys are not compared here.
    for (const auto& table : layout.eventTables)
        RevalidateSize(EntryOf(state, state.eventTables, table.id), table.frame, placement, release);
    for (const auto& text : layout.textViews)
        RevalidateSize(EntryOf(state, state.texts, text.id), text.frame, placement, release);
    for (const auto& image : layout.imageViews)
        RevalidateSize(EntryOf(state, state.images, image.id), image.frame, placement, release);

    if (zoomChanged || pageChanged || sceneChanged)
        state.needsRender = true;
    state.syncedZoom = placement.zoom;
    state.syncedPageWidth = placement.pageWidth;
    state.syncedPageHeight = placement.pageHeight;
    if (sceneSignature) {
        state.sceneSignature = *sceneSignature;
        state.sceneSignatureSet = true;
    }
}

// Unlike RevalidateElementCaches this compares nothing: every view and legend becomes stale at
// once. Textures stay in place, so the old pictures remain available until new ones are made.
void InvalidateSceneCaches(LayoutRenderCacheState& state) {
    state.legendDataDirty = true;
    ++state.sceneRevision;
    // Cleared together with each view's captureRequested, so that no request from before the
    // change is still counted as pending.
    state.captureInFlight = false;
    for (auto& [id, entry] : state.views) {
        entry.captureSceneRevision = -1;
        entry.captureRequested = false;
        entry.stale = true;
    }
    for (auto& [id, entry] : state.legends) {
        entry.stale = true;
        entry.holdsLegendImage = false;
    }
    state.needsRender = true;
}

void MarkEntryRendered(LayoutRenderCacheState& state, ElementImageCacheEntry& entry, const RenderPixelSize& size,
                       double zoom, std::uint64_t contentKey) {
    entry.stale = false;
    entry.textureWidth = size.width;
    entry.textureHeight = size.height;
    entry.renderedZoom = zoom;
    entry.contentKey = contentKey;
    ++state.rendered;
}

// Both lambdas hold the config by reference, so it must outlive this object.
ScopedHiddenLayerOverride::ScopedHiddenLayerOverride(ConfigManager& config)
    : ScopedHiddenLayerOverride([&config] { return config.GetHiddenLayers(); },
                                [&config](const LayerSet& layers) { config.SetHiddenLayers(layers); }) {}

ScopedHiddenLayerOverride::ScopedHiddenLayerOverride(std::function<LayerSet()> get,
                                                     std::function<void(const LayerSet&)> set)
    : set_(std::move(set)), saved_(get()) {
    // With nothing hidden the setter is called neither here nor in the destructor. Otherwise the
    // destructor writes the saved set back, replacing changes made to the hidden layers in
    // between.
    if (!saved_.empty())
        set_({});
}

ScopedHiddenLayerOverride::~ScopedHiddenLayerOverride() {
    if (!saved_.empty())
        set_(saved_);
}

}  // namespace layouts
