#pragma once
// Plain records the 2D plan viewer shares with the windows around it; no
// window code.

#include <string>

// The new texts of one table row's Pos X, Pos Y and Pos Z cells while items
// are dragged in the plan, already formatted as the table shows positions.
struct TablePositionUpdate {
    std::string uuid;
    std::string x;
    std::string y;
    std::string z;
};
