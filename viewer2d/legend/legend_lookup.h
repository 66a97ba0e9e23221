#pragma once
// How a legend row finds its fixture type's GDTF file and its plan symbols.
// File references come from other computers: they are cleaned (quotes,
// "%20"), read in their native form for the disk (NativePath) and compared
// in their key form (PathKey). The searches never throw: a file-system error
// counts as "not found".

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/scene/symbol_view_kind.h"
#include "core/symbols/svg_symbol_document.h"
#include "viewer2d/canvas/symbol_cache.h"

struct Fixture;
struct MvrScene;

// The most entries one recursive search looks at.
inline constexpr std::size_t kLegendSearchEntryLimit = 20000;

// `path` when anything exists there, else the first regular file directly in
// its folder whose name FileNameMatches its file name, else empty.
std::string FindFileOrSibling(const std::string& path);
// The first regular file below `folder` whose name FileNameMatches `name`.
// Folders that deny access are skipped, no directory link is followed and at
// most `entryLimit` entries are looked at. Empty when none.
std::string FindFileRecursive(const std::string& folder, const std::string& name,
                              std::size_t entryLimit = kLegendSearchEntryLimit);

// The searches of one legend refresh: the library folder and every answer,
// misses included, so that each distinct spec is looked for once.
class LegendFileSearch {
public:
    // The user's "fixtures" library folder is asked for on the first search
    // that needs it.
    LegendFileSearch() = default;
    // Searches `libraryFolder` as the fixtures library (empty: none).
    explicit LegendFileSearch(std::string libraryFolder);

    // The existing GDTF file a fixture's spec names, or empty. Order: an
    // absolute path (or its sibling of matching name); the scene folder
    // joined with the reference; the file name in the library folder, then below
    // it; the file name below the scene folder.
    std::string ResolveFixtureTypeFile(const MvrScene& scene, const std::string& spec);
    std::string FindFileRecursive(const std::string& folder, const std::string& name);

    // How many specs and recursive searches were really looked for.
    std::size_t ResolvedSpecs() const { return resolved_.size(); }
    std::size_t RecursiveSearches() const { return recursive_.size(); }

private:
    const std::string& LibraryFolder();

    std::optional<std::string> libraryFolder_;
    std::map<std::pair<std::string, std::string>, std::string> resolved_;
    std::map<std::pair<std::string, std::string>, std::string> recursive_;
};

// One search of its own (nothing kept).
std::string ResolveFixtureTypeFile(const MvrScene& scene, const std::string& spec);

// The key under which a fixture's symbols are found: the key form of the
// resolved file, else of the GDTF reference, else the type name, else "unknown".
std::string ResolveLegendModelKey(const Fixture& fixture, const MvrScene& scene, LegendFileSearch* search = nullptr);

// The symbol of `modelKey` seen as `view`: the first exact match in the
// snapshot's order, else the key's view with the best rank (top, bottom,
// front, side, second side, others). None for an empty snapshot or key.
const SymbolDefinition* FindLegendSymbol(const SymbolSnapshot& snapshot, const std::string& modelKey,
                                         SymbolViewKind view);
// Only the exact match of `view` (the front and side columns).
const SymbolDefinition* FindSnapshotSymbolExact(const SymbolSnapshot& snapshot, const std::string& modelKey,
                                                SymbolViewKind view);

// The SVG views of the GDTF files read during one legend render: each
// (model key, view) is read at most once, failures included.
class LegendSvgSymbolCache {
public:
    // How many archive reads were made.
    std::size_t Reads() const { return symbols_.size(); }

private:
    friend const SvgSymbol* LookupLegendSvgSymbol(LegendSvgSymbolCache&, const std::string&, SymbolViewKind);
    std::map<std::pair<std::string, SymbolViewKind>, std::optional<SvgSymbol>> symbols_;
};

namespace viewer2d {
// Whether the text names a file whose extension is ".gdtf" in any case.
bool IsGdtfPath(const std::string& text);
}  // namespace viewer2d

// The SVG symbol of the GDTF file a model key names (read in its native
// form), seen as `view`; none for a key that names no ".gdtf" file or a file
// without it.
const SvgSymbol* LookupLegendSvgSymbol(LegendSvgSymbolCache& cache, const std::string& modelKey, SymbolViewKind view);
