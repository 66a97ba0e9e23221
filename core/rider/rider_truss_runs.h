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
struct TrussLookupCache;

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
    // The pieces as the rider gives them ("4 x 3m truss"); when empty the
    // run is cut into stock pieces.
    std::vector<float> pieceLengths;
    // Laid on at the end of the position's earlier such runs (pieces given
    // one by one), the row kept centred.
    bool continueRow = false;
};
// Runs that continue a row and have no x of their own are laid end to end,
// the row centred across the stage, so that no two pieces share a place.
void PlaceTrussRun(RiderImportState& state, const TrussRunSpec& run, const std::string& position,
                   const std::optional<PositionCoordinates>& coordinates);

// The y and z of a run: the given coordinate, else the position's depth or
// height from the settings and the import's trackers.
float RunDepth(const RiderImportState& state, const std::optional<PositionCoordinates>& coordinates,
               const std::string& position);
float RunHeight(const RiderImportState& state, const std::optional<PositionCoordinates>& coordinates,
                const std::string& position);

// Length, width, height and weight of `loaded` where each is above 0.
void CopyPositiveSizes(Truss& truss, const Truss& loaded);

// Inserts a finished piece into the scene, the new truss list and its layer.
void AddImportedTruss(RiderImportState& state, Truss truss);

// Fills a piece from the first dictionary entry of the candidates, with the
// rules of a run piece, a backdrop piece or a piece a line only mentions.
enum class TrussPieceRules { Run, Backdrop, Mentioned };
void TypeTrussFromDictionary(TrussLookupCache& cache, Truss& truss, const std::vector<std::string>& candidates,
                             TrussPieceRules rules);

// FindTrussDictionaryFile and LoadTrussDefinition, each asked once per name
// or file for the life of the cache.
std::optional<std::string> FindTrussDictionaryFileCached(TrussLookupCache& cache, const std::string& name);
bool LoadTrussDefinitionCached(TrussLookupCache& cache, const std::string& file, Truss& truss);

}  // namespace rider
