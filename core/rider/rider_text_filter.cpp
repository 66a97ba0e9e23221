/*
 * Rewrites a rider's free text as a regular list: blocks of "count name" lines under their hang
 * positions, then a RIGGING block of motors and trusses. FilterRiderText makes one RiderTextFilter
 * per call; Run feeds it the text line by line, and HandleLine tries its rules in a fixed order
 * until one settles the line. The rules share the current position, the open section, a waiting
 * count and an open table, so what a line means depends on the lines above it. They collect
 * fixtures, truss lines and motors, and Assemble writes these out at the end, when the LX
 * positions that motors are shared over are known.
 */
#include "core/rider/rider_text_filter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/rider/rider_importer.h"
#include "core/rider/rider_line_forms.h"
#include "core/rider/rider_patterns.h"
#include "core/rider/rider_position_names.h"
#include "core/rider/rider_table_rows.h"

namespace rider {

namespace {

// Cheap tests that a line must pass before a pattern can match it; they
// only spare the regular expressions work and never decide on their own.
bool MayBeTrussLine(const std::string& line) {
    return ContainsNoCase(line, "truss") || ContainsNoCase(line, "pipe") || ContainsNoCase(line, "vara");
}

bool MayBeHoistLine(const std::string& line) { return ContainsNoCase(line, "motor") || ContainsNoCase(line, "hoist"); }

std::string Decimal(long long value) { return std::to_string(value); }

// The working state of one FilterText call.
class RiderTextFilter {
public:
    // Meant for one call per object: the collected items and the section state are not reset at
    // the start. `cutLines` is added to, so the caller sets it to zero first.
    std::string Run(const std::string& text, std::size_t& cutLines);
    const RiderLineNotes& Notes() const { return notes_; }

private:
    // What became of a line.
    // Ignored: a line no section reads (contact details), counted nowhere.
    enum class Fate { Taken, Skipped, NotUnderstood, Ignored };

    Fate HandleLine(std::string line);
    Fate HandleTableRow(const RiderTableRow& row);
    bool HandleRiggingLine(const std::string& line);
    bool HandlePieceRun(const std::string& line);
    bool HandleSectionWords(const std::string& line);
    bool HandleScreen(const std::string& line);
    void HandleHeader(const std::string& line, const std::string& word);
    bool HandleForPosition(int count, const std::string& text);
    bool HandleTrussWithLength(const std::string& line);
    bool HandleTrussWithoutLength(const std::string& line);
    bool HandleShortTruss(const std::string& line);
    bool HandleFixture(const std::string& line);
    void AddFixtureItems(int defaultCount, const std::string& text);
    void AddFixtureItemsAt(const std::string& position, int defaultCount, const std::string& text);
    void TakeNotesFrom(const std::string& text);
    void ApplyNoteFallback(const std::string& target);
    void EmitTrussLine(const std::string& position);
    void NoteLxPosition(const std::string& position);
    void EmitMotorLine(int count, float capacity, const std::string& position);
    std::string Assemble();

    // The count itself stays behind; it has a meaning only while pendingSet_ is true.
    void ClearPending() { pendingSet_ = false; }
    // Under a heading of a section that the scene takes nothing from (sound,
    // video, control, backline): its prose is no rider line left unread.
    bool InIgnoredSection() const { return sectionSeen_ && !lighting_ && !rigging_; }

    const RiderPatterns& p_ = RiderPatterns::Get();

    // The name given by the latest position heading, "FLOOR" once a fixture line came without one,
    // or empty. Lines that name no position of their own fall back on it.
    std::string currentPosition_;
    bool sectionSeen_ = false;
    bool lighting_ = false;
    bool rigging_ = false;
    // Passed to ReadSectionHeading with each line, so that the section already open can have a say
    // in how the next heading is read.
    bool control_ = false;
    bool pendingSet_ = false;
    int pendingCount_ = 0;

    // Finished "count name" lines by position. The map sorts by name, so positionOrder_ keeps the
    // order in which the positions got their first item.
    std::map<std::string, std::vector<std::string>> items_;
    std::vector<std::string> positionOrder_;
    // Notes from position headings, with their brackets, under the canonical position name. Truss
    // lines without a note of their own borrow them, and Assemble prints them beside the position.
    std::map<std::string, std::string> parenNotes_;
    std::map<std::string, std::string> bracketNotes_;
    std::vector<std::string> trussLines_;
    // LX positions in the order the truss lines first named them, without repeats; motors for
    // plain "LX" are shared over these.
    std::vector<std::string> lxPositions_;
    // Motors wait here until Assemble, because a rider may list them before the trusses they lift.
    // motorLines_ is filled only then.
    std::vector<HoistRequest> motors_;
    std::vector<std::string> motorLines_;

    // The truss or pipe line being handled.
    std::string kind_;
    // Filled by HandleTrussWithLength and read by EmitTrussLine, which may run many times for one
    // line. They outlive the line, so a rule has to set or clear each one it uses.
    std::string description_;
    std::string lengthText_;
    std::string parenNote_;
    std::string bracketNote_;
    // Set by a rule that takes a line but makes nothing of it.
    bool dropped_ = false;
    // The columns of the table being read, from its header row.
    std::optional<RiderTableColumns> table_;
    // A line was taken by a rule: lines that make nothing are counted from
    // here on.
    bool contentSeen_ = false;

    RiderLineNotes notes_;
};

std::string RiderTextFilter::Run(const std::string& text, std::size_t& cutLines) {
    // The lines before the first one taken (the rider's title block) are no
    // equipment left unread, unless nothing is taken at all.
    constexpr std::size_t kTitleLines = 6;
    std::vector<std::pair<int, std::string>> title;
    std::size_t start = 0;
    int number = 0;
    // `<=` lets a text that ends in a line break have one last empty line; after it `start` is
    // past the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        std::string line = text.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (CutRiderLine(line))
            ++cutLines;
        // HandleLine takes `line` away and works on a changed copy, while the notes should show
        // the line as the rider has it.
        std::string shown = line;
        // Has to be cleared for each line, or one dropped line would have all later ones reported
        // as well.
        dropped_ = false;
        const Fate fate = HandleLine(std::move(line));
        if (fate == Fate::Skipped) {
            notes_.SkippedBySection();
        } else if ((fate == Fate::NotUnderstood || dropped_) && !InIgnoredSection()) {
            // Up to six unread lines wait in `title`. If a line is then taken, they are forgotten;
            // a seventh unread line, or a dropped one, reports them all with their own line
            // numbers.
            if (!contentSeen_ && !dropped_ && title.size() < kTitleLines) {
                title.emplace_back(number, shown);
            } else {
                // More lines of prose than a title has: they were read
                // as the rider's lines all along.
                for (const auto& [titleNumber, titleLine] : title)
                    notes_.NotUnderstood(titleNumber, titleLine);
                title.clear();
                contentSeen_ = true;
                notes_.NotUnderstood(number, shown);
            }
        }
        // Blank lines come back as Taken too, but they must not end the title block.
        if (fate == Fate::Taken && !Trim(shown).empty() && !dropped_) {
            contentSeen_ = true;
            title.clear();
        }
        start = end + 1;
    }
    for (const auto& [titleNumber, titleLine] : title)
        notes_.NotUnderstood(titleNumber, titleLine);
    return Assemble();
}

// The order of the rules matters: section headings close a table, table rows go before free text,
// headings before items, and rigging and screens before fixtures, because a fixture rule would
// accept many of those lines as "count name".
RiderTextFilter::Fate RiderTextFilter::HandleLine(std::string line) {
    line = WithoutCountMultiplier(RemoveStarredNotes(line));
    if (line.empty()) {
        // A blank line parts a lone count from whatever follows it. An open table is left as it
        // is, so blank lines between its rows do no harm.
        ClearPending();
        return Fate::Taken;
    }
    if (HandleSectionWords(line)) {
        table_.reset();
        return Fate::Taken;
    }
    // Leaves an open table and a waiting count untouched, so a contact line in the middle of a
    // list does not break it.
    if (IsContactLine(line))
        return Fate::Ignored;
    // The first line that is no row closes the table and then goes through the rules below like
    // free text.
    if (table_) {
        if (std::optional<RiderTableRow> row = ReadRiderTableRow(*table_, line))
            return HandleTableRow(*row);
        table_.reset();
    } else if ((table_ = ReadRiderTableHeader(line))) {
        return Fate::Taken;
    }

    std::smatch m;
    if (MayBeHeader(line) && (MatchesWhole(p_.P4, line, m) || MatchesWhole(p_.P3, line, m))) {
        HandleHeader(line, m.str(1));
        return Fate::Taken;
    }
    if (std::string word; ReadPositionHeading(line, word)) {
        HandleHeader(line, word);
        return Fate::Taken;
    }
    // The line above held only a count, so this whole line is its name: "12" followed by "Wash
    // beam" gives "12 Wash beam". Standing ahead of the rigging rules, it also takes names that
    // contain a rigging word.
    if (pendingSet_ && lighting_) {
        const std::string name = Trim(line);
        if (!name.empty())
            AddFixtureItems(pendingCount_, name);
        ClearPending();
        return Fate::Taken;
    }
    if (HandleRiggingLine(line))
        return Fate::Taken;
    // Reached by motor lines that HandleRiggingLine refused. Stopping here keeps HandleFixture
    // from making fixtures called "motores" of them.
    if (MayBeHoistLine(line) && LooksLikeHoistLine(line))
        return Fate::NotUnderstood;
    // Screens hang with the rig, whatever section lists them.
    if (HandleScreen(line))
        return Fate::Taken;
    // Before the first section heading, a rider is read as if it were a lighting list.
    if (lighting_ || !sectionSeen_)
        return HandleFixture(line) ? Fate::Taken : Fate::NotUnderstood;
    // An item line under a section that is not read for fixtures.
    std::string_view count;
    std::string_view text;
    // Counted items of another section are merely tallied as skipped. Other text is not
    // understood, which Run reports under a rigging heading but not in a section the scene
    // ignores.
    if (MayBeCountLine(line) && (MatchCountAndText(line, count, text) || MatchCountOnly(line, count)))
        return Fate::Skipped;
    return Fate::NotUnderstood;
}

// Runs from the most specific form to the loosest: HandleShortTruss searches anywhere in the line
// and would take lines meant for the others. True also covers lines that a rule dropped.
bool RiderTextFilter::HandleRiggingLine(const std::string& line) {
    if (MayBeTrussLine(line)) {
        if (HandlePieceRun(line))
            return true;
        if (HandleTrussWithLength(line))
            return true;
        if (HandleTrussWithoutLength(line))
            return true;
        if (HandleShortTruss(line))
            return true;
    }
    if (MayBeHoistLine(line)) {
        if (std::optional<HoistRequest> motor = ParseHoistLine(line, currentPosition_)) {
            motors_.push_back(std::move(*motor));
            return true;
        }
    }
    return false;
}

RiderTextFilter::Fate RiderTextFilter::HandleTableRow(const RiderTableRow& row) {
    const std::string equipment = WithoutLeadingMultiplier(Trim(row.equipment));
    std::vector<std::string> positions = SplitRiderPositionCell(row.position);
    // An empty cell still needs one share; the empty name stands for the current position below.
    if (positions.empty())
        positions.push_back(std::string());
    const std::vector<int> shares = ShareRiderCount(row.count, static_cast<int>(positions.size()));
    // Here the word test alone decides whether the row is rigging or a fixture. Rigging rows are
    // read in whatever section they stand, fixture rows only in a lighting list or before any
    // section.
    const bool rigging = MayBeTrussLine(equipment) || MayBeHoistLine(equipment);
    if (!rigging && sectionSeen_ && !lighting_)
        return Fate::Skipped;
    if (!rigging && !sectionSeen_)
        lighting_ = true;
    bool made = false;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Happens when there are more positions than pieces, or when the quantity is 0; a row with
        // quantity 0 makes nothing and ends as not understood.
        if (shares[i] <= 0)
            continue;
        const std::string& cell = positions[i];
        if (rigging) {
            // The row is put back into free-text form ("2 truss 12m for LX1") so that the same
            // rules read it. The call stands before `|| made` on purpose: the other way round, the
            // positions after the first success would never be handled.
            made =
                HandleRiggingLine(Decimal(shares[i]) + " " + equipment + (cell.empty() ? "" : " for " + cell)) || made;
            continue;
        }
        // The cell applies to this row alone; currentPosition_ does not change, so the next row
        // without a position still gets the one from the heading.
        std::string position = cell.empty() ? currentPosition_ : NormalizePositionName(cell);
        if (position.empty() || IsFloorPositionText(cell))
            position = "FLOOR";
        AddFixtureItemsAt(position, shares[i], equipment);
        made = true;
    }
    return made ? Fate::Taken : Fate::NotUnderstood;
}

bool RiderTextFilter::HandlePieceRun(const std::string& line) {
    PieceRunLine run;
    if (!ReadPieceRunLine(line, run))
        return false;
    // `return dropped_ = true` sets the flag and returns true in one go: no other rule tries the
    // line, yet Run reports it because nothing came of it. The truss rules below use the same
    // form.
    if (run.count < 1 || run.lengthMm <= 0.0f)
        return dropped_ = true;
    // The line's own target goes before the position of the heading above it.
    std::string target = ExtractTargetPosition(run.target);
    if (target.empty())
        target = NormalizePositionName(currentPosition_);
    if (target == "FLOOR")
        return dropped_ = true;
    const int count = std::min(run.count, kMaxPiecesPerRiderLine);
    const std::string kind = run.pipe ? "PIPE" : "TRUSS";
    // Lengths come in millimetres here: 12500 is written as "12.5m".
    const std::string length = FormatMeters(run.lengthMm / 1000.0f) + "m";
    const auto emit = [&](int pieces, const std::string& position) {
        std::string piece = Decimal(pieces) + " x " + length + " " + kind;
        if (!run.description.empty())
            piece += " " + run.description;
        if (!position.empty())
            piece += " " + position;
        // One line carries the number of pieces ("4 x 2m TRUSS"), unlike EmitTrussLine, which
        // writes a line for each piece.
        trussLines_.push_back(std::move(piece));
        if (position.size() >= 2 && position.compare(0, 2, "LX") == 0)
            NoteLxPosition(position);
    };
    // Plain "LX" means one piece for each bridge: three pieces go to LX1, LX2 and LX3, and all
    // three are noted for the sharing of motors.
    if (target == "LX") {
        for (int i = 1; i <= count; ++i)
            emit(1, "LX" + Decimal(i));
    } else {
        emit(count, target);
    }
    return true;
}

bool RiderTextFilter::HandleScreen(const std::string& line) {
    int count = 0;
    std::string text;
    if (!ReadScreenLine(line, count, text))
        return false;
    // The position is fixed and currentPosition_ stays, so the fixtures after a screen line remain
    // where the heading put them.
    AddFixtureItemsAt("SCREEN", count, text);
    return true;
}

// Apart from the floor case, currentPosition_ outlives a change of section. A waiting count does
// not, since its name can no longer follow.
bool RiderTextFilter::HandleSectionWords(const std::string& line) {
    const SectionHeading heading = ReadSectionHeading(line, control_);
    switch (heading.kind) {
    case SectionHeading::None:
        return false;
    case SectionHeading::Other:
        lighting_ = false;
        rigging_ = false;
        control_ = heading.control;
        break;
    case SectionHeading::Rigging:
        lighting_ = false;
        rigging_ = true;
        control_ = false;
        // Trusses and motors never hang on the floor: under a rigging
        // heading, lines without a target of their own are no longer the
        // floor's (which would drop them).
        if (currentPosition_ == "FLOOR")
            currentPosition_.clear();
        break;
    case SectionHeading::Lighting:
        lighting_ = true;
        rigging_ = false;
        break;
    }
    sectionSeen_ = true;
    ClearPending();
    return true;
}

void RiderTextFilter::HandleHeader(const std::string& line, const std::string& word) {
    currentPosition_ = IsFloorPositionText(word) ? std::string("FLOOR") : NormalizePositionName(word);
    ClearPending();
    // "Front truss (LX1):" names its position in the parentheses: that is
    // no note of the position.
    const auto namesPosition = [&](const std::string& note) {
        // Takes off the two brackets, which FirstParenthesizedText guarantees to be there: "(LX1)"
        // is compared as "LX1".
        return NormalizePositionName(note.substr(1, note.size() - 2)) == currentPosition_;
    };
    if (std::optional<std::string> note = FirstParenthesizedText(line); note && !namesPosition(*note))
        parenNotes_[currentPosition_] = *note;
    if (std::optional<std::string> note = FirstBracketedText(line))
        bracketNotes_[currentPosition_] = *note;
    // Outside rigging, a position heading starts a fixture list again, even under a section that
    // is otherwise ignored. Under a rigging heading it merely sets where the next trusses and
    // motors hang.
    if (!rigging_)
        lighting_ = true;
}

// Reads items that name their own place, such as "Spot for LX2". If nothing stands before the
// position, the text is left to the caller, which files it under the current position.
bool RiderTextFilter::HandleForPosition(int count, const std::string& text) {
    std::string before;
    std::string position;
    if (!SplitForPosition(text, before, position) || before.empty())
        return false;
    AddFixtureItemsAt(position == "FLOOR" ? std::string("FLOOR") : position, count, before);
    return true;
}

void RiderTextFilter::TakeNotesFrom(const std::string& text) {
    if (std::optional<std::string> note = FirstParenthesizedText(text))
        parenNote_ = *note;
    if (std::optional<std::string> note = FirstBracketedText(text))
        bracketNote_ = *note;
}

// Has to run after TakeNotesFrom: only a note that is still empty is filled, so the line's own
// note wins over the heading's. The target is normalized first because the headings stored their
// notes under canonical names.
void RiderTextFilter::ApplyNoteFallback(const std::string& target) {
    const std::string key = NormalizePositionName(target);
    if (parenNote_.empty()) {
        auto it = parenNotes_.find(key);
        if (it != parenNotes_.end())
            parenNote_ = it->second;
    }
    if (bracketNote_.empty()) {
        auto it = bracketNotes_.find(key);
        if (it != bracketNotes_.end())
            bracketNote_ = it->second;
    }
}

bool RiderTextFilter::HandleTrussWithLength(const std::string& line) {
    std::smatch m;
    if (!MatchesWhole(p_.P14, line, m))
        return false;
    int count = 0;
    if (!TryParseInt(m.str(1), count) || count < 1)
        return dropped_ = true;
    // A line is written for each piece, so the cap bounds the output however large a number the
    // rider holds.
    count = std::min(count, kMaxPiecesPerRiderLine);
    kind_ = FindIn(p_.P10, line) ? "PIPE" : "TRUSS";
    description_ = Trim(m.str(2));
    float length = 0.0f;
    if (!TryParseFloat(m.str(3), length))
        return dropped_ = true;
    std::string target = currentPosition_;
    // Without this, a line that has no note would print the one of an earlier truss line.
    parenNote_.clear();
    bracketNote_.clear();
    // The target is sought in the phrase after the length first, then in the description as it
    // stands, then in the description without its notes. A description that turns out to be a
    // position is emptied, so the name is not written twice.
    if (m[4].matched) {
        target = m.str(4);
        TakeNotesFrom(target);
    } else if (MatchesWhole(p_.P5, description_)) {
        target = description_;
        description_.clear();
    } else {
        TakeNotesFrom(description_);
        const std::string bare = Trim(RemoveBracketedNotes(RemoveParenthesizedNotes(description_)));
        if (MatchesWhole(p_.P5, bare)) {
            target = bare;
            description_.clear();
        }
    }
    ApplyNoteFallback(target);
    target = ExtractTargetPosition(target);
    if (target.empty())
        target = NormalizePositionName(currentPosition_);
    if (target == "FLOOR")
        return dropped_ = true;
    lengthText_ = FormatMeters(length) + "m";
    // Three pieces for "LX" go to LX1, LX2 and LX3; three for "LX2" give the same line three
    // times.
    if (target == "LX") {
        for (int i = 1; i <= count; ++i)
            EmitTrussLine("LX" + Decimal(i));
    } else {
        for (int i = 0; i < count; ++i)
            EmitTrussLine(target);
    }
    return true;
}

bool RiderTextFilter::HandleTrussWithoutLength(const std::string& line) {
    std::smatch m;
    if (!MatchesWhole(p_.P13, line, m) || FindIn(p_.P9, line))
        return false;
    int count = 0;
    if (!TryParseInt(m.str(1), count) || count < 1)
        return dropped_ = true;
    count = std::min(count, kMaxPiecesPerRiderLine);
    kind_ = FindIn(p_.P10, line) ? "PIPE" : "TRUSS";
    description_ = Trim(m.str(2));
    std::string target = currentPosition_;
    parenNote_.clear();
    bracketNote_.clear();
    std::smatch forTarget;
    std::string name;
    std::string note;
    if (m[3].matched) {
        target = m.str(3);
        TakeNotesFrom(target);
    } else if (FindIn(p_.P8, description_, forTarget)) {
        // The target is copied before description_ is assigned: the match points into that string,
        // and changing it makes the match unusable.
        target = forTarget.str(1);
        description_ = Trim(forTarget.prefix().str());
    } else if (SplitTrailingPosition(description_, name, note)) {
        target = name;
        parenNote_ = note;
    } else if (MatchesWhole(p_.P5, description_)) {
        target = description_;
        description_.clear();
    }
    ApplyNoteFallback(target);
    target = ExtractTargetPosition(target);
    if (target.empty())
        target = NormalizePositionName(currentPosition_);
    // Without a length only pipes are kept, and trusses at the backdrop; anything else has too
    // little to draw from and is dropped.
    if (kind_ != "PIPE" && target != "BACKDROP")
        return dropped_ = true;
    std::string piece = "1 " + kind_;
    if (!description_.empty())
        piece += " " + description_;
    // A pipe that gives no length is written as 14 m, while a backdrop truss goes out without one.
    if (kind_ == "PIPE")
        piece += " 14m";
    if (!target.empty())
        piece += " " + target;
    if (!parenNote_.empty())
        piece += " " + parenNote_;
    if (!bracketNote_.empty())
        piece += " " + bracketNote_;
    for (int i = 0; i < count; ++i)
        trussLines_.push_back(piece);
    return true;
}

// The last resort for a truss line that has a length but not the form the other rules want. It
// reads no count and makes one piece.
bool RiderTextFilter::HandleShortTruss(const std::string& line) {
    std::smatch m;
    if (!FindIn(p_.P15, line, m))
        return false;
    const std::string kind = FindIn(p_.P10, line) ? "PIPE" : "TRUSS";
    float length = 0.0f;
    if (!TryParseFloat(m.str(1), length))
        return dropped_ = true;
    std::string target = NormalizePositionName(currentPosition_);
    std::smatch word;
    // A position word found in the line replaces the heading's, unless no canonical name comes out
    // of it.
    if (FindIn(p_.P2, line, word)) {
        target = ExtractTargetPosition(word.str(1));
        if (target.empty())
            target = NormalizePositionName(currentPosition_);
    }
    if (target == "FLOOR")
        return dropped_ = true;
    std::string piece = "1 " + kind + " " + FormatMeters(length) + "m";
    if (!target.empty())
        piece += " " + target;
    trussLines_.push_back(std::move(piece));
    if (target.rfind("LX", 0) == 0)
        NoteLxPosition(target);
    return true;
}

bool RiderTextFilter::HandleFixture(const std::string& line) {
    if (!MayBeCountLine(line))
        return false;
    std::smatch m;
    const bool item = MatchesWhole(p_.P1, line, m);
    if (!item && !MatchesWhole(p_.P11, line, m))
        return false;
    // Counted lines before any section heading start the fixture list, which also lets a lone
    // count wait for its name on the next line.
    if (!sectionSeen_ && !lighting_)
        lighting_ = true;
    // Stays set for the lines that follow, until a heading names another position or a rigging
    // heading clears it.
    if (currentPosition_.empty())
        currentPosition_ = "FLOOR";
    int count = 0;
    if (!TryParseInt(m.str(1), count))
        return false;
    if (item) {
        const std::string text = Trim(m.str(2));
        if (!HandleForPosition(count, text))
            AddFixtureItems(count, text);
    } else {
        pendingSet_ = true;
        pendingCount_ = count;
    }
    return true;
}

void RiderTextFilter::AddFixtureItems(int defaultCount, const std::string& text) {
    AddFixtureItemsAt(currentPosition_, defaultCount, text);
}

// Each part between "+" signs becomes an item; a count of its own replaces the line's. "4 Spot + 2
// Wash" arrives as 4 and "Spot + 2 Wash" and gives "4 Spot" and "2 Wash", while "6 Spot + Wash"
// gives six of both.
void RiderTextFilter::AddFixtureItemsAt(const std::string& position, int defaultCount, const std::string& text) {
    for (const std::string& part : SplitOnPlus(text)) {
        int count = defaultCount;
        std::string name = part;
        std::smatch m;
        if (MatchesWhole(p_.P1, part, m)) {
            if (!TryParseInt(m.str(1), count))
                count = defaultCount;
            name = Trim(m.str(2));
        }
        name = CleanFixtureName(WithoutLeadingMultiplier(WithoutCountMultiplier(name)));
        // Left out before items_ is touched, so a position without a usable item gets no block in
        // the output.
        if (name.empty())
            continue;
        std::vector<std::string>& list = items_[position];
        // Items are never removed, so a list is empty just once and the position enters the order
        // a single time.
        if (list.empty())
            positionOrder_.push_back(position);
        list.push_back(Decimal(count) + " " + name);
    }
}

void RiderTextFilter::NoteLxPosition(const std::string& position) {
    if (std::find(lxPositions_.begin(), lxPositions_.end(), position) == lxPositions_.end()) {
        lxPositions_.push_back(position);
    }
}

void RiderTextFilter::EmitTrussLine(const std::string& position) {
    std::string piece = "1 " + kind_;
    if (!description_.empty())
        piece += " " + description_;
    piece += " " + lengthText_;
    if (!position.empty())
        piece += " " + position;
    if (!parenNote_.empty())
        piece += " " + parenNote_;
    if (!bracketNote_.empty())
        piece += " " + bracketNote_;
    trussLines_.push_back(std::move(piece));
    if (position.size() >= 2 && position.compare(0, 2, "LX") == 0)
        NoteLxPosition(position);
}

void RiderTextFilter::EmitMotorLine(int count, float capacity, const std::string& position) {
    // Sharing a few motors over many bridges leaves some with none; those get no line.
    if (count <= 0)
        return;
    // Whole kilograms, halves away from zero; the classic form whatever the
    // locale.
    char buffer[64];
    // The largest float has 39 digits before the point, so the buffer cannot run out and the error
    // code needs no check.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(std::round(capacity)),
                                      std::chars_format::fixed, 0);
    const std::string kilograms(buffer, result.ptr);
    motorLines_.push_back(Decimal(count) + " MOTOR " + kilograms + "Kg PARA " + position);
}

// The number after the last blank of an LX position, 0 when there is none.
int LxOrderKey(const std::string& position) {
    const std::size_t blank = position.rfind(' ');
    int key = 0;
    if (blank == std::string::npos || !TryParseInt(position.substr(blank + 1), key))
        return 0;
    return key;
}

// Fixture blocks come first, parted by blank lines, then RIGGING with motors ahead of trusses. A
// heading under which no fixture was found is not written, and neither are its notes.
std::string RiderTextFilter::Assemble() {
    std::string out;
    for (const std::string& position : positionOrder_) {
        if (!out.empty())
            out += "\n\n";
        out += position;
        auto paren = parenNotes_.find(position);
        if (paren != parenNotes_.end() && !paren->second.empty())
            out += " " + paren->second;
        auto bracket = bracketNotes_.find(position);
        if (bracket != bracketNotes_.end() && !bracket->second.empty())
            out += " " + bracket->second;
        for (const std::string& item : items_[position])
            out += "\n" + item;
    }
    // The RIGGING heading appears only when it has something below it.
    if (trussLines_.empty() && motors_.empty())
        return out;

    std::vector<std::string> lx = lxPositions_;
    std::stable_sort(lx.begin(), lx.end(),
                     [](const std::string& a, const std::string& b) { return LxOrderKey(a) < LxOrderKey(b); });
    // Motors for "LX" need at least one bridge: without this the division below would be by zero.
    if (lx.empty())
        lx.push_back("LX1");
    for (const HoistRequest& motor : motors_) {
        if (motor.position == "LX") {
            const int n = static_cast<int>(lx.size());
            // The first `r` bridges take one motor more: 8 motors over 3 bridges are q = 2 and r =
            // 2, hence 3, 3 and 2.
            const int q = motor.count / n;
            const int r = motor.count % n;
            for (int i = 0; i < n; ++i)
                EmitMotorLine(i < r ? q + 1 : q, motor.capacity, lx[i]);
        } else if (motor.position == "PA") {
            EmitMotorLine(motor.count, motor.capacity, "P.A.");
        } else {
            EmitMotorLine(motor.count, motor.capacity, motor.position);
        }
    }
    if (!out.empty())
        out += "\n\n";
    out += "RIGGING";
    for (const std::string& line : motorLines_)
        out += "\n" + line;
    for (const std::string& line : trussLines_)
        out += "\n" + line;
    return out;
}

}  // namespace

namespace {

// From `open` to the first `close` after it, both included.
std::optional<std::string> FirstDelimitedText(const std::string& text, char open, char close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos)
        return std::nullopt;
    // The search begins after the opening sign, so a stray closing one before it does not matter.
    // Nested notes end at the first closing sign: "(a (b) c)" gives "(a (b)".
    const std::size_t end = text.find(close, start + 1);
    if (end == std::string::npos)
        return std::nullopt;
    return text.substr(start, end - start + 1);
}

}  // namespace

std::optional<std::string> FirstParenthesizedText(const std::string& text) {
    return FirstDelimitedText(text, '(', ')');
}

std::optional<std::string> FirstBracketedText(const std::string& text) { return FirstDelimitedText(text, '[', ']'); }

// Evens out spellings of one fixture: "Spot  700 - W (new)" loses its note, its double blank and
// the blanks around the hyphen and becomes "Spot 700-W".
std::string CleanFixtureName(const std::string& text) {
    const std::string bare = RemoveParenthesizedNotes(text);
    // Hyphens swallow the white space around them, then every run of white
    // space becomes one blank.
    std::string joined;
    joined.reserve(bare.size());
    std::size_t i = 0;
    while (i < bare.size()) {
        if (IsAsciiSpace(bare[i])) {
            std::size_t end = i;
            while (end < bare.size() && IsAsciiSpace(bare[end]))
                ++end;
            // White space before a hyphen is dropped by moving straight on to it; the branch for
            // the hyphen then skips the white space behind.
            if (end < bare.size() && bare[end] == '-') {
                i = end;  // the hyphen below takes the run
                continue;
            }
            joined += ' ';
            i = end;
        } else if (bare[i] == '-') {
            joined += '-';
            ++i;
            while (i < bare.size() && IsAsciiSpace(bare[i]))
                ++i;
        } else {
            joined += bare[i++];
        }
    }
    return Trim(joined);
}

// Writes two decimals with a point in any locale, then takes off what is not needed: "12.50"
// becomes "12.5" and "100.00" becomes "100". The point stops the removal of zeros, so those of the
// whole number stay.
std::string FormatMeters(float value) {
    char buffer[128];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace rider

namespace rider {

// The filter lives for this call alone, so nothing carries over from one rider to the next. An
// empty text returns at once and leaves `notes` as it was.
std::string FilterRiderText(const std::string& text, Logger* logger, RiderLineNotes* notes) {
    if (text.empty())
        return std::string();
    std::size_t cutLines = 0;
    RiderTextFilter filter;
    std::string out = filter.Run(text, cutLines);
    // One message covers all shortened lines. Without a logger it goes to the shared instance,
    // which is not asked for when no line was cut.
    if (cutLines > 0)
        (logger ? *logger : Logger::Instance()).Info(OverlongLinesMessage(cutLines));
    if (notes)
        *notes = filter.Notes();
    return out;
}

}  // namespace rider

// Messages about shortened lines go to the shared logger, and the notes on unread lines are not
// handed out; a caller that wants them uses FilterRiderText.
std::string RiderImporter::FilterText(const std::string& text) {
    return rider::FilterRiderText(text, nullptr, nullptr);
}

std::string RiderImporter::FilterText(const std::string& text, Logger& logger) {
    return rider::FilterRiderText(text, &logger, nullptr);
}
