#pragma once
// The legend rows of the scene, one per fixture type, that the legend
// element, its edit dialog and layout printing all start from. Reads the
// scene and GDTF files only; no window is needed.

#include <optional>
#include <string>
#include <vector>

struct Fixture;
struct MvrScene;

struct SharedLayoutLegendItem {
    std::string typeName;  // UTF-8; the key of the row
    int count = 0;
    // The DMX footprint the type's fixtures share; none when unknown or when
    // two fixtures of the type disagree.
    std::optional<int> channelCount;
    // The type's GDTF file (ResolveFixtureGdtfKey).
    std::string gdtfKey;
    // "#RRGGBB" (upper case) that the type's fixtures share; none when no
    // fixture has a valid colour or two disagree.
    std::optional<std::string> color;
};

// "#" and six upper-case hex digits from a colour text: white space
// anywhere and one leading "#" are dropped; anything else gives nothing.
std::optional<std::string> NormalizeHexColor(const std::string& text);

// A non-empty text naming the fixture's GDTF file: the reference resolved to
// an existing file (as given, below the scene's folder, by name in the
// library) as a normalised path; else the normalised reference; else the
// type name; else "unknown".
std::string ResolveFixtureGdtfKey(const Fixture& fixture, const MvrScene& scene);

// One row per type name in byte order; the single row "No fixtures" (count
// 0) for a scene without fixtures. Never empty.
std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems(const MvrScene& scene);
// The same of the current scene (the configuration's).
std::vector<SharedLayoutLegendItem> BuildSharedLayoutLegendItems();
