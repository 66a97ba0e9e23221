/*
 * Finds the file on this computer that a scene reference stands for and stores the answer for
 * later look-ups. Resolving a reference goes through ResolveInto, which decides whether the stored
 * entry still holds and otherwise has ResolveModelPath search, from the literal path to looser
 * guesses, stopping at the first hit. An empty string means "not found" throughout.
 * LookupResolvedPath never searches, so a reference has to be resolved before its path can be
 * read. A ResolveSession carries folder listings from one reference to the next; these are
 * snapshots, so it should not outlive the update it serves.
 */
#include "viewer3d/resources/model_path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/base/file_utils.h"
#include "core/base/folder_entries.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/config/project_utils.h"

namespace fs = std::filesystem;

namespace {

// The test follows links, so a link to a regular file passes. A broken or looping link ends as
// false instead of an exception, because the error goes into ec.
bool IsRegularEntry(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;
}

// Every entry of the folder by name: 1 regular file, 2 link, 0 anything
// else, from the kinds the listing itself reports (an entry of unknown kind
// is looked at without following it). False when the folder cannot be read
// to its end.
bool ListFolderKinds(const std::string& folder, ResolveSession::FolderEntries& entries) {
    return ForEachFolderEntry(folder, [&](const char* name, unsigned char type, int fd) {
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                entries.emplace(name, 2);  // asked again, through the file system, when wanted
                return;
            }
            // DT_DIR stands here for everything that is neither a link nor a regular file; the
            // next step stores all of those as 0.
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_DIR;
        }
        entries.emplace(name, type == DT_LNK ? 2 : type == DT_REG ? 1 : 0);
    });
}

// The sizes are compared first, so strings of different length are rejected without making two
// lowered copies.
bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

std::string ReplaceAll(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The components of a reference split at both separators, empty and "."
// ones left out.
std::vector<std::string> SplitComponents(const std::string& reference) {
    // For example "a//.\b/c.3ds" gives "a", "b", "c.3ds". A ".." component is kept as it stands.
    std::vector<std::string> parts;
    std::string current;
    for (const char c : reference) {
        if (c == '/' || c == '\\') {
            if (!current.empty() && current != ".") {
                parts.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last component has no separator after it, so the loop has not stored it yet.
    if (!current.empty() && current != ".") {
        parts.push_back(current);
    }
    return parts;
}

// Walks a folder listing and returns the first regular file accepted by
// `match`; an error while listing ends the walk with nothing.
template <class Match>
std::string FirstMatchingFile(const fs::path& folder, Match match) {
    // The order is the one the file system lists, not a sorted one. When several files match,
    // which of them is returned can differ between computers.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return {};
    }
    for (const fs::directory_iterator end; it != end;) {
        const fs::directory_entry& entry = *it;
        if (IsRegularEntry(entry) && match(entry.path())) {
            return PathToUtf8String(entry.path());
        }
        it.increment(ec);
        if (ec) {
            return {};
        }
    }
    return {};
}

std::string FindInLibraryFoldersImpl(const std::string& fileName, const std::vector<std::string>& folders) {
    // These names would join to the library folder itself or to its parent, never to a file in it.
    if (fileName.empty() || fileName == "." || fileName == "..") {
        return {};
    }
    for (const std::string& folder : folders) {
        const std::string joined = PathToUtf8String(PathFromUtf8(folder) / PathFromUtf8(fileName));
        // Both the exact and the loose test run on one folder before the next is tried, so a loose
        // match in an earlier folder wins over an exact name in a later one.
        std::string found = ResolveExistingPath(joined);
        if (found.empty()) {
            found = FindFileInDirectory(folder, fileName);
        }
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

}  // namespace

std::string NormalizeModelPath(const std::string& text) { return NormalizePathString(text); }

std::string MakeModelPathKey(const std::string& reference) { return NormalizePathString(TrimAndUnquote(reference)); }

std::string ReferenceFileName(const std::string& reference) {
    const std::size_t cut = reference.find_last_of("/\\");
    // A reference ending in a separator gives an empty name, which the callers have to reject.
    return cut == std::string::npos ? reference : reference.substr(cut + 1);
}

bool IsForeignAbsolutePath(const std::string& reference) {
    // Only the letter and the colon are tested, so "D:a.3ds" counts as well as "D:\a.3ds".
    if (reference.size() >= 2 && reference[1] == ':' &&
        ((reference[0] >= 'A' && reference[0] <= 'Z') || (reference[0] >= 'a' && reference[0] <= 'z'))) {
        return true;
    }
    return !reference.empty() && reference[0] == '\\';
}

std::string FindFileInDirectory(const std::string& folder, const std::string& wanted) {
    if (folder.empty() || wanted.empty()) {
        return {};
    }
    return FirstMatchingFile(PathFromUtf8(folder),
                             [&](const fs::path& entry) { return FileNameMatches(PathToUtf8String(entry), wanted); });
}

std::string ResolveExistingPath(const std::string& path, ResolveSession* session) {
    if (path.empty()) {
        return {};
    }
    // A hit returns the text exactly as passed in. Only a miss costs a walk through the parent
    // folder.
    if (session ? session->IsRegularFile(path) : core::IsRegularFile(PathFromUtf8(path))) {
        return path;
    }
    const fs::path p = PathFromUtf8(path);
    const fs::path parent = p.parent_path();
    const fs::path name = p.filename();
    // Without a folder part there is nothing to list, so a bare name is found only by the direct
    // test above.
    if (parent.empty() || name.empty()) {
        return {};
    }
    const std::string stem = PathToUtf8String(name.stem());
    const std::string extension = PathToUtf8String(name.extension());
    // A name such as ".gdtf" is all stem and has no extension, so it gets no second chance by
    // extension case.
    if (stem.empty() || extension.empty()) {
        return {};
    }
    return FirstMatchingFile(parent, [&](const fs::path& entry) {
        // Only the extension may differ in case: "Spot.gdtf" finds "Spot.GDTF" but not
        // "spot.GDTF".
        return PathToUtf8String(entry.stem()) == stem &&
               EqualsIgnoreAsciiCase(PathToUtf8String(entry.extension()), extension);
    });
}

std::vector<std::string> LibrarySearchFolders() {
    std::vector<std::string> folders;
    for (const char* sub : {"fixtures", "trusses", "scene_objects"}) {
        folders.push_back(ProjectUtils::GetDefaultLibraryPath(sub));
    }
    return folders;
}

const std::vector<std::string>& ResolveSession::LibraryFolders() {
    if (!libraryKnown_) {
        libraryFolders_ = LibrarySearchFolders();
        libraryKnown_ = true;
    }
    return libraryFolders_;
}

ResolveSession::Folder& ResolveSession::FolderOf(std::string_view folder) {
    // The remembered pointer stays good because the map's elements do not move when it grows and
    // nothing here erases one. Code that removes folders must reset lastFolder_ too.
    if (lastFolder_ && lastFolderName_ == folder) {
        return *lastFolder_;
    }
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
        found = folders_.emplace(std::string(folder), Folder()).first;
    }
    lastFolderName_.assign(folder);
    lastFolder_ = &found->second;
    return found->second;
}

bool ResolveSession::IsRegularFile(const std::string& path) {
    // A folder asked about this often is listed once.
    constexpr int kListAfter = 8;
    const std::size_t slash = path.rfind('/');
    // A path without a slash, or one ending in a slash, has no folder and name to look up in a
    // listing, so the file system is asked directly.
    if (slash == std::string::npos || slash + 1 >= path.size()) {
        return core::IsRegularFile(PathFromUtf8(path));
    }
    const std::string_view name = std::string_view(path).substr(slash + 1);
    Folder& folder = FolderOf(std::string_view(path).substr(0, slash));
    // The first eight questions about a folder go to the file system; the ninth lists it. A large
    // folder asked about once or twice is therefore never read whole.
    if (!folder.listed && ++folder.asked > kListAfter) {
        folder.listed = true;
        // For a file directly under the root the part before the slash is empty, so "/" is passed
        // in its place.
        if (!ListFolderKinds(slash == 0 ? "/" : path.substr(0, slash), folder.entries)) {
            // A partial listing would make files it had not reached look absent, so it is thrown
            // away whole.
            folder.entries.clear();
            folder.listed = false;
            folder.asked = -1000000;  // the listing failed: ask the file system each time
        }
    }
    if (!folder.listed) {
        return core::IsRegularFile(PathFromUtf8(path));
    }
    const auto found = folder.entries.find(name);
    // Once the folder is listed, a missing name is a final answer for this session, even if the
    // file is created afterwards.
    if (found == folder.entries.end()) {
        return false;
    }
    return found->second == 1 || (found->second == 2 && core::IsRegularFile(PathFromUtf8(path)));
}

std::string FindInLibraryFolders(const std::string& fileName) {
    // Returning here avoids asking for the library folders when there is no name to search.
    if (fileName.empty()) {
        return {};
    }
    return FindInLibraryFoldersImpl(fileName, LibrarySearchFolders());
}

std::string FindInLibraryFolders(const std::string& fileName, const std::vector<std::string>& folders) {
    return FindInLibraryFoldersImpl(fileName, folders);
}

std::string ResolveUnderLibraryFolder(const std::string& basePath, const std::string& reference) {
    const std::vector<std::string> parts = SplitComponents(reference);
    // With "D:\old\Library\trusses\a.3ds" the search keeps "Library/trusses/a.3ds" and drops what
    // comes before it. The component is recognised in any case but keeps its spelling in the tail,
    // so the folder on disk must be spelled the same way.
    const auto first = std::find_if(parts.begin(), parts.end(),
                                    [](const std::string& part) { return EqualsIgnoreAsciiCase(part, "library"); });
    if (first == parts.end()) {
        return {};
    }
    fs::path tail;
    for (auto it = first; it != parts.end(); ++it) {
        tail /= PathFromUtf8(*it);
    }

    std::vector<fs::path> roots;
    if (!basePath.empty()) {
        roots.push_back(PathFromUtf8(basePath));
    }
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // When the base path is the working folder, its ancestors need not be climbed twice.
    if (!ec && !cwd.empty() && std::find(roots.begin(), roots.end(), cwd) == roots.end()) {
        roots.push_back(cwd);
    }
    for (const fs::path& root : roots) {
        // From "/home/shows/a" the tail is tried under that folder, then "/home/shows", "/home"
        // and "/". The nearest library wins.
        for (fs::path folder = root; !folder.empty();) {
            const std::string found = ResolveExistingPath(PathToUtf8String(folder / tail));
            if (!found.empty()) {
                return found;
            }
            const fs::path parent = folder.parent_path();
            // The parent of "/" is "/" itself, so without this check the climb would never end. A
            // relative root ends at the empty path instead.
            if (parent == folder) {
                break;
            }
            folder = parent;
        }
    }
    return {};
}

std::string ResolveModelPath(const std::string& basePath, const std::string& reference, bool searchBaseFolderByName,
                             ResolveSession* session) {
    // Quotes and blanks go first, then %20 becomes a space, so every later step works with the
    // plain name.
    const std::string clean = ReplacePercent20WithSpace(TrimAndUnquote(reference));
    if (clean.empty()) {
        return {};
    }
    if (!IsForeignAbsolutePath(clean)) {
        // The order is as given, then all backslashes, then all slashes, with repeats left out. A
        // backslash is an ordinary character in file names here, so the second form can match a
        // file whose name really contains one.
        std::vector<std::string> forms{clean};
        for (const std::string& form : {ReplaceAll(clean, '/', '\\'), ReplaceAll(clean, '\\', '/')}) {
            if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
                forms.push_back(form);
            }
        }
        for (const std::string& form : forms) {
            const bool absolute = !form.empty() && form.front() == '/';
            if (absolute) {
                if (std::string found = ResolveExistingPath(form, session); !found.empty()) {
                    return found;
                }
                continue;  // joined to the base path it stands for itself
            }
            std::string joined = basePath;
            // With an empty base path no slash is put in front, so the form stays relative to the
            // working folder instead of becoming absolute.
            if (!joined.empty() && joined.back() != '/') {
                joined.push_back('/');
            }
            joined += form;
            if (std::string found = ResolveExistingPath(joined, session); !found.empty()) {
                return found;
            }
        }
    }
    // From here on the reference is no longer taken literally, so foreign absolute paths join the
    // search at this point.
    if (std::string found = ResolveUnderLibraryFolder(basePath, clean); !found.empty()) {
        return found;
    }
    const std::string fileName = ReferenceFileName(clean);
    if (fileName.empty() || fileName == "." || fileName == "..") {
        return {};
    }
    // The session only spares asking for the folder list again; the search inside those folders is
    // done anew for each name.
    const std::string inLibrary =
        session ? FindInLibraryFolders(fileName, session->LibraryFolders()) : FindInLibraryFolders(fileName);
    if (!inLibrary.empty()) {
        return inLibrary;
    }
    return searchBaseFolderByName ? FindFileInDirectory(basePath, fileName) : std::string();
}

void ResolveInto(std::unordered_map<std::string, ResolvedPathEntry>& cache, const std::string& basePath,
                 const std::string& reference, bool revalidate, ResolveSession* session) {
    const std::string t = TrimAndUnquote(reference);
    if (t.empty()) {
        return;
    }
    auto [it, inserted] = cache.try_emplace(NormalizePathString(TrimAndUnquote(t)));
    ResolvedPathEntry& entry = it->second;
    // An entry counts as resolved even when its path is empty, so a failed search is remembered
    // and not repeated unless revalidate is set.
    if (!inserted && entry.resolved) {
        if (!revalidate) {
            return;
        }
        // An empty path fails this test, so a reference not found earlier is searched again, as is
        // one whose file has gone.
        if (!entry.resolvedPath.empty() && (session ? session->IsRegularFile(entry.resolvedPath)
                                                    : core::IsRegularFile(PathFromUtf8(entry.resolvedPath)))) {
            return;
        }
    }
    // The reference is passed with its own separators, not as the normalized key, because the
    // search tries the spelling as given first.
    entry.resolvedPath = ResolveModelPath(basePath, t, true, session);
    entry.resolved = true;
}

void ResolveGdtfReference(SceneResourceState& state, const std::string& basePath, const std::string& reference,
                          bool revalidate, ResolveSession* session) {
    ResolveInto(state.gdtfPathCache, basePath, reference, revalidate, session);
}

void ResolveModelReference(SceneResourceState& state, const std::string& basePath, const std::string& reference,
                           bool revalidate, ResolveSession* session) {
    ResolveInto(state.modelPathCache, basePath, reference, revalidate, session);
}

std::string LookupResolvedPath(const GdtfPathCache& cache, const std::string& reference) {
    const std::string key = MakeModelPathKey(reference);
    if (key.empty()) {
        return {};
    }
    const auto found = cache.find(key);
    // Empty covers three cases the caller cannot tell apart: no entry, an entry not yet resolved,
    // and a search that found nothing.
    return found != cache.end() && found->second.resolved ? found->second.resolvedPath : std::string();
}
