/*
 * Records each hoist load question that names at least one position, and answers that nothing was
 * recalculated.
 */
#include "gui/standins/hoist_load_prompt.h"

namespace {
std::vector<HoistLoadPromptCall>& Calls() {
    static std::vector<HoistLoadPromptCall> calls;
    return calls;
}
}  // namespace

bool PromptRecalculateHoistLoads(ConfigManager&, wxWindow*, const std::set<std::string>& positions,
                                 bool reloadHoistTable) {
    if (positions.empty()) {
        return false;
    }
    Calls().push_back({positions, reloadHoistTable});
    return false;
}

namespace hoist_prompt {
// The reference shows later calls and clearing too; copy the list to keep a snapshot.
const std::vector<HoistLoadPromptCall>& RecordedCalls() { return Calls(); }
void ClearRecordedCalls() { Calls().clear(); }
}  // namespace hoist_prompt
