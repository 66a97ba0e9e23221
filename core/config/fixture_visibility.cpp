/*
 * Answers whether a fixture is visible by looking up its shown type name in the settings.
 */
#include "core/config/fixture_visibility.h"

#include <string>

#include "core/config/config_manager.h"
#include "core/scene/fixture_type_name.h"

bool IsFixtureVisibleByType(const ConfigManager& config, const Fixture& fixture) {
    return config.IsFixtureTypeVisible(std::string(FixtureShownTypeName(fixture)));
}
