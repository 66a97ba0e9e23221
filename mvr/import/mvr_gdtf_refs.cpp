#include "mvr/import/mvr_gdtf_refs.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "core/base/folder_entries.h"
#include "core/gdtf/gdtf_cache.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/import/mvr_import_log.h"
#include "mvr/import/mvr_package.h"

namespace fs = std::filesystem;

namespace {

bool IsAbsenceError(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::filename_too_long;
}

std::string LowerExtensionOf(const fs::path& path) { return ToLower(PathToUtf8String(path.extension())); }

// The last "/"-separated component of a key.
std::string LastComponent(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        if (IsAbsenceError(ec))
            return false;
        throw fs::filesystem_error("cannot query the status of a scene path", path, ec);
    }
    return fs::is_directory(status);
}

}  // namespace

bool ScenePathExists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && !IsAbsenceError(ec))
        throw fs::filesystem_error("cannot query the status of a scene path", path, ec);
    return !ec && fs::exists(status);
}

namespace {

// One entry of a folder: its name and the type the folder gave for it.
struct ListedEntry {
    std::string name;
    fs::file_type type = fs::file_type::unknown;  // unknown: ask when needed
};

// One folder as FindPathIgnoringCase walks it: its entries in the order the
// folder gave them, and where each lower-case name and key form first
// appears (and again).
struct FolderListing {
    fs::path folder;
    std::vector<ListedEntry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> byLowerName;
    std::unordered_map<std::string, std::vector<std::size_t>> byKeyForm;

    fs::path PathOf(std::size_t i) const { return folder / PathFromUtf8(entries[i].name); }
    // As a directory entry answers it: the type the folder gave, else (a
    // link, or no type given) the status of what the path leads to.
    bool IsDirectory(std::size_t i) const {
        const fs::file_type type = entries[i].type;
        if (type != fs::file_type::unknown && type != fs::file_type::symlink)
            return type == fs::file_type::directory;
        return fs::status(PathOf(i)).type() == fs::file_type::directory;
    }
};

fs::file_type TypeOfDirent(unsigned char type) {
    switch (type) {
    case DT_REG:
        return fs::file_type::regular;
    case DT_DIR:
        return fs::file_type::directory;
    case DT_LNK:
        return fs::file_type::symlink;
    case DT_FIFO:
        return fs::file_type::fifo;
    case DT_SOCK:
        return fs::file_type::socket;
    case DT_CHR:
        return fs::file_type::character;
    case DT_BLK:
        return fs::file_type::block;
    default:
        return fs::file_type::unknown;
    }
}

// The names of the entries of `folder` in the order it gives them (without
// "." and ".."), read without a path per entry; false when the folder
// cannot be read so.
bool ReadFolderEntries(const fs::path& folder, std::vector<ListedEntry>& entries) {
    return ForEachFolderEntry(folder.native(), [&](const char* name, unsigned char kind, int) {
        entries.push_back(ListedEntry{std::string(name), TypeOfDirent(kind)});
    });
}

}  // namespace

struct FolderListingMemo {
    std::unordered_map<std::string, FolderListing> folders;
};

namespace {

thread_local FolderListingMemo* t_listingMemo = nullptr;

// The entry matching `wanted` as a walk of the folder in its own order would
// find it: the first whose lower-case name (or, for the last component, key
// form) equals it, and for a folder component the first such that is a
// folder.
std::optional<fs::path> MatchInListing(const FolderListing& listing, const std::string& wanted, bool last) {
    const auto lower = listing.byLowerName.find(wanted);
    if (!last) {
        if (lower == listing.byLowerName.end())
            return std::nullopt;
        for (const std::size_t i : lower->second) {
            if (listing.IsDirectory(i))
                return listing.PathOf(i);
        }
        return std::nullopt;
    }
    std::size_t best = listing.entries.size();
    if (lower != listing.byLowerName.end())
        best = lower->second.front();
    if (const auto key = listing.byKeyForm.find(wanted); key != listing.byKeyForm.end())
        best = std::min(best, key->second.front());
    if (best == listing.entries.size())
        return std::nullopt;
    return listing.PathOf(best);
}

const FolderListing& ListFolder(FolderListingMemo& memo, const fs::path& folder) {
    const std::string name = PathToUtf8String(folder);
    if (const auto found = memo.folders.find(name); found != memo.folders.end())
        return found->second;
    FolderListing listing;
    listing.folder = folder;
    if (!ReadFolderEntries(folder, listing.entries)) {
        // Read again the usual way, which reports why it cannot.
        listing.entries.clear();
        for (const fs::directory_entry& item : fs::directory_iterator(folder))
            listing.entries.push_back(
                ListedEntry{PathToUtf8String(item.path().filename()), item.symlink_status().type()});
    }
    for (std::size_t index = 0; index < listing.entries.size(); ++index) {
        const std::string& entryName = listing.entries[index].name;
        listing.byLowerName[ToLower(entryName)].push_back(index);
        listing.byKeyForm[NormalizeGdtfKey(entryName)].push_back(index);
    }
    return memo.folders.emplace(name, std::move(listing)).first->second;
}

}  // namespace

FolderListingMemoScope::FolderListingMemoScope() : memo_(new FolderListingMemo), outer_(t_listingMemo) {
    t_listingMemo = memo_;
}

FolderListingMemoScope::~FolderListingMemoScope() {
    t_listingMemo = outer_;
    delete memo_;
}

std::optional<fs::path> FindPathIgnoringCase(const fs::path& base, const std::string& relativeKey) {
    const std::vector<std::string> parts = zip_utils::SplitArchivePath(relativeKey);
    if (parts.empty())
        return std::nullopt;
    fs::path current = base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string wanted = ToLower(parts[i]);
        const bool last = i + 1 == parts.size();
        const fs::path exact = current / PathFromUtf8(parts[i]);
        if (ScenePathExists(exact) && (last || IsDirectory(exact))) {
            current = exact;
            continue;
        }
        if (!IsDirectory(current))
            return std::nullopt;
        std::optional<fs::path> match;
        if (t_listingMemo) {
            match = MatchInListing(ListFolder(*t_listingMemo, current), wanted, last);
        } else {
            for (const fs::directory_entry& item : fs::directory_iterator(current)) {
                const std::string name = PathToUtf8String(item.path().filename());
                if (ToLower(name) == wanted || (last && NormalizeGdtfKey(name) == wanted)) {
                    if (last || item.is_directory()) {
                        match = item.path();
                        break;
                    }
                }
            }
        }
        if (!match)
            return std::nullopt;
        current = *match;
    }
    return current;
}

std::string MakeGdtfFileNameKey(const std::string& reference) {
    const std::string key = NormalizeGdtfKey(reference);
    if (key.empty())
        return {};
    const std::string name = LastComponent(key);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return ToLower(Trim(name) + ".gdtf");
    return ToLower(Trim(name.substr(0, dot)) + name.substr(dot));
}

std::string FindGdtfInSceneFolder(const MvrScene& scene, const std::string& reference) {
    const std::string key = NormalizeGdtfKey(reference);
    if (key.empty())
        return {};
    const fs::path base = PathFromUtf8(scene.basePath);
    const fs::path keyPath = PathFromUtf8(key);
    const fs::path candidate = base.empty() ? keyPath : base / keyPath;
    const bool noExtension = !candidate.has_extension();
    if (LowerExtensionOf(candidate) == ".gdtf" && ScenePathExists(candidate))
        return PathToUtf8String(candidate);
    if (noExtension) {
        fs::path withExtension = candidate;
        withExtension += ".gdtf";
        if (ScenePathExists(withExtension))
            return PathToUtf8String(withExtension);
    }
    // The key is lower case; the package keeps the names as their makers
    // wrote them (our own truss types under "Corvalume/truss_types/", for
    // instance). Match the key inside the scene folder without regard to
    // case, subfolders included.
    if (!base.empty() && keyPath.is_relative()) {
        if (auto found = FindPathIgnoringCase(base, key); found && LowerExtensionOf(*found) == ".gdtf")
            return PathToUtf8String(*found);
        if (noExtension) {
            if (auto found = FindPathIgnoringCase(base, key + ".gdtf"))
                return PathToUtf8String(*found);
        }
    }
    const fs::path folder = base.empty() ? fs::current_path() : base;
    if (IsDirectory(folder)) {
        const std::string stem = ToLower(Trim(PathToUtf8String(PathFromUtf8(LastComponent(key)).stem())));
        const std::string fileNameKey = MakeGdtfFileNameKey(key);
        for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
            if (!item.is_regular_file() || LowerExtensionOf(item.path()) != ".gdtf")
                continue;
            if (ToLower(Trim(PathToUtf8String(item.path().stem()))) == stem)
                return PathToUtf8String(item.path());
            if (!fileNameKey.empty() && MakeGdtfFileNameKey(PathToUtf8String(item.path().filename())) == fileNameKey)
                return PathToUtf8String(item.path());
        }
    }
    return PathToUtf8String(candidate);
}

std::string ResolveGdtfPathCached(MvrImportContext& context, const std::string& reference) {
    const std::string key = NormalizeGdtfKey(reference);
    if (key.empty())
        return {};
    if (const auto it = context.gdtfPathCache.find(key); it != context.gdtfPathCache.end())
        return it->second;
    std::string path = FindGdtfInSceneFolder(context.scene, key);
    context.gdtfPathCache.emplace(key, path);
    return path;
}

bool GdtfPathExists(MvrImportContext& context, const std::string& path) {
    if (path.empty())
        return false;
    if (const auto it = context.gdtfPathExists.find(path); it != context.gdtfPathExists.end())
        return it->second;
    const bool exists = ScenePathExists(PathFromUtf8(path));
    context.gdtfPathExists.emplace(path, exists);
    return exists;
}

std::string ResolveGdtfSpecRelative(MvrImportContext& context, const std::string& reference) {
    return MakeScenePathRelativeCached(context, ResolveGdtfPathCached(context, reference));
}

std::string MakeScenePathRelativeCached(MvrImportContext& context, const std::string& path) {
    if (const auto it = context.scenePathRelative.find(path); it != context.scenePathRelative.end())
        return it->second;
    std::string relative = MakeScenePathRelative(context.scene, path);
    context.scenePathRelative.emplace(path, relative);
    return relative;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The weakly canonical form of a scene folder. The last answer is kept and
// given again while the folder and its canonical form are still the same
// file (two stats instead of a walk of every component).
bool CanonicalSceneFolder(const fs::path& folder, fs::path& canonical) {
    thread_local fs::path lastFolder;
    thread_local fs::path lastCanonical;
    struct stat folderInfo {};
    const bool folderExists = ::stat(folder.c_str(), &folderInfo) == 0;
    if (folderExists && !lastFolder.empty() && folder == lastFolder) {
        struct stat canonicalInfo {};
        if (::stat(lastCanonical.c_str(), &canonicalInfo) == 0 && SameFile(folderInfo, canonicalInfo)) {
            canonical = lastCanonical;
            return true;
        }
    }
    std::error_code ec;
    canonical = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    if (folderExists) {
        lastFolder = folder;
        lastCanonical = canonical;
    }
    return true;
}

// The path of `target` below the canonical scene folder `base` when the
// target is written as a plain path below `written` (the folder as given)
// and none of its components below the folder is a symbolic link: then its
// weakly canonical form is the canonical folder joined with that path.
std::optional<fs::path> PlainPathBelow(const fs::path& written, const fs::path& target) {
    const fs::path folder = written.lexically_normal();
    const fs::path full = target.lexically_normal();
    auto f = folder.begin();
    auto t = full.begin();
    for (; f != folder.end(); ++f, ++t) {
        if (f->empty() && std::next(f) == folder.end())
            break;  // trailing separator of the folder
        if (t == full.end() || *f != *t)
            return std::nullopt;
    }
    fs::path relative;
    fs::path walked = folder;
    bool exists = true;
    for (; t != full.end(); ++t) {
        if (t->empty() || *t == "." || *t == "..")
            return std::nullopt;
        relative /= *t;
        walked /= *t;
        if (exists) {
            struct stat info {};
            if (::lstat(walked.c_str(), &info) != 0)
                exists = false;  // what follows is taken as written
            else if (S_ISLNK(info.st_mode))
                return std::nullopt;
        }
    }
    if (relative.empty())
        return std::nullopt;
    return relative;
}

}  // namespace

std::string MakeScenePathRelative(const MvrScene& scene, const std::string& path) {
    if (path.empty())
        return {};
    const fs::path target = PathFromUtf8(path);
    if (scene.basePath.empty() || !target.is_absolute())
        return path;
    std::error_code ec;
    fs::path base;
    if (!CanonicalSceneFolder(PathFromUtf8(scene.basePath), base))
        return path;
    if (const std::optional<fs::path> below = PlainPathBelow(PathFromUtf8(scene.basePath), target))
        return PathToUtf8String(*below);
    const fs::path canonical = fs::weakly_canonical(target, ec);
    if (ec)
        return path;
    const fs::path relative = canonical.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty())
        return path;
    return PathToUtf8String(relative);
}

std::string ResolveAgainstSceneFolder(const MvrScene& scene, const std::string& path) {
    // What joining the paths gives: a separator between them unless the
    // folder ends in one.
    const std::string& base = scene.basePath;
    if (base.empty() || (!path.empty() && path.front() == '/'))
        return path;
    std::string joined;
    joined.reserve(base.size() + 1 + path.size());
    joined += base;
    if (base.back() != '/')
        joined += '/';
    joined += path;
    return joined;
}

std::string LocateGdtfFile(const MvrScene& scene, const std::string& reference) {
    if (reference.empty())
        return {};
    const std::string key = NormalizeGdtfKey(reference);
    if (key.empty())
        return {};
    std::string found = FindGdtfInSceneFolder(scene, key);
    if (!found.empty())
        return found;
    return ResolveAgainstSceneFolder(scene, key);
}

const GdtfTypeInfo& LookupGdtfTypeInfo(MvrImportContext& context, const std::string& path) {
    static const GdtfTypeInfo kNone;
    if (path.empty())
        return kNone;
    if (const auto it = context.gdtfTypeInfoCache.find(path); it != context.gdtfTypeInfoCache.end())
        return it->second;
    GdtfTypeInfo info;
    info.typeName = Trim(GetGdtfFixtureTypeName(path));
    info.hasPhysicalValues = GetGdtfPhysicalProperties(path, info.weightKg, info.powerW);
    return context.gdtfTypeInfoCache.emplace(path, std::move(info)).first->second;
}

std::string ConfineSceneReference(const std::string& reference, const std::string& what) {
    const std::string trimmed = Trim(reference);
    if (!zip_utils::IsUnsafeArchivePath(trimmed))
        return reference;
    const std::vector<std::string> parts = zip_utils::SplitArchivePath(trimmed);
    std::string bare = parts.empty() || parts.back() == ".." ? std::string() : parts.back();
    if (!bare.empty() && bare.size() >= 2 && bare[1] == ':' && parts.size() == 1)
        bare.erase(0, 2);  // "C:name" keeps only the name
    LogMessage(Logger::WARN, "MVR import: " + what + " reference '" + reference +
                                 "' points outside the scene folder; using '" + bare + "' inside it instead.");
    return bare;
}
