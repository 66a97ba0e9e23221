#pragma once
// Helpers of the support and scene object readers.

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "core/scene/scene_types.h"
#include "mvr/import/mvr_import_context.h"

// Reads the program's own hoist blocks ("HoistInfo", or "MotorInfo" in a
// Data block without one) of every Data block of every UserData child, in
// document order, into the support; later blocks overwrite earlier ones.
void ReadHoistInfoUserData(const tinyxml2::XMLElement& element, Support& support);

// Completes a support after reading: the dummy profile id from the preset's
// display name, the hoist function, and the value sources (an empty
// per-field source inherits the general one).
void FinalizeHoistValues(Support& support);

// NormalizeValueSource of `text`, or of `fallback` when `text` is empty.
std::string NormalizeValueSourceOr(const std::string& text, const std::string& fallback);

// Appends {ResolveModelFile(reference), matrix} unless that path is empty.
void AppendResolvedGeometryPart(MvrImportContext& context, std::vector<SceneObjectGeometry>& parts,
                                const std::string& reference, const Matrix& matrix);
