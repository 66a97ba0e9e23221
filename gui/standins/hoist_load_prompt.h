#pragma once
// Least form of the question whether to recalculate the hoist loads of the
// hanging positions whose rigging weight changed: it records each call and
// recalculates nothing, until the hoist rules are built.

#include <set>
#include <string>
#include <vector>

class ConfigManager;
class wxWindow;

struct HoistLoadPromptCall {
    std::set<std::string> positions;
    bool reloadHoistTable = false;
};

// Does nothing for an empty set; otherwise records the call. Returns whether
// the loads were recalculated (never, in this form).
bool PromptRecalculateHoistLoads(ConfigManager& config, wxWindow* parent, const std::set<std::string>& positions,
                                 bool reloadHoistTable);

namespace hoist_prompt {
// The recorded calls, oldest first, and emptying them (for tests).
const std::vector<HoistLoadPromptCall>& RecordedCalls();
void ClearRecordedCalls();
}  // namespace hoist_prompt
