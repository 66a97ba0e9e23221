#pragma once
// Where the hang positions of a rider stand (mm), the names of the hoists an
// import creates, and the orderings the import sorts its lists by.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ConfigManager;
struct Support;
struct Fixture;

namespace rider {

// The bridge 1 to 6 a name denotes ("LX3", "LX 3"), else 0.
int BridgeNumber(const std::string& name);

float GetPositionHeight(const ConfigManager& settings, std::optional<float> lastLxHeight,
                        std::optional<float> lastLxOrScreenHeight, const std::string& position);
float GetPositionDepth(const ConfigManager& settings, std::optional<float> lastLxDepth,
                       std::optional<float> lastLxOrScreenDepth, const std::string& position);
float GetPositionMargin(const std::unordered_map<std::string, float>& positionMarginOverrides,
                        const ConfigManager& settings, const std::string& position);

std::string MakeHoistLabel(const std::string& prefix, int index, bool firstUnnumbered);
void NameHoistsBySide(std::vector<Support*> hoists, const std::string& leftPrefix, const std::string& rightPrefix,
                      bool firstUnnumbered);
// Renames the hoists an import created after their position and place in it;
// null entries are skipped. The motor name follows the name.
void AssignHoistIdentities(const std::vector<Support*>& hoists);

// Ordering 2: by y, y values closer than 0.001 count as one row, then by x.
// Sorts stably by quantised keys, so it ends for any input.
void SortFixturesByRow(std::vector<Fixture*>& fixtures);
// Ordering 3 and 4 on hoists.
bool HoistAcrossLess(const Support& a, const Support& b);
bool HoistInDepthLess(const Support& a, const Support& b);
// Ordering 5: the whole number after the last blank (0 without one).
int LxOrderKey(const std::string& text);
bool LxOrderLess(const std::string& a, const std::string& b);

}  // namespace rider
