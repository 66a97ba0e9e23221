/*
 * Chooses the name a fixture is shown under as a view into the fixture's own strings, so the
 * result must not be used after the fixture is destroyed or those strings change.
 */
#include "core/scene/fixture_type_name.h"

std::string_view FixtureShownTypeName(const Fixture& fixture) {
    if (!fixture.typeName.empty() || fixture.gdtfSpec.empty()) {
        return fixture.typeName;
    }
    std::string_view name = fixture.gdtfSpec;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    constexpr std::string_view kExtension = ".gdtf";
    // The name must be longer than the extension, so a file called just ".gdtf" keeps its name.
    if (name.size() > kExtension.size()) {
        const std::string_view tail = name.substr(name.size() - kExtension.size());
        bool same = true;
        for (size_t i = 0; i < tail.size(); ++i) {
            const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
            same = same && c == kExtension[i];
        }
        if (same) {
            name.remove_suffix(kExtension.size());
        }
    }
    return name;
}
