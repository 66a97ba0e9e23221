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

class ConfigManager;

inline constexpr const char* kTrussLayerColor = "#D3D3D3";

// The dictionary colour of a type name, GDTF file and mode, if any.
using DictionaryColorLookup = std::function<std::optional<std::string>(
    const std::string& typeName, const std::string& gdtfFile, const std::string& mode)>;
// Told each layer name that was given a colour, with the colour.
using LayerColorListener = std::function<void(const std::string& layerName, const std::string& color)>;

// Pushes "auto color" first, always, and colours the scene of `config`.
void AutoColorScene(ConfigManager& config, const DictionaryColorLookup& dictionaryColor,
                    const LayerColorListener& layerColored);
