#pragma once
// The pipes and hoists of a rider: a pipe is a horizontal cylinder across
// the stage at its hang position; hoists are laid out along a position, on
// the two side runs, or in grids beyond both ends of LX1.

#include <optional>
#include <string>

namespace rider {

struct RiderImportState;
struct PositionCoordinates;
struct SideRun;

// One pipe of the given length (mm), 50 mm across.
void PlacePipeRun(RiderImportState& state, float lengthMm, const std::string& position,
                  const std::optional<PositionCoordinates>& coordinates);
// The same with the length, diameter (mm) and scale divisor of the caller.
void PlaceDefaultPipeRun(RiderImportState& state, float lengthMm, float diameterMm, float scaleDivisor,
                         const std::string& position, const std::optional<PositionCoordinates>& coordinates);

// "Audio" for PA, P.A., SIDEFILL and OUTFILL, "Video" for SCREEN, LEDSCREEN
// and VIDEO, else "Lighting".
std::string PositionHoistFunction(const std::string& position);
// The colour of the "rig" layer of a hoist function.
std::string HoistFunctionLayerColor(const std::string& function);
// The dummy hoist profile for a capacity (kg).
std::string DummyProfileForCapacity(float capacityKg);

// One hoist "HOIST" at (x, y, z) on the layer "rig <function>".
void AddRiderHoist(RiderImportState& state, float x, float y, float z, float capacityKg, const std::string& position,
                   const std::string& function);
// `count` hoists evenly from the position's left end plus `inset` to its right
// end minus `inset`; 1000 mm apart around x 0 without a span.
void PlaceHoistsAlongPosition(RiderImportState& state, const std::string& position, int count, float capacityKg,
                              float inset, const std::string& function);
// Half the hoists (the odd one left) on each side run of "LX SIDES".
void PlaceLxSidesHoists(RiderImportState& state, int count, float capacityKg, const std::string& function);
void PlaceSideHoistColumn(RiderImportState& state, const SideRun& run, int count, float x, float capacityKg,
                          const std::string& function, float inset);
// Grids beyond both ends of LX1 (y moved 2000 back for sidefills).
void PlaceHoistsBesideLx1(RiderImportState& state, const std::string& position, int count, float capacityKg,
                          bool sidefill, const std::string& function);
void PlaceHoistGrid(RiderImportState& state, int count, float xStart, int direction, float y0, float z,
                    float capacityKg, const std::string& position, const std::string& function);

}  // namespace rider
