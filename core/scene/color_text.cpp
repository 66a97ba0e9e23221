/*
 * Makes and tests the colour texts of automatic colouring and builds the text that groups fixtures
 * by type; the random colours depend only on the generator the caller passes in.
 */
#include "core/scene/color_text.h"

#include "core/scene/key_color.h"
#include "core/scene/scene_types.h"

std::string RandomColorText(std::mt19937& generator) {
    std::uniform_int_distribution<int> component(0, 255);
    // The blue component is drawn first, red last.
    const int b = component(generator);
    const int g = component(generator);
    const int r = component(generator);
    return core::FormatHexColor(
        {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
}

bool IsWhiteColorText(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    std::string lowered = text;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lowered.front() == '#') {
        lowered.erase(0, 1);
    }
    // Only a whole match counts: "##fff" fails, since "#fff" is left.
    return lowered == "fff" || lowered == "ffffff" || lowered == "white";
}

// The line feed separates the parts: "a" with "bc" and "ab" with "c" give different keys.
std::string FixtureTypeColorKey(const Fixture& fixture) { return fixture.gdtfSpec + "\n" + fixture.gdtfMode; }
