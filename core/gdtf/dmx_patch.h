#pragma once
// DMX start addresses for fixtures. A universe holds channels 1 to 512; a
// fixture whose channels would run past channel 512 starts at channel 1 of
// the next universe instead, so no fixture straddles two universes.

#include <string>
#include <vector>

#include "core/scene/dmx_address.h"

struct MvrScene;

// Patches every fixture of the scene whose GDTF mode has a known footprint,
// from the start universe and address (each raised to 1 when below 1). The
// fixtures are ordered by hanging position (positions by the smallest y of
// their fixtures), then type, then x and y; the fixtures of one type on one
// position form a block that starts a fresh universe when it fits into one but
// not into what is left of the current one. Writes "universe.address" into
// every patched fixture; fixtures without a footprint keep their address.
// Pushes no undo step and refreshes nothing. The footprint of each GDTF file
// and mode is asked once per call.
void AutoPatchFixtures(MvrScene& scene, int startUniverse, int startAddress);
// The same for the listed fixtures only, from the first address after every
// channel the other fixtures already use (1.1 when none is patched); the other
// fixtures keep their addresses.
void AutoPatchFixtures(MvrScene& scene, const std::vector<std::string>& uuids);

// Consecutive start addresses for the footprints in order (a footprint below
// 1 counts as 1); one slot per footprint.
std::vector<core::dmx::Slot> AssignSequentialDmxAddresses(const std::vector<int>& footprints, int startUniverse,
                                                          int startAddress);

// The path of a fixture's GDTF file as the patch reads it: the reference
// joined to the scene's base folder (an absolute reference stands alone), the
// reference itself when there is no base folder, empty without a reference.
std::string JoinSceneGdtfPath(const std::string& basePath, const std::string& gdtfReference);
