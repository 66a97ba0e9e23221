#pragma once
// The question "Recalculate hoist loads" that follows a change of the
// rounded rigging totals of hanging positions, the recalculation after a Yes
// and the load warning after it. The questions go through an asker, so the
// rules need no window; the GUI gives message boxes.

#include <cstddef>
#include <set>
#include <string>

class ConfigManager;

class IHoistLoadAsker {
public:
    virtual ~IHoistLoadAsker() = default;
    // A Yes/No question with a question icon; true for Yes.
    virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
    // An OK message with a warning icon.
    virtual void Warn(const std::string& title, const std::string& text) = 0;
};

inline constexpr const char* kHoistLoadQuestionTitle = "Recalculate hoist loads";
inline constexpr const char* kHoistLoadWarningTitle = "Hoist load warning";

// The question for the changed positions: one position is named, several are
// counted (all changed positions, with hoists or not).
std::string HoistLoadQuestionText(const std::set<std::string>& positions);

// The warning for hoists at or over capacity and within 75 kg of it; empty
// when both counts are 0.
std::string HoistLoadWarningText(std::size_t over, std::size_t near);

// Asks when hoists hang at the changed positions ("Unassigned" for hoists
// without a position name); after a Yes recalculates their loads from the
// rounded totals (with the extra weights of the settings) and warns about
// hoists near or over their effective capacity. True when the loads were
// recalculated. Pushes no undo step.
bool RecalculateHoistLoadsAfterAsking(ConfigManager& config, const std::set<std::string>& positions,
                                      IHoistLoadAsker& asker);
