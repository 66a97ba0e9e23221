/*
 * Turns resource names into archive entry names, finds referenced files beside a base file, and
 * packs the scene description and its resources into a ZIP. The naming helpers cut a name into
 * components, clean or normalise these and join them with "/". WriteMvrArchiveFile opens a
 * temporary file, lets WriteMvrArchive fill it through wx streams, then syncs it and renames it
 * over the target, so a failed export leaves an existing file as it was. Names are UTF-8 and their
 * limits count bytes.
 */
#include "mvr/export/mvr_export_archive.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "core/base/atomic_file.h"
#include "core/gdtf/gdtf_archive.h"
#include "core/base/path_utils.h"
#include "core/base/text_utils.h"
#include "core/base/zip_utils.h"
#include "mvr/export/mvr_export_helpers.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = 4096;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Components of a name split at "/" and "\" (empty ones kept).
std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the final component is closed too. Empty text
    // thus gives one empty component, and the result is never an empty list.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string JoinComponents(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// Lexical normal form: empty and "." components dropped, a component
// followed by ".." dropped with it; leading ".." components stay.
std::vector<std::string> NormalComponents(std::string_view text) {
    std::vector<std::string> kept;
    for (std::string& part : SplitComponents(text)) {
        if (part.empty() || part == ".") {
            continue;
        }
        // A ".." cancels only a real component. "a/../../b" becomes "..", "b": the first ".."
        // removes a, the second finds nothing to remove and stays. Such leftovers can stand only
        // at the front, which is where IsConfinedRelativeReference looks.
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    return kept;
}

// The first `count` bytes of the text, fewer when the cut would split a
// multi-byte UTF-8 character (so that a shortened name stays valid UTF-8).
std::string Utf8Prefix(const std::string& text, std::size_t count) {
    if (count >= text.size()) {
        return text;
    }
    // text[count] is the first byte cut off; while it is a continuation byte (10xxxxxx) the cut
    // moves left. "aé" cut at 2 of its 3 bytes gives "a". The result can be empty.
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) {
        --count;
    }
    return text.substr(0, count);
}

struct NameParts {
    std::string folder;  // before the last separator, may be empty
    std::string stem;
    std::string extension;  // with its ".", may be empty
};

NameParts SplitName(const std::string& name) {
    NameParts parts;
    const std::size_t slash = name.find_last_of("/\\");
    std::string last = name;
    if (slash != std::string::npos) {
        parts.folder = name.substr(0, slash);
        last = name.substr(slash + 1);
    }
    const std::size_t dot = last.rfind('.');
    if (last == "." || last == ".." || dot == std::string::npos || dot == 0) {
        parts.stem = last;
    } else {
        parts.stem = last.substr(0, dot);
        parts.extension = last.substr(dot);
    }
    return parts;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsNotFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

bool PutEntry(wxZipOutputStream& zip, const std::string& name) {
    auto* entry = new wxZipEntry(wxString::FromUTF8(name.c_str(), name.size()));
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    return zip.PutNextEntry(entry);
}

// Copies one file into the current entry in blocks; false on a read or
// write failure.
bool CopyFileIntoEntry(wxZipOutputStream& zip, const std::string& source) {
    std::ifstream file(PathFromUtf8(source), std::ios::binary);
    if (!file) {
        return false;
    }
    char buffer[kCopyBlock];
    while (file) {
        // The last read usually comes up short and sets the fail state, yet gcount still counts
        // its bytes: a file of 5000 bytes gives 4096, then 904. Writing before the loop test keeps
        // that tail.
        file.read(buffer, sizeof(buffer));
        const std::streamsize n = file.gcount();
        if (n > 0 && !zip.Write(buffer, static_cast<std::size_t>(n)).IsOk()) {
            return false;
        }
    }
    return !file.bad();
}

}  // namespace

// Normalises and shortens the wished name, then reserves it in used, which has to be the same set
// for all names of one archive. Names that differ only in case count as different.
std::string MakeUniqueEntryName(const std::string& desired, std::unordered_set<std::string>& used) {
    std::string name = ShortenFileName(JoinComponents(NormalComponents(desired)), kMaxEntryFileNameBytes);
    if (name.empty()) {
        name = "resource.bin";
    }
    if (used.insert(name).second) {
        return name;
    }
    const NameParts parts = SplitName(name);
    for (unsigned n = 2;; ++n) {
        const std::string suffix = std::string("_").append(std::to_string(n));
        const std::size_t fixed = parts.extension.size() + suffix.size();
        // For ".gdtf" and "_2" seven bytes are reserved. The comparison comes before the
        // subtraction because size_t would wrap below zero.
        const std::size_t room = kMaxEntryFileNameBytes > fixed ? kMaxEntryFileNameBytes - fixed : 0;
        // The stem gives way, not the number, so each round yields a new candidate and the loop
        // ends. "spot.gdtf" turns into "spot_2.gdtf", then "spot_3.gdtf".
        const std::string fileName = Utf8Prefix(parts.stem, room) + suffix + parts.extension;
        std::string candidate = parts.folder.empty() ? fileName : parts.folder + "/" + fileName;
        if (used.insert(candidate).second) {
            return candidate;
        }
    }
}

// Cuts the stem and keeps the extension as long as part of the stem remains: "longname.txt" with
// limit 10 gives "longna.txt". Otherwise the name is cut at its end, extension included.
std::string ShortenFileName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    const NameParts parts = SplitName(name);
    if (parts.extension.size() < limit) {
        const std::string cut = Utf8Prefix(parts.stem, limit - parts.extension.size());
        if (!cut.empty()) {
            return cut + parts.extension;
        }
    }
    return Utf8Prefix(name, limit);
}

std::string SanitizeFileNameChars(const std::string& name, const std::string& fallback) {
    if (name.empty()) {
        return fallback;
    }
    std::string out = name;
    for (char& c : out) {
        // As a signed char, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            c = '_';
            continue;
        }
        switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out.empty() ? fallback : out;
}

// Keeps only what follows the last separator, so "lib\Spot?.gdtf" becomes "Spot_.gdtf". A name
// that ends in a separator has nothing left there and gives the fallback.
std::string SanitizeFileName(const std::string& name, const std::string& fallback) {
    std::string text = TrimWhitespace(name);
    const std::size_t slash = text.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    return ShortenFileName(SanitizeFileNameChars(last, fallback), kMaxEntryFileNameBytes);
}

std::string SanitizeArchivePath(const std::string& path, const std::string& fallback) {
    const std::string text = TrimWhitespace(path);
    std::vector<std::string> kept;
    for (const std::string& part : SplitComponents(text)) {
        const std::string component = TrimWhitespace(part);
        // A ".." is dropped here, not resolved: "a/../b" gives "a/b", where NormalComponents gives
        // "b".
        if (component.empty() || component == "." || component == "..") {
            continue;
        }
        kept.push_back(SanitizeFileName(component, "resource.bin"));
    }
    if (!kept.empty()) {
        return JoinComponents(kept);
    }
    return SanitizeFileName(text, fallback);
}

bool IsAbsoluteReference(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    if (IsSeparator(name[0])) {
        return true;  // POSIX root, "\\server" and "//server" network roots
    }
    return name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':';
}

bool IsConfinedRelativeReference(std::string_view name) {
    if (IsAbsoluteReference(name)) {
        return false;
    }
    const std::vector<std::string> components = NormalComponents(name);
    return !components.empty() && components.front() != "..";
}

// Looks for the referenced path as written, then for a file of the same last name in any letter
// case. References that lead out of the folder are refused before the disk is touched. out is set
// only when the result is true.
bool ResolveBesideFile(const std::string& baseFile, const std::string& name, std::string& out) {
    const std::string reference = TrimWhitespace(name);
    if (!IsConfinedRelativeReference(reference)) {
        return false;
    }
    const std::vector<std::string> components = NormalComponents(reference);
    const fs::path folder = PathFromUtf8(baseFile).parent_path();
    if (folder.empty()) {
        return false;
    }
    const fs::path candidate = folder / PathFromUtf8(JoinComponents(components));
    if (fs::exists(candidate)) {
        out = PathToUtf8String(candidate);
        return true;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A missing folder just means no match. Other errors, such as denied access, are thrown so
    // that they are not mistaken for a missing file.
    if (ec) {
        if (IsNotFound(ec)) {
            return false;
        }
        throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
    }
    // Only the last component is compared, and only with files directly in the folder:
    // "textures/Wood.PNG" can match "wood.png" beside the base file.
    const std::string wanted = ToLower(SplitComponents(reference).back());
    for (const fs::directory_entry& entry : it) {
        if (entry.is_regular_file() && ToLower(PathToUtf8String(entry.path().filename())) == wanted) {
            out = PathToUtf8String(entry.path());
            return true;
        }
    }
    return false;
}

bool ExtractArchiveToFolder(const std::string& zipPath, const std::string& destination) {
    if (!fs::exists(PathFromUtf8(zipPath))) {
        return false;
    }
    wxLogNull silence;
    return zip_utils::ExtractZipToFolder(PathFromUtf8(zipPath), PathFromUtf8(destination)).ok;
}

bool ZipDirectory(const std::string& folder, const std::string& zipPath) { return RezipGdtfArchive(folder, zipPath); }

bool WriteMvrArchive(wxZipOutputStream& zip, const std::string& description,
                     const std::vector<ExportResourceEntry>& entries) {
    const auto failWrite = [&zip](const std::string& message) {
        ReportExportError("ExportToFile", message);
        zip.Close();
        return false;
    };
    // The description's name is taken from the start, so a resource of the same name is reported
    // as a duplicate.
    std::unordered_set<std::string> written{kSceneDescriptionEntryName};
    if (!PutEntry(zip, kSceneDescriptionEntryName) || !zip.Write(description.data(), description.size()).IsOk() ||
        !zip.CloseEntry()) {
        return failWrite("MVR export failed: cannot write " + std::string(kSceneDescriptionEntryName));
    }
    for (const ExportResourceEntry& entry : entries) {
        // A resource without a name or without a file is left out silently and does not fail the
        // export.
        if (entry.entryName.empty() || !fs::exists(PathFromUtf8(entry.sourcePath))) {
            continue;
        }
        if (!written.insert(entry.entryName).second) {
            return failWrite("MVR export failed: duplicate ZIP entry " + entry.entryName);
        }
        if (!PutEntry(zip, entry.entryName)) {
            return failWrite("MVR export failed: cannot write " + entry.entryName);
        }
        if (!CopyFileIntoEntry(zip, entry.sourcePath) || !zip.CloseEntry()) {
            return failWrite("MVR export failed: cannot pack " + entry.sourcePath + " as " + entry.entryName);
        }
    }
    // Close writes the central directory, without which the archive cannot be read, so its failure
    // fails the export.
    if (!zip.Close()) {
        ReportExportError("ExportToFile", "MVR export failed: cannot finish the archive");
        return false;
    }
    return true;
}

bool WriteMvrArchiveFile(const std::string& outputPath, const std::string& description,
                         const std::vector<ExportResourceEntry>& entries) {
    std::error_code ec;
    fs::path target = fs::absolute(PathFromUtf8(outputPath), ec);
    if (ec || outputPath.empty()) {
        ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
        return false;
    }
    mode_t mode = 0644;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        target = fs::canonical(target, ec);  // replace what a link names, keep the link
        if (ec || !S_ISREG(info.st_mode)) {
            ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
            return false;
        }
        // Keeps the permission bits and drops the file type: st_mode 0100640 gives 0640.
        mode = info.st_mode & 07777;
    }
    SiblingTemporaryFile temp(target);
    const int fd = temp.Descriptor();
    if (fd < 0) {
        ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
        return false;
    }

    bool ok = false;
    {
        // Closing the wx stream closes the descriptor it was given. The duplicate lets it do so
        // while fd stays open for fsync and fchmod.
        const int streamFd = ::dup(fd);
        if (streamFd < 0) {
            ::close(fd);
            ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
            return false;
        }
        wxFileOutputStream out(streamFd);
        wxZipOutputStream zip(out, -1, wxConvUTF8);
        ok = WriteMvrArchive(zip, description, entries);
        if (!out.Close() && ok) {
            ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
            ok = false;
        }
    }
    // The data must reach the disk before the rename makes it visible. In the next two lines the
    // call stands left of &&, so fchmod and close run even after an earlier failure.
    bool synced = ::fsync(fd) == 0;
    synced = ::fchmod(fd, mode) == 0 && synced;
    synced = ::close(fd) == 0 && synced;
    if (!ok) {
        return false;
    }
    // rename swaps the file in one step, so a reader sees the old archive or the new one, not half
    // of one.
    if (!synced || ::rename(temp.Path().c_str(), target.c_str()) != 0) {
        ReportExportError("ExportToFile", "MVR export failed: cannot write " + outputPath);
        return false;
    }
    temp.Keep();
    return true;
}
