#include "core/layouts/layout_types.h"

namespace layouts {

std::int32_t LayoutDefinition::MaxZIndex() const
{
    bool any = false;
    std::int32_t result = 0;
    ForEachElement([&](const auto& element) {
        result = any ? std::max(result, element.zIndex) : element.zIndex;
        any = true;
    });
    return result;
}

std::int32_t LayoutDefinition::MinZIndex() const
{
    bool any = false;
    std::int32_t result = 0;
    ForEachElement([&](const auto& element) {
        result = any ? std::min(result, element.zIndex) : element.zIndex;
        any = true;
    });
    return result;
}

bool LayoutDefinition::HasElements() const
{
    return !view2dViews.empty() || !legendViews.empty() || !eventTables.empty() || !textViews.empty() ||
           !imageViews.empty();
}

LayoutDefinition MakeDefaultLayout()
{
    LayoutDefinition layout;
    layout.name = "Layout 1";
    layout.pageSize = kPageSizeA4;
    layout.landscape = true;
    return layout;
}

void EnsureUniqueElementIds(LayoutDefinition& layout)
{
    EnsureUniqueElementIds(layout.view2dViews);
    EnsureUniqueElementIds(layout.legendViews);
    EnsureUniqueElementIds(layout.eventTables);
    EnsureUniqueElementIds(layout.textViews);
    EnsureUniqueElementIds(layout.imageViews);
}

}  // namespace layouts
