/*
 * Checks and carries out the console's moves and turns of the selected fixtures, trusses, supports
 * and scene objects. The Check functions read the words without touching the scene and return an
 * error text; the Run functions parse the same words again and report nothing, so the check has to
 * come first. A run copies the selection lists, turns the text into a ConsoleValueList, spreads
 * the values over the items of each kind with RampValue, writes the item matrices in place and
 * notifies the views once at the end. Typed positions are in metres and matrix origins in
 * millimetres, hence the factor 1000.
 */
#include "core/console/console_position_commands.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "core/config/config_manager.h"
#include "core/scene/euler_angles.h"
#include "core/base/text_split.h"
#include "core/base/text_utils.h"

namespace {

// Undoes the split at white space, so that a comma form typed with spaces can be cut at its
// commas: the words "1," and "2" become "1, 2".
std::string JoinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    return joined;
}

using SelectionLists = std::array<std::vector<std::string>, 4>;

// The lists are indexed by the numeric value of the kind, so the kinds must stay within 0 to 3 or
// the array size must change with them.
SelectionLists CopySelection(ConfigManager& config) {
    SelectionLists lists;
    for (SceneItemKind kind : kAllSceneItemKinds) {
        lists[static_cast<int>(kind)] = SelectedUuidsOfKind(config, kind);
    }
    return lists;
}

// Each kind gets its own ramp: with two fixtures and two trusses selected, "x 0 10" puts the first
// of each kind at 0 m and the second of each at 10 m.
void ApplyAxisValuesToAll(ConfigManager& config, const SelectionLists& lists, int axis,
                          const ConsoleValueList& values) {
    for (SceneItemKind kind : kAllSceneItemKinds) {
        ApplyAxisValues(config, kind, axis, lists[static_cast<int>(kind)], values);
    }
}

void ApplyEulerValuesToAll(ConfigManager& config, const SelectionLists& lists, int axis,
                           const ConsoleValueList& values) {
    for (SceneItemKind kind : kAllSceneItemKinds) {
        ApplyEulerValues(config, kind, axis, lists[static_cast<int>(kind)], values);
    }
}

// The angle of the console axis: x roll, y pitch, z yaw.
float& AngleOfAxis(EulerDegrees& angles, int axis) {
    return axis == 0 ? angles.roll : axis == 1 ? angles.pitch : angles.yaw;
}

template <typename Map>
Matrix* FindTransform(Map& map, const std::string& uuid) {
    // The pointer leads into the map's own element, so writing through it changes the scene. It
    // holds only as long as the item stays in the map.
    const auto it = map.find(uuid);
    return it == map.end() ? nullptr : &it->second.transform;
}

// The words of "pos" and "rot" without the group words ("--group", "--g",
// rotation only) and, for a group rotation, without a last word that reads
// as a pivot.
struct PositionRotationWords {
    std::vector<std::string> rest;
    bool group = false;
    std::optional<std::array<float, 3>> pivot;
};

PositionRotationWords SplitPositionRotationWords(bool rotation, const std::vector<std::string>& words) {
    PositionRotationWords split;
    split.rest = words;
    if (rotation) {
        const auto removed = std::remove_if(split.rest.begin(), split.rest.end(),
                                            [](const std::string& w) { return w == "--group" || w == "--g"; });
        // Must be read before the erase, which invalidates `removed`.
        split.group = removed != split.rest.end();
        split.rest.erase(removed, split.rest.end());
    }
    // A lone word is kept as a value and never taken as the pivot. "rot --group z 45 1,2,0" leaves
    // "z" and "45" and gives the pivot {1000, 2000, 0}.
    if (split.group && split.rest.size() >= 2) {
        split.pivot = ParsePivot(split.rest.back());
        if (split.pivot) {
            split.rest.pop_back();
        }
    }
    return split;
}

const std::string kMissingValue = "[ERROR] Missing value";

std::string InvalidValue(const std::string& word) { return "[ERROR] Invalid value: " + word; }

// One word of a value list: a finite number in the notations the list reader
// takes (an optional sign, fixed or exponent form).
bool IsFiniteNumberWord(const std::string& word) {
    // One leading plus is dropped before parsing. In "+-5" it stays, since dropping it would turn
    // the word into the valid number -5.
    const std::string body = word.size() > 1 && word[0] == '+' && word[1] != '-' ? word.substr(1) : word;
    float value = 0.0f;
    return TryParseFloat(body, value) && std::isfinite(value);
}

// The words of a value list's text after its relative mark ("++" or "--").
std::vector<std::string> ValueWords(const std::string& text) {
    std::string rest = Trim(text);
    // Only a doubled sign is a mark; the single minus of "-5" belongs to the number.
    if (rest.size() > 1 && (rest.compare(0, 2, "++") == 0 || rest.compare(0, 2, "--") == 0)) {
        rest = Trim(rest.substr(2));
    }
    std::vector<std::string> words;
    std::istringstream in(rest);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Every word of the list must be a number; `values` counts them.
std::optional<std::string> CheckValueText(const std::string& text, std::size_t& values) {
    for (const std::string& word : ValueWords(text)) {
        if (!IsFiniteNumberWord(word)) {
            return InvalidValue(word);
        }
        // Added to and never reset here, so that the comma form can total the values of all its
        // parts.
        ++values;
    }
    return std::nullopt;
}

// The comma form: each part a value list (an empty part leaves its axis),
// at least one value in all.
std::optional<std::string> CheckCommaValues(const std::string& text) {
    std::size_t values = 0;
    for (const std::string& part : SplitTrimmed(text, ',')) {
        if (auto error = CheckValueText(part, values)) {
            return error;
        }
    }
    // "1,,3" passes with two values, while ",," has none and is refused.
    return values == 0 ? std::optional<std::string>(kMissingValue) : std::nullopt;
}

}  // namespace

std::optional<std::string> CheckAxisCommandValues(const std::vector<std::string>& words) {
    std::size_t values = 0;
    if (auto error = CheckValueText(JoinWords(words), values)) {
        return error;
    }
    return values == 0 ? std::optional<std::string>(kMissingValue) : std::nullopt;
}

std::optional<std::string> CheckPositionTripleValues(const std::string& word) { return CheckCommaValues(word); }

std::optional<std::string> CheckPositionRotationValues(bool rotation, const std::vector<std::string>& words) {
    // The same split as in RunPositionRotationCommand, so that both agree on which words are
    // values and which are the group word or the pivot.
    const std::vector<std::string> rest = SplitPositionRotationWords(rotation, words).rest;
    const std::string joined = JoinWords(rest);
    if (joined.find(',') != std::string::npos) {
        return CheckCommaValues(joined);
    }
    if (rest.empty()) {
        return kMissingValue;
    }
    // Without a comma the axis word is required. The run relies on this: it looks only at the
    // first letter and takes anything but x and y as z.
    if (rest.front() != "x" && rest.front() != "y" && rest.front() != "z") {
        return InvalidValue(rest.front());
    }
    return CheckAxisCommandValues(std::vector<std::string>(rest.begin() + 1, rest.end()));
}

std::vector<std::string> SelectedUuidsOfKind(ConfigManager& config, SceneItemKind kind) {
    switch (kind) {
    case SceneItemKind::Fixture:
        return config.GetSelectedFixtures();
    case SceneItemKind::Truss:
        return config.GetSelectedTrusses();
    case SceneItemKind::Support:
        return config.GetSelectedSupports();
    case SceneItemKind::SceneObject:
        return config.GetSelectedSceneObjects();
    }
    return {};
}

// Null when the scene has no item of that kind under the key. The callers here skip such keys, so
// a selection may name items that are gone.
Matrix* FindItemTransform(ConfigManager& config, SceneItemKind kind, const std::string& uuid) {
    MvrScene& scene = config.GetScene();
    switch (kind) {
    case SceneItemKind::Fixture:
        return FindTransform(scene.fixtures, uuid);
    case SceneItemKind::Truss:
        return FindTransform(scene.trusses, uuid);
    case SceneItemKind::Support:
        return FindTransform(scene.supports, uuid);
    case SceneItemKind::SceneObject:
        return FindTransform(scene.sceneObjects, uuid);
    }
    return nullptr;
}

ConsoleValueList ParseValueList(const std::string& text) {
    ConsoleValueList list;
    std::string rest = Trim(text);
    float sign = 1.0f;
    if (rest.size() > 1 && (rest.compare(0, 2, "++") == 0 || rest.compare(0, 2, "--") == 0)) {
        list.relative = true;
        // "--" marks the list as relative and also negates every value: "-- 1 2" gives -1 and -2,
        // and "---5" gives +5.
        sign = rest[0] == '-' ? -1.0f : 1.0f;
        rest = Trim(rest.substr(2));
    }
    std::istringstream in(rest);
    // The classic locale keeps the point as decimal separator whatever the global locale is.
    in.imbue(std::locale::classic());
    float value = 0.0f;
    // Reading stops silently at the first word that is not a number and keeps the values before
    // it; the Check functions refuse such text beforehand.
    while (in >> value) {
        list.values.push_back(value * sign);
    }
    return list;
}

std::optional<std::array<float, 3>> ParsePivot(const std::string& text) {
    const auto parts = SplitTrimmed(text, ',');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::array<float, 3> pivot{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (parts[i].empty()) {
            return std::nullopt;
        }
        std::istringstream in(parts[i]);
        in.imbue(std::locale::classic());
        float value = 0.0f;
        // The part must be used up to its end: "1m" or "1 2" is no pivot, and the word then stays
        // among the values.
        if (!(in >> value) || in.peek() != std::char_traits<char>::eof()) {
            return std::nullopt;
        }
        pivot[i] = value * 1000.0f;
    }
    return pivot;
}

// Spreads the first two values evenly over `count` items; further values are not used. `values`
// must not be empty. For 0 and 10 over five items, k = 2 gives 0 + 10 * 2 / 4 = 5. A single item
// takes the first value, which also avoids dividing by zero.
float RampValue(const std::vector<float>& values, std::size_t k, std::size_t count) {
    const float a = values.front();
    if (values.size() < 2 || count == 1) {
        return a;
    }
    const float b = values[1];
    return a + (b - a) * static_cast<float>(k) / static_cast<float>(count - 1);
}

void ApplyAxisValues(ConfigManager& config, SceneItemKind kind, int axis, const std::vector<std::string>& uuids,
                     const ConsoleValueList& values) {
    // RampValue reads the first value, so an empty list must stop here. This is also how an empty
    // part of a comma form leaves its axis unchanged.
    if (uuids.empty() || values.values.empty()) {
        return;
    }
    for (std::size_t k = 0; k < uuids.size(); ++k) {
        // The ramp runs over the whole list, so a key without an item still takes up its step and
        // the other items keep their places.
        const float mm = RampValue(values.values, k, uuids.size()) * 1000.0f;
        Matrix* transform = FindItemTransform(config, kind, uuids[k]);
        if (!transform) {
            continue;
        }
        float& component = transform->o[static_cast<std::size_t>(axis)];
        // With "++ 0.5" an origin at 2000 goes to 2500; with plain "0.5" it goes to 500.
        component = values.relative ? component + mm : mm;
    }
}

void ApplyEulerValues(ConfigManager& config, SceneItemKind kind, int axis, const std::vector<std::string>& uuids,
                      const ConsoleValueList& values) {
    if (uuids.empty() || values.values.empty()) {
        return;
    }
    for (std::size_t k = 0; k < uuids.size(); ++k) {
        const float degrees = RampValue(values.values, k, uuids.size());
        Matrix* transform = FindItemTransform(config, kind, uuids[k]);
        if (!transform) {
            continue;
        }
        // The matrix holds no separate angles, so all three are worked out from it, one is changed
        // and the whole rotation is written back.
        EulerDegrees angles = PlacementEulerDegrees(*transform);
        float& angle = AngleOfAxis(angles, axis);
        angle = values.relative ? angle + degrees : degrees;
        SetPlacementRotation(*transform, angles);
    }
}

// The middle of the box around the item origins, not their average: origins at 0, 0 and 3000 on
// one axis give 1500. No value when no selected item is found in the scene.
std::optional<std::array<float, 3>> ComputeSelectionCentre(ConfigManager& config) {
    bool found = false;
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    for (SceneItemKind kind : kAllSceneItemKinds) {
        for (const auto& uuid : SelectedUuidsOfKind(config, kind)) {
            const Matrix* transform = FindItemTransform(config, kind, uuid);
            if (!transform) {
                continue;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                // The first item sets both bounds; starting from the zeros would pull the scene's
                // origin into the box. `found` changes only after the loop, so that all three
                // components are set this way.
                low[i] = found ? std::min(low[i], transform->o[i]) : transform->o[i];
                high[i] = found ? std::max(high[i], transform->o[i]) : transform->o[i];
            }
            found = true;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return std::array<float, 3>{(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f};
}

// Moves only the origins around the pivot. The items' own orientation is left alone, and the
// caller turns it in a separate step.
void RotatePositionsAboutPivot(ConfigManager& config, SceneItemKind kind, int axis, float angleDegrees,
                               const std::array<float, 3>& pivotMm, const std::vector<std::string>& uuids) {
    EulerDegrees angles;
    AngleOfAxis(angles, axis) = angleDegrees;
    const Matrix r = MatrixFromEulerDegrees(angles.yaw, angles.pitch, angles.roll);
    for (const auto& uuid : uuids) {
        Matrix* transform = FindItemTransform(config, kind, uuid);
        if (!transform) {
            continue;
        }
        // The offset is taken in full before the loop overwrites the origin it comes from.
        const std::array<float, 3> d = {transform->o[0] - pivotMm[0], transform->o[1] - pivotMm[1],
                                        transform->o[2] - pivotMm[2]};
        for (std::size_t i = 0; i < 3; ++i) {
            // The offset's components weight the rotated axes u, v and w. If u is (0, 1, 0), an
            // item 1000 mm from the pivot along x lands 1000 mm from it along y.
            transform->o[i] = pivotMm[i] + d[0] * r.u[i] + d[1] * r.v[i] + d[2] * r.w[i];
        }
    }
}

void RefreshAfterConsoleEdit(ConfigManager& config) {
    // Only the kinds whose selected items moved.
    const SelectionLists lists = CopySelection(config);
    scene_views::SceneChanges changes = 0;
    for (SceneItemKind kind : kAllSceneItemKinds) {
        if (!lists[static_cast<int>(kind)].empty()) {
            changes |= scene_views::ItemsOf(kind);
        }
    }
    scene_views::Notify(changes);
}

void RunAxisCommand(ConfigManager& config, int axis, const std::vector<std::string>& words) {
    const std::string joined = JoinWords(words);
    const SelectionLists lists = CopySelection(config);
    ApplyAxisValuesToAll(config, lists, axis, ParseValueList(joined));
    RefreshAfterConsoleEdit(config);
}

void RunPositionTripleCommand(ConfigManager& config, const std::string& word) {
    const SelectionLists lists = CopySelection(config);
    const auto parts = SplitTrimmed(word, ',');
    // Parts go to x, y and z in order, and any after the third are ignored. "1,,3" sets x to 1000
    // mm and z to 3000 mm and leaves y as it was.
    for (std::size_t j = 0; j < parts.size() && j < 3; ++j) {
        ApplyAxisValuesToAll(config, lists, static_cast<int>(j), ParseValueList(parts[j]));
    }
    RefreshAfterConsoleEdit(config);
}

void RunPositionRotationCommand(ConfigManager& config, bool rotation, const std::vector<std::string>& words) {
    const PositionRotationWords split = SplitPositionRotationWords(rotation, words);
    const std::vector<std::string>& rest = split.rest;
    const bool group = split.group;
    const std::optional<std::array<float, 3>>& pivot = split.pivot;
    const std::string joined = JoinWords(rest);
    const SelectionLists lists = CopySelection(config);

    if (joined.find(',') != std::string::npos) {
        const auto parts = SplitTrimmed(joined, ',');
        for (std::size_t j = 0; j < parts.size() && j < 3; ++j) {
            const ConsoleValueList values = ParseValueList(parts[j]);
            if (rotation) {
                // The parts are roll, pitch and yaw in this order. Each pass reads its angles from
                // the matrix that the pass before has written.
                ApplyEulerValuesToAll(config, lists, static_cast<int>(j), values);
            } else {
                ApplyAxisValuesToAll(config, lists, static_cast<int>(j), values);
            }
        }
        RefreshAfterConsoleEdit(config);
        return;
    }

    // Without words the value list stays empty, so this default axis changes nothing.
    int axis = 0;
    std::string valueText;
    if (!rest.empty()) {
        const char first = rest.front()[0];
        axis = first == 'x' ? 0 : first == 'y' ? 1 : 2;
        valueText = JoinWords(std::vector<std::string>(rest.begin() + 1, rest.end()));
    }
    const ConsoleValueList values = ParseValueList(valueText);
    if (!rotation) {
        ApplyAxisValuesToAll(config, lists, axis, values);
    } else if (!group) {
        ApplyEulerValuesToAll(config, lists, axis, values);
    } else if (!values.values.empty()) {
        // A group turns by one angle, so further values are not spread over the items as in the
        // other forms.
        const float angle = values.values.front();
        // Worked out once, before anything moves: taken anew inside the loop, it would shift after
        // each kind and the kinds would turn about different points. The zero fallback applies
        // when no selected item is in the scene, and then nothing is moved.
        const std::array<float, 3> centre =
            pivot ? *pivot : ComputeSelectionCentre(config).value_or(std::array<float, 3>{0.0f, 0.0f, 0.0f});
        for (SceneItemKind kind : kAllSceneItemKinds) {
            RotatePositionsAboutPivot(config, kind, axis, angle, centre, lists[static_cast<int>(kind)]);
        }
        // Marked relative even without "++", because the angle is a turn added to each item's
        // present one. With a single value RampValue gives every item the same angle.
        const ConsoleValueList turn{{angle}, true};
        ApplyEulerValuesToAll(config, lists, axis, turn);
    }
    RefreshAfterConsoleEdit(config);
}
