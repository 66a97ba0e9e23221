#include "core/gdtf/gdtf_archive.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>
#include <zlib.h>

#include "core/base/atomic_file.h"
#include "core/console/console_sink.h"
#include "core/base/zip_entry_name.h"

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
    return !relative.empty();
}

bool IsInside(const fs::path& root, const fs::path& target) {
    const fs::path normalRoot = root.lexically_normal();
    const fs::path normalTarget = target.lexically_normal();
    auto r = normalRoot.begin();
    auto t = normalTarget.begin();
    for (; r != normalRoot.end(); ++r, ++t) {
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
    for (const fs::path& component : relativeDir) {
        current /= component;
        if (::mkdir(current.c_str(), 0700) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            return false;
        }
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
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(target.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(target.c_str()) == 0) {
            fd = ::open(target.c_str(), kFlags, 0600);
        }
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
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

// A ZIP file read through wxZipInputStream, driven by its central
// directory: the entries are listed first, then each is opened by its
// offset, and its data is checked against the listed size and CRC here.
// (Streaming from one local header to the next goes astray on archives that
// flag a data descriptor without writing one, which some GDTF writers do.)
class ZipArchiveReader {
public:
    explicit ZipArchiveReader(const std::string& path)
        : file_(wxString::FromUTF8(path.c_str()), "rb") {
        if (!file_.IsOk()) {
            return;
        }
        zip_ = std::make_unique<wxZipInputStream>(file_, ZipEntryNameConversion());
        opened_ = true;
        total_ = zip_->GetTotalEntries();
        std::unique_ptr<wxZipEntry> entry;
        while (entry.reset(zip_->GetNextEntry()), entry) {
            entries_.push_back(std::move(entry));
            if (entries_.size() > kListingLimit) {
                break;
            }
        }
        complete_ = zip_->GetLastError() == wxSTREAM_EOF && total_ >= 0 &&
                    entries_.size() == static_cast<size_t>(total_);
    }

    bool IsOpen() const { return opened_; }
    // The declared entry count (from the end record); negative when unknown.
    int DeclaredTotal() const { return total_; }
    // The whole central directory was listed, as many entries as declared.
    bool ListComplete() const { return complete_; }
    const std::vector<std::unique_ptr<wxZipEntry>>& Entries() const { return entries_; }

    // Streams one entry's data to sink(data, size) in blocks of 4096 bytes;
    // a sink returning false stops the read. True when the data came out
    // whole: as many bytes as listed, with the listed CRC.
    template <typename Sink>
    bool ReadEntry(wxZipEntry& entry, Sink&& sink) {
        zip_->Reset();
        if (!zip_->OpenEntry(entry)) {
            return false;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        uint64_t bytes = 0;
        char buffer[kCopyBlock];
        bool whole = true;
        for (;;) {
            zip_->Read(buffer, sizeof(buffer));
            const size_t n = zip_->LastRead();
            if (n == 0) {
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
            bytes += n;
            if (!sink(buffer, n)) {
                whole = false;
                break;
            }
        }
        zip_->CloseEntry();
        zip_->Reset();
        return whole && entry.GetSize() >= 0 && bytes == static_cast<uint64_t>(entry.GetSize()) &&
               static_cast<uint32_t>(crc) == entry.GetCrc();
    }

private:
    wxFFileInputStream file_;
    std::unique_ptr<wxZipInputStream> zip_;
    std::vector<std::unique_ptr<wxZipEntry>> entries_;
    bool opened_ = false;
    bool complete_ = false;
    int total_ = -1;
};

// Reads every entry of a ZIP file with its data. True when the whole
// central directory was listed and every entry came out whole.
bool ReadBackArchive(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    ZipArchiveReader reader(path);
    if (!reader.IsOpen() || !reader.ListComplete()) {
        return false;
    }
    for (const auto& entry : reader.Entries()) {
        if (entry->IsDir()) {
            continue;
        }
        names.push_back(ZipEntryNameUtf8(*entry));
        if (!reader.ReadEntry(*entry, [](const char*, size_t) { return true; })) {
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
        base = fs::absolute(base, ec);
    }
    if (ec) {
        throw fs::filesystem_error("create_directory", base, ec);
    }
    std::string pattern = (base / "GDTF_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        throw fs::filesystem_error("create_directory", base / "GDTF_XXXXXX",
                                   std::error_code(error, std::generic_category()));
    }
    return pattern;
}

void RemoveGdtfFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    if (!fs::remove(folder, ec) && ec) {
        fs::remove_all(folder, ec);
    }
}

bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder) {
    return ExtractGdtfArchive(archivePath, folder, GdtfExtractOptions{});
}

bool ExtractGdtfArchive(const std::string& archivePath, const std::string& folder, const GdtfExtractOptions& options) {
    if (!fs::exists(fs::path(archivePath))) {
        Report("GDTF: cannot open ", archivePath);
        return false;
    }
    wxLogNull silence;
    ZipArchiveReader reader(archivePath);
    if (!reader.IsOpen()) {
        Report("GDTF: cannot open ", archivePath);
        return false;
    }
    const GdtfArchiveLimits& limits = options.limits;
    if (reader.Entries().size() > limits.maxEntries ||
        (reader.DeclaredTotal() > 0 && static_cast<uint64_t>(reader.DeclaredTotal()) > limits.maxEntries)) {
        Report("GDTF: archive exceeds the extraction limits: ", archivePath);
        return false;
    }
    if (options.strict && !reader.ListComplete()) {
        Report("GDTF: damaged archive ", archivePath);
        return false;
    }
    const fs::path root(folder);
    uint64_t totalBytes = 0;
    for (const auto& entry : reader.Entries()) {
        const std::string name = ZipEntryNameUtf8(*entry);
        const bool isDir = entry->IsDir();
        if (!isDir && options.fileEntryNames) {
            options.fileEntryNames->push_back(name);
        }
        std::string relative;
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
        const wxFileOffset declared = entry->GetSize();
        if (declared > 0 && (static_cast<uint64_t>(declared) > limits.maxEntryBytes ||
                             static_cast<uint64_t>(declared) > limits.maxTotalBytes - std::min(totalBytes, limits.maxTotalBytes))) {
            Report("GDTF: archive exceeds the extraction limits: ", archivePath);
            return false;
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
        uint64_t entryBytes = 0;
        bool written = true;
        bool withinLimits = true;
        const bool whole = reader.ReadEntry(*entry, [&](const char* data, size_t size) {
            entryBytes += size;
            totalBytes += size;
            if (entryBytes > limits.maxEntryBytes || totalBytes > limits.maxTotalBytes) {
                withinLimits = false;
                return false;
            }
            if (!WriteAll(fd, data, size)) {
                written = false;
                return false;
            }
            return true;
        });
        if (::close(fd) != 0) {
            written = false;
        }
        if (!withinLimits) {
            Report("GDTF: archive exceeds the extraction limits: ", archivePath);
            return false;
        }
        if (!written) {
            Report("GDTF: cannot create ", target.string());
            return false;
        }
        if (!whole && options.strict) {
            Report("GDTF: damaged archive entry in ", archivePath);
            return false;
        }
    }
    return true;
}

GdtfExtractionScope::GdtfExtractionScope(const std::string& archivePath, const GdtfExtractOptions& options)
    : extractionFolder(CreateGdtfExtractionFolder()) {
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
    const bool targetExists = ::stat(target.c_str(), &info) == 0;
    if (targetExists) {
        if (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0) {
            return false;
        }
        target = fs::canonical(target, ec);
        if (ec) {
            return false;
        }
        mode = info.st_mode & 07777;
    }

    SiblingTemporaryFile temp(target);
    const int fd = temp.Descriptor();
    if (fd < 0) {
        return false;
    }

    std::vector<std::string> written;
    bool ok = true;
    {
        wxLogNull silence;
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
            const fs::file_status status = it->symlink_status(ec);
            if (ec) {
                ok = false;
                break;
            }
            if (!fs::is_regular_file(status)) {
                continue;
            }
            const std::string name = it->path().lexically_relative(root).generic_string();
            const wxString wxName = wxString::FromUTF8(name.c_str());
            std::ifstream file(it->path(), std::ios::binary);
            if (name.empty() || wxName.empty() || !file) {
                ok = false;
                break;
            }
            auto* zipEntry = new wxZipEntry(wxName);
            zipEntry->SetMethod(wxZIP_METHOD_DEFLATE);
            if (!zip.PutNextEntry(zipEntry)) {
                ok = false;
                break;
            }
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
        if (ec) {
            ok = false;
        }
        if (!zip.Close()) {
            ok = false;
        }
        if (!out.Close()) {
            ok = false;
        }
    }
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
    if (targetExists && ::access(target.c_str(), W_OK) != 0) {
        return false;
    }
    if (::rename(temp.Path().c_str(), target.c_str()) != 0) {
        return false;
    }
    temp.Keep();
    const int dirFd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

// Hides the file's seekability, so that wxZipInputStream walks the local
// headers one after another instead of looking for the central directory.
class SequentialInputStream : public wxInputStream {
public:
    explicit SequentialInputStream(wxInputStream& source) : source_(source) {}
    bool IsSeekable() const override { return false; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override {
        source_.Read(buffer, size);
        const size_t n = source_.LastRead();
        if (n == 0) {
            m_lasterror = source_.Eof() ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
        }
        return n;
    }
    wxFileOffset OnSysSeek(wxFileOffset, wxSeekMode) override { return wxInvalidOffset; }
    wxFileOffset OnSysTell() const override { return wxInvalidOffset; }

private:
    wxInputStream& source_;
};

// Collects an entry's bytes up to maxBytes; the first block beyond that
// stops the read and sets tooLarge.
struct CappedSink {
    std::string& data;
    uint64_t maxBytes;
    bool tooLarge = false;

    bool operator()(const char* bytes, size_t size) {
        if (size > maxBytes - std::min<uint64_t>(data.size(), maxBytes)) {
            tooLarge = true;
            return false;
        }
        data.append(bytes, size);
        return true;
    }
};

// Walks the entries of an archive from its first local header on, until the
// stream yields no further entry (its end, or damage). visit(entry, zip)
// may read the entry's data from zip.
template <typename Visit>
void StreamArchiveEntries(const std::string& path, Visit&& visit) {
    wxFFileInputStream file(wxString::FromUTF8(path.c_str()), "rb");
    if (!file.IsOk()) {
        return;
    }
    SequentialInputStream sequential(file);
    wxZipInputStream zip(sequential, ZipEntryNameConversion());
    std::unique_ptr<wxZipEntry> entry;
    for (size_t seen = 0; seen <= kListingLimit && (entry.reset(zip.GetNextEntry()), entry); ++seen) {
        visit(*entry, zip);
    }
}

}  // namespace

// The central directory names the entries and their offsets. An archive whose
// directory cannot be read in full (cut off, damaged) is walked from its local
// headers instead, which gives the entries that lie before the damage.
class GdtfArchiveEntryReader::Impl {
public:
    explicit Impl(const std::string& archivePath) : path(archivePath) {
        wxLogNull silence;
        reader = std::make_unique<ZipArchiveReader>(path);
        const auto& entries = reader->Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i]->IsDir()) {
                files[NormalizeName(ZipEntryNameUtf8(*entries[i]))] = i;
            }
        }
        entryCount = entries.size();
        if (!reader->IsOpen() || reader->ListComplete()) {
            return;
        }
        size_t streamed = 0;
        std::unordered_map<std::string, size_t> streamedFiles;
        StreamArchiveEntries(path, [&](wxZipEntry& entry, wxZipInputStream&) {
            if (!entry.IsDir()) {
                streamedFiles[NormalizeName(ZipEntryNameUtf8(entry))] = streamed;
            }
            ++streamed;
        });
        if (streamed > entryCount) {
            sequential = true;
            entryCount = streamed;
            files = std::move(streamedFiles);
        }
    }

    std::string path;
    std::unique_ptr<ZipArchiveReader> reader;
    bool sequential = false;  // entries come from a walk of the local headers
    size_t entryCount = 0;
    std::unordered_map<std::string, size_t> files;  // normalised name to the last entry of that name
};

GdtfArchiveEntryReader::GdtfArchiveEntryReader(const std::string& archivePath)
    : impl_(std::make_unique<Impl>(archivePath)) {}

GdtfArchiveEntryReader::~GdtfArchiveEntryReader() = default;

bool GdtfArchiveEntryReader::IsOpen() const { return impl_->reader->IsOpen(); }

std::size_t GdtfArchiveEntryReader::EntryCount() const { return impl_->entryCount; }

bool GdtfArchiveEntryReader::HasFile(const std::string& name) const { return impl_->files.count(name) != 0; }

bool GdtfArchiveEntryReader::ReadFile(const std::string& name, std::string& data, std::uint64_t maxBytes,
                                      bool* whole) {
    data.clear();
    if (whole) {
        *whole = false;
    }
    const auto found = impl_->files.find(name);
    if (found == impl_->files.end()) {
        return false;
    }
    wxLogNull silence;
    CappedSink append{data, maxBytes};
    bool complete = false;
    if (impl_->sequential) {
        size_t index = 0;
        StreamArchiveEntries(impl_->path, [&](wxZipEntry& entry, wxZipInputStream& zip) {
            if (index++ != found->second) {
                return;
            }
            char buffer[kCopyBlock];
            complete = true;
            while (!append.tooLarge) {
                zip.Read(buffer, sizeof(buffer));
                const size_t n = zip.LastRead();
                if (n == 0) {
                    complete = zip.GetLastError() == wxSTREAM_EOF;
                    break;
                }
                append(buffer, n);
            }
            complete = complete && !append.tooLarge && entry.GetSize() >= 0 &&
                       data.size() == static_cast<uint64_t>(entry.GetSize());
        });
    } else {
        wxZipEntry& entry = *impl_->reader->Entries()[found->second];
        if (entry.GetSize() > 0 && static_cast<uint64_t>(entry.GetSize()) > maxBytes) {
            return false;
        }
        complete = impl_->reader->ReadEntry(entry, append);
    }
    if (append.tooLarge) {
        data.clear();
        return false;
    }
    if (whole) {
        *whole = complete;
    }
    return true;
}

std::string GdtfArchiveEntryReader::NormalizeName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
    return name;
}

GdtfEntryRead ReadGdtfArchiveEntry(const std::string& archivePath,
                                   const std::function<bool(const std::string& name)>& matches, uint64_t maxBytes,
                                   std::string& data) {
    data.clear();
    wxLogNull silence;
    ZipArchiveReader reader(archivePath);
    if (!reader.IsOpen()) {
        return GdtfEntryRead::Missing;
    }
    for (const auto& entry : reader.Entries()) {
        if (entry->IsDir() || !matches(ZipEntryNameUtf8(*entry))) {
            continue;
        }
        const wxFileOffset declared = entry->GetSize();
        if (declared > 0 && static_cast<uint64_t>(declared) > maxBytes) {
            return GdtfEntryRead::TooLarge;
        }
        CappedSink sink{data, maxBytes};
        reader.ReadEntry(*entry, sink);
        if (sink.tooLarge) {
            data.clear();
            return GdtfEntryRead::TooLarge;
        }
        return GdtfEntryRead::Read;
    }
    return GdtfEntryRead::Missing;
}
