#pragma once
// The question whether to recalculate the hoist loads of the hanging
// positions whose rounded rigging totals changed, asked through the tables'
// asker (message boxes in the application).

#include <set>
#include <string>
#include <vector>

class ConfigManager;
class wxWindow;

// Asks when hoists hang at the positions; after a Yes recalculates their
// loads and warns about hoists near or over capacity. True when the loads
// were recalculated: the caller names the hoists in its own notice of the
// change. With `notifySupports` the question itself says that the hoists
// changed (for a caller that gives no notice of its own).
bool PromptRecalculateHoistLoads(ConfigManager& config, wxWindow* parent, const std::set<std::string>& positions,
                                 bool notifySupports);

struct HoistLoadPromptCall {
    std::set<std::string> positions;
    bool notifySupports = false;
};

namespace hoist_prompt {
// The latest calls with a non-empty set of positions, oldest first (bounded
// as every call log is: shell::kCallLogLimit), and emptying the list (for
// observers and tests).
const std::vector<HoistLoadPromptCall>& RecordedCalls();
void ClearRecordedCalls();
}  // namespace hoist_prompt
