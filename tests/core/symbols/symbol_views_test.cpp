// Captured view numbers against the stored view kinds.

#include <gtest/gtest.h>

#include <optional>

#include "core/symbols/symbol_views.h"

namespace {

TEST(SymbolViews, SlotsMapOntoTheStoredViewKinds) {
    struct Case {
        std::int32_t slot;
        std::optional<SymbolViewKind> kind;
    } cases[] = {
        {0, SymbolViewKind::Front}, {1, SymbolViewKind::Top}, {2, SymbolViewKind::Bottom},
        {3, SymbolViewKind::Side},  {4, std::nullopt},        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SymbolViewKindForSlot(static_cast<SymbolViewSlot>(c.slot)), c.kind) << c.slot;
    }
    // The stored numbers stay what files and caches hold.
    EXPECT_EQ(static_cast<int>(*SymbolViewKindForSlot(SymbolViewSlot::Front)), 4);
    EXPECT_EQ(static_cast<int>(*SymbolViewKindForSlot(SymbolViewSlot::Left)), 2);
}

}  // namespace
