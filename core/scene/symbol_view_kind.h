#pragma once
// The views a fixture symbol is drawn in. The numbers are stored with cached
// symbols and name the symbol entries inside GDTF archives, so they never
// change.

enum class SymbolViewKind : int {
    Top = 0,
    Bottom = 1,
    Side = 2,
    SideSecond = 3,  // the other side; read like Side
    Front = 4,
};
