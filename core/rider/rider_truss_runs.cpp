/*
 * Turns one truss run of a rider into placed scene trusses. PlaceTrussRun takes the given pieces
 * or has the length cut into stock sizes, then names each piece, types it from the truss
 * dictionary and hands it to AddImportedTruss, which records it in the import state. That state
 * carries data from call to call: lookup caches, the rows that later runs extend, and the depth
 * and height last used. Call order matters, since side runs are set outside the numbered LX
 * trusses already in the scene.
 */
#include "core/rider/rider_truss_runs.h"

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cmath>
#include <memory>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/base/uuid_utils.h"
#include "core/config/config_manager.h"
#include "core/dictionaries/truss_dictionary.h"
#include "core/dictionaries/truss_loader.h"
#include "core/rider/rider_import_state.h"
#include "core/rider/rider_position_geometry.h"
#include "core/rider/rider_position_names.h"
#include "core/scene/scene_types.h"

namespace rider {
namespace {

// Rank of one way to cut a run, lower being better: fewest pieces, then fewest different sizes,
// then the longest shortest piece, negated so that less wins there too. The defaults are the worst
// values, so the first real candidate replaces them.
struct SplitScore {
    long long count = LLONG_MAX;
    int distinct = INT_MAX;
    float negShortest = FLT_MAX;
    bool operator<(const SplitScore& o) const {
        if (count != o.count)
            return count < o.count;
        if (distinct != o.distinct)
            return distinct < o.distinct;
        return negShortest < o.negShortest;
    }
};

constexpr int kStock[4] = {3000, 2000, 1000, 500};

}  // namespace

// Tries each centre piece, or none, with equal halves around it and keeps the best score. For
// 8000, two halves of 2000+2000 make 4 pieces, but a 2000 centre leaves 3000 a side, so 3000,
// 2000, 3000 wins with 3. A length that is not finite or not above zero comes back as the only
// piece.
std::vector<float> SplitTrussSymmetric(float lengthMm) {
    const float L = lengthMm;
    if (!std::isfinite(L) || L <= 0.0f)
        return {L};
    const float A = std::floor(L / 500.0f) * 500.0f;
    const float R = L - A;
    std::vector<float> result;
    SplitScore best;
    // Every fill of one half is a choice of how many 3000, 2000, 1000 and 500
    // pieces it holds (longest first). Walking the counts from the most long
    // pieces down meets the fills in the order a longest-first search would,
    // so ties keep the earlier fill; the walk is linear in the length.
    const int centres[5] = {0, 500, 1000, 2000, 3000};
    for (int c : centres) {
        // What the centre leaves must split into two halves that are whole multiples of 500: 7500
        // accepts only the 500 centre, with 3500 a side.
        if (static_cast<float>(c) > A || std::fmod(A - static_cast<float>(c), 1000.0f) != 0.0f)
            continue;
        const long long halfUnits = static_cast<long long>((A - c) * 0.5f) / 500;  // in 500 mm units
        // For a given number of 3000s, trading a 2000 for two 1000s or a 1000
        // for two 500s only adds pieces, so the fewest pieces of that count
        // take as many 2000s and then 1000s as fit; fills with more pieces
        // can never win on the piece count, which is compared first.
        for (long long a = halfUnits / 6; a >= 0; --a) {
            // A half of 3500 is 7 units: with one 3000 (6 units) a single 500 remains, with none
            // it becomes 2000, 1000, 500.
            const long long afterA = halfUnits - 6 * a;
            const long long b = afterA / 4;
            const long long d2 = (afterA - 4 * b) / 2;
            const long long e = afterA - 4 * b - 2 * d2;
            const long long counts[4] = {a, b, d2, e};
            SplitScore score;
            score.count = 2 * (a + b + d2 + e) + (c > 0 ? 1 : 0);
            int distinct = 0;
            float shortest = FLT_MAX;
            for (int i = 0; i < 4; ++i) {
                if (counts[i] > 0) {
                    // A size equal to the centre is left out here because the centre is counted
                    // once below.
                    distinct += (c != kStock[i]) ? 1 : 0;
                    shortest = std::min(shortest, static_cast<float>(kStock[i]));
                }
            }
            if (c > 0) {
                ++distinct;
                shortest = std::min(shortest, static_cast<float>(c));
            }
            score.distinct = distinct;
            score.negShortest = score.count == 0 ? -FLT_MAX : -shortest;
            if (!(score < best))
                continue;
            best = score;
            result.clear();
            for (int i = 0; i < 4; ++i)
                result.insert(result.end(), static_cast<std::size_t>(counts[i]), static_cast<float>(kStock[i]));
            // Taken before the centre is added, so that the mirroring below repeats only the first
            // half.
            const std::size_t half = result.size();
            if (c > 0)
                result.push_back(static_cast<float>(c));
            for (std::size_t i = half; i-- > 0;)
                result.push_back(result[i]);
        }
    }
    if (result.empty() && A > 0.0f)
        result.push_back(A);
    // What is left beyond the last full 500 goes at the end, outside the symmetry: 6200 gives
    // 3000, 3000, 200. A remainder of 1 mm or less is dropped, unless it is the whole run.
    if (R > 1.0f)
        result.push_back(R);
    if (result.empty())
        result.push_back(L);
    return result;
}

// The classic locale keeps the decimal mark a point, which the trimming looks for. Two fixed
// decimals mean the zeros stripped are only those after the point, so 10000 goes from "10.00" to
// "10M".
std::string FormatRunLengthLabel(float lengthMm) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(2);
    out << lengthMm / 1000.0f;
    std::string text = out.str();
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + "M";
}

// Only whole words of the normalised text are dropped. A type made of nothing but finish words is
// returned whole, so a non-empty name never becomes empty.
std::string StripTrussFinishWords(const std::string& typeText) {
    static const std::set<std::string> kFinish = {"NEGRO", "NEGRA",  "NEGRAS",   "NEGROS",  "BLACK",
                                                  "PLATA", "SILVER", "ALUMINIO", "ALUMINUM"};
    const std::string u = NormalizeTrussName(typeText);
    if (u.empty())
        return u;
    std::istringstream words(u);
    std::string word;
    std::string kept;
    while (words >> word) {
        if (kFinish.count(word))
            continue;
        if (!kept.empty())
            kept += ' ';
        kept += word;
    }
    return kept.empty() ? u : kept;
}

void AddTrussLookupCandidate(std::vector<std::string>& candidates, const std::string& text) {
    std::string name = NormalizeTrussName(text);
    if (name.empty() || std::find(candidates.begin(), candidates.end(), name) != candidates.end())
        return;
    candidates.push_back(std::move(name));
}

// The order is the priority, as the first name found in the dictionary wins: the type as written,
// then without its finish words, each also with "TRUSS " in front, and the piece's own name last.
std::vector<std::string> BuildTrussLookupCandidates(const std::string& typeText, const std::string& trussName) {
    std::vector<std::string> candidates;
    AddTrussLookupCandidate(candidates, typeText);
    if (!typeText.empty())
        AddTrussLookupCandidate(candidates, "TRUSS " + typeText);
    const std::string stripped = StripTrussFinishWords(typeText);
    if (!stripped.empty() && stripped != NormalizeTrussName(typeText)) {
        AddTrussLookupCandidate(candidates, stripped);
        AddTrussLookupCandidate(candidates, "TRUSS " + stripped);
    }
    AddTrussLookupCandidate(candidates, trussName);
    return candidates;
}

// A name without a file is remembered as well, so a dictionary entry added later is not seen
// through the same cache.
std::optional<std::string> FindTrussDictionaryFileCached(TrussLookupCache& cache, const std::string& name) {
    const auto found = cache.dictionaryFiles.find(name);
    if (found != cache.dictionaryFiles.end())
        return found->second;
    return cache.dictionaryFiles.emplace(name, FindTrussDictionaryFile(name)).first->second;
}

// Failed loads are cached too, and then `truss` is left untouched. On success the caller gets a
// copy it may change without touching the cached one.
bool LoadTrussDefinitionCached(TrussLookupCache& cache, const std::string& file, Truss& truss) {
    auto found = cache.definitions.find(file);
    if (found == cache.definitions.end()) {
        auto loaded = std::make_shared<Truss>();
        TrussLookupCache::Loaded entry;
        entry.ok = LoadTrussDefinition(file, *loaded);
        entry.truss = std::move(loaded);
        found = cache.definitions.emplace(file, std::move(entry)).first;
    }
    if (found->second.ok)
        truss = *found->second.truss;
    return found->second.ok;
}

void TypeTrussFromDictionary(TrussLookupCache& cache, Truss& truss, const std::vector<std::string>& candidates,
                             TrussPieceRules rules) {
    std::optional<std::string> file;
    // The search ends at the first name that has a file; if that file fails to load, later
    // candidates are not tried.
    for (const std::string& name : candidates) {
        file = FindTrussDictionaryFileCached(cache, name);
        if (file)
            break;
    }
    if (!file)
        return;
    Truss loaded;
    if (!LoadTrussDefinitionCached(cache, *file, loaded)) {
        truss.modelFile = *file;
        return;
    }
    // A mentioned piece takes manufacturer, weight and cross section even when the entry has them
    // empty or zero, and keeps its own model. The other rules let only filled values replace what
    // the piece has.
    const bool mentioned = rules == TrussPieceRules::Mentioned;
    if (!loaded.symbolFile.empty())
        truss.symbolFile = loaded.symbolFile;
    truss.modelFile = loaded.modelFile.empty() ? *file : loaded.modelFile;
    truss.gdtfSpec = loaded.gdtfSpec;
    truss.gdtfMode = loaded.gdtfMode;
    if (mentioned || !loaded.manufacturer.empty())
        truss.manufacturer = loaded.manufacturer;
    if (!mentioned && !loaded.model.empty())
        truss.model = NormalizeTrussName(loaded.model);
    CopyPositiveSizes(truss, loaded);
    if (mentioned)
        truss.weightKg = loaded.weightKg;
    if (mentioned || !loaded.crossSection.empty())
        truss.crossSection = loaded.crossSection;
}

void CopyPositiveSizes(Truss& truss, const Truss& loaded) {
    if (loaded.lengthMm > 0.0f)
        truss.lengthMm = loaded.lengthMm;
    if (loaded.widthMm > 0.0f)
        truss.widthMm = loaded.widthMm;
    if (loaded.heightMm > 0.0f)
        truss.heightMm = loaded.heightMm;
    if (loaded.weightKg > 0.0f)
        truss.weightKg = loaded.weightKg;
}

float RunDepth(const RiderImportState& state, const std::optional<PositionCoordinates>& coordinates,
               const std::string& position) {
    if (coordinates && coordinates->hasY)
        return coordinates->y;
    return ImportPositionDepth(state, position);
}

float RunHeight(const RiderImportState& state, const std::optional<PositionCoordinates>& coordinates,
                const std::string& position) {
    if (coordinates && coordinates->hasZ)
        return coordinates->z;
    return ImportPositionHeight(state, position);
}

// The uuid must be set and new, since an equal key would replace the truss already there. When the
// state forbids creation the piece is dropped without notice to the caller.
void AddImportedTruss(RiderImportState& state, Truss truss) {
    if (!state.MayCreate())
        return;
    // Copied first because the truss is moved from before both are used.
    const std::string uuid = truss.uuid;
    const std::string layer = truss.layer;
    state.scene.trusses[uuid] = std::move(truss);
    state.newTrussUuids.push_back(uuid);
    AssignItemToImportLayer(state, layer, uuid);
}

void PlaceTrussRun(RiderImportState& state, const TrussRunSpec& run, const std::string& position,
                   const std::optional<PositionCoordinates>& coordinates) {
    const std::vector<float> pieces = run.pieceLengths.empty() ? SplitTrussSymmetric(run.lengthMm) : run.pieceLengths;
    float total = 0.0f;
    for (float p : pieces)
        total += p;
    const bool sides = IsLxSidesName(position);
    const bool lx = IsLxNumberName(position);
    float xStart = coordinates && coordinates->hasX ? coordinates->x : -total / 2.0f;
    // A further run of a position continues its row.
    const bool inRow = run.continueRow && !sides && !position.empty() && !(coordinates && coordinates->hasX);
    RiderImportState::TrussRow* row = nullptr;
    // Marks where this call's pieces begin in the list, so that the row collects just those really
    // added.
    const std::size_t firstNew = state.newTrussUuids.size();
    if (inRow) {
        row = &state.trussRows[position];
        if (row->runs > 0)
            xStart = row->end;
        else
            row->start = xStart;
    }
    float alongStart = coordinates && coordinates->hasY ? coordinates->y : -total / 2.0f;
    const float y = RunDepth(state, coordinates, position);
    const float z = RunHeight(state, coordinates, position);
    for (float p : pieces) {
        Truss truss;
        truss.uuid = GenerateRandomUuid();
        truss.layer = position.empty() ? state.currentLayer : (state.layerByType ? "truss " : "pos ") + position;
        truss.lengthMm = p;
        truss.widthMm = run.widthMm;
        truss.heightMm = run.heightMm;
        truss.positionName = position;
        truss.transform.o = {xStart, y, z};
        // Side pieces get a quarter turn and follow one another along y, so `alongStart` replaces
        // the depth.
        if (sides) {
            truss.transform.u = {0.0f, 1.0f, 0.0f};
            truss.transform.v = {-1.0f, 0.0f, 0.0f};
            truss.transform.w = {0.0f, 0.0f, 1.0f};
            truss.transform.o[1] = alongStart;
        }
        const std::string label = FormatRunLengthLabel(p);
        truss.name = run.typeText.empty() ? "TRUSS " + label : "TRUSS " + run.typeText + " " + label;
        truss.model = NormalizeTrussName(run.typeText.empty() ? truss.name : run.typeText);
        {
            // Pieces of equal type and length share one candidate list. The reference stays good
            // during the lookup, which fills only the other two tables of the cache.
            auto& candidates = state.trussLookups.candidates[run.typeText + '\n' + truss.name];
            if (candidates.empty())
                candidates = BuildTrussLookupCandidates(run.typeText, truss.name);
            TypeTrussFromDictionary(state.trussLookups, truss, candidates, TrussPieceRules::Run);
        }
        if (!sides) {
            AddImportedTruss(state, std::move(truss));
        } else {
            // Every side piece becomes two, 500 mm outside the extent of the numbered LX trusses:
            // -4000 to 4000 gives x -4500 and 4500. This overrides a given x.
            float minX = 0.0f;
            float maxX = 0.0f;
            bool any = false;
            for (const auto& [uuid, other] : state.scene.trusses) {
                if (!IsLxNumberName(other.positionName))
                    continue;
                const float left = other.transform.o[0];
                const float right = left + other.lengthMm;
                minX = any ? std::min(minX, left) : left;
                maxX = any ? std::max(maxX, right) : right;
                any = true;
            }
            if (!any) {
                minX = -3000.0f;
                maxX = 3000.0f;
            }
            Truss left = truss;
            // Both copies need their own uuid, as the scene is keyed by it.
            left.uuid = GenerateRandomUuid();
            left.transform.o[0] = minX - 500.0f;
            Truss right = truss;
            right.uuid = GenerateRandomUuid();
            right.transform.o[0] = maxX + 500.0f;
            AddImportedTruss(state, std::move(left));
            AddImportedTruss(state, std::move(right));
        }
        if (lx) {
            state.lastLxDepth = y;
            state.lastLxHeight = z;
        }
        xStart += p;
        alongStart += p;
    }
    // Kept for positions placed later, and updated even when no truss could be created.
    if (lx || position == "SCREEN") {
        state.lastLxOrScreenDepth = y;
        state.lastLxOrScreenHeight = z;
        state.lastLxOrScreenLength = total;
    }
    if (row) {
        for (std::size_t i = firstNew; i < state.newTrussUuids.size(); ++i)
            row->uuids.push_back(state.newTrussUuids[i]);
        row->end = xStart;
        ++row->runs;
        // A first run of 6000 spans -3000 to 3000. A second of 4000 extends it to 7000, so
        // everything shifts by -2000 and the row spans -5000 to 5000. Start and end must move too,
        // or the next run would begin in the wrong place.
        if (row->runs > 1) {
            // The whole row moves back to the middle of the stage.
            const float shift = -(row->start + row->end) / 2.0f;
            for (const std::string& uuid : row->uuids) {
                if (const auto found = state.scene.trusses.find(uuid); found != state.scene.trusses.end())
                    found->second.transform.o[0] += shift;
            }
            row->start += shift;
            row->end += shift;
        }
    }
}

}  // namespace rider
