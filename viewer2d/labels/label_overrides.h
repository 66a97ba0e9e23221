#pragma once
// Per-fixture label overrides of the 2D plan, per view where the setting is
// per view, kept as one compact JSON object in the setting
// "label_fixture_overrides" (keys are fixture UUIDs exactly as the scene
// holds them), and the effective values: the fixture's override where it has
// one, else the global setting of that view.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ConfigManager;

struct LabelOverride {
    std::array<std::optional<bool>, 3> showName;
    std::array<std::optional<bool>, 3> showId;
    std::array<std::optional<bool>, 3> showDmx;
    std::array<std::optional<float>, 3> offsetDistance;  // metres
    std::array<std::optional<float>, 3> offsetAngle;     // degrees clockwise from the view's up
    std::optional<float> fontSizeName;
    std::optional<float> fontSizeId;
    std::optional<float> fontSizeDmx;

    bool HasAnyValue() const;
};

using LabelOverrides = std::unordered_map<std::string, LabelOverride>;

// An absent, empty or unreadable setting, or one that is no object, loads
// as no overrides; values of the wrong JSON type are passed over.
LabelOverrides LoadLabelOverrides(const ConfigManager& config);
// Writes the entries that hold a value; with none left the setting is
// removed.
void SaveLabelOverrides(ConfigManager& config, const LabelOverrides& overrides);

// Each setter sets the field of every non-empty UUID of the list and saves;
// an empty list reads and writes nothing. Views are clamped into 0..2.
void SetLabelShowNameOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value);
void SetLabelShowIdOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value);
void SetLabelShowDmxOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, bool value);
void SetLabelOffsetDistanceOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view,
                                    float value);
void SetLabelOffsetAngleOverride(ConfigManager& config, const std::vector<std::string>& uuids, int view, float value);
void SetLabelFontSizeNameOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value);
void SetLabelFontSizeIdOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value);
void SetLabelFontSizeDmxOverride(ConfigManager& config, const std::vector<std::string>& uuids, float value);

bool GetEffectiveLabelShowName(const ConfigManager& config, const LabelOverride* override, int view);
bool GetEffectiveLabelShowId(const ConfigManager& config, const LabelOverride* override, int view);
bool GetEffectiveLabelShowDmx(const ConfigManager& config, const LabelOverride* override, int view);
float GetEffectiveLabelOffsetDistance(const ConfigManager& config, const LabelOverride* override, int view);
float GetEffectiveLabelOffsetAngle(const ConfigManager& config, const LabelOverride* override, int view);
float GetEffectiveLabelFontSizeName(const ConfigManager& config, const LabelOverride* override);
float GetEffectiveLabelFontSizeId(const ConfigManager& config, const LabelOverride* override);
float GetEffectiveLabelFontSizeDmx(const ConfigManager& config, const LabelOverride* override);
