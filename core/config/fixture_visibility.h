#pragma once
// Whether the viewers draw a fixture by the hidden fixture types of the
// settings: a type is hidden under the name the summary lists it with.

class ConfigManager;
struct Fixture;

// The fixture's type (FixtureShownTypeName) is not among the hidden fixture
// types of the settings.
bool IsFixtureVisibleByType(const ConfigManager& config, const Fixture& fixture);
