#pragma once
// The colour texts live with the scene records; windows reach them here too.
#include "core/scene/color_text.h"
