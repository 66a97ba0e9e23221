/*
 * Keeps track of the scratch folders this process holds, removes them when they are no longer
 * needed, and clears away those that ended runs left behind. The free functions normalise their
 * paths and pass them to one Registry, whose mutex guards the held folders, the pin counts, the
 * discards that wait for a pin and the job queue. Hold comes first: pins and discards act only on
 * folders in the held set. A discard becomes a job for a single worker thread, or waits until the
 * last Pin goes. Sweeps judge a folder by its name, its lock file, its owner's process and its
 * age.
 */
#include "core/base/scratch_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace scratch_folders {
namespace {

namespace fs = std::filesystem;

// A folder without a lock file is left alone this long after its last
// change: another process may have made it a moment ago and not yet locked it.
constexpr auto kUnlockedGrace = std::chrono::minutes(2);

// Gives one spelling for a path, so that the registry's maps find a folder however the caller
// wrote it: "/tmp/x/../cv_a/" becomes "/tmp/cv_a". The work is on the text alone, so symbolic
// links are not resolved.
fs::path Normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        absolute = path;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.empty() && absolute.filename().empty()) {
        absolute = absolute.parent_path();  // no trailing separator
    }
    return absolute;
}

// Compares whole path elements, not characters: seen from "/tmp/cv_a", the path "/tmp/cv_ab" is
// "../cv_ab" and lies outside, though its text starts the same. The folder itself gives "." and
// counts as inside.
bool LiesIn(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The error code form keeps file system errors from being thrown; on the worker thread an escaping
// exception would end the program.
void RemoveTree(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

class Registry {
public:
    // The worker empties the queue before it ends, so removals already queued are still done.
    // Folders still held, pinned ones among them, stay on disk; closing their descriptors frees
    // the locks, and a later sweep can then find them abandoned.
    ~Registry() {
        {
            std::unique_lock lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
        for (const auto& [folder, fd] : held_) {
            ::close(fd);
        }
    }

    bool Hold(const fs::path& folder) {
        const fs::path lockFile = folder / kLockFileName;
        // Without O_CLOEXEC a program started by this process would inherit the descriptor and
        // keep the lock alive after this process has ended.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            return false;
        }
        // LOCK_NB makes a lock held elsewhere a failure at once instead of a wait.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        std::lock_guard lock(mutex_);
        const auto [it, inserted] = held_.emplace(folder, fd);
        if (!inserted) {
            ::close(fd);  // already held: the first lock stays
        }
        return true;
    }

    bool IsHeld(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        return held_.count(folder) != 0;
    }

    std::vector<fs::path> Held() {
        std::lock_guard lock(mutex_);
        std::vector<fs::path> folders;
        for (const auto& [folder, fd] : held_) {
            folders.push_back(folder);
        }
        return folders;
    }

    // The held folder that `path` lies in; empty when none.
    fs::path HeldFolderOf(const fs::path& path) {
        std::lock_guard lock(mutex_);
        return HeldFolderOfLocked(path);
    }

    void Discard(const fs::path& folder) {
        std::unique_lock lock(mutex_);
        if (!held_.count(folder)) {
            return;
        }
        // A pinned folder stays in held_ while it waits, so new pins can still find it; DropPin
        // queues its removal.
        if (pins_.count(folder)) {
            pending_.insert(folder);
            return;
        }
        QueueRemovalLocked(folder);
    }

    void DiscardAllExcept(const fs::path& keep) {
        std::unique_lock lock(mutex_);
        // Collected first because QueueRemovalLocked erases from held_, which would invalidate the
        // iterator of a loop running over it.
        std::vector<fs::path> folders;
        for (const auto& [folder, fd] : held_) {
            if (keep.empty() || !LiesIn(keep, folder)) {
                folders.push_back(folder);
            }
        }
        for (const fs::path& folder : folders) {
            if (pins_.count(folder)) {
                pending_.insert(folder);
            } else {
                QueueRemovalLocked(folder);
            }
        }
    }

    void RemoveNow(const fs::path& folder) {
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            const auto it = held_.find(folder);
            if (it == held_.end()) {
                return;
            }
            fd = it->second;
            // Leaving the held set under the mutex means that no Discard can queue the same folder
            // a second time. The slow removal then runs without the mutex, and the lock is given
            // up only after it.
            held_.erase(it);
            pending_.erase(folder);
        }
        RemoveTree(folder);
        ::close(fd);
    }

    void AddPin(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        ++pins_[folder];
    }

    void DropPin(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        const auto it = pins_.find(folder);
        // Other pins on the folder are left when the lowered count is above zero. At zero the
        // entry must go, since Discard takes the mere presence of a key as "pinned".
        if (it == pins_.end() || --it->second > 0) {
            return;
        }
        pins_.erase(it);
        if (pending_.erase(folder)) {
            QueueRemovalLocked(folder);
        }
    }

    void Queue(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        QueueLocked(std::move(job));
    }

    void WaitIdle() {
        std::unique_lock lock(mutex_);
        // Both conditions are needed: the last job has already left the queue while it runs. A job
        // must not call this, because busy_ stays true until that job returns.
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

private:
    fs::path HeldFolderOfLocked(const fs::path& path) const {
        for (const auto& [folder, fd] : held_) {
            if (LiesIn(path, folder)) {
                return folder;
            }
        }
        return {};
    }

    // The folder leaves the held set at once, so it is discarded only once;
    // its lock stays until the folder is gone.
    void QueueRemovalLocked(const fs::path& folder) {
        // The caller holds mutex_, as for the other methods whose names end in Locked.
        const auto it = held_.find(folder);
        if (it == held_.end()) {
            return;
        }
        const int fd = it->second;
        held_.erase(it);
        QueueLocked([folder, fd] {
            RemoveTree(folder);
            ::close(fd);
        });
    }

    void QueueLocked(std::function<void()> job) {
        jobs_.push_back(std::move(job));
        // The thread starts with the first job, so a process that queues nothing has no worker.
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { Run(); });
        }
        wake_.notify_one();
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Tested on the queue and not on stop_, so that a stop still lets the remaining jobs
            // run.
            if (jobs_.empty()) {
                return;  // stopping with nothing left to do
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // Jobs run without the mutex: removals may be slow, and a sweep calls IsHeld, which
            // would otherwise block on the mutex its own thread holds.
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) {
                idle_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<fs::path, int> held_;  // folder -> descriptor of its locked file
    // Number of live pins for each folder; an entry exists only while its count is above zero.
    std::map<fs::path, int> pins_;
    std::set<fs::path> pending_;  // discarded while pinned
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

Registry& Folders() {
    static Registry registry;
    return registry;
}

bool AllAlnum(const std::string& text) {
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

// Whether nobody holds the folder's lock; a folder without a lock file
// counts as abandoned once it has been left untouched for a while.
bool IsAbandoned(const fs::path& folder) {
    const fs::path lockFile = folder / kLockFileName;
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only a lock file that is certainly absent leads on to the other tests; with any other
        // error the folder is kept.
        if (errno != ENOENT) {
            return false;
        }
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            return false;
        }
        // Made, and not yet locked, by a process whose id it carries.
        if (const long owner = OwnerMarkOf(folder.filename().string()); owner > 0) {
            return OwnerIsGone(owner, info.st_mtime);
        }
        const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
        return std::chrono::system_clock::now() - changed > kUnlockedGrace;
    }
    // Trying to take the lock is the test: it succeeds only when no one holds it. Closing the
    // descriptor gives it up again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool HasOwnedPrefix(const std::string& name) {
    for (const std::string& prefix : OwnedFolderPrefixes()) {
        // The six extra characters also guarantee that OwnedFolderAbandoned can cut off the last
        // six of the name.
        if (name.size() >= prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// An owner-marked folder is abandoned when its owner is gone; one of the
// same prefixes without a mark (made by an earlier version, which never
// removed it after a crash) once it has been left untouched for a while.
bool OwnedFolderAbandoned(const std::string& name, const struct stat& info) {
    const long owner = OwnerMarkOf(name);
    if (owner > 0) {
        return OwnerIsGone(owner, info.st_mtime);
    }
    if (!AllAlnum(name.substr(name.size() - 6))) {
        return false;
    }
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
    return std::chrono::system_clock::now() - changed > kUnlockedGrace;
}

}  // namespace

bool Hold(const fs::path& folder) { return Folders().Hold(Normal(folder)); }

bool IsHeld(const fs::path& folder) { return Folders().IsHeld(Normal(folder)); }

std::vector<fs::path> HeldFolders() { return Folders().Held(); }

void Discard(const fs::path& folder) { Folders().Discard(Normal(folder)); }

// An empty path is passed on as it is, because the registry reads it as "keep nothing".
void DiscardAllExcept(const fs::path& keep) { Folders().DiscardAllExcept(keep.empty() ? keep : Normal(keep)); }

void RemoveNow(const fs::path& folder) { Folders().RemoveNow(Normal(folder)); }

// The folder is looked up once and remembered, so the destructor drops the pin from the very
// folder that got it.
Pin::Pin(const fs::path& path) : folder_(path.empty() ? fs::path() : Folders().HeldFolderOf(Normal(path))) {
    if (!folder_.empty()) {
        Folders().AddPin(folder_);
    }
}

Pin::~Pin() {
    if (!folder_.empty()) {
        Folders().DropPin(folder_);
    }
}

// SweepAbandoned finds owner-marked folders through this list, apart from the "cvp_" ones, so a
// new prefix given to MakeOwnedFolder has to be added here to be swept.
const std::vector<std::string>& OwnedFolderPrefixes() {
    static const std::vector<std::string> prefixes = {"GDTF_", "cvgdtf_session_", "corvalume-dictionary-bundle-",
                                                      "corvalume-truss-gdtf-", "corvalume-gtruss-"};
    return prefixes;
}

fs::path MakeOwnedFolder(const fs::path& base, const std::string& prefix) {
    // mkdtemp writes the random characters over the six X in place, hence the string of its own.
    // Process 4321 with "GDTF_" starts from "GDTF_o4321-XXXXXX".
    std::string pattern = (base / (prefix + "o" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return fs::path(pattern);
}

// Reads the name from its end. In "GDTF_o4321-aB3xY9" (17 characters) the '-' is at 10, the digits
// go back to 6 and the 'o' is at 5, which gives 4321.
long OwnerMarkOf(const std::string& name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() < kRandom + 3 || !AllAlnum(name.substr(name.size() - kRandom)) ||
        name[name.size() - kRandom - 1] != '-') {
        return 0;
    }
    const std::size_t end = name.size() - kRandom - 1;  // the '-'
    std::size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') {
        --start;
    }
    // At most nine digits are taken, so std::stol cannot overflow even where long has 32 bits.
    if (start == end || start == 0 || name[start - 1] != 'o' || end - start > 9) {
        return 0;
    }
    return std::stol(name.substr(start, end - start));
}

// Answers true only on clear evidence; whatever cannot be read or worked out counts as "still
// there", so the folder stays.
bool OwnerIsGone(long pid, std::time_t changed) {
    if (pid <= 0) {
        return false;
    }
    // Signal 0 sends nothing and only checks. A process of another user fails with EPERM, not
    // ESRCH, and so counts as existing.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return true;
    }
    // The process exists; it is the owner only when it started before the
    // thing was last changed.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The second field is the program's name in parentheses and may itself hold spaces or ')', so
    // counting starts after the last ')', with field 3. Field 22 is the start time in clock ticks
    // since boot.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 22) {
            startTicks = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    std::ifstream system("/proc/stat");
    unsigned long long bootTime = 0;
    while (std::getline(system, line)) {
        if (line.rfind("btime ", 0) == 0) {
            bootTime = std::strtoull(line.c_str() + 6, nullptr, 10);
            break;
        }
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (startTicks == 0 || bootTime == 0 || ticks <= 0) {
        return false;
    }
    // With a boot time of 1700000000, 50000 start ticks and 100 ticks a second, the process
    // started at 1700000500. A folder last changed at 1700000400 is older than that, so its owner
    // is gone; one changed at 1700000499 falls within the slack and stays.
    const unsigned long long started = bootTime + startTicks / static_cast<unsigned long long>(ticks);
    // One second of slack for the rounding of both clocks.
    return static_cast<long long>(started) > static_cast<long long>(changed) + 1;
}

bool IsScratchFolderName(const std::string& name) {
    if (name.size() == 13 && name.compare(0, 3, "cv_") == 0) {
        return AllAlnum(name.substr(3));
    }
    if (name.size() == 10 && name.compare(0, 4, "cvp_") == 0) {
        return AllAlnum(name.substr(4));
    }
    if (name.compare(0, 4, "cvp_") == 0 && name.size() > 4 && name[4] == 'o') {
        // The first '-' must also be the one before the last six characters: "cvp_old-o12-abcdef"
        // carries a mark but has an earlier '-' and is refused.
        return OwnerMarkOf(name) > 0 && name.find('-') == name.size() - 7;
    }
    return false;
}

std::vector<fs::path> SweepAbandoned(const fs::path& tempFolder) {
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(tempFolder, ec);
    if (ec) {
        return removed;
    }
    const uid_t user = ::getuid();
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        const fs::path folder = Normal(it->path());
        const std::string name = folder.filename().string();
        // Names of these patterns are judged by their lock file first, the owned prefixes by the
        // owner's process or their age.
        const bool locked = IsScratchFolderName(name);
        if (!locked && !HasOwnedPrefix(name)) {
            continue;
        }
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) {
            continue;  // no symbolic links, nothing of other users
        }
        // OwnedFolderAbandoned does not look at locks, so for a held folder with an unmarked name
        // this check alone prevents removal.
        if (Folders().IsHeld(folder)) {
            continue;
        }
        if (locked ? !IsAbandoned(folder) : !OwnedFolderAbandoned(name, info)) {
            continue;
        }
        RemoveTree(folder);
        removed.push_back(folder);
    }
    return removed;
}

void SweepAbandonedInBackground(const fs::path& tempFolder) {
    // The path is captured by value because the job runs after this call has returned. It shares
    // the queue with the removals, so WaitForRemovals waits for it too.
    Folders().Queue([tempFolder] { SweepAbandoned(tempFolder); });
}

void WaitForRemovals() { Folders().WaitIdle(); }

}  // namespace scratch_folders
