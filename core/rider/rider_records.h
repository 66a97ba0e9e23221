#pragma once
// Small records that the steps of the rider import hand to each other.

#include <string>

namespace rider {

// Motors a rider asks for: how many, the weight each must carry (kg) and
// the canonical position they hang at.
struct HoistRequest {
    int count = 0;
    float capacity = 0.0f;
    std::string position;

    bool operator==(const HoistRequest&) const = default;
};

}  // namespace rider
