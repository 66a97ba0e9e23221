/*
 * Settings lookups go to the store installed by a live override object, or otherwise to one
 * in-memory map shared by the whole process.
 */
#include "core/layouts/layout_settings.h"

#include <map>

namespace layouts {

namespace {

LayoutSettings* g_override = nullptr;

// Stand-in until the collection is tied to the settings store.
class MemorySettings final : public LayoutSettings {
public:
    std::optional<std::string> GetValue(const std::string& key) const override
    {
        const auto it = values_.find(key);
        if (it == values_.end())
            return std::nullopt;
        return it->second;
    }
    void SetValue(const std::string& key, const std::string& value) override { values_[key] = value; }
    float GetFloat(const std::string&) const override { return 0.0f; }
    void SetFloat(const std::string& key, float value) override { values_[key] = std::to_string(value); }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace

LayoutSettings& ProcessLayoutSettings()
{
    if (g_override)
        return *g_override;
    // Built on the first call that finds no override, then kept for later calls.
    static MemorySettings settings;
    return settings;
}

// Keeps the override already in force so that scopes can nest, provided they end in reverse order;
// the given settings must outlive the scope.
ScopedProcessLayoutSettings::ScopedProcessLayoutSettings(LayoutSettings& settings) : previous_(g_override)
{
    g_override = &settings;
}

ScopedProcessLayoutSettings::~ScopedProcessLayoutSettings()
{
    g_override = previous_;
}

}  // namespace layouts
