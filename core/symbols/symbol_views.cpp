/*
 * Maps a captured view's number to the stored view kind; a number outside the four cases leaves
 * the switch and yields nothing.
 */
#include "core/symbols/symbol_views.h"

std::optional<SymbolViewKind> SymbolViewKindForSlot(SymbolViewSlot slot) {
    switch (slot) {
    case SymbolViewSlot::Front:
        return SymbolViewKind::Front;
    case SymbolViewSlot::Top:
        return SymbolViewKind::Top;
    case SymbolViewSlot::Bottom:
        return SymbolViewKind::Bottom;
    case SymbolViewSlot::Left:
        return SymbolViewKind::Side;
    }
    return std::nullopt;
}
