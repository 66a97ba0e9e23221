/*
 * Converts 2D view elements of a layout between JSON and their structs. Read2DViewElement reads
 * the current nested form, with camera, render options and layers as objects of their own, while
 * ReadLegacyView2DState reads an older flat form in which all of them sit side by side. Both use
 * the same camera and render option readers, so limits and key names agree. Problems in the data
 * become warnings in the parse context or are passed over, and reading goes on. The writers
 * produce only the nested form.
 */
#include "core/layouts/layout_elements.h"

#include <algorithm>

namespace layouts {

namespace {
// Upper bound for viewport sizes and for the frame sizes of the older form; the lower bound is 0.
constexpr std::int32_t kViewportExtent = 200000;

// Appends the text entries of an array; optionally drops empty texts and
// repeats.
void ReadTextList(const nlohmann::json& array, std::vector<std::string>& list, bool dropEmptyAndRepeats) {
    // Entries that are not text are skipped without a warning.
    for (const auto& entry : array) {
        if (!entry.is_string())
            continue;
        auto text = entry.get<std::string>();
        // The search covers the whole list, including what it held before the call, and the first
        // occurrence keeps its place: ["A", "", "B", "A"] adds "A" and "B".
        if (dropEmptyAndRepeats && (text.empty() || std::find(list.begin(), list.end(), text) != list.end()))
            continue;
        list.push_back(std::move(text));
    }
}

// A missing key is normal and stays silent; only a value of the wrong type gives a warning. In
// both cases the list is left as it was.
void ReadHiddenList(const nlohmann::json& object, const char* key, std::vector<std::string>& list,
                    const LayoutParseContext& context) {
    const auto* value = FindMember(object, key);
    if (!value)
        return;
    if (!value->is_array()) {
        context.AddWarning(std::string("Ignored '") + key + "' because it is not an array.");
        return;
    }
    ReadTextList(*value, list, true);
}

// Floats are widened to double, which is exact; other types, such as bool, go in unchanged and so
// stay JSON booleans.
template <typename T>
nlohmann::json TripleToJson(const std::array<T, 3>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (const T& v : values) {
        if constexpr (std::is_same_v<T, float>)
            array.push_back(static_cast<double>(v));
        else
            array.push_back(v);
    }
    return array;
}

// Shared steps of the float and bool triples: true when the entries may be
// read.
bool CheckTriple(const nlohmann::json& object, const char* key, const nlohmann::json*& array,
                 const LayoutParseContext& context) {
    // Set even when the result is false, so callers may use the pointer only after a true.
    array = FindMember(object, key);
    if (!array)
        return false;
    if (!array->is_array()) {
        context.AddWarning(std::string("Ignored '") + key + "' because it is not an array.");
        return false;
    }
    // A wrong size is reported but does not stop the reading: callers take at most the first three
    // entries, and slots without an entry keep their values.
    if (array->size() != 3)
        context.AddWarning(std::string("Expected '") + key + "' array size 3.");
    return true;
}
}  // namespace

// Works slot by slot: an entry that JsonToFloat cannot convert leaves its slot as it was, and the
// others are still read. The caller's values therefore act as defaults and must be set beforehand.
void ReadFloatTriple(const nlohmann::json& object, const char* key, std::array<float, 3>& values, float lowest,
                     float highest, const LayoutParseContext& context) {
    const nlohmann::json* array = nullptr;
    if (!CheckTriple(object, key, array, context))
        return;
    for (std::size_t i = 0; i < 3 && i < array->size(); ++i)
        if (const auto v = JsonToFloat((*array)[i]))
            values[i] = ClampFloatWithWarning(*v, lowest, highest, context, key);
}

// Only true and false count. [1, true, false] leaves the first slot alone and sets the other two,
// with no warning for the number.
void ReadBoolTriple(const nlohmann::json& object, const char* key, std::array<bool, 3>& values,
                    const LayoutParseContext& context) {
    const nlohmann::json* array = nullptr;
    if (!CheckTriple(object, key, array, context))
        return;
    for (std::size_t i = 0; i < 3 && i < array->size(); ++i)
        if ((*array)[i].is_boolean())
            values[i] = (*array)[i].get<bool>();
}

// Also called with the older flat state, where these keys lie beside the render options; the
// warning labels then still begin with "camera.".
void Read2DViewCamera(const nlohmann::json& object, Layout2DViewCamera& camera, const LayoutParseContext& context) {
    ReadFloatField(object, "offsetPixelsX", camera.offsetPixelsX);
    ReadFloatField(object, "offsetPixelsY", camera.offsetPixelsY);
    ReadClampedFloatField(object, "zoom", camera.zoom, 0.01f, 1000.0f, context, "camera.zoom");
    ReadClampedIntField(object, "viewportWidth", camera.viewportWidth, 0, kViewportExtent, context,
                        "camera.viewportWidth");
    ReadClampedIntField(object, "viewportHeight", camera.viewportHeight, 0, kViewportExtent, context,
                        "camera.viewportHeight");
    ReadClampedIntField(object, "view", camera.view, 0, 2, context, "camera.view");
}

// The object may be a "renderOptions" member or the whole older state, so these keys must not
// clash with those of the camera.
void ReadLayoutRenderOptions(const nlohmann::json& object, LayoutRenderOptions& options,
                             const LayoutParseContext& context) {
    ReadIntField(object, "renderMode", options.renderMode);
    ReadBoolField(object, "darkMode", options.darkMode);
    // Handled by hand because this option can be unset. A missing or non-boolean value leaves it
    // as it was, which keeps "not given" distinct from false.
    if (const auto* force = FindMember(object, "forceBottomViewForTopFixtures"); force && force->is_boolean())
        options.forceBottomViewForTopFixtures = force->get<bool>();
    ReadBoolField(object, "showGrid", options.showGrid);
    ReadIntField(object, "gridStyle", options.gridStyle);
    ReadClampedFloatField(object, "gridColorR", options.gridColorR, 0.0f, 1.0f, context, "renderOptions.gridColorR");
    ReadClampedFloatField(object, "gridColorG", options.gridColorG, 0.0f, 1.0f, context, "renderOptions.gridColorG");
    ReadClampedFloatField(object, "gridColorB", options.gridColorB, 0.0f, 1.0f, context, "renderOptions.gridColorB");
    ReadBoolField(object, "gridDrawAbove", options.gridDrawAbove);
    ReadBoolField(object, "showRuler", options.showRuler);
    // Each ruler colour channel is an array of three, whereas the grid has a single number per
    // channel. Warnings for triples name the bare key, without the "renderOptions." prefix used
    // for single values.
    ReadFloatTriple(object, "rulerColorR", options.rulerColorR, 0.0f, 1.0f, context);
    ReadFloatTriple(object, "rulerColorG", options.rulerColorG, 0.0f, 1.0f, context);
    ReadFloatTriple(object, "rulerColorB", options.rulerColorB, 0.0f, 1.0f, context);
    ReadBoolTriple(object, "showLabelName", options.showLabelName, context);
    ReadBoolTriple(object, "showLabelId", options.showLabelId, context);
    ReadBoolTriple(object, "showLabelDmx", options.showLabelDmx, context);
    ReadClampedFloatField(object, "labelFontSizeName", options.labelFontSizeName, 0.1f, 1000.0f, context,
                          "renderOptions.labelFontSizeName");
    ReadClampedFloatField(object, "labelFontSizeId", options.labelFontSizeId, 0.1f, 1000.0f, context,
                          "renderOptions.labelFontSizeId");
    ReadClampedFloatField(object, "labelFontSizeDmx", options.labelFontSizeDmx, 0.1f, 1000.0f, context,
                          "renderOptions.labelFontSizeDmx");
    ReadFloatTriple(object, "labelOffsetDistance", options.labelOffsetDistance, -1000.0f, 1000.0f, context);
    ReadFloatTriple(object, "labelOffsetAngle", options.labelOffsetAngle, -3600.0f, 3600.0f, context);
}

// Clears both lists first, so the result holds only what this object names and is not merged with
// earlier content. A missing key thus gives an empty list.
void Read2DViewLayers(const nlohmann::json& object, std::vector<std::string>& hiddenLayers,
                      std::vector<std::string>& hiddenFixtureTypes, const LayoutParseContext& context) {
    hiddenLayers.clear();
    hiddenFixtureTypes.clear();
    ReadHiddenList(object, "hiddenLayers", hiddenLayers, context);
    ReadHiddenList(object, "hiddenFixtureTypes", hiddenFixtureTypes, context);
}

// False only when the entry is no object. A camera, renderOptions or layers member that is missing
// or no object is skipped silently, and that part of the view stays as the caller passed it.
bool Read2DViewElement(const nlohmann::json& entry, Layout2DViewDefinition& view, const LayoutParseContext& context) {
    if (!entry.is_object())
        return false;
    ReadElementIdAndZIndex(entry, view);
    ReadBoolField(entry, "drawFrame", view.drawFrame);
    ReadElementFrame(entry, view, context);
    if (const auto* camera = FindMember(entry, "camera"); camera && camera->is_object())
        Read2DViewCamera(*camera, view.camera, context);
    if (const auto* options = FindMember(entry, "renderOptions"); options && options->is_object())
        ReadLayoutRenderOptions(*options, view.renderOptions, context);
    if (const auto* layers = FindMember(entry, "layers"); layers && layers->is_object())
        Read2DViewLayers(*layers, view.hiddenLayers, view.hiddenFixtureTypes, context);
    return true;
}

// True on every path: a layout without the older state is valid and simply gains no view.
// Otherwise exactly one view is added.
bool ReadLegacyView2DState(const nlohmann::json& layoutEntry, LayoutDefinition& layout,
                           const LayoutParseContext& layoutContext) {
    const auto* state = FindMember(layoutEntry, "view2dState");
    if (!state || !state->is_object())
        return true;
    Layout2DViewDefinition view;
    // Gives warnings from the shared readers a place under the older state.
    const LayoutParseContext stateContext = layoutContext.Child(".view2dState");
    Read2DViewCamera(*state, view.camera, stateContext);
    ReadLayoutRenderOptions(*state, view.renderOptions, stateContext);
    // The older form kept its lists as written, empty texts and repeats too.
    if (const auto* layers = FindMember(*state, "hiddenLayers"); layers && layers->is_array())
        ReadTextList(*layers, view.hiddenLayers, false);
    if (const auto* types = FindMember(*state, "hiddenFixtureTypes"); types && types->is_array())
        ReadTextList(*types, view.hiddenFixtureTypes, false);
    // These labels already carry "view2dState.", so they go with the layout's context and not with
    // the child context used above.
    ReadClampedIntField(*state, "frameWidth", view.frame.width, 0, kViewportExtent, layoutContext,
                        "view2dState.frameWidth");
    ReadClampedIntField(*state, "frameHeight", view.frame.height, 0, kViewportExtent, layoutContext,
                        "view2dState.frameHeight");
    // Appended after views the layout already has; none is replaced.
    layout.view2dViews.push_back(std::move(view));
    return true;
}

// The keys must stay equal to those in ReadLayoutRenderOptions, or a saved option would not be
// found on loading.
nlohmann::json LayoutRenderOptionsToJson(const LayoutRenderOptions& options) {
    nlohmann::json object = nlohmann::json::object();
    object["renderMode"] = options.renderMode;
    object["darkMode"] = options.darkMode;
    // Left out when unset, so that reading the object back leaves it unset too.
    if (options.forceBottomViewForTopFixtures)
        object["forceBottomViewForTopFixtures"] = *options.forceBottomViewForTopFixtures;
    object["showGrid"] = options.showGrid;
    object["gridStyle"] = options.gridStyle;
    object["gridColorR"] = static_cast<double>(options.gridColorR);
    object["gridColorG"] = static_cast<double>(options.gridColorG);
    object["gridColorB"] = static_cast<double>(options.gridColorB);
    object["gridDrawAbove"] = options.gridDrawAbove;
    object["showRuler"] = options.showRuler;
    object["rulerColorR"] = TripleToJson(options.rulerColorR);
    object["rulerColorG"] = TripleToJson(options.rulerColorG);
    object["rulerColorB"] = TripleToJson(options.rulerColorB);
    object["showLabelName"] = TripleToJson(options.showLabelName);
    object["showLabelId"] = TripleToJson(options.showLabelId);
    object["showLabelDmx"] = TripleToJson(options.showLabelDmx);
    object["labelFontSizeName"] = static_cast<double>(options.labelFontSizeName);
    object["labelFontSizeId"] = static_cast<double>(options.labelFontSizeId);
    object["labelFontSizeDmx"] = static_cast<double>(options.labelFontSizeDmx);
    object["labelOffsetDistance"] = TripleToJson(options.labelOffsetDistance);
    object["labelOffsetAngle"] = TripleToJson(options.labelOffsetAngle);
    return object;
}

// The nesting here must match what Read2DViewElement looks for: camera, renderOptions and layers
// each as an object.
nlohmann::json Layout2DViewToJson(const Layout2DViewDefinition& view) {
    nlohmann::json object = nlohmann::json::object();
    WriteElementHead(view, object);
    object["drawFrame"] = view.drawFrame;
    nlohmann::json camera = nlohmann::json::object();
    camera["offsetPixelsX"] = static_cast<double>(view.camera.offsetPixelsX);
    camera["offsetPixelsY"] = static_cast<double>(view.camera.offsetPixelsY);
    camera["zoom"] = static_cast<double>(view.camera.zoom);
    camera["viewportWidth"] = view.camera.viewportWidth;
    camera["viewportHeight"] = view.camera.viewportHeight;
    camera["view"] = view.camera.view;
    object["camera"] = std::move(camera);
    object["renderOptions"] = LayoutRenderOptionsToJson(view.renderOptions);
    // Written even when both lists are empty, so a reader finds the object and clears its lists.
    // The lists go out as held: empty texts and repeats taken over from the older form are written
    // once more and dropped when ReadHiddenList next reads them.
    nlohmann::json layers = nlohmann::json::object();
    layers["hiddenLayers"] = view.hiddenLayers;
    layers["hiddenFixtureTypes"] = view.hiddenFixtureTypes;
    object["layers"] = std::move(layers);
    return object;
}

}  // namespace layouts
