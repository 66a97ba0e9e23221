#pragma once
// Records of the printable page layouts: one page (LayoutDefinition) with its
// paper, orientation and five lists of elements. Every element begins with the
// same head: an id among the elements of its kind on the page, a drawing order
// across all kinds, and a frame in page points.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layouts {

// Paper code of a layout or a print: 0 A3, 1 A4.
using PageSize = std::int32_t;
inline constexpr PageSize kPageSizeA3 = 0;
inline constexpr PageSize kPageSizeA4 = 1;

// Place and size of an element in page points, from the page's top-left
// corner, y growing downward.
struct LayoutFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const LayoutFrame&) const = default;
};

// Which part of the 2D plan a view shows; the same six values as the 2D
// viewer's own view state.
struct Layout2DViewCamera {
    float offsetPixelsX = 0.0f;
    float offsetPixelsY = 0.0f;
    float zoom = 1.0f;
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::int32_t view = 0;  // 0 top, 1 front, 2 side

    bool operator==(const Layout2DViewCamera&) const = default;
};

// How a 2D view draws the plan; the same block of values the 2D viewer keeps
// in its own settings. Arrays of three are indexed by view (top, front,
// side) or by ruler axis (x, y, z).
struct LayoutRenderOptions {
    std::int32_t renderMode = 2;
    bool darkMode = true;
    std::optional<bool> forceBottomViewForTopFixtures;
    bool showGrid = true;
    std::int32_t gridStyle = 0;
    float gridColorR = 0.35f;
    float gridColorG = 0.35f;
    float gridColorB = 0.35f;
    bool gridDrawAbove = false;
    bool showRuler = true;
    std::array<float, 3> rulerColorR{0.0f, 0.0f, 0.0f};
    std::array<float, 3> rulerColorG{0.0f, 0.0f, 0.0f};
    std::array<float, 3> rulerColorB{0.0f, 0.0f, 0.0f};
    std::array<bool, 3> showLabelName{true, true, true};
    std::array<bool, 3> showLabelId{true, true, true};
    std::array<bool, 3> showLabelDmx{true, true, true};
    float labelFontSizeName = 3.0f;
    float labelFontSizeId = 2.0f;
    float labelFontSizeDmx = 4.0f;
    std::array<float, 3> labelOffsetDistance{0.5f, 0.5f, 0.5f};
    std::array<float, 3> labelOffsetAngle{180.0f, 180.0f, 180.0f};

    bool operator==(const LayoutRenderOptions&) const = default;
};

struct Layout2DViewDefinition {
    std::int32_t id = 0;
    std::int32_t zIndex = 0;
    LayoutFrame frame;
    bool drawFrame = true;
    Layout2DViewCamera camera;
    LayoutRenderOptions renderOptions;
    std::vector<std::string> hiddenLayers;
    std::vector<std::string> hiddenFixtureTypes;

    bool operator==(const Layout2DViewDefinition&) const = default;
};

// The legend's choices for one fixture type.
struct LayoutLegendItemSettings {
    std::string typeName;
    bool visible = true;
    bool showBottomSymbol = true;
    bool showFrontSymbol = true;
    bool showSideSymbol = false;
    std::string customName;

    bool operator==(const LayoutLegendItemSettings&) const = default;
};

struct LayoutLegendDefinition {
    std::int32_t id = 0;
    std::int32_t zIndex = 0;
    LayoutFrame frame;
    bool showChannelColumn = true;
    std::vector<LayoutLegendItemSettings> itemSettings;

    bool operator==(const LayoutLegendDefinition&) const = default;
};

// Title block of a plot; seven free texts in row order.
struct LayoutEventTableDefinition {
    std::int32_t id = 0;
    std::int32_t zIndex = 0;
    LayoutFrame frame;
    std::string venue;
    std::string location;
    std::string date;
    std::string stage;
    std::string version;
    std::string design;
    std::string mail;

    bool operator==(const LayoutEventTableDefinition&) const = default;
};

struct LayoutTextDefinition {
    std::int32_t id = 0;
    std::int32_t zIndex = 0;
    LayoutFrame frame;
    std::string text;
    std::string richText;  // formatted form; the plain text shows when empty
    bool solidBackground = true;
    bool drawFrame = true;

    bool operator==(const LayoutTextDefinition&) const = default;
};

struct LayoutImageDefinition {
    std::int32_t id = 0;
    std::int32_t zIndex = 0;
    LayoutFrame frame;
    std::string imagePath;     // kept exactly as chosen
    float aspectRatio = 1.0f;  // width / height, 0.01 to 100 after reading

    bool operator==(const LayoutImageDefinition&) const = default;
};

// One page.
struct LayoutDefinition {
    std::string name;
    PageSize pageSize = kPageSizeA4;
    bool landscape = true;
    std::vector<Layout2DViewDefinition> view2dViews;
    std::vector<LayoutLegendDefinition> legendViews;
    std::vector<LayoutEventTableDefinition> eventTables;
    std::vector<LayoutTextDefinition> textViews;
    std::vector<LayoutImageDefinition> imageViews;

    // Highest and lowest zIndex over all elements; 0 without elements.
    std::int32_t MaxZIndex() const;
    std::int32_t MinZIndex() const;
    bool HasElements() const;

    // Calls fn(element) for every element, kind by kind in list order.
    template <typename Fn>
    void ForEachElement(Fn&& fn) {
        for (auto& e : view2dViews)
            fn(e);
        for (auto& e : legendViews)
            fn(e);
        for (auto& e : eventTables)
            fn(e);
        for (auto& e : textViews)
            fn(e);
        for (auto& e : imageViews)
            fn(e);
    }
    template <typename Fn>
    void ForEachElement(Fn&& fn) const {
        for (const auto& e : view2dViews)
            fn(e);
        for (const auto& e : legendViews)
            fn(e);
        for (const auto& e : eventTables)
            fn(e);
        for (const auto& e : textViews)
            fn(e);
        for (const auto& e : imageViews)
            fn(e);
    }

    bool operator==(const LayoutDefinition&) const = default;
};

// "Layout 1", A4, landscape, no elements.
LayoutDefinition MakeDefaultLayout();

// Repairs the ids of one element list: the first element with a given
// positive id keeps it; repeats and ids below 1 get fresh ids above the
// highest kept id, in list order (2, 2, 0, 5 becomes 2, 6, 7, 5).
template <typename Element>
void EnsureUniqueElementIds(std::vector<Element>& elements) {
    std::set<std::int32_t> used;
    std::int64_t next = 1;
    for (auto& element : elements) {
        if (element.id < 1)
            continue;
        if (used.insert(element.id).second)
            next = std::max<std::int64_t>(next, std::int64_t{element.id} + 1);
        else
            element.id = 0;
    }
    for (auto& element : elements) {
        if (element.id >= 1)
            continue;
        while (used.count(static_cast<std::int32_t>(std::min<std::int64_t>(next, INT32_MAX))) != 0 && next <= INT32_MAX)
            ++next;
        if (next > INT32_MAX) {
            // Ids run up to the top of the range: take the lowest free one.
            next = 1;
            while (used.count(static_cast<std::int32_t>(next)) != 0)
                ++next;
        }
        element.id = static_cast<std::int32_t>(next);
        used.insert(element.id);
        ++next;
    }
}

// EnsureUniqueElementIds over all five lists of a layout.
void EnsureUniqueElementIds(LayoutDefinition& layout);

}  // namespace layouts
