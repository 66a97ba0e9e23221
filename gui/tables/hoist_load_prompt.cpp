/*
 * Passes the question about recalculating hoist loads to the load rules, with AskerBridge carrying
 * their questions and warnings to the tables' asker, and keeps a log of the calls that observers
 * read through hoist_prompt.
 */
#include "gui/tables/hoist_load_prompt.h"

#include <wx/msgdlg.h>

#include "core/tables/hoist_load_rules.h"
#include "core/scene/scene_view_refresh.h"
#include "gui/shell/call_log.h"
#include "gui/tables/table_asker.h"

namespace {

shell::BoundedCallLog<HoistLoadPromptCall>& Calls() {
    static shell::BoundedCallLog<HoistLoadPromptCall> calls;
    return calls;
}

class AskerBridge : public IHoistLoadAsker {
public:
    explicit AskerBridge(wxWindow* parent) : parent_(parent) {}
    bool AskYesNo(const std::string& title, const std::string& text) override {
        return table_asker::Get().AskYesNo(parent_, title, text);
    }
    void Warn(const std::string& title, const std::string& text) override {
        table_asker::Get().Message(parent_, title, text, wxICON_WARNING);
    }

private:
    wxWindow* parent_;
};

}  // namespace

bool PromptRecalculateHoistLoads(ConfigManager& config, wxWindow* parent, const std::set<std::string>& positions,
                                 bool notifySupports) {
    if (positions.empty()) {
        return false;
    }
    // Recorded before the question is asked, so a call that ends in a No is in the log too.
    Calls().Record({positions, notifySupports});
    AskerBridge asker(parent);
    if (!RecalculateHoistLoadsAfterAsking(config, positions, asker)) {
        return false;
    }
    // Reached only after a recalculation, so a refused question never announces a change.
    if (notifySupports) {
        scene_views::Notify(scene_views::kSupportsChanged);
    }
    return true;
}

namespace hoist_prompt {
const std::vector<HoistLoadPromptCall>& RecordedCalls() { return Calls().calls; }
void ClearRecordedCalls() { Calls().Clear(); }
}  // namespace hoist_prompt
