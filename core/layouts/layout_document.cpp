/*
 * Converts layouts to and from JSON values, and JSON values to text. Reading cuts long texts
 * first, then checks the document's shape, then parses each entry on its own, so a bad entry costs
 * only itself. The report of the running read reaches the entry code through CurrentParseReport
 * rather than as a parameter. LayoutDocumentTextWriter splices pieces of the written form, so its
 * key order and the leaving out of empty lists matter beyond this code.
 */
#include "core/layouts/layout_document.h"

#include <exception>
#include <set>

#include "core/base/json_text_caps.h"
#include "core/base/logger.h"
#include "core/base/text_caps.h"
#include "core/layouts/layout_elements.h"

namespace layouts {

namespace {
constexpr const char* kImagePathPolicy = "preserve_original_path";

nlohmann::json ResourcesObject() {
    nlohmann::json resources = nlohmann::json::object();
    resources["imagePathPolicy"] = kImagePathPolicy;
    return resources;
}

bool IsValidSchemaVersion(const nlohmann::json& value) {
    const auto version = JsonToInt32(value);
    return version && *version >= 1;
}

template <typename Element>
void NumberZIndex(std::vector<Element>& elements, std::int32_t& next) {
    for (auto& element : elements)
        element.zIndex = next++;
}

// An empty list writes no key at all. LayoutDocumentTextWriter depends on this: it serialises a
// layout without elements to get the members other than the lists.
template <typename Element, typename Writer>
void WriteList(nlohmann::json& object, const char* key, const std::vector<Element>& elements, Writer&& write) {
    if (elements.empty())
        return;
    nlohmann::json array = nlohmann::json::array();
    for (const auto& element : elements)
        array.push_back(write(element));
    object[key] = std::move(array);
}

void ParseLayoutEntryBody(const nlohmann::json& entry, LayoutDefinition& layout) {
    const nlohmann::json* pageSetup = FindMember(entry, "pageSetup");
    const nlohmann::json& setup = (pageSetup && pageSetup->is_object()) ? *pageSetup : entry;
    const auto* pageSize = FindMember(setup, "pageSize");
    // Only the exact text A3 gives A3; a missing member, a number or "a3" gives A4.
    layout.pageSize =
        (pageSize && pageSize->is_string() && pageSize->get<std::string>() == "A3") ? kPageSizeA3 : kPageSizeA4;
    const auto* landscape = FindMember(setup, "landscape");
    layout.landscape = landscape && landscape->is_boolean() && landscape->get<bool>();

    const LayoutParseContext context{CurrentParseReport(), "layout[" + layout.name + "]"};
    // The five reads share this flag because drawing order spans all lists: numbering one list
    // alone could clash with values read in another.
    bool zIndexSeen = false;
    ReadElementList(entry, "view2dViews", layout.view2dViews, zIndexSeen, context, Read2DViewElement);
    ReadElementList(entry, "legendViews", layout.legendViews, zIndexSeen, context, ReadLegendElement);
    ReadElementList(entry, "eventTables", layout.eventTables, zIndexSeen, context, ReadEventTableElement);
    ReadElementList(entry, "textViews", layout.textViews, zIndexSeen, context, ReadTextElement);
    ReadElementList(entry, "imageViews", layout.imageViews, zIndexSeen, context, ReadImageElement);
    if (layout.view2dViews.empty())
        ReadLegacyView2DState(entry, layout, context);
    // Without any zIndex seen, list order becomes drawing order: two 2D views, one legend and one
    // image get 0, 1, 2 and 3. This comes after the legacy read so that a view found there is
    // numbered too.
    if (!zIndexSeen) {
        std::int32_t next = 0;
        NumberZIndex(layout.view2dViews, next);
        NumberZIndex(layout.legendViews, next);
        NumberZIndex(layout.eventTables, next);
        NumberZIndex(layout.textViews, next);
        NumberZIndex(layout.imageViews, next);
    }
}
}  // namespace

std::string PageSizeToText(PageSize pageSize) { return pageSize == kPageSizeA3 ? "A3" : "A4"; }

bool ParseLayoutDefinition(const nlohmann::json& entry, LayoutDefinition& layout, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!entry.is_object())
        return fail("Layout entry must be an object.");
    const auto* name = FindMember(entry, "name");
    if (!name || !name->is_string())
        return fail("Layout entry is missing a valid 'name'.");
    std::string nameText = name->get<std::string>();
    if (nameText.empty())
        return fail("Layout name cannot be empty.");
    // The entry is read into a local record and moved out only at the end, so a reader that throws
    // leaves the caller's layout as it was and becomes an error text.
    try {
        LayoutDefinition read;
        read.name = std::move(nameText);
        ParseLayoutEntryBody(entry, read);
        layout = std::move(read);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

bool ParseLayoutTemplateDocument(nlohmann::json document, std::vector<LayoutDefinition>& layouts,
                                 LayoutTemplateParseReport* report, std::string* error) {
    // Cutting runs before names are compared, so two names that differ only past the cap count as
    // duplicates.
    for (std::string& note : CutLongJsonTexts(document, "Layout document", [](std::string_view key) {
             return key == "text" || key == "richText" ? kMaxNoteTextBytes : kMaxNameTextBytes;
         })) {
        Logger::Instance().Log(Logger::WARN, note);
        if (report)
            report->warnings.push_back(std::move(note));
    }
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        if (report)
            report->errors.push_back(text);
        return false;
    };
    const nlohmann::json* array = nullptr;
    if (document.is_array()) {
        array = &document;
    } else if (document.is_object()) {
        if (const auto* version = FindMember(document, "schemaVersion"); version && !IsValidSchemaVersion(*version))
            return fail("Invalid schemaVersion in layout template document.");
        array = FindMember(document, "layouts");
        if (!array || !array->is_array())
            return fail("Layout template document must contain a 'layouts' array.");
    } else {
        return fail("Layout template document must be an object or array.");
    }

    // Must stand before the loop and live through it: ParseLayoutEntryBody asks CurrentParseReport
    // for the report while entries are read.
    const ScopedParseReport scopedReport(report);
    std::vector<LayoutDefinition> accepted;
    try {
        std::set<std::string> names;
        std::size_t index = 0;
        for (const auto& entry : *array) {
            // The index also counts skipped entries, so a message about the third entry says
            // layouts[2] whatever happened before it.
            const std::string prefix = "layouts[" + std::to_string(index) + "]: ";
            ++index;
            LayoutDefinition layout;
            std::string entryError;
            if (!ParseLayoutDefinition(entry, layout, &entryError)) {
                if (report) {
                    ++report->layoutsSkipped;
                    report->errors.push_back(prefix + entryError);
                }
                continue;
            }
            // The first layout of a name wins. A name is recorded only after its entry was read,
            // so a failed entry does not block a later one with the same name.
            if (!names.insert(layout.name).second) {
                if (report) {
                    ++report->layoutsSkipped;
                    report->warnings.push_back(prefix + "Duplicate layout name skipped.");
                }
                continue;
            }
            if (report) {
                ++report->layoutsRead;
                report->view2dCount += layout.view2dViews.size();
                report->legendCount += layout.legendViews.size();
                report->eventTableCount += layout.eventTables.size();
                report->textCount += layout.textViews.size();
                report->imageCount += layout.imageViews.size();
            }
            accepted.push_back(std::move(layout));
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    layouts = std::move(accepted);
    return true;
}

// The JSON object sorts its keys, so name, pageSetup and resources form one run between
// legendViews and textViews. LayoutDocumentTextWriter inserts them there as one piece; a new
// member that sorts outside this run would make its text differ from this one.
nlohmann::json LayoutDefinitionToJson(const LayoutDefinition& layout) {
    nlohmann::json object = nlohmann::json::object();
    object["name"] = layout.name;
    nlohmann::json pageSetup = nlohmann::json::object();
    pageSetup["pageSize"] = PageSizeToText(layout.pageSize);
    pageSetup["landscape"] = layout.landscape;
    object["pageSetup"] = std::move(pageSetup);
    object["resources"] = ResourcesObject();
    WriteList(object, "view2dViews", layout.view2dViews, Layout2DViewToJson);
    WriteList(object, "legendViews", layout.legendViews, LayoutLegendToJson);
    WriteList(object, "eventTables", layout.eventTables, LayoutEventTableToJson);
    WriteList(object, "textViews", layout.textViews, LayoutTextToJson);
    WriteList(object, "imageViews", layout.imageViews, LayoutImageToJson);
    return object;
}

nlohmann::json LayoutTemplateDocumentToJson(const std::vector<LayoutDefinition>& layouts) {
    nlohmann::json document = nlohmann::json::object();
    document["schemaVersion"] = 1;
    nlohmann::json array = nlohmann::json::array();
    for (const auto& layout : layouts)
        array.push_back(LayoutDefinitionToJson(layout));
    // Set even when the list is empty: the parser demands the array, and TheDocumentFrame looks
    // for the empty one to split the text around the layouts.
    document["layouts"] = std::move(array);
    document["resources"] = ResourcesObject();
    return document;
}

// An indent of -1 puts everything on one line; the false leaves non-ASCII characters as UTF-8
// instead of escaping them.
std::string DumpCompactJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DumpIndentedJson(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace layouts
