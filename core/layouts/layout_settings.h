#pragma once
// The settings through which the layouts persist: the settings store of the
// process (ConfigManager) or, in tests, a stand-in over a plain map.

#include <optional>
#include <string>

namespace layouts {

class LayoutSettings {
public:
    virtual ~LayoutSettings() = default;
    virtual std::optional<std::string> GetValue(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
    virtual float GetFloat(const std::string& key) const = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
};

// The settings store of the process, used by the save rule of the
// collection. Must not be called while the store itself is being built.
LayoutSettings& ProcessLayoutSettings();

// Makes ProcessLayoutSettings return `settings` while the object lives
// (tests).
class ScopedProcessLayoutSettings {
public:
    explicit ScopedProcessLayoutSettings(LayoutSettings& settings);
    ~ScopedProcessLayoutSettings();
    ScopedProcessLayoutSettings(const ScopedProcessLayoutSettings&) = delete;
    ScopedProcessLayoutSettings& operator=(const ScopedProcessLayoutSettings&) = delete;

private:
    LayoutSettings* previous_;
};

}  // namespace layouts
