#pragma once
// The life of the program's scratch folders in the system temporary folder:
// the "cv_" folder an MVR import unpacks into (the scene reads its files from
// there while it is open) and the "cvp_" folder a project load or save works
// in (its name carries its owner's process id, like those below), held by
// a lock (below); and the short-lived folders that carry their
// owner's process id in their name ("<prefix>o<pid>-XXXXXX", see
// MakeOwnedFolder): "GDTF_" (GDTF unpacking and fixture export),
// "cvgdtf_session_" (a GDTF Share session), "corvalume-dictionary-bundle-"
// (a dictionary bundle import), "corvalume-truss-gdtf-" and
// "corvalume-gtruss-" (truss GDTF reads and writes).
//
// - A process holds each folder it uses: an exclusive lock (flock) on the
//   file ".corvalume-lock" inside, for as long as the folder is in use. A
//   folder whose lock nobody holds belongs to a run that ended without
//   cleaning up (a crash, a kill) and is removed at the next start.
// - A folder that is no longer needed is discarded: it is removed on a
//   background thread, so that nothing waits for the disk, and only once
//   no pin (a running save or export reading from it) is left.
// - Only folders of this process's own name patterns, owned by the user,
//   are ever touched by a sweep; a process only discards folders it holds.

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace scratch_folders {

inline constexpr char kLockFileName[] = ".corvalume-lock";

// Holds a folder this process has just made: creates the lock file inside
// and keeps it locked. False when the lock file cannot be made or locked.
bool Hold(const std::filesystem::path& folder);

// True while this process holds the folder.
bool IsHeld(const std::filesystem::path& folder);

// The folders this process holds, in no particular order.
std::vector<std::filesystem::path> HeldFolders();

// Removes a held folder on the background thread, as soon as no pin keeps
// it. A folder this process does not hold is left alone.
void Discard(const std::filesystem::path& folder);

// Discards every held folder except the one `keep` lies in (`keep` may be
// empty: then all). The scene's folder is kept this way while the scene is
// open.
void DiscardAllExcept(const std::filesystem::path& keep);

// Removes a held folder at once, on the caller's thread (a failed import or
// load, a short-lived working folder). A folder this process does not hold
// is left alone.
void RemoveNow(const std::filesystem::path& folder);

// Keeps the held folder that `path` lies in from being removed while the
// object lives (a save or an export reading the scene's files). A path in
// no held folder pins nothing.
class Pin {
public:
    explicit Pin(const std::filesystem::path& path);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

private:
    std::filesystem::path folder_;
};

// True for a folder name of the program's scratch patterns: "cv_" and ten
// letters or digits, "cvp_" and six (made by earlier versions), or
// "cvp_o<pid>-" and six.
bool IsScratchFolderName(const std::string& name);

// The prefixes of the folders that carry their owner in their name.
const std::vector<std::string>& OwnedFolderPrefixes();

// A new folder "<prefix>o<pid>-XXXXXX" (six random letters and digits, made
// with mkdtemp, mode 0700) in `base`, marked with this process's id; empty,
// with errno set, when it cannot be made.
std::filesystem::path MakeOwnedFolder(const std::filesystem::path& base, const std::string& prefix);

// The owner's process id in a name that ends in "o<pid>-" and six letters or
// digits (the mark of MakeOwnedFolder); 0 when the name carries no mark.
long OwnerMarkOf(const std::string& name);

// Whether the process `pid` that made something last changed at `changed`
// is gone: no such process, or one that started after that change (its
// number was given again).
bool OwnerIsGone(long pid, std::time_t changed);

// Removes the scratch folders directly in `tempFolder` that belong to no
// running process: of our name patterns, owned by the user, not held here,
// and with a lock file nobody holds (or, without a lock file, untouched for
// a while, so that a folder another process is just making stays); of the
// owner-marked prefixes, those whose owner is gone (and, made before the
// mark existed, those untouched for a while). Returns the folders removed.
std::vector<std::filesystem::path> SweepAbandoned(const std::filesystem::path& tempFolder);

// Runs SweepAbandoned on the background thread.
void SweepAbandonedInBackground(const std::filesystem::path& tempFolder);

// Waits until the background thread has done everything queued so far
// (folders still pinned stay pending). For the end of the program and tests.
void WaitForRemovals();

}  // namespace scratch_folders
