#pragma once
// Truss runs of a rider: a run length cut into stock pieces laid out
// symmetrically, one scene truss per piece, typed from the truss dictionary.

#include <optional>
#include <string>
#include <vector>

struct Truss;

namespace rider {

struct RiderImportState;
struct PositionCoordinates;

// Piece lengths (mm) of a run, first piece at the start; never empty.
std::vector<float> SplitTrussSymmetric(float lengthMm);

// 3000 -> "3M", 2500 -> "2.5M", 1234 -> "1.23M".
std::string FormatRunLengthLabel(float lengthMm);

std::string StripTrussFinishWords(const std::string& typeText);
void AddTrussLookupCandidate(std::vector<std::string>& candidates, const std::string& text);
std::vector<std::string> BuildTrussLookupCandidates(const std::string& typeText, const std::string& trussName);

// One run of the state's length, type and section at a position.
struct TrussRunSpec {
    float lengthMm = 0.0f;
    std::string typeText;
    float widthMm = 400.0f;
    float heightMm = 400.0f;
};
void PlaceTrussRun(RiderImportState& state, const TrussRunSpec& run, const std::string& position,
                   const std::optional<PositionCoordinates>& coordinates);

// Inserts a finished piece into the scene, the new truss list and its layer.
void AddImportedTruss(RiderImportState& state, Truss truss);

// Fills a piece from the first dictionary entry of the candidates; `fromBackdrop`
// selects the backdrop piece's rules, otherwise those of a run piece.
enum class TrussPieceRules { Run, Backdrop, Mentioned };
void TypeTrussFromDictionary(Truss& truss, const std::vector<std::string>& candidates, TrussPieceRules rules);

}  // namespace rider
