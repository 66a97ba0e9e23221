/*
 * Turns rider text, one line per call, into trusses, pipe runs, hoist requests and fixtures added
 * to a shared RiderImportState. ParseRiderLine takes a snapshot of the state, lets ParseLine try
 * the line shapes in a fixed order where the first match ends the search, then notes a line that
 * changed nothing. That order runs from block starts, section words and position headers through a
 * waiting count, hoists and the truss and pipe forms to fixtures. The current position, section
 * flags, waiting count and measures stored per position carry over between calls, so lines must
 * arrive in the order of the text.
 */
#include "core/rider/rider_line_grammar.h"

#include <regex>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/rider/rider_items.h"
#include "core/rider/rider_line_forms.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_pipes_hoists.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_position_names.h"
#include "core/rider/rider_truss_runs.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {

const std::regex& SectionSizePattern() {
    static const std::regex pattern(R"((\d+(?:\.\d+)?)\s*[xX]\s*(\d+(?:\.\d+)?))");
    return pattern;
}

// Point and comma both serve as decimal mark, so "2,5" is one number while "2, 5" is two.
const std::regex& CoordinateNumberPattern() {
    static const std::regex pattern(R"([-+]?\d+(?:[\.,]\d+)?)");
    return pattern;
}

// Drops a count that stood alone on its line and waits for its text, so that it cannot attach
// itself to a line further down.
void ClearPending(RiderImportState& state) {
    state.pendingCountSet = false;
    state.pendingCount = 0;
}

// The position named in the text wins and the current one is the fallback; the result is still
// empty when neither gives a name.
std::string ResolveTarget(const RiderImportState& state, const std::string& text) {
    std::string target = ExtractTargetPosition(text);
    if (target.empty())
        target = NormalizePositionName(state.currentPosition);
    return target;
}

// Width and height (mm) of a "52x52" section in centimetres, 400 each when absent.
void ReadSection(const std::string& model, float& width, float& height) {
    // Both sides get their default before the search, so a missing section or a number that fails
    // to parse leaves a usable 400.
    width = 400.0f;
    height = 400.0f;
    std::smatch m;
    if (!std::regex_search(model, m, SectionSizePattern()))
        return;
    float value = 0.0f;
    // Centimetres to mm: "52x30" gives a width of 520 and a height of 300.
    if (TryParseFloat(m[1].str(), value))
        width = value * 10.0f;
    if (TryParseFloat(m[2].str(), value))
        height = value * 10.0f;
}

// A count from the rider, refused above the per-line limit with one WARN.
bool AcceptCount(const RiderImportState& state, int count) {
    // Only the upper bound is tested. A count of 0 passes, and the run loops then place nothing.
    if (count <= kMaxRiderItemsPerLine)
        return true;
    WarnRiderLine(state, "count " + std::to_string(count) + " above " + std::to_string(kMaxRiderItemsPerLine));
    return false;
}

bool AcceptRunLength(const RiderImportState& state, float lengthMm) {
    if (lengthMm <= kMaxRiderRunMm)
        return true;
    // The "500M" is fixed text, not derived from kMaxRiderRunMm, so the two have to be changed
    // together.
    WarnRiderLine(state, "run of " + FormatRunLengthLabel(lengthMm) + " above 500M");
    return false;
}

// The positions a count of runs goes to: LX1 ... LX<count> for "LX" (at most
// LX99), else the target `count` times.
std::vector<std::string> RunPositions(const RiderImportState& state, const std::string& target, int count) {
    std::vector<std::string> positions;
    if (target == "LX") {
        if (count > kMaxRiderLxExpansion) {
            WarnRiderLine(state, "LX" + std::to_string(count) + " above LX" + std::to_string(kMaxRiderLxExpansion) +
                                     ", bridges after LX" + std::to_string(kMaxRiderLxExpansion) + " left out");
            // Cut only after the warning, which needs the count as the rider gave it.
            count = kMaxRiderLxExpansion;
        }
        for (int i = 1; i <= count; ++i)
            positions.push_back("LX" + std::to_string(i));
    } else {
        // A negative count is raised to 0 first, since cast to size_t it would ask for a huge
        // list. Two runs for "BACKDROP" give that name twice.
        positions.assign(static_cast<std::size_t>(std::max(count, 0)), target);
    }
    return positions;
}

// A numbered LX position above LX99 adds nothing (one WARN per import).
bool RefuseLxAboveLimit(RiderImportState& state, const std::string& target) {
    if (!IsLxNumberName(target))
        return false;
    int n = 0;
    // The digits start after "LX". A number too big for an int fails to parse and so ends up
    // refused like any other above the limit.
    if (TryParseInt(std::string_view(target).substr(2), n) && n <= kMaxRiderLxExpansion)
        return false;
    // The flag silences only the repeated warning; the position is refused each time.
    if (!state.lxLimitLogged) {
        state.lxLimitLogged = true;
        WarnRiderLine(state, target + " above LX" + std::to_string(kMaxRiderLxExpansion));
    }
    return true;
}

// Without a margin an earlier one for the position stays in force; with one, the later value
// replaces it.
void SetMargin(RiderImportState& state, const std::string& position, const std::optional<float>& margin) {
    if (margin)
        state.positionMarginOverrides[position] = *margin;
}

// Makes `word` the current position for the lines that follow, and stores a bracket margin and
// coordinates from the whole line under its normalized name.
void ParseHeader(RiderImportState& state, const std::string& line, const std::string& word) {
    ClearPending(state);
    state.currentPosition = NormalizePositionName(word);
    // Both extractors cut what they read out of the string they are given, hence the copy.
    std::string copy = line;
    if (const auto margin = ExtractBracketLength(copy, state.unitSystem))
        state.positionMarginOverrides[state.currentPosition] = *margin;
    if (const auto coordinates = ExtractCoordinates(copy, state.unitSystem))
        state.positionCoordinates[state.currentPosition] = *coordinates;
    // Outside the rigging section a position header is enough to let fixture lines in. Inside it
    // the header only names where trusses go.
    if (!state.inRigging)
        state.itemsAccepted = true;
}

// Step 7: a truss or pipe line with a length.
void ParseRunLine(RiderImportState& state, const std::string& line, const std::smatch& m) {
    const bool pipe = ContainsPipeWord(line);
    int count = 0;
    float length = 0.0f;
    // Groups of P14: count, model text, length in metres, and whatever follows the length. "2
    // truss 52x52 12m for LX1" gives 2, "52x52", 12 and "LX1".
    if (!TryParseInt(m[1].str(), count) || !TryParseFloat(m[3].str(), length))
        return;
    // Metres to mm, so "12m" becomes 12000. The limit below and the run itself are in mm.
    length *= 1000.0f;
    if (!AcceptCount(state, count) || !AcceptRunLength(state, length))
        return;
    std::string model = Trim(m[2].str());
    TrussRunSpec run;
    run.lengthMm = length;
    ReadSection(model, run.widthMm, run.heightMm);
    std::string target;
    std::optional<float> margin;
    std::optional<PositionCoordinates> coordinates;
    if (m[4].matched) {
        target = Trim(m[4].str());
        margin = ExtractBracketLength(target, state.unitSystem);
        coordinates = ExtractCoordinates(target, state.unitSystem);
    } else {
        // Nothing follows the length, so the position may stand before it, as in "1 truss LX1 (2,
        // 6) 12m". The notes are cut from a copy because the text may turn out to be a plain
        // model, which then keeps its wording unless coordinates were found in it.
        std::string copy = model;
        margin = ExtractBracketLength(copy, state.unitSystem);
        const auto found = ExtractCoordinates(copy, state.unitSystem);
        if (MatchesWhole(RiderPatterns::Get().P5, copy)) {
            target = copy;
            coordinates = found;
            model.clear();
        } else if (found) {
            model = copy;
            coordinates = found;
        }
    }
    // A model that is nothing but a position word names the target even when the text after the
    // length gave another. The margin and coordinates read from that text stay.
    if (MatchesWhole(RiderPatterns::Get().P5, model)) {
        target = model;
        model.clear();
    }
    target = ResolveTarget(state, target);
    // Runs aimed at the floor are dropped here, before a margin is stored or anything is placed.
    if (target == "FLOOR" || RefuseLxAboveLimit(state, target))
        return;
    SetMargin(state, target, margin);
    run.typeText = model;
    for (const std::string& position : RunPositions(state, target, count)) {
        // Merged anew for each position, because LX1 and LX2 may have different stored coordinates
        // under the same coordinates from the line.
        const auto merged = MergePositionCoordinates(state.positionCoordinates, coordinates, position);
        if (pipe)
            PlacePipeRun(state, length, position, merged);
        else
            PlaceTrussRun(state, run, position, merged);
    }
}

// Pieces given by their length before the truss word ("4 x 3m truss for
// LX1"): one run of that many pieces laid end to end; "LX" gives each bridge
// up to the count one piece.
void ParsePieceRunLine(RiderImportState& state, const PieceRunLine& line) {
    // A run needs at least one piece with a positive length; otherwise the line ends here without
    // a warning.
    if (line.count < 1 || line.lengthMm <= 0.0f)
        return;
    // The limit applies to all the pieces together: 4 pieces of 3000 are tested as 12000. The
    // count comes first, so a line refused for its count gets no second warning for its length.
    if (!AcceptCount(state, line.count) || !AcceptRunLength(state, line.lengthMm * static_cast<float>(line.count)))
        return;
    std::string target = line.target;
    const std::optional<float> margin = ExtractBracketLength(target, state.unitSystem);
    const std::optional<PositionCoordinates> coordinates = ExtractCoordinates(target, state.unitSystem);
    target = ResolveTarget(state, target);
    if (target == "FLOOR" || RefuseLxAboveLimit(state, target))
        return;
    SetMargin(state, target, margin);
    TrussRunSpec run;
    run.typeText = line.description;
    run.continueRow = true;
    ReadSection(line.description, run.widthMm, run.heightMm);
    // For a bare "LX" the count means bridges: "4 x 3m truss for LX" gives LX1 to LX4 one 3000
    // piece each. For "LX1" the same line gives a single run of 12000 made of four pieces.
    const bool everyBridge = target == "LX";
    const int pieces = everyBridge ? 1 : line.count;
    run.pieceLengths.assign(static_cast<std::size_t>(pieces), line.lengthMm);
    run.lengthMm = line.lengthMm * static_cast<float>(pieces);
    const std::vector<std::string> positions =
        everyBridge ? RunPositions(state, target, line.count) : std::vector<std::string>{target};
    for (const std::string& position : positions) {
        const auto merged = MergePositionCoordinates(state.positionCoordinates, coordinates, position);
        if (line.pipe)
            PlacePipeRun(state, run.lengthMm, position, merged);
        else
            PlaceTrussRun(state, run, position, merged);
    }
}

// Step 8: a truss or pipe line without a length (pipes and backdrop trusses).
void ParseLengthlessLine(RiderImportState& state, const std::string& line, const std::smatch& m) {
    const bool pipe = ContainsPipeWord(line);
    int count = 0;
    if (!TryParseInt(m[1].str(), count) || !AcceptCount(state, count))
        return;
    std::string model = Trim(m[2].str());
    std::string target = state.currentPosition;
    std::optional<float> margin;
    std::optional<PositionCoordinates> coordinates;
    std::smatch forMatch;
    std::string name;
    std::string note;
    // Cuts the margin and the coordinates out of `target`, so that only the name is left for
    // ResolveTarget.
    const auto takeNotes = [&] {
        margin = ExtractBracketLength(target, state.unitSystem);
        coordinates = ExtractCoordinates(target, state.unitSystem);
    };
    // The sources for the target run from the most explicit to the least: text after "for", a
    // "for" left in the model, a position at the model's end, a model that is only a position. If
    // none applies, the current position stays.
    if (m[3].matched) {
        target = Trim(m[3].str());
        takeNotes();
    } else if (std::regex_search(model, forMatch, RiderPatterns::Get().P8)) {
        // Reached when "for" directly follows the truss or pipe word. In "1 pipe for LX1" the
        // blank before "for" is already used up, so P13 leaves "for LX1" in the model and the
        // model ends up empty here.
        target = Trim(forMatch[1].str());
        model = Trim(forMatch.prefix().str());
        takeNotes();
    } else if (SplitTrailingPosition(model, name, note)) {
        target = note.empty() ? name : name + " " + note;
        takeNotes();
    } else if (MatchesWhole(RiderPatterns::Get().P5, model)) {
        target = model;
        model.clear();
    }
    target = ResolveTarget(state, target);
    // A truss without a length is kept only for the backdrop, which can borrow one below. Pipes go
    // on with the fixed measures passed to PlaceDefaultPipeRun.
    if ((!pipe && target != "BACKDROP") || RefuseLxAboveLimit(state, target))
        return;
    SetMargin(state, target, margin);
    if (pipe) {
        for (const std::string& position : RunPositions(state, target, count))
            PlaceDefaultPipeRun(state, 14000.0f, 50.0f, 1000.0f, position,
                                MergePositionCoordinates(state.positionCoordinates, coordinates, position));
        return;
    }
    float width = 400.0f;
    float height = 400.0f;
    ReadSection(model, width, height);
    // The backdrop takes the length of the last LX or screen row, or 12000 when none has been
    // recorded yet, so it depends on the lines before it.
    const float runLength = state.lastLxOrScreenLength.value_or(12000.0f);
    const float y = RunDepth(state, coordinates, target);
    const float z = RunHeight(state, coordinates, target);
    const std::vector<float> pieces = SplitTrussSymmetric(runLength);
    float total = 0.0f;
    for (float p : pieces)
        total += p;
    // A given x is the start of the row, not its centre. Without one the row is centred on 0:
    // pieces adding up to 12000 start at -6000.
    const float startX = coordinates && coordinates->hasX ? coordinates->x : -total / 2.0f;
    for (int repetition = 0; repetition < count; ++repetition) {
        float x = startX;
        for (float p : pieces) {
            Truss truss;
            truss.uuid = GenerateRandomUuid();
            truss.layer = (state.layerByType ? "truss " : "pos ") + target;
            truss.lengthMm = p;
            truss.widthMm = width;
            truss.heightMm = height;
            truss.positionName = target;
            truss.transform.o = {x, y, z};
            const std::string label = FormatRunLengthLabel(p);
            truss.name = model.empty() ? "TRUSS " + label : "TRUSS " + model + " " + label;
            // The name stands in for a missing model text, so the model is not normalized from an
            // empty string.
            truss.model = NormalizeTrussName(model.empty() ? truss.name : model);
            TypeTrussFromDictionary(state.trussLookups, truss, BuildTrussLookupCandidates(model, truss.name),
                                    TrussPieceRules::Backdrop);
            AddImportedTruss(state, std::move(truss));
            // The truss was moved away above, so the step to the next piece uses `p` and not the
            // truss's own length.
            x += p;
        }
    }
}

// Step 9: a line that mentions a truss or pipe with a length.
void ParseMentionedLine(RiderImportState& state, const std::string& line, std::string_view metres) {
    const bool pipe = ContainsPipeWord(line);
    float length = 0.0f;
    if (!TryParseFloat(std::string(metres), length))
        return;
    length *= 1000.0f;
    if (!AcceptRunLength(state, length))
        return;
    // The notes are cut from a copy, because the whole line is searched again for a position word
    // further down.
    std::string copy = line;
    const auto margin = ExtractBracketLength(copy, state.unitSystem);
    const auto lineCoordinates = ExtractCoordinates(copy, state.unitSystem);
    std::string target = state.currentPosition;
    // The result is dropped on purpose: the call is made to take a bracket out of the position's
    // name.
    ExtractBracketLength(target, state.unitSystem);
    std::optional<PositionCoordinates> coordinates = ExtractCoordinates(target, state.unitSystem);
    std::smatch word;
    // P2 is not tied to the line's start or end, so the leftmost position word anywhere in the
    // line replaces the current position.
    if (std::regex_search(line, word, RiderPatterns::Get().P2))
        target = ExtractTargetPosition(word[1].str());
    if (target.empty())
        target = NormalizePositionName(state.currentPosition);
    SetMargin(state, target, margin);
    // Coordinates written in the current position's name come first, then those stored for the
    // target. The line's own are laid over either, axis by axis.
    if (!coordinates) {
        if (const auto it = state.positionCoordinates.find(target); it != state.positionCoordinates.end())
            coordinates = it->second;
    }
    if (lineCoordinates)
        coordinates = OverlayCoordinates(coordinates, *lineCoordinates);
    if (target == "FLOOR" || RefuseLxAboveLimit(state, target))
        return;
    const float y = RunDepth(state, coordinates, target);
    const float z = RunHeight(state, coordinates, target);
    if (pipe) {
        PlacePipeRun(state, length, target, coordinates);
        return;
    }
    const std::vector<float> pieces = SplitTrussSymmetric(length);
    float total = 0.0f;
    for (float p : pieces)
        total += p;
    float x = coordinates && coordinates->hasX ? coordinates->x : -total / 2.0f;
    const bool lx = IsLxNumberName(target);
    for (float p : pieces) {
        Truss truss;
        truss.uuid = GenerateRandomUuid();
        // With no target there is no name to put after the prefix, so the truss goes to the
        // current layer.
        truss.layer = target.empty() ? state.currentLayer : (state.layerByType ? "truss " : "pos ") + target;
        truss.lengthMm = p;
        truss.widthMm = 400.0f;
        truss.heightMm = 400.0f;
        truss.positionName = target;
        truss.transform.o = {x, y, z};
        truss.name = "TRUSS " + FormatRunLengthLabel(p);
        truss.model = NormalizeTrussName(truss.name);
        TypeTrussFromDictionary(state.trussLookups, truss, BuildTrussLookupCandidates(truss.model, truss.name),
                                TrussPieceRules::Mentioned);
        AddImportedTruss(state, std::move(truss));
        // Remembered for later lines that give no measures of their own. Being set inside the
        // loop, the values stay untouched when the split yields no pieces.
        if (lx) {
            state.lastLxDepth = y;
            state.lastLxHeight = z;
        }
        if (lx || target == "SCREEN") {
            state.lastLxOrScreenDepth = y;
            state.lastLxOrScreenHeight = z;
            // The whole row and not this piece: ParseLengthlessLine reads it as the length of a
            // backdrop.
            state.lastLxOrScreenLength = total;
        }
        x += p;
    }
}

void ParseFixtureLine(RiderImportState& state, const std::string& line) {
    // Covers a rider that opens straight with items such as "12 Spot", before any heading or
    // position header.
    const bool implicit = !state.sectionSeen && !state.itemsAccepted && !state.inControl && !state.inRigging;
    if (!implicit && !state.itemsAccepted)
        return;
    std::string_view count;
    std::string_view text;
    // The digit test is cheap and comes first, so a line without a leading count skips the fuller
    // matching.
    const bool itemLine = MayBeCountLine(line) && MatchCountAndText(line, count, text);
    if (!itemLine && !(MayBeCountLine(line) && MatchCountOnly(line, count)))
        return;
    // The first such item opens the text to fixtures, so the next one passes as accepted and no
    // longer as implicit.
    if (implicit)
        state.itemsAccepted = true;
    if (state.currentPosition.empty())
        state.currentPosition = "FLOOR";
    int number = 0;
    if (!TryParseInt(count, number) || !AcceptCount(state, number))
        return;
    if (itemLine) {
        BuildFixtureLine(state, number, Trim(std::string(text)));
    } else {
        // The count stood alone, so the next line is its description: "12" followed by "Spot"
        // builds 12 of "Spot".
        state.pendingCount = number;
        state.pendingCountSet = true;
    }
}

// Moves the section flags when the line is a heading and returns whether it was one. The current
// inControl goes into the reading, so the same words can be judged differently inside a control
// section.
bool ParseSectionLine(RiderImportState& state, const std::string& line) {
    const SectionHeading heading = ReadSectionHeading(line, state.inControl);
    switch (heading.kind) {
    case SectionHeading::None:
        return false;
    case SectionHeading::Other:
        state.itemsAccepted = false;
        state.inRigging = false;
        state.inControl = heading.control;
        break;
    case SectionHeading::Rigging:
        state.itemsAccepted = false;
        state.inRigging = true;
        state.inControl = false;
        // The filter writes trusses without a position of their own under
        // "RIGGING": they belong to no earlier block. Nor do they hang on
        // the floor, which would drop them.
        if (state.filteredText || state.currentPosition == "FLOOR")
            state.currentPosition.clear();
        break;
    case SectionHeading::Lighting:
        state.itemsAccepted = true;
        state.inRigging = false;
        break;
    }
    // From the first heading on, fixtures are no longer accepted implicitly; a section or a
    // position header must allow them.
    state.sectionSeen = true;
    return true;
}

// What the line built or changed, to tell a line that made nothing.
struct LineEffect {
    std::size_t trusses, fixtures, hoists, screens, pipes, objects;
    bool pending;
    std::string position;

    // Sizes are compared, not contents. A header that repeats the current position changes none of
    // them, which is why ParseLine also sets lineHandled.
    explicit LineEffect(const RiderImportState& s)
        : trusses(s.newTrussUuids.size()), fixtures(s.newFixtureUuids.size()), hoists(s.hoistRequests.size()),
          screens(s.screenRequests.size()), pipes(s.pipeSpans.size()), objects(s.scene.sceneObjects.size()),
          pending(s.pendingCountSet), position(s.currentPosition) {}
    // The defaulted comparison takes in every member, so a new one counts by itself once the
    // constructor fills it.
    bool operator==(const LineEffect&) const = default;
};

// The line was taken for fixtures, had the section allowed it.
bool LooksLikeItemLine(const std::string& line) {
    std::string_view count;
    std::string_view text;
    return MayBeCountLine(line) && (MatchCountAndText(line, count, text) || MatchCountOnly(line, count));
}

// Declared early because ParseRiderLine, which has to sit outside the unnamed namespace, calls it
// before its definition.
void ParseLine(RiderImportState& state, const std::string& rawLine);

}  // namespace

// The plain searches spare the regex on lines that hold neither word; P10 then insists on a whole
// word, so "pipeline" does not count.
bool ContainsPipeWord(const std::string& line) {
    return (ContainsNoCase(line, "pipe") || ContainsNoCase(line, "vara")) &&
           std::regex_search(line, RiderPatterns::Get().P10);
}

// Reads the first pair of round brackets. `text` loses the bracket only when a number was found in
// it, so "LX1 (2, 6)" becomes "LX1" while "LX1 (black)" stays whole.
std::optional<PositionCoordinates> ExtractCoordinates(std::string& text, UnitSystem unitSystem) {
    const auto open = text.find('(');
    if (open == std::string::npos)
        return std::nullopt;
    const auto close = text.find(')', open + 1);
    if (close == std::string::npos || close == open + 1)
        return std::nullopt;
    const std::string inner = text.substr(open + 1, close - open - 1);
    std::vector<float> numbers;
    // Stops at three numbers; what follows them in the bracket is ignored.
    for (auto it = std::sregex_iterator(inner.begin(), inner.end(), CoordinateNumberPattern());
         it != std::sregex_iterator() && numbers.size() < 3; ++it) {
        std::string number = it->str();
        std::replace(number.begin(), number.end(), ',', '.');
        float value = 0.0f;
        if (TryParseFloat(number, value))
            numbers.push_back(static_cast<float>(DisplayLengthToMm(value, unitSystem)));
    }
    if (numbers.empty())
        return std::nullopt;
    text = Trim(text.substr(0, open) + text.substr(close + 1));
    PositionCoordinates c;
    // How many numbers there are decides the axes: one is y, two are y and z, three are x, y and
    // z. The has-flags keep an axis left out apart from one given as 0.
    if (numbers.size() == 1) {
        c.hasY = true;
        c.y = numbers[0];
    } else if (numbers.size() == 2) {
        c.hasY = c.hasZ = true;
        c.y = numbers[0];
        c.z = numbers[1];
    } else {
        c.hasX = c.hasY = c.hasZ = true;
        c.x = numbers[0];
        c.y = numbers[1];
        c.z = numbers[2];
    }
    return c;
}

// Reads the first square bracket as one length, with comma or point as decimal mark, and cuts it
// from `text`. When nothing valid is found the text stays as it was.
std::optional<float> ExtractBracketLength(std::string& text, UnitSystem unitSystem) {
    const auto open = text.find('[');
    if (open == std::string::npos)
        return std::nullopt;
    const auto close = text.find(']', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    std::string inner = Trim(text.substr(open + 1, close - open - 1));
    std::replace(inner.begin(), inner.end(), ',', '.');
    float value = 0.0f;
    // Written as a negation so that NaN is refused along with negative values; 0 is a valid
    // length.
    if (inner.empty() || !TryParseFloat(inner, value) || !(value >= 0.0f))
        return std::nullopt;
    text = Trim(text.substr(0, open) + text.substr(close + 1));
    return static_cast<float>(DisplayLengthToMm(value, unitSystem));
}

// Lays the line's coordinates over those stored for the position. The result is empty only when
// neither exists, which lets callers fall back to their own defaults.
std::optional<PositionCoordinates>
MergePositionCoordinates(const std::unordered_map<std::string, PositionCoordinates>& stored,
                         const std::optional<PositionCoordinates>& line, const std::string& position) {
    std::optional<PositionCoordinates> result;
    if (const auto it = stored.find(position); it != stored.end())
        result = it->second;
    if (!line)
        return result;
    return OverlayCoordinates(result, *line);
}

PositionCoordinates OverlayCoordinates(const std::optional<PositionCoordinates>& base,
                                       const PositionCoordinates& line) {
    // Axes the line leaves out survive: a base of y 2000 and z 6000 under a line with only y 3000
    // gives y 3000 and z 6000.
    PositionCoordinates merged = base.value_or(PositionCoordinates{});
    if (line.hasX) {
        merged.hasX = true;
        merged.x = line.x;
    }
    if (line.hasY) {
        merged.hasY = true;
        merged.y = line.y;
    }
    if (line.hasZ) {
        merged.hasZ = true;
        merged.z = line.z;
    }
    return merged;
}

void ParseRiderLine(RiderImportState& state, const std::string& rawLine) {
    // Must be taken before ParseLine runs, as it is the only record of what the state held.
    const LineEffect before(state);
    // The flag lives in the state, so a value left by the line before would hide a line that did
    // nothing.
    state.lineHandled = false;
    ParseLine(state, rawLine);
    if (state.lineHandled || !(LineEffect(state) == before))
        return;
    std::string line = RemoveStarredNotes(WithoutCountMultiplier(rawLine));
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (Trim(line).empty())
        return;
    // Tells an item the current section shut out from a line whose form was not recognised; the
    // two are noted separately.
    const bool sectionRefused = !state.itemsAccepted && (state.sectionSeen || state.inControl || state.inRigging);
    if (sectionRefused && LooksLikeItemLine(line))
        state.lineNotes.SkippedBySection();
    else
        state.lineNotes.NotUnderstood(state.filteredText ? 0 : state.lineNumber, line);
}

namespace {

void ParseLine(RiderImportState& state, const std::string& rawLine) {
    std::string line;
    line.reserve(rawLine.size());
    // Carriage returns go first, so that a line holding nothing else counts as empty and ends a
    // block.
    for (char c : rawLine) {
        if (c != '\r')
            line += c;
    }
    // Comes before the regexes, because their cost, and in some libraries their recursion depth,
    // grows with the length of the line.
    CutRiderLine(line);
    line = WithoutCountMultiplier(RemoveStarredNotes(line));
    // Read before the next statement overwrites it: it tells whether the line before this one was
    // empty.
    const bool blockStart = state.atBlockStart;
    state.atBlockStart = line.empty();
    if (line.empty()) {
        ClearPending(state);
        return;
    }
    const RiderPatterns& patterns = RiderPatterns::Get();
    // The filter starts every block with its position's name, which need not
    // be one of the header words ("DE TELóN"): take it as the header.
    if (state.filteredText && blockStart && line != "RIGGING") {
        ParseHeader(state, line, line);
        state.lineHandled = true;
        return;
    }
    if (ParseSectionLine(state, line)) {
        ClearPending(state);
        state.lineHandled = true;
        return;
    }
    std::smatch m;
    // P4 takes a position word with optional bracket notes, such as "LX1 (2, 6)". P3 allows
    // further words but needs a closing colon, as in "Floor package:". In both, group 1 is the
    // position word.
    if (MayBeHeader(line) && (std::regex_match(line, m, patterns.P4) || std::regex_match(line, m, patterns.P3))) {
        ParseHeader(state, line, m[1].str());
        state.lineHandled = true;
        return;
    }
    // Tested after headings and headers, which discard the count, but before hoists and trusses,
    // so the whole line becomes the description whatever words it holds.
    if (state.pendingCountSet && state.itemsAccepted) {
        // Copied out first, since ClearPending sets it to 0.
        const int count = state.pendingCount;
        ClearPending(state);
        BuildFixtureLine(state, count, Trim(line));
        state.lineHandled = true;
        return;
    }
    // Hoists go before trusses, so a line accepted here is not also built as a truss it may
    // mention.
    if (auto hoist = ParseHoistLine(line, state.currentPosition)) {
        if (AcceptCount(state, hoist->count))
            state.hoistRequests.push_back(std::move(*hoist));
        return;
    }
    if (MayNameTrussOrPipe(line)) {
        // The forms run from strict to loose and the order matters: P13 also fits lines with a
        // length, hence the P9 test beside it. The last form needs no count, so "truss 12m for
        // LX1" ends up there.
        if (PieceRunLine pieces; ReadPieceRunLine(line, pieces)) {
            ParsePieceRunLine(state, pieces);
            return;
        }
        if (std::regex_match(line, m, patterns.P14)) {
            ParseRunLine(state, line, m);
            return;
        }
        if (std::regex_match(line, m, patterns.P13) && !std::regex_search(line, patterns.P9)) {
            ParseLengthlessLine(state, line, m);
            return;
        }
        if (std::string_view metres; FindMentionedRunLength(line, metres)) {
            ParseMentionedLine(state, line, metres);
            return;
        }
    }
    // A hoist line that names no weight or the floor makes no fixtures.
    if (LooksLikeHoistLine(line))
        return;
    ParseFixtureLine(state, line);
}

}  // namespace
}  // namespace rider
