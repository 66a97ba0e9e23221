#pragma once
// The fixture type a fixture is listed and counted under, the same in the
// fixtures table, the summary and the type visibility of the viewers.

#include <string_view>

#include "core/scene/scene_types.h"

// The fixture's type name; for a fixture without one (its GDTF file is
// missing or unreadable) the file name of its GDTF reference without a
// ".gdtf" extension (any letter case); empty without either. A view into the
// fixture's texts.
std::string_view FixtureShownTypeName(const Fixture& fixture);
