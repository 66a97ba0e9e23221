/*
 * Keeps settings as text in a public map, so tests can plant and read values directly and see from
 * the write count whether something was saved.
 */
#pragma once
// A settings stand-in over a plain map that counts the writes of the
// layouts text.

#include <map>
#include <optional>
#include <string>

#include "core/layouts/layout_collection.h"
#include "core/layouts/layout_settings.h"

namespace layouts_test {

class MapSettings final : public layouts::LayoutSettings {
public:
    std::optional<std::string> GetValue(const std::string& key) const override
    {
        const auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void SetValue(const std::string& key, const std::string& value) override
    {
        values[key] = value;
        ++writes;
    }
    // Gives 0 even for a key that SetFloat has stored.
    float GetFloat(const std::string&) const override { return 0.0f; }
    // Goes through SetValue, so it counts as a write as well; 1.0f is stored as "1.000000".
    void SetFloat(const std::string& key, float value) override { SetValue(key, std::to_string(value)); }

    std::string LayoutsText() const { return GetValue(layouts::kLayoutsCollectionKey).value_or(""); }

    std::map<std::string, std::string> values;
    int writes = 0;
};

}  // namespace layouts_test
