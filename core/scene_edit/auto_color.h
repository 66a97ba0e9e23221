#pragma once
// The automatic colouring of a scene in one undo step ("auto color"): every
// layer the scene or its fixtures, trusses and scene objects name gets a
// colour when it has none (layers whose name begins with "truss", in any
// case, light grey "#D3D3D3"; others a random colour), and fixtures get one
// colour per type key (GDTF file and mode). Without selected fixtures every
// fixture is coloured and a type keeps the colour of its first fixture (in
// UUID order) when that is neither empty nor white; with selected fixtures
// only those change, and a type takes the fixtures dictionary's colour
// before a random one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionaries/fixture_dictionary.h"

class ConfigManager;

inline constexpr const char* kTrussLayerColor = "#D3D3D3";

// The fixtures dictionary's colours of the questions (type name, GDTF file,
// mode), in their order, none where it has no colour; asked once per run
// with every type to colour (FindFixtureDictionaryColors in the
// application).
using DictionaryColorLookup =
    std::function<std::vector<std::optional<std::string>>(const std::vector<FixtureColorQuery>& queries)>;
// Told each layer name that was given a colour, with the colour.
using LayerColorListener = std::function<void(const std::string& layerName, const std::string& color)>;

// Pushes "auto color" first, always, and colours the scene of `config`.
void AutoColorScene(ConfigManager& config, const DictionaryColorLookup& dictionaryColor,
                    const LayerColorListener& layerColored);
