/*
 * Writes a set of texts as a JSON array and reads it back. Writing goes through the sorted set, so
 * equal sets give equal text whatever their hash order.
 */
#include "core/base/string_set_json.h"

#include <nlohmann/json.hpp>

std::string StringSetToJson(const std::set<std::string>& texts) {
    // Each element is serialised on its own so that one text the JSON writer
    // refuses (not UTF-8) costs only that element.
    std::string out = "[";
    bool first = true;
    for (const auto& text : texts) {
        std::string element;
        try {
            element = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        // A flag and not the position decides on the comma, since the first texts may have been
        // skipped.
        if (!first)
            out += ',';
        out += element;
        first = false;
    }
    out += ']';
    return out;
}

std::string StringSetToJson(const std::unordered_set<std::string>& texts) {
    return StringSetToJson(std::set<std::string>(texts.begin(), texts.end()));
}

std::unordered_set<std::string> ParseStringSetJson(const std::optional<std::string>& text) {
    std::unordered_set<std::string> result;
    if (!text || text->empty())
        return result;
    // With exceptions off, a failed parse gives a discarded value, which is not an array and so
    // ends in the empty result.
    const auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_array())
        return result;
    for (const auto& element : value) {
        if (element.is_string())
            result.insert(element.get<std::string>());
    }
    return result;
}
