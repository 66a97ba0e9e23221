/*
 * Leads from a fixture's GDTF reference to the symbol shown in its legend row. A reference is
 * cleaned and looked for on disk through LegendFileSearch, which remembers hits and misses; the
 * file found, or failing that the text of the fixture, becomes the model key. That key then
 * selects a captured symbol in a snapshot or an SVG view read from the GDTF file itself through
 * LegendSvgSymbolCache. Both lookups hand out pointers into the snapshot or the cache, so these
 * must outlive the pointers.
 */
#include "viewer2d/legend/legend_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/path_key.h"
#include "core/base/path_utils.h"
#include "core/config/project_utils.h"
#include "core/scene/scene_types.h"
#include "core/symbols/corvalume_svg_symbol.h"

namespace fs = std::filesystem;

namespace {

// Uses the error_code form, which reports a failed query instead of throwing, so one unreadable
// entry is passed over and the search goes on. A link to a regular file counts, since the query
// follows links.
bool IsRegularEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;
}

// The spec as the disk reads it: unquoted, "%20" as blanks, "/" separators.
std::string CleanSpec(const std::string& spec) { return NativePath(ReplacePercent20WithSpace(TrimAndUnquote(spec))); }

// `relative` must not be absolute: the path operator `/` would then drop `folder` altogether. The
// callers pass either a reference already tested for that or a bare file name.
std::string JoinNative(const std::string& folder, const std::string& relative) {
    return PathToUtf8String(PathFromUtf8(NativePath(folder)) / PathFromUtf8(relative));
}

int ViewRank(SymbolViewKind kind) {
    switch (kind) {
    case SymbolViewKind::Top:
        return 0;
    case SymbolViewKind::Bottom:
        return 1;
    case SymbolViewKind::Front:
        return 2;
    case SymbolViewKind::Side:
        return 3;
    case SymbolViewKind::SideSecond:
        return 4;
    }
    // A kind without a case above ranks behind all the listed ones.
    return 5;
}

}  // namespace

std::string FindFileOrSibling(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const fs::path native = PathFromUtf8(NativePath(path));
    std::error_code ec;
    // Asks about the entry itself and not a link's target, so a directory or a link whose target
    // is gone also counts as existing and is returned as it stands.
    if (fs::exists(fs::symlink_status(native, ec)) && !ec) {
        return PathToUtf8String(native);
    }
    const fs::path parent = native.parent_path();
    const std::string wanted = PathToUtf8String(native.filename());
    // A bare file name has no parent, so the working directory is not searched for siblings; a
    // path ending in a separator has no file name to compare.
    if (parent.empty() || wanted.empty()) {
        return {};
    }
    // The constructor sets `ec` anew, so an error left by the status query above does not end the
    // loop before it starts. Directory order is unspecified: of two matching names, the one listed
    // first wins.
    fs::directory_iterator it(parent, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (IsRegularEntry(*it) && FileNameMatches(PathToUtf8String(it->path()), wanted)) {
            return PathToUtf8String(it->path());
        }
    }
    return {};
}

std::string FindFileRecursive(const std::string& folder, const std::string& name, std::size_t entryLimit) {
    if (folder.empty() || name.empty()) {
        return {};
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(PathFromUtf8(NativePath(folder)), fs::directory_options::skip_permission_denied,
                                        ec);
    std::size_t visited = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Folders and files that do not match count too. With a limit of 3 the third entry is
        // still compared and the fourth ends the search.
        if (++visited > entryLimit) {
            break;
        }
        if (IsRegularEntry(*it) && FileNameMatches(PathToUtf8String(it->path()), name)) {
            return PathToUtf8String(it->path());
        }
    }
    return {};
}

LegendFileSearch::LegendFileSearch(std::string libraryFolder) : libraryFolder_(std::move(libraryFolder)) {}

const std::string& LegendFileSearch::LibraryFolder() {
    // The optional tells "not asked yet" from "no library": an empty answer is stored as well and
    // is not asked for again.
    if (!libraryFolder_) {
        libraryFolder_ = ProjectUtils::GetDefaultLibraryPath("fixtures");
    }
    return *libraryFolder_;
}

std::string LegendFileSearch::FindFileRecursive(const std::string& folder, const std::string& name) {
    auto key = std::make_pair(folder, name);
    auto found = recursive_.find(key);
    if (found == recursive_.end()) {
        // The leading `::` picks the free function; without it the member would call itself
        // without end. A miss is stored as an empty string, so the same folder is not walked again
        // for that name.
        found = recursive_.emplace(std::move(key), ::FindFileRecursive(folder, name)).first;
    }
    return found->second;
}

std::string LegendFileSearch::ResolveFixtureTypeFile(const MvrScene& scene, const std::string& spec) {
    if (spec.empty()) {
        return {};
    }
    // The key holds the spec as written, so two spellings of one file take two entries. The scene
    // folder is part of it because relative references depend on it.
    auto key = std::make_pair(scene.basePath, spec);
    if (auto found = resolved_.find(key); found != resolved_.end()) {
        return found->second;
    }
    // The lambda lets every step return early while its answer, even an empty one, still reaches
    // the cache below. For example "Lib/Spot%201.gdtf" is tried as "Lib/Spot 1.gdtf" in the scene
    // folder, then as "Spot 1.gdtf" in the library and below it, and last below the scene folder.
    const auto answer = [&]() -> std::string {
        const std::string clean = CleanSpec(spec);
        if (clean.empty()) {
            return {};
        }
        if (IsNativeAbsolutePath(clean)) {
            if (std::string hit = FindFileOrSibling(clean); !hit.empty()) {
                return hit;
            }
        } else if (!scene.basePath.empty()) {
            if (std::string hit = FindFileOrSibling(JoinNative(scene.basePath, clean)); !hit.empty()) {
                return hit;
            }
        }
        // From here on only the file name counts, as the folders of the reference may exist only
        // on the computer it came from.
        const std::string name = PathToUtf8String(PathFromUtf8(clean).filename());
        if (name.empty()) {
            return {};
        }
        if (const std::string& library = LibraryFolder(); !library.empty()) {
            if (std::string hit = FindFileOrSibling(JoinNative(library, name)); !hit.empty()) {
                return hit;
            }
            if (std::string hit = FindFileRecursive(library, name); !hit.empty()) {
                return hit;
            }
        }
        return FindFileRecursive(scene.basePath, name);
    }();
    resolved_.emplace(std::move(key), answer);
    return answer;
}

std::string ResolveFixtureTypeFile(const MvrScene& scene, const std::string& spec) {
    LegendFileSearch search;
    return search.ResolveFixtureTypeFile(scene, spec);
}

std::string ResolveLegendModelKey(const Fixture& fixture, const MvrScene& scene, LegendFileSearch* search) {
    LegendFileSearch own;
    LegendFileSearch& use = search ? *search : own;
    std::string key = PathKey(use.ResolveFixtureTypeFile(scene, fixture.gdtfSpec));
    // A file that is not found still gives a key from its reference, so fixtures with the same
    // missing file share one.
    if (key.empty() && !fixture.gdtfSpec.empty()) {
        key = PathKey(TrimAndUnquote(fixture.gdtfSpec));
    }
    if (key.empty()) {
        key = fixture.typeName;
    }
    if (key.empty()) {
        key = "unknown";
    }
    return key;
}

const SymbolDefinition* FindSnapshotSymbolExact(const SymbolSnapshot& snapshot, const std::string& modelKey,
                                                SymbolViewKind view) {
    if (!snapshot || modelKey.empty()) {
        return nullptr;
    }
    // Binding by reference matters: the returned address must be that of the snapshot's own
    // element, not of a copy that ends with the loop.
    for (const auto& [id, definition] : *snapshot) {
        if (definition.key.modelKey == modelKey && definition.key.viewKind == view) {
            return &definition;
        }
    }
    return nullptr;
}

const SymbolDefinition* FindLegendSymbol(const SymbolSnapshot& snapshot, const std::string& modelKey,
                                         SymbolViewKind view) {
    if (const SymbolDefinition* exact = FindSnapshotSymbolExact(snapshot, modelKey, view)) {
        return exact;
    }
    if (!snapshot || modelKey.empty()) {
        return nullptr;
    }
    const SymbolDefinition* best = nullptr;
    int bestRank = 0;
    for (const auto& [id, definition] : *snapshot) {
        if (definition.key.modelKey != modelKey) {
            continue;
        }
        const int rank = ViewRank(definition.key.viewKind);
        // The strict comparison keeps the first of two equal ranks. If Bottom is wanted and the
        // key has only Side (3) and Front (2), Front is returned.
        if (!best || rank < bestRank) {
            best = &definition;
            bestRank = rank;
        }
    }
    return best;
}

namespace viewer2d {

bool IsGdtfPath(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const std::string name = std::filesystem::path(text).filename().string();
    const std::size_t dot = name.rfind('.');
    if (name == "." || name == ".." || dot == std::string::npos) {
        return false;
    }
    // Cut at the last dot, so "a.gdtf.zip" gives ".zip" and fails, while a file named just ".gdtf"
    // passes; path::extension() would give nothing for that one.
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".gdtf";
}

}  // namespace viewer2d

const SvgSymbol* LookupLegendSvgSymbol(LegendSvgSymbolCache& cache, const std::string& modelKey, SymbolViewKind view) {
    if (!viewer2d::IsGdtfPath(modelKey)) {
        return nullptr;
    }
    auto key = std::make_pair(modelKey, view);
    auto found = cache.symbols_.find(key);
    if (found == cache.symbols_.end()) {
        std::optional<SvgSymbol> loaded;
        SvgSymbol symbol;
        if (LoadCorvalumeSvgSymbolFromGdtf(NativePath(modelKey), view, symbol)) {
            loaded = std::move(symbol);
        }
        // A failed read is stored as an empty optional, so the archive is not opened again for
        // this key and view.
        found = cache.symbols_.emplace(std::move(key), std::move(loaded)).first;
    }
    // Map elements do not move when others are added, so pointers handed out earlier stay valid as
    // long as the cache lives.
    return found->second ? &*found->second : nullptr;
}
