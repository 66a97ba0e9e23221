/*
 * Answers questions about all elements of a page, builds the starting page and repairs element
 * ids. The two zIndex queries share one template that walks the five lists through ForEachElement.
 */
#include "core/layouts/layout_types.h"

#include <functional>

namespace layouts {

namespace {
// The zIndex an element of the page ranks first by `before`; 0 without
// elements.
template <typename Before>
std::int32_t ExtremeZIndex(const LayoutDefinition& layout, Before before) {
    bool any = false;
    std::int32_t result = 0;
    layout.ForEachElement([&](const auto& element) {
        // The first element is taken whatever its value, so the initial 0 never competes: zIndexes
        // -5 and -2 give a maximum of -2.
        if (!any || before(element.zIndex, result))
            result = element.zIndex;
        any = true;
    });
    return result;
}
}  // namespace

std::int32_t LayoutDefinition::MaxZIndex() const { return ExtremeZIndex(*this, std::greater<std::int32_t>()); }

std::int32_t LayoutDefinition::MinZIndex() const { return ExtremeZIndex(*this, std::less<std::int32_t>()); }

bool LayoutDefinition::HasElements() const {
    return !view2dViews.empty() || !legendViews.empty() || !eventTables.empty() || !textViews.empty() ||
           !imageViews.empty();
}

LayoutDefinition MakeDefaultLayout() {
    LayoutDefinition layout;
    layout.name = "Layout 1";
    layout.pageSize = kPageSizeA4;
    layout.landscape = true;
    return layout;
}

void EnsureUniqueElementIds(LayoutDefinition& layout) {
    // The vector argument selects the template overload. Ids are repaired list by list, so a text
    // and an image may share an id.
    EnsureUniqueElementIds(layout.view2dViews);
    EnsureUniqueElementIds(layout.legendViews);
    EnsureUniqueElementIds(layout.eventTables);
    EnsureUniqueElementIds(layout.textViews);
    EnsureUniqueElementIds(layout.imageViews);
}

}  // namespace layouts
