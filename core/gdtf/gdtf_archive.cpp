/*
 * Unpacks GDTF archives into scratch folders, builds a GDTF file again from such a folder, and
 * reads single entries into memory. Extraction takes an entry name through GdtfEntryName,
 * SafeRelativeName and IsInside before MakeFolders and CreateExclusive touch the disk, then
 * streams the data through WriteAll. The rebuild goes the other way: it zips the folder into a
 * temporary file beside the target, reads that back with ReadBackArchive and compares the names
 * before the rename. GdtfExtractionScope ties a folder to one operation; an empty folder string
 * means it was handed over, and RemoveGdtfFolder then does nothing.
 */
#include "core/gdtf/gdtf_archive.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"
#include "core/base/scratch_folders.h"
#include "core/base/zip_archive.h"
#include "core/console/console_sink.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBlock = 4096;
// Listing stops a little above the largest entry count any caller accepts.
constexpr size_t kListingLimit = 1000000;

void Report(const std::string& text, const std::string& path) { console_sink::Append(Logger::ERROR, text + path); }

// Turns an archive entry name into a relative path of plain components.
// False for names that are empty, absolute or have a ".." component.
bool SafeRelativeName(std::string name, std::string& relative) {
    std::replace(name.begin(), name.end(), '\\', '/');
    relative.clear();
    if (name.empty() || name.front() == '/') {
        return false;
    }
    size_t start = 0;
    // The bound is "<=" so that the part after a last "/" is looked at too: for "a/" the second
    // round starts at 2, finds an empty component, skips it, and start becomes 3, which ends the
    // loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string component = name.substr(start, end - start);
        if (component == "..") {
            return false;
        }
        if (!component.empty() && component != ".") {
            if (!relative.empty()) {
                relative += '/';
            }
            relative += component;
        }
        start = end + 1;
    }
    // A name made only of "." and empty parts, such as "./.", leaves nothing to write and is
    // refused like an empty one.
    return !relative.empty();
}

// Compares the paths as text, component by component, without looking at the disk; links on the
// way are caught by MakeFolders and CreateExclusive. A target equal to the root does not count as
// inside.
bool IsInside(const fs::path& root, const fs::path& target) {
    const fs::path normalRoot = root.lexically_normal();
    const fs::path normalTarget = target.lexically_normal();
    auto r = normalRoot.begin();
    auto t = normalTarget.begin();
    for (; r != normalRoot.end(); ++r, ++t) {
        // A root of "/tmp/x/" ends in an empty component that "/tmp/x/a" does not have at that
        // place, so comparing it would refuse a valid target.
        if (r->empty() && std::next(r) == normalRoot.end()) {
            break;  // trailing separator of the root
        }
        if (t == normalTarget.end() || *r != *t) {
            return false;
        }
    }
    return t != normalTarget.end();
}

// Creates the folders of relativeDir below root, one component at a time
// (0700). An existing component must be a real folder, not a file or a link.
bool MakeFolders(const fs::path& root, const fs::path& relativeDir) {
    fs::path current = root;
    // For a file at the top level relativeDir is empty: nothing is made and the result is true.
    for (const fs::path& component : relativeDir) {
        current /= component;
        if (::mkdir(current.c_str(), 0700) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            return false;
        }
        // lstat judges the component itself. stat would follow a link to a folder, and later files
        // would land outside root.
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    return true;
}

// Opens a new file for writing (0600), never through a link. An existing
// regular file of the same name (a repeated entry) is replaced.
int CreateExclusive(const fs::path& target) {
    // With O_CREAT and O_EXCL the open fails on any existing name, a dangling link included, so
    // replacing a file takes the explicit unlink below. The caller owns the returned descriptor; a
    // negative value means failure.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(target.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(target.c_str()) == 0) {
            // Exclusive again: if something else takes the name between the unlink and this open,
            // the call fails instead of writing into it.
            fd = ::open(target.c_str(), kFlags, 0600);
        }
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than offered. If 1000 of 4096 are taken, the next round
        // offers the other 3072 + 24 = 3096 from data + 1000.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An entry name as the GDTF readers take it: leading "/" and "./" dropped,
// and a folder's trailing "/" (the form under which earlier versions listed,
// extracted and compared the entries of a GDTF file).
std::string GdtfEntryName(std::string name) {
    // One trailing "/" goes first, so that the folder "models/" is named "models". "/./a/b" then
    // loses its "/" and its "./" and becomes "a/b".
    if (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    // find_first_not_of gives npos for a name of slashes alone; min turns that into the full
    // length, so the name becomes empty.
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    while (name.compare(0, 2, "./") == 0) {
        name.erase(0, 2);
    }
    // These name no entry of their own; the empty result is refused later by SafeRelativeName.
    if (name == "." || name == "..") {
        name.clear();
    }
    return name;
}

// The total-size cap is lifted because the users of these options either discard the data as it
// comes or pass a cap of their own for each read.
zip_utils::ZipReadOptions ListingOptions() {
    zip_utils::ZipReadOptions options;
    options.limits.maxEntries = kListingLimit;
    options.limits.maxTotalBytes = std::numeric_limits<uint64_t>::max();
    return options;
}

// Returning true keeps the read going, so ReadEntry still goes through the whole entry and can
// judge it, while nothing is stored.
const auto kDiscard = [](const char*, size_t) { return true; };

// Reads every entry of a ZIP file with its data. True when the whole
// central directory was listed and every entry came out whole.
bool ReadBackArchive(const std::string& path, std::vector<std::string>& names) {
    // The list grows as entries are read, so after a false result it can hold just the first part
    // of the names.
    names.clear();
    zip_utils::ZipReadOptions options = ListingOptions();
    options.damage = zip_utils::ZipDamagePolicy::Strict;
    zip_utils::ZipArchive archive(fs::path(path), options);
    if (!archive.IsOpen() || archive.Refused()) {
        return false;
    }
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
        const zip_utils::ZipEntryInfo& entry = archive.Entries()[i];
        if (entry.isDirectory) {
            continue;
        }
        // The same name form as in extraction, so that the result can be compared with names
        // collected there.
        names.push_back(GdtfEntryName(entry.name));
        if (archive.ReadEntry(i, kDiscard) != zip_utils::ZipEntryRead::Whole) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CreateGdtfExtractionFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (!ec) {
        // An absolute path stays valid if the working directory changes while the folder is in
        // use.
        base = fs::absolute(base, ec);
    }
    if (ec) {
        throw fs::filesystem_error("create_directory", base, ec);
    }
    // The name carries this process's id: the start-up sweep removes the
    // folder once its owner is gone.
    const fs::path folder = scratch_folders::MakeOwnedFolder(base, "GDTF_");
    if (folder.empty()) {
        // Copied before anything else, because building the path and the exception below can
        // change errno.
        const int error = errno;
        throw fs::filesystem_error("create_directory", base / "GDTF_XXXXXX",
                                   std::error_code(error, std::generic_category()));
    }
    return folder.string();
}

void RemoveGdtfFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    // remove handles an empty folder and reports an error for a full one, which then goes to
    // remove_all. A folder that is already gone gives false without an error, so nothing more is
    // tried.
    if (!fs::remove(folder, ec) && ec) {
        fs::remove_all(folder, ec);
    }
}

bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder) {
    return ExtractGdtfArchive(archivePath, folder, GdtfExtractOptions{});
}

// Works through the entries in archive order and stops at the first failure. Files written up to
// then stay in folder; whoever owns the folder removes them, as GdtfExtractionScope does.
bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder, const GdtfExtractOptions& options) {
    if (!fs::exists(fs::path(archivePath))) {
        Report("GDTF: cannot open ", archivePath);
        return false;
    }
    const GdtfArchiveLimits& limits = options.limits;
    zip_utils::ZipReadOptions readOptions;
    readOptions.limits.maxEntries = limits.maxEntries;
    readOptions.limits.maxTotalBytes = limits.maxTotalBytes;
    readOptions.maxEntryBytes = limits.maxEntryBytes;
    readOptions.damage = options.strict ? zip_utils::ZipDamagePolicy::Strict : zip_utils::ZipDamagePolicy::Lenient;
    zip_utils::ZipArchive archive{fs::path(archivePath), readOptions};
    if (options.report) {
        *options.report = GdtfExtractReport{archive.DirectoryDamage(), {}, {}};
    }
    // Records the reason for callers that show it, and returns false so that a cap failure can be
    // left with one return statement.
    const auto because = [&options](const std::string& why) {
        if (options.report) {
            options.report->overLimits = why;
        }
        return false;
    };
    // Whole mebibytes are shown as such: 268435456 becomes "256 MiB", while 1500 stays "1500
    // bytes". With the default limits the text below reads "10000 files, 256 MiB per file, 512 MiB
    // in all".
    const auto size = [](uint64_t bytes) {
        constexpr uint64_t kMiB = 1024 * 1024;
        return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
    };
    const std::string overCaps = "it is larger than the extraction limits (" + std::to_string(limits.maxEntries) +
                                 " files, " + size(limits.maxEntryBytes) + " per file, " + size(limits.maxTotalBytes) +
                                 " in all)";
    if (!archive.IsOpen()) {
        Report("GDTF: cannot open ", archivePath);
        return false;
    }
    // Asked before Refused, so that an archive with too many entries gets the message about limits
    // and fills overLimits, not the one about damage.
    if (archive.TooManyEntries()) {
        Report("GDTF: archive exceeds the extraction limits: ", archivePath);
        return because(overCaps);
    }
    if (archive.Refused()) {
        Report("GDTF: damaged archive ", archivePath);
        return false;
    }
    const fs::path root(folder);
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
        const zip_utils::ZipEntryInfo& entry = archive.Entries()[i];
        const std::string name = GdtfEntryName(entry.name);
        const bool isDir = entry.isDirectory;
        // Noted before the name is checked. A skipped entry is therefore still in the list, and a
        // later rebuild that is given this list as expectedNames fails instead of losing the entry
        // silently.
        if (!isDir && options.fileEntryNames) {
            options.fileEntryNames->push_back(name);
        }
        std::string relative;
        // An unusable name skips the entry and does not fail the extraction, not even in strict
        // mode.
        if (!SafeRelativeName(name, relative)) {
            continue;
        }
        const fs::path target = root / relative;
        if (!IsInside(root, target)) {
            continue;
        }
        if (isDir) {
            if (!MakeFolders(root, fs::path(relative))) {
                Report("GDTF: cannot create ", target.string());
                return false;
            }
            continue;
        }
        // Checked before the file is created. The TooLarge result after the read covers entries
        // that turn out too big while being read.
        if (archive.ExceedsCaps(i)) {
            Report("GDTF: archive exceeds the extraction limits: ", archivePath);
            return because(overCaps);
        }
        if (!MakeFolders(root, fs::path(relative).parent_path())) {
            Report("GDTF: cannot create ", target.string());
            return false;
        }
        const int fd = CreateExclusive(target);
        if (fd < 0) {
            Report("GDTF: cannot create ", target.string());
            return false;
        }
        const zip_utils::ZipEntryRead read =
            archive.ReadEntry(i, [&](const char* data, size_t size) { return WriteAll(fd, data, size); });
        // Closed before the result is looked at, so that none of the returns below leaks the
        // descriptor. A failed close counts as a failed write, since it can report data that did
        // not reach the disk.
        const bool closed = ::close(fd) == 0;
        if (read == zip_utils::ZipEntryRead::TooLarge) {
            Report("GDTF: archive exceeds the extraction limits: ", archivePath);
            return because(overCaps);
        }
        if (read == zip_utils::ZipEntryRead::Stopped || !closed) {
            Report("GDTF: cannot create ", target.string());
            return false;
        }
        // Recorded before the strict check, so that a strict failure names its entry too. In
        // lenient mode the file keeps the bytes that came out and the loop goes on.
        if (read == zip_utils::ZipEntryRead::Damaged && options.report) {
            options.report->damagedEntries.emplace_back(name, archive.LastEntryDamage());
        }
        if (read == zip_utils::ZipEntryRead::Damaged && options.strict) {
            Report("GDTF: damaged archive entry in ", archivePath);
            return false;
        }
    }
    return true;
}

GdtfExtractionScope::GdtfExtractionScope(const std::string& archivePath, const GdtfExtractOptions& options)
    : extractionFolder(CreateGdtfExtractionFolder()) {
    // A constructor that throws gets no destructor call, so the folder has to be removed here. An
    // extraction that merely returns false leaves extracted false and the folder to the
    // destructor.
    try {
        extracted = ExtractGdtfArchive(archivePath, extractionFolder, options);
    } catch (...) {
        RemoveGdtfFolder(extractionFolder);
        extractionFolder.clear();
        throw;
    }
}

GdtfExtractionScope::~GdtfExtractionScope() { RemoveGdtfFolder(extractionFolder); }

bool RezipGdtfArchive(const std::string& folder, const std::string& gdtfPath) {
    return RezipGdtfArchive(folder, gdtfPath, nullptr);
}

bool RezipGdtfArchive(const std::string& folder, const std::string& gdtfPath,
                      const std::vector<std::string>* expectedNames) {
    if (folder.empty() || gdtfPath.empty()) {
        return false;
    }
    std::error_code ec;
    // Replace the file a link points at, and keep the link.
    fs::path target = fs::absolute(fs::path(gdtfPath), ec);
    if (ec) {
        return false;
    }
    mode_t mode = 0644;
    struct stat info {};
    // stat follows links, so the checks and the mode below concern the file that will really be
    // replaced.
    const bool targetExists = ::stat(target.c_str(), &info) == 0;
    if (targetExists) {
        if (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0) {
            return false;
        }
        // Renaming onto the link's own path would replace the link with a plain file, so the path
        // is resolved first.
        target = fs::canonical(target, ec);
        if (ec) {
            return false;
        }
        // The permission bits of the old file are carried over to the new one; 0644 is for a
        // target that did not exist.
        mode = info.st_mode & 07777;
    }

    // Beside the target means on the same file system, which rename needs in order to swap the
    // files in one step.
    SiblingTemporaryFile temp(target);
    const int fd = temp.Descriptor();
    if (fd < 0) {
        return false;
    }

    std::vector<std::string> written;
    bool ok = true;
    {
        wxLogNull silence;
        // The stream closes the descriptor it is given. A duplicate leaves fd open for fsync and
        // fchmod after the zip is finished.
        const int streamFd = ::dup(fd);
        if (streamFd < 0) {
            ::close(fd);
            return false;
        }
        wxFileOutputStream out(streamFd);
        wxZipOutputStream zip(out, -1, wxConvUTF8);
        const fs::path root(folder);
        fs::recursive_directory_iterator it(root, ec);
        ok = !ec;
        char buffer[kCopyBlock];
        for (fs::recursive_directory_iterator end; ok && it != end; it.increment(ec)) {
            // symlink_status does not follow links, so links are left out like folders and do not
            // pull in content from elsewhere.
            const fs::file_status status = it->symlink_status(ec);
            if (ec) {
                ok = false;
                break;
            }
            if (!fs::is_regular_file(status)) {
                continue;
            }
            const std::string name = it->path().lexically_relative(root).generic_string();
            // FromUTF8 gives an empty string for bytes that are not valid UTF-8; the check below
            // then fails the rebuild, since the entry could not be stored under its real name.
            const wxString wxName = wxString::FromUTF8(name.c_str());
            std::ifstream file(it->path(), std::ios::binary);
            if (name.empty() || wxName.empty() || !file) {
                ok = false;
                break;
            }
            // PutNextEntry takes ownership of the entry, so it is not deleted here, even on
            // failure.
            auto* zipEntry = new wxZipEntry(wxName);
            zipEntry->SetMethod(wxZIP_METHOD_DEFLATE);
            if (!zip.PutNextEntry(zipEntry)) {
                ok = false;
                break;
            }
            // The last read is usually short and sets the end flags, but gcount still tells what
            // arrived: a file of 10000 bytes comes as 4096, 4096 and 1808. bad() below tells a
            // real read error from a plain end.
            while (file) {
                file.read(buffer, sizeof(buffer));
                const std::streamsize n = file.gcount();
                if (n > 0 && !zip.Write(buffer, static_cast<size_t>(n)).IsOk()) {
                    ok = false;
                    break;
                }
            }
            if (!ok || file.bad() || !zip.CloseEntry()) {
                ok = false;
                break;
            }
            written.push_back(name);
        }
        // An error in increment turns the iterator into the end iterator, so the loop ends as if
        // finished; ec is what tells the two apart.
        if (ec) {
            ok = false;
        }
        // Closing the zip writes the central directory into out, so it has to come before out is
        // closed.
        if (!zip.Close()) {
            ok = false;
        }
        if (!out.Close()) {
            ok = false;
        }
    }
    // Follows the closing of both streams, when everything has been handed to the system. Flushing
    // before the rename keeps a crash from leaving the target name on incomplete data.
    if (::fsync(fd) != 0) {
        ok = false;
    }
    if (::fchmod(fd, mode) != 0) {
        ok = false;
    }
    if (::close(fd) != 0) {
        ok = false;
    }
    if (!ok) {
        return false;
    }

    // Read the new archive back: every entry must come out whole, with the
    // names that were written (and those expected).
    std::vector<std::string> readBack;
    if (!ReadBackArchive(temp.Path(), readBack)) {
        return false;
    }
    // Sorted lists are compared, not sets, so a repeated name counts: expected "a", "a" does not
    // match a folder that can hold just one "a".
    std::sort(written.begin(), written.end());
    std::sort(readBack.begin(), readBack.end());
    if (readBack != written) {
        return false;
    }
    if (expectedNames) {
        std::vector<std::string> expected = *expectedNames;
        std::sort(expected.begin(), expected.end());
        if (expected != written) {
            return false;
        }
    }
    // Asked again right before the swap, because rename looks at the permissions of the folder and
    // would replace a read-only file.
    if (targetExists && ::access(target.c_str(), W_OK) != 0) {
        return false;
    }
    if (::rename(temp.Path().c_str(), target.c_str()) != 0) {
        return false;
    }
    // The temporary name is now the target itself, so temp must let go of it.
    temp.Keep();
    // The rename is an entry in the folder, and flushing the folder makes it last through a crash.
    // The result is ignored because the target has already been replaced.
    const int dirFd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

// Collects an entry's bytes.
struct AppendSink {
    // Appends to the caller's string, which must outlive the sink and be cleared before the read.
    std::string& data;
    bool operator()(const char* bytes, size_t size) {
        data.append(bytes, size);
        return true;
    }
};

}  // namespace

// The central directory names the entries and their offsets. An archive whose
// directory cannot be read in full (cut off, damaged) is walked from its local
// headers instead, which gives the entries that lie before the damage.
class GdtfArchiveEntryReader::Impl {
public:
    explicit Impl(const std::string& archivePath) : archive(fs::path(archivePath), Options()) {
        const auto& entries = archive.Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isDirectory) {
                // Assignment overwrites, so for a repeated name the index of the later entry
                // remains, as extraction also keeps the later file.
                files[NormalizeName(GdtfEntryName(entries[i].name))] = i;
            }
        }
    }

    static zip_utils::ZipReadOptions Options() {
        zip_utils::ZipReadOptions options = ListingOptions();
        options.walkLocalHeadersWhenDirectoryDamaged = true;
        return options;
    }

    zip_utils::ZipArchive archive;
    std::unordered_map<std::string, size_t> files;  // normalised name to the last entry of that name
};

GdtfArchiveEntryReader::GdtfArchiveEntryReader(const std::string& archivePath)
    : impl_(std::make_unique<Impl>(archivePath)) {}

GdtfArchiveEntryReader::~GdtfArchiveEntryReader() = default;

bool GdtfArchiveEntryReader::IsOpen() const { return impl_->archive.IsOpen(); }

std::size_t GdtfArchiveEntryReader::EntryCount() const { return impl_->archive.Entries().size(); }

// The name is looked up as given. One with "\" or a leading "/" is not found; FileKey turns a
// stored name into the right form.
bool GdtfArchiveEntryReader::HasFile(const std::string& name) const { return impl_->files.count(name) != 0; }

bool GdtfArchiveEntryReader::ReadFile(const std::string& name, std::string& data, std::uint64_t maxBytes, bool* whole) {
    data.clear();
    if (whole) {
        *whole = false;
    }
    const auto found = impl_->files.find(name);
    if (found == impl_->files.end()) {
        return false;
    }
    const zip_utils::ZipEntryRead read = impl_->archive.ReadEntry(found->second, AppendSink{data}, maxBytes);
    if (read == zip_utils::ZipEntryRead::TooLarge) {
        data.clear();
        return false;
    }
    // A damaged entry also returns true, with whole left false, so callers that need complete data
    // must pass whole and check it.
    if (whole) {
        *whole = read == zip_utils::ZipEntryRead::Whole;
    }
    return true;
}

bool GdtfArchiveEntryReader::DirectoryComplete() const {
    // A list rebuilt from local headers or cut at the listing limit may lack entries, so neither
    // counts as complete.
    return impl_->archive.DirectoryComplete() && !impl_->archive.ListedFromLocalHeaders() &&
           !impl_->archive.TooManyEntries();
}

std::string GdtfArchiveEntryReader::LastReadDamage() const {
    return zip_utils::DescribeZipEntryDamage(impl_->archive.LastEntryDamage());
}

std::string GdtfArchiveEntryReader::FileKey(const std::string& storedName) {
    // The same two steps, in the same order, as when Impl fills its map; a change to one must be
    // made in both.
    return NormalizeName(GdtfEntryName(storedName));
}

std::vector<std::string> GdtfArchiveEntryReader::FileNames() const {
    std::vector<std::string> names;
    for (const zip_utils::ZipEntryInfo& entry : impl_->archive.Entries()) {
        if (!entry.isDirectory) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::string GdtfArchiveEntryReader::NormalizeName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    return name;
}

// Takes the first match, unlike GdtfArchiveEntryReader, where the last entry of a name counts. The
// predicate sees names after GdtfEntryName, with any "\" still in them.
GdtfEntryRead ReadGdtfArchiveEntry(const std::string& archivePath,
                                   const std::function<bool(const std::string& name)>& matches, uint64_t maxBytes,
                                   std::string& data) {
    data.clear();
    zip_utils::ZipArchive archive(fs::path(archivePath), ListingOptions());
    if (!archive.IsOpen()) {
        return GdtfEntryRead::Missing;
    }
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
        const zip_utils::ZipEntryInfo& entry = archive.Entries()[i];
        if (entry.isDirectory || !matches(GdtfEntryName(entry.name))) {
            continue;
        }
        if (archive.ReadEntry(i, AppendSink{data}, maxBytes) == zip_utils::ZipEntryRead::TooLarge) {
            // Bytes may have been appended before the cap was hit; the caller must not take them
            // for the entry.
            data.clear();
            return GdtfEntryRead::TooLarge;
        }
        return GdtfEntryRead::Read;
    }
    return GdtfEntryRead::Missing;
}
