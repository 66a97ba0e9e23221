#pragma once
// Hang-position names and the target, motor and weight phrases of rider
// lines. Riders name one position in many ways ("LX1", "puente LX1",
// "Pantalla", "proyeccion", "telón", "calle a suelo", "side", "P.A."...); every
// step of the rider import compares positions by the canonical names these
// functions give: "LX" and digits, "LX SIDES", "FLOOR", "SCREEN", "BACKDROP",
// "SIDEFILL", "PA", else the rider's own name in upper case. "LX" alone, as a
// target, stands for all numbered bridges.
//
// Texts are UTF-8 bytes; case folding changes the 26 ASCII letters only, so
// "TELÓN" and "telón" stay different texts. Every function is pure.

#include <optional>
#include <string>
#include <vector>

#include "core/rider/rider_records.h"

namespace rider {

// True when `word` occurs in `text` as consecutive bytes, ASCII letters
// compared without case. The empty word is contained in every non-empty text,
// never in the empty text.
bool ContainsNoCase(const std::string& text, const std::string& word);

// "efecto", "floor", "calle" with "suelo", or "ground" with "lane".
bool IsFloorPositionText(const std::string& text);
// "calle" or "side", and neither "suelo" nor "ground".
bool IsSidePositionText(const std::string& text);

// The canonical name of a position phrase; "" for an empty or note-only one.
std::string NormalizePositionName(const std::string& text);

// "LX" followed by one or more decimal digits and nothing else (case matters).
bool IsLxNumberName(const std::string& name);
// NormalizePositionName of the text is "LX SIDES".
bool IsLxSidesName(const std::string& text);

// The canonical position a target phrase names ("para backdrop (negro)" gives
// "BACKDROP"; of "para LX1 + para LX2" the later target counts).
std::string ExtractTargetPosition(const std::string& text);

// Splits a position word (with an optional note in parentheses or brackets)
// off the end of `description`: the description keeps what stands before it,
// `name` gets the word as written and `note` the note or "". False, and
// nothing changed, when the description does not end in a position word.
bool SplitTrailingPosition(std::string& description, std::string& name, std::string& note);

// Every "*(...)*" note becomes one blank; the result is trimmed.
std::string RemoveStarredNotes(const std::string& text);

// The trimmed, non-empty parts between "+" signs.
std::vector<std::string> SplitOnPlus(const std::string& text);

// The first weight of the text in kilograms ("1,5 Tn" is 1500); 0 for none.
float ParseWeightKg(const std::string& text);

// Cheap tests run before the patterns: a line can only be a truss or pipe
// line with "truss", "pipe" or "vara" in it, and a motor line with "motor" or
// "hoist" (ASCII case ignored).
bool MayNameTrussOrPipe(const std::string& line);
bool MayNameHoist(const std::string& line);

// A motor line ("8 motores 1t para LX", "- 2 hoists 1t"): a count of at least
// one, a weight above 0 and a canonical position that is never "FLOOR" ("LX"
// when neither the line nor `defaultPosition` names one).
std::optional<HoistRequest> ParseHoistLine(const std::string& line, const std::string& defaultPosition);
// The line has the form of a hoist line (a count and a motor or hoist word),
// whether or not ParseHoistLine accepts it: such a line is never a fixture
// line ("2 motores 250kg para floor" makes no fixtures named after motors).
bool LooksLikeHoistLine(const std::string& line);

// `text` without every "(...)" note, or every "[...]" note: from an opening
// sign to the first closing one after it, as often as they occur.
std::string RemoveParenthesizedNotes(const std::string& text);
std::string RemoveBracketedNotes(const std::string& text);

// "A" to "Z" of the text turned into "a" to "z", or the other way round.
std::string ToUpperAscii(std::string text);

}  // namespace rider
