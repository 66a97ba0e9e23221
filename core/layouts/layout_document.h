#pragma once
// The layout template document: the one JSON form of layouts, stored
// compactly in the setting "layouts_collection" and indented in template
// files. Objects are written with sorted keys; reading is lenient.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/layouts/layout_parse_context.h"
#include "core/layouts/layout_types.h"

namespace layouts {

// "A3" for page size 0, "A4" for any other value.
std::string PageSizeToText(PageSize pageSize);

// Reads a parsed document (an object with "layouts", or a bare array of
// layout objects). True when its shape is valid; `layouts` is then replaced
// by the accepted layouts, possibly none. False with `error` set otherwise,
// `layouts` untouched. Entries with an invalid or repeated name are dropped.
// Its texts are first held to their caps (a text box's text and rich text
// 4 MiB, names, paths and every other text 4 KiB, cut on a whole UTF-8
// character), each cut text with the warning "Layout document: the text at
// <where> is <n> bytes long; only its first <k> bytes are read." in the log
// and in the report.
bool ParseLayoutTemplateDocument(nlohmann::json document, std::vector<LayoutDefinition>& layouts,
                                 LayoutTemplateParseReport* report = nullptr, std::string* error = nullptr);

// Reads one layout entry, with the report of the running document read.
bool ParseLayoutDefinition(const nlohmann::json& entry, LayoutDefinition& layout, std::string* error = nullptr);

nlohmann::json LayoutTemplateDocumentToJson(const std::vector<LayoutDefinition>& layouts);
nlohmann::json LayoutDefinitionToJson(const LayoutDefinition& layout);

// Serialised forms: compact (the setting) and indented by two blanks
// (template files). Never throw: text that is not valid UTF-8 is written
// with replacement characters.
std::string DumpCompactJson(const nlohmann::json& value);
std::string DumpIndentedJson(const nlohmann::json& value);

}  // namespace layouts
