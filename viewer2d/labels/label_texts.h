#pragma once
// The texts and settings of labels, without drawing: word wrapping of
// names, the lines of a support label, the hover label of a fixture, the
// height line of a truss, the count limits and the culling settings.

#include <string>

#include "core/base/units.h"

class ConfigManager;
struct Fixture;
struct Support;

struct CullingSettings {
    bool enabled = true;
    float minPixels3D = 2.0f;
    float minPixels2D = 1.0f;
};

// "render_culling_enabled" (on at 0.5 or more) and the two thresholds, each
// taken when above 0, else 0.
CullingSettings ReadCullingSettings(const ConfigManager& config);
// The setting rounded to the nearest integer (halves away from zero); 0
// when that is below 1.
int GetNonNegativeIntSetting(const ConfigManager& config, const std::string& key);

// Words (runs of blanks count as one) two to a line.
std::string WrapLabelWords(const std::string& text);

struct SupportLabelTexts {
    std::string name;
    std::string position;
    std::string capacity;
    std::string load;
};

SupportLabelTexts BuildSupportLabelTexts(const Support& support, const std::string& uuid, UnitSystem distance,
                                         UnitSystem weight);

// The fixture's hover label: its name (its UUID when empty), "ID: " and the
// id, the DMX address when not empty, each when shown, on lines of their
// own.
std::string BuildFixtureHoverLabel(const Fixture& fixture, bool showName, bool showId, bool showDmx);

// Millimetres as metres with at most two decimals, trailing zeros and point
// removed: 2500 gives "2.5", 3000 gives "3".
std::string FormatTrussHeightMetres(float millimetres);
