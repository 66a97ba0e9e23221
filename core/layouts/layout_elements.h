#pragma once
// JSON form of the five kinds of layout element: the common head (id,
// zIndex, frame), the list reading of one layout entry, and the reader and
// writer of each kind.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/layouts/layout_parse_context.h"
#include "core/layouts/layout_types.h"

namespace layouts {

// --- Element head ------------------------------------------------------------

// Reads "x", "y", "width", "height" (integers, clamped).
void ReadLayoutFrame(const nlohmann::json& object, LayoutFrame& frame, const LayoutParseContext& context);
nlohmann::json LayoutFrameToJson(const LayoutFrame& frame);

// "id" and "zIndex" when they are integers.
template <typename Element>
void ReadElementIdAndZIndex(const nlohmann::json& object, Element& element) {
    ReadIntField(object, "id", element.id);
    ReadIntField(object, "zIndex", element.zIndex);
}

// "frame" when it is an object.
template <typename Element>
void ReadElementFrame(const nlohmann::json& object, Element& element, const LayoutParseContext& context) {
    if (const auto* frame = FindMember(object, "frame"); frame && frame->is_object())
        ReadLayoutFrame(*frame, element.frame, context);
}

// Writes "id", "zIndex" and "frame" into an element object.
template <typename Element>
void WriteElementHead(const Element& element, nlohmann::json& object) {
    object["id"] = element.id;
    object["zIndex"] = element.zIndex;
    object["frame"] = LayoutFrameToJson(element.frame);
}

// --- Element readers: false, without reading, when the entry is no object ---

bool Read2DViewElement(const nlohmann::json& entry, Layout2DViewDefinition& view, const LayoutParseContext& context);
bool ReadLegendElement(const nlohmann::json& entry, LayoutLegendDefinition& legend, const LayoutParseContext& context);
bool ReadEventTableElement(const nlohmann::json& entry, LayoutEventTableDefinition& table,
                           const LayoutParseContext& context);
bool ReadTextElement(const nlohmann::json& entry, LayoutTextDefinition& text, const LayoutParseContext& context);
bool ReadImageElement(const nlohmann::json& entry, LayoutImageDefinition& image, const LayoutParseContext& context);

// Parts of the 2D view reader.
void Read2DViewCamera(const nlohmann::json& object, Layout2DViewCamera& camera, const LayoutParseContext& context);
void ReadLayoutRenderOptions(const nlohmann::json& object, LayoutRenderOptions& options,
                             const LayoutParseContext& context);
void Read2DViewLayers(const nlohmann::json& object, std::vector<std::string>& hiddenLayers,
                      std::vector<std::string>& hiddenFixtureTypes, const LayoutParseContext& context);
void ReadFloatTriple(const nlohmann::json& object, const char* key, std::array<float, 3>& values, float lowest,
                     float highest, const LayoutParseContext& context);
void ReadBoolTriple(const nlohmann::json& object, const char* key, std::array<bool, 3>& values,
                    const LayoutParseContext& context);
// The older one-view form "view2dState" of a layout entry: appends at most
// one 2D view to the layout. Never fails.
bool ReadLegacyView2DState(const nlohmann::json& layoutEntry, LayoutDefinition& layout,
                           const LayoutParseContext& layoutContext);

// Fills the seven texts from the object under "fields".
void ReadEventTableFields(const nlohmann::json& fields, LayoutEventTableDefinition& table);

// --- Element writers ---------------------------------------------------------

nlohmann::json Layout2DViewToJson(const Layout2DViewDefinition& view);
nlohmann::json LayoutRenderOptionsToJson(const LayoutRenderOptions& options);
nlohmann::json LayoutLegendToJson(const LayoutLegendDefinition& legend);
nlohmann::json LayoutEventTableToJson(const LayoutEventTableDefinition& table);
nlohmann::json LayoutTextToJson(const LayoutTextDefinition& text);
nlohmann::json LayoutImageToJson(const LayoutImageDefinition& image);

// --- List reading --------------------------------------------------------------

// Reads the list under `key` of a layout entry into `elements` (replaced).
// Entries that are no object are skipped with a warning; a later entry with
// the positive id of an earlier one replaces it in place. Sets zIndexSeen
// when an entry object carries a "zIndex" key.
template <typename Element, typename Reader>
void ReadElementList(const nlohmann::json& layoutEntry, const char* key, std::vector<Element>& elements,
                     bool& zIndexSeen, const LayoutParseContext& layoutContext, Reader&& readElement) {
    elements.clear();
    const auto* list = FindMember(layoutEntry, key);
    if (!list)
        return;
    if (!list->is_array()) {
        layoutContext.AddWarning(std::string("Ignored '") + key + "' because it is not an array.");
        return;
    }
    std::size_t index = 0;
    for (const auto& entry : *list) {
        const std::string suffix = std::string(".") + key + "[" + std::to_string(index) + "]";
        ++index;
        const LayoutParseContext entryContext = layoutContext.Child(suffix);
        if (entry.is_object() && entry.contains("zIndex"))
            zIndexSeen = true;
        Element element;
        if (!readElement(entry, element, entryContext)) {
            entryContext.AddWarning("Skipped element because it is not a valid object.");
            continue;
        }
        if (element.id >= 1) {
            auto same =
                std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.id == element.id; });
            if (same != elements.end()) {
                *same = std::move(element);
                continue;
            }
        }
        elements.push_back(std::move(element));
    }
}

}  // namespace layouts
