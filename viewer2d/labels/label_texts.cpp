/*
 * Turns settings and scene records into the numbers and plain strings that labels need. The
 * functions keep no state and do not depend on one another. The settings readers bring NaN and
 * negative values to 0, and the hover text puts a line break in only between parts that are there.
 */
#include "viewer2d/labels/label_texts.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "core/config/config_manager.h"
#include "core/scene/scene_types.h"

CullingSettings ReadCullingSettings(const ConfigManager& config) {
    CullingSettings settings;
    settings.enabled = config.GetFloat("render_culling_enabled") >= 0.5f;
    const float min3d = config.GetFloat("render_culling_min_pixels_3d");
    const float min2d = config.GetFloat("render_culling_min_pixels_2d");
    // Written as "above 0" so that NaN, which fails every comparison, ends as 0 along with the
    // negatives.
    settings.minPixels3D = min3d > 0.0f ? min3d : 0.0f;
    settings.minPixels2D = min2d > 0.0f ? min2d : 0.0f;
    return settings;
}

int GetNonNegativeIntSetting(const ConfigManager& config, const std::string& key) {
    const float value = config.GetFloat(key);
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(static_cast<double>(value));
    // The cap is applied in double because float cannot hold 2147483647 exactly, and a larger
    // value would overflow the cast to int. 0.4 gives 0 and 0.5 gives 1.
    return rounded < 1.0 ? 0 : static_cast<int>(std::min(rounded, 2147483647.0));
}

std::string WrapLabelWords(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    std::string out;
    int count = 0;
    while (words >> word) {
        // count is the number of words already written; an odd one means the line has room for a
        // second word. "A B C" becomes "A B", a line break, then "C".
        if (count > 0)
            out += count % 2 == 1 ? " " : "\n";
        out += word;
        ++count;
    }
    return out;
}

SupportLabelTexts BuildSupportLabelTexts(const Support& support, const std::string& uuid, UnitSystem distance,
                                         UnitSystem weight) {
    SupportLabelTexts texts;
    texts.name = support.name.empty() ? uuid : support.name;
    const std::string lengthUnit = LengthUnitLabel(distance);
    const std::string weightUnit = WeightUnitLabel(weight);
    texts.position = "X: " + FormatLength(support.transform.o[0], distance, UnitPrecision::Short) + " " + lengthUnit +
                     ", Y: " + FormatLength(support.transform.o[1], distance, UnitPrecision::Short) + " " + lengthUnit;
    texts.capacity = "Capacity: " + FormatWeight(support.capacityKg, weight, UnitPrecision::Short) + " " + weightUnit;
    texts.load = "Load: " + FormatWeight(support.loadKg, weight, UnitPrecision::Short) + " " + weightUnit;
    return texts;
}

std::string BuildFixtureHoverLabel(const Fixture& fixture, bool showName, bool showId, bool showDmx) {
    std::string text;
    if (showName)
        text = fixture.name.empty() ? fixture.uuid : fixture.name;
    if (showId) {
        // The name may be switched off, or both name and UUID empty, and the text must not start
        // with a blank line then.
        if (!text.empty())
            text += '\n';
        text += "ID: " + std::to_string(fixture.fixtureId);
    }
    if (showDmx && !fixture.address.empty()) {
        if (!text.empty())
            text += '\n';
        text += fixture.address;
    }
    return text;
}

std::string FormatTrussHeightMetres(float millimetres) {
    std::string text = FormatFixed(static_cast<double>(millimetres) / 1000.0, 2);
    // Zeros are trimmed only behind a decimal point; without this test a text such as "100" would
    // shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A slightly negative height, such as -2 mm, can round to "-0.00", which the trimming leaves
    // as "-0".
    if (text == "-0")
        text = "0";
    return text;
}
