#pragma once
// The console commands that move and turn every selected fixture, truss,
// support and scene object: "pos", "rot", the one-axis "x", "y", "z" and a
// bare position triple such as 1,2,3. Positions are metres (stored as
// millimetres), angles degrees. One value sets every item alike, two values
// spread a ramp over the selection, a leading "++" or "--" makes the values
// relative; "rot ... --group" turns the selection as one body about a pivot.
// GUI thread only; the caller has pushed the command's undo step.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/scene/scene_types.h"
#include "core/scene/scene_view_refresh.h"

class ConfigManager;

struct ConsoleValueList {
    std::vector<float> values;
    bool relative = false;
};

// Numbers separated by white space, read until one fails; "++" or "--" in
// front makes the list relative ("--" negates every number).
ConsoleValueList ParseValueList(const std::string& text);

// "x,y,z" in metres to a point in millimetres; none unless there are exactly
// three parts that each read whole as a number.
std::optional<std::array<float, 3>> ParsePivot(const std::string& text);

// The ramp value of the k-th of `count` items: the first value, or with two
// values the first for the first item running to the second for the last.
float RampValue(const std::vector<float>& values, std::size_t k, std::size_t count);

// Sets (or, relative, shifts) offset component `axis` of each listed item of
// the kind to the ramp value in metres.
void ApplyAxisValues(ConfigManager& config, SceneItemKind kind, int axis, const std::vector<std::string>& uuids,
                     const ConsoleValueList& values);

// Sets (or, relative, turns) one Euler angle of each listed item: axis 0
// roll, 1 pitch, 2 yaw. The offset and the scale of u, v, w stay.
void ApplyEulerValues(ConfigManager& config, SceneItemKind kind, int axis, const std::vector<std::string>& uuids,
                      const ConsoleValueList& values);

// The middle of the bounding box of the offsets of every selected item that
// exists, in millimetres; none without such an item.
std::optional<std::array<float, 3>> ComputeSelectionCentre(ConfigManager& config);

// Turns the offsets of the listed items of the kind by `angleDegrees` about
// `axis` through `pivotMm`; their own rotation is not changed here.
void RotatePositionsAboutPivot(ConfigManager& config, SceneItemKind kind, int axis, float angleDegrees,
                               const std::array<float, 3>& pivotMm, const std::vector<std::string>& uuids);

// Reloads the tables of the kinds with a selection and hands the selection
// to the viewers after a console edit.
void RefreshAfterConsoleEdit(ConfigManager& config);

// Checks of the argument words before a command runs: the reply line
// ("[ERROR] Missing value" when there is no value, "[ERROR] Invalid value: "
// and the word that does not read as a finite number or, for "pos" and "rot",
// as an axis), or nothing when the command can run.
std::optional<std::string> CheckAxisCommandValues(const std::vector<std::string>& words);
std::optional<std::string> CheckPositionRotationValues(bool rotation, const std::vector<std::string>& words);
std::optional<std::string> CheckPositionTripleValues(const std::string& word);

// "pos ..." or "rot ..." with the argument words (lower case).
void RunPositionRotationCommand(ConfigManager& config, bool rotation, const std::vector<std::string>& words);
// "x ...", "y ..." or "z ..." (axis 0, 1, 2) with the argument words.
void RunAxisCommand(ConfigManager& config, int axis, const std::vector<std::string>& words);
// A position triple word such as "1,2,3" or "++1,,0".
void RunPositionTripleCommand(ConfigManager& config, const std::string& word);

// The current selection list of a kind, and the placement of an item of that
// kind (null when the scene has no such item).
std::vector<std::string> SelectedUuidsOfKind(ConfigManager& config, SceneItemKind kind);
Matrix* FindItemTransform(ConfigManager& config, SceneItemKind kind, const std::string& uuid);
