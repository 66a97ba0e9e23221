/*
 * Converts legends, event tables, texts and images between their definitions and JSON. Each reader
 * rejects an entry that is no object, then fills the common head through the templates of the
 * header, then its own fields; problems inside an entry do not reject it. Each writer starts with
 * WriteElementHead and adds the keys its reader looks up, so a key changed on one side must be
 * changed on the other. Nothing is shared between calls: results go into the definition passed in,
 * and warnings go to the parse context.
 */
#include "core/layouts/layout_elements.h"

#include <filesystem>
#include <system_error>

#include "core/base/path_utils.h"

namespace layouts {

namespace {
// Limits positions in both directions and sizes from 0 up, so the far edge of a frame, x + width,
// is at most 400000 and fits easily in 32 bits.
constexpr std::int32_t kFrameExtent = 200000;
// The lower bound is above 0, which keeps out zero and negative ratios of width to height.
constexpr float kMinAspectRatio = 0.01f;
constexpr float kMaxAspectRatio = 100.0f;

// True only when a file-system entry can be confirmed at the path. Any error
// of the test (access denied, a name too long, a symlink loop, I/O) counts
// like a missing entry: an image path never fails its layout.
bool ImagePathExists(const std::string& path) {
    std::error_code ec;
    // This overload reports errors through ec, where the one without it would throw and end the
    // whole read.
    const bool exists = std::filesystem::exists(PathFromUtf8(path), ec);
    return exists && !ec;
}
}  // namespace

void ReadLayoutFrame(const nlohmann::json& object, LayoutFrame& frame, const LayoutParseContext& context) {
    // Each side is read on its own, so a frame with only some of the keys still takes those.
    // Positions may be negative; sizes may not.
    ReadClampedIntField(object, "x", frame.x, -kFrameExtent, kFrameExtent, context, "frame.x");
    ReadClampedIntField(object, "y", frame.y, -kFrameExtent, kFrameExtent, context, "frame.y");
    ReadClampedIntField(object, "width", frame.width, 0, kFrameExtent, context, "frame.width");
    ReadClampedIntField(object, "height", frame.height, 0, kFrameExtent, context, "frame.height");
}

nlohmann::json LayoutFrameToJson(const LayoutFrame& frame) {
    nlohmann::json object = nlohmann::json::object();
    // nlohmann::json sorts object keys by name, so the order of these assignments does not show in
    // the written text.
    object["x"] = frame.x;
    object["y"] = frame.y;
    object["width"] = frame.width;
    object["height"] = frame.height;
    return object;
}

// --- Legend ------------------------------------------------------------------

bool ReadLegendElement(const nlohmann::json& entry, LayoutLegendDefinition& legend, const LayoutParseContext& context) {
    // On false, ReadElementList warns and skips the entry, and the remaining entries are still
    // read.
    if (!entry.is_object())
        return false;
    ReadElementIdAndZIndex(entry, legend);
    ReadElementFrame(entry, legend, context);
    ReadBoolField(entry, "showChannelColumn", legend.showChannelColumn);
    // If the key is not found, the list stays as the caller passed it. If it is found, the old
    // list is dropped in both branches, so a value of the wrong type leaves it empty.
    if (const auto* items = FindMember(entry, "itemSettings")) {
        if (!items->is_array()) {
            legend.itemSettings.clear();
            context.AddWarning("Ignored legend 'itemSettings' because it is not an array.");
        } else {
            legend.itemSettings.clear();
            for (const auto& item : *items) {
                // A bad item is passed over without a warning and does not affect its neighbours.
                if (!item.is_object())
                    continue;
                LayoutLegendItemSettings settings;
                ReadStringField(item, "typeName", settings.typeName);
                // The name is read first because an item without one is dropped whole, flags
                // included. Two items with the same typeName are both kept, in list order.
                if (settings.typeName.empty())
                    continue;
                ReadBoolField(item, "visible", settings.visible);
                ReadBoolField(item, "showBottomSymbol", settings.showBottomSymbol);
                ReadBoolField(item, "showFrontSymbol", settings.showFrontSymbol);
                ReadBoolField(item, "showSideSymbol", settings.showSideSymbol);
                ReadStringField(item, "customName", settings.customName);
                legend.itemSettings.push_back(std::move(settings));
            }
        }
    }
    // Bad item settings do not change the result: the legend itself is still kept.
    return true;
}

nlohmann::json LayoutLegendToJson(const LayoutLegendDefinition& legend) {
    nlohmann::json object = nlohmann::json::object();
    WriteElementHead(legend, object);
    object["showChannelColumn"] = legend.showChannelColumn;
    // Must start as an array: a default json value is null, and a legend without settings would
    // then be written as null, which the reader does not accept as a list. As it is, an empty list
    // is written as [].
    nlohmann::json items = nlohmann::json::array();
    for (const auto& settings : legend.itemSettings) {
        nlohmann::json item = nlohmann::json::object();
        item["typeName"] = settings.typeName;
        item["visible"] = settings.visible;
        item["showBottomSymbol"] = settings.showBottomSymbol;
        item["showFrontSymbol"] = settings.showFrontSymbol;
        item["showSideSymbol"] = settings.showSideSymbol;
        item["customName"] = settings.customName;
        items.push_back(std::move(item));
    }
    object["itemSettings"] = std::move(items);
    return object;
}

// --- Event table ---------------------------------------------------------------

void ReadEventTableFields(const nlohmann::json& fields, LayoutEventTableDefinition& table) {
    // Leaves the table's texts as they were, without a warning; ReadEventTableElement still
    // returns true.
    if (!fields.is_object())
        return;
    ReadStringField(fields, "venue", table.venue);
    ReadStringField(fields, "location", table.location);
    ReadStringField(fields, "date", table.date);
    ReadStringField(fields, "stage", table.stage);
    ReadStringField(fields, "version", table.version);
    ReadStringField(fields, "design", table.design);
    ReadStringField(fields, "mail", table.mail);
}

bool ReadEventTableElement(const nlohmann::json& entry, LayoutEventTableDefinition& table,
                           const LayoutParseContext& context) {
    if (!entry.is_object())
        return false;
    ReadElementIdAndZIndex(entry, table);
    ReadElementFrame(entry, table, context);
    // The texts sit one level down, under "fields", apart from the id, zIndex and frame of the
    // entry itself.
    if (const auto* fields = FindMember(entry, "fields"))
        ReadEventTableFields(*fields, table);
    return true;
}

nlohmann::json LayoutEventTableToJson(const LayoutEventTableDefinition& table) {
    nlohmann::json object = nlohmann::json::object();
    WriteElementHead(table, object);
    nlohmann::json fields = nlohmann::json::object();
    fields["venue"] = table.venue;
    fields["location"] = table.location;
    fields["date"] = table.date;
    fields["stage"] = table.stage;
    fields["version"] = table.version;
    fields["design"] = table.design;
    fields["mail"] = table.mail;
    object["fields"] = std::move(fields);
    return object;
}

// --- Text ----------------------------------------------------------------------

bool ReadTextElement(const nlohmann::json& entry, LayoutTextDefinition& text, const LayoutParseContext& context) {
    if (!entry.is_object())
        return false;
    ReadElementIdAndZIndex(entry, text);
    ReadElementFrame(entry, text, context);
    ReadStringField(entry, "text", text.text);
    ReadStringField(entry, "richText", text.richText);
    ReadBoolField(entry, "solidBackground", text.solidBackground);
    ReadBoolField(entry, "drawFrame", text.drawFrame);
    return true;
}

nlohmann::json LayoutTextToJson(const LayoutTextDefinition& text) {
    nlohmann::json object = nlohmann::json::object();
    WriteElementHead(text, object);
    object["text"] = text.text;
    // The key is left out when there is no rich text, whereas "text" is written even when empty.
    if (!text.richText.empty())
        object["richText"] = text.richText;
    object["solidBackground"] = text.solidBackground;
    object["drawFrame"] = text.drawFrame;
    return object;
}

// --- Image -----------------------------------------------------------------------

bool ReadImageElement(const nlohmann::json& entry, LayoutImageDefinition& image, const LayoutParseContext& context) {
    if (!entry.is_object())
        return false;
    ReadElementIdAndZIndex(entry, image);
    ReadElementFrame(entry, image, context);
    // The JSON key is "path" although the member is imagePath; the writer uses the same key. This
    // has to come before the existence test, which looks at the member.
    ReadStringField(entry, "path", image.imagePath);
    // The path stays as written whatever the test finds; only a read with a
    // report needs to look at the file system.
    if (context.report && !image.imagePath.empty() && !ImagePathExists(image.imagePath))
        context.AddWarning("Image path does not exist. Path kept as-is by policy.");
    ReadClampedFloatField(entry, "aspectRatio", image.aspectRatio, kMinAspectRatio, kMaxAspectRatio, context,
                          "image.aspectRatio");
    return true;
}

nlohmann::json LayoutImageToJson(const LayoutImageDefinition& image) {
    nlohmann::json object = nlohmann::json::object();
    WriteElementHead(image, object);
    object["path"] = image.imagePath;
    // Widening a float to double is exact, so reading it back gives the same float, though the
    // file may show more digits: 1.3 is written as 1.2999999523162842.
    object["aspectRatio"] = static_cast<double>(image.aspectRatio);
    return object;
}

}  // namespace layouts
