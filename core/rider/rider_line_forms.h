#pragma once
// Line forms that the rider text filter and the line grammar read alike:
// section headings, counts written with a multiplier ("12 x Spot", "6x
// Wash"), hoists written with their weight first ("2 x 1T chain hoist"),
// screen lines with a size, and whether a file's bytes hold readable text at
// all. Also the record of the lines an import could not use.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace rider {

// What a section heading opens. A heading is a line that holds nothing but
// heading words ("SONIDO Y VIDEO", "Control de iluminación", "LIGHTING:",
// "2. RIGGING"): a title or a prose line that only mentions a section word
// ("TECHNICAL RIDER (LIGHTING & RIGGING)", "all rigging by the venue") is no
// heading. Notes in parentheses or brackets do not count as heading words
// unless the line holds nothing else.
struct SectionHeading {
    enum Kind { None, Other, Rigging, Lighting };
    Kind kind = None;
    bool control = false;  // an Other heading that names "control"
};

// The heading the line is, or None. Lighting words do not open lighting while
// `inControl` (a "control" section was the last one skipped); a heading that
// names lighting and rigging together opens lighting, whose fixture lines
// would otherwise be lost.
SectionHeading ReadSectionHeading(const std::string& line, bool inControl);

// "12 x Spot", "12x Spot" and "12 × Spot" (also after a "-" or "*" bullet)
// written as "12 Spot": the count keeps its place and the multiplier goes.
// Any other line comes back unchanged.
std::string WithoutCountMultiplier(const std::string& line);
// A name without a leading multiplier word: "x LED Wash" is "LED Wash".
std::string WithoutLeadingMultiplier(const std::string& name);

// A line that names a screen ("screen" or "pantalla") and gives its size as
// width x height: the count (1 when the line starts with none) and the
// screen's text. False for any other line.
bool ReadScreenLine(const std::string& line, int& count, std::string& text);

// A heading that names its position anywhere in it and ends with ":":
// "Front truss (LX1):", "Mid truss LX2:", "Upstage floor:". `word` is the
// position word (the one in parentheses first). Lines that start with a
// count are no headings.
bool ReadPositionHeading(const std::string& line, std::string& word);

// "Spot 575 for LX2": the text before "for" (or "para") and the canonical
// position after it, when that is only a position word.
bool SplitForPosition(const std::string& text, std::string& before, std::string& position);

// A line that gives pieces by their length before the truss word: "4 x 3m
// truss (Prolyte H30V) for LX1", "3 x 4m truss for LX3", "2 3m pipe LX2".
// The maker's name in parentheses and the words before the target are its
// description; the target is the text after "for", a position word ending the
// line, or empty.
struct PieceRunLine {
    int count = 0;
    float lengthMm = 0.0f;
    bool pipe = false;
    std::string description;
    std::string target;
};
bool ReadPieceRunLine(const std::string& line, PieceRunLine& run);

// A line of contact details ("Contact: ...", "Tel. +34 ...", "e-mail:
// ..."), which no rider section reads.
bool IsContactLine(const std::string& line);

// False when the bytes hold no text to read: many control characters (a
// binary file read as text: more than one, and more than one byte in twenty)
// or nothing but white space.
bool HasReadableText(const std::string& bytes);

// The lines of one rider that made nothing: counted, and the first few kept
// with their line numbers (0 when the line has no number of its own) for the
// user to see. Lines skipped because they stand under a section that is not
// read for fixtures (sound, video, control, rigging) are counted apart.
struct RiderLineNotes {
    static constexpr std::size_t kKeptLines = 5;
    int notUnderstood = 0;
    int skippedBySection = 0;
    std::vector<std::pair<int, std::string>> firstNotUnderstood;

    void NotUnderstood(int lineNumber, const std::string& line);
    void SkippedBySection() { ++skippedBySection; }
    void Add(const RiderLineNotes& other);
};

}  // namespace rider
