/*
 * Turns a fixtures or trusses dictionary into a JSON export file and, when asked, places the
 * referenced files in the same folder. An ExportFilePlan settles the export name of each source
 * and caches the digests it computes; FindExportConflicts compares those names with what the
 * folder holds, and the answers come back as ExportConflictDecisions keyed by the same names.
 * Passing the same plan to the conflict search and to the write therefore keeps names and answers
 * matched. During the write the entries are filled in name order, each file being placed first so
 * that its entry can carry the name it got. The text is then built in memory and written in one
 * step at the end.
 */
#include "core/dictionaries/dictionary_export.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/base/atomic_file.h"
#include "core/base/file_hash.h"
#include "core/base/file_utils.h"
#include "core/base/path_utils.h"

namespace fs = std::filesystem;

namespace {

// These two limits cap only the names shown in a message; the counts beside them still cover every
// missing file.
constexpr std::size_t kMaxListedMissingFiles = 10;
constexpr std::size_t kMaxListedMissingAssets = 5;

bool AnythingAt(const fs::path& path) { return ReferencedFileExists(PathToUtf8String(path)); }

// Compares the files themselves, not their spelling, so two paths that reach one file through a
// link are equal. A failed comparison, for instance because nothing is at either path, counts as
// different.
bool IsSameFileOnDisk(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// A name that stays inside the folder it is joined to.
bool IsBareFileName(const std::string& name) {
    // FileReferenceName cuts at both '/' and '\\', so a name holding either one no longer equals
    // its own cut: "sub\\a.gdtf" gives "a.gdtf" and is refused, whatever separator the platform
    // uses. The two dot names contain no separator and need their own tests.
    return !name.empty() && name != "." && name != ".." && FileReferenceName(name) == name;
}

std::string FolderOf(const std::string& path) { return PathToUtf8String(PathFromUtf8(path).parent_path()); }

// Copies each referenced file once per export and remembers the name it got.
class ExportCopier {
public:
    // Plan and decisions are held by reference, so both must outlive the copier.
    ExportCopier(const std::string& exportPath, const ExportFilePlan& plan, const ExportConflictDecisions& decisions)
        : folder_(FolderOf(exportPath)), plan_(plan), decisions_(decisions) {}

    std::optional<std::string> Place(const std::string& source) {
        const auto done = placed_.find(source);
        if (done != placed_.end()) {
            return done->second;
        }
        // A source the plan gives no name stays without one and is never handed to the copy.
        std::optional<std::string> name = plan_.NameOf(source);
        if (name) {
            name = CopyFileForExport(source, folder_, decisions_, *name);
        }
        // Failures are remembered too, so a source named by several entries is tried once and all
        // of them get the same answer.
        placed_.emplace(source, name);
        return name;
    }

private:
    std::string folder_;
    const ExportFilePlan& plan_;
    const ExportConflictDecisions& decisions_;
    std::map<std::string, std::optional<std::string>> placed_;
};

// Appends `text` as a JSON string exactly as the dictionary files' writer
// does (non-ASCII as UTF-8, control characters escaped); false for a text
// that is not valid UTF-8.
bool AppendJsonString(std::string& out, const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    out += '"';
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // A well-formed sequence: no overlong forms, no surrogates, nothing
        // above U+10FFFF.
        std::size_t length = 0;
        // `low` and `high` bound only the second byte of a sequence; later bytes always have the
        // range 0x80 to 0xBF. Leading bytes 0xC0 and 0xC1 could only start overlong forms and fall
        // through to the refusal below.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would encode a value under U+0800 in three
            // bytes, so E0 80 80 is refused. After 0xED a second byte above 0x9F would reach the
            // surrogates, which begin at U+D800.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // The same for four bytes: F0 90 80 80 is U+10000, the lowest value that needs them,
            // and F4 8F BF BF is U+10FFFF, the highest there is.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // index past it.
        if (i + length > size) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        out.append(text, i, length);
        i += length;
    }
    out += '"';
    return true;
}

// One exported entry: its name and its members, in ascending order of the
// member names; empty texts are left out.
struct ExportEntry {
    // The pointers refer to texts inside the dictionary being exported, which must stay alive and
    // unchanged until the text is rendered. `file` is a text of its own because the exported name
    // is computed and may differ from the stored path.
    const std::string* name = nullptr;
    const std::string* category = nullptr;
    const std::string* color = nullptr;
    std::string file;
    const std::string* mode = nullptr;

    // Null and empty count alike, matching the member test in RenderExport. The name does not
    // count: an entry with nothing but a name is left out of the export.
    bool IsEmpty() const {
        return (!category || category->empty()) && (!color || color->empty()) && file.empty() &&
               (!mode || mode->empty());
    }
};

// The export file's text in the dictionary files' layout (4 blanks per
// level, members in ascending byte order, no line feed at the end); false
// when a text is not valid UTF-8.
bool RenderExport(const std::string& type, const std::vector<ExportEntry>& entries, std::string& out) {
    out.clear();
    out.reserve(128 + entries.size() * 160);
    out += "{\n    \"dictionary_type\": ";
    if (!AppendJsonString(out, type)) {
        return false;
    }
    out += ",\n    \"entries\": ";
    if (entries.empty()) {
        out += "{}";
    } else {
        out += "{\n";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            out += i ? ",\n        " : "        ";
            if (!AppendJsonString(out, *entries[i].name)) {
                return false;
            }
            out += ": {\n";
            const ExportEntry& entry = entries[i];
            bool first = true;
            // Returns true for a member that is left out, so false means only invalid text.
            // `first` changes only when a member is really written, which keeps the commas right
            // when leading members are absent.
            const auto member = [&](const char* key, const std::string* value) {
                if (!value || value->empty()) {
                    return true;
                }
                out += first ? "            \"" : ",\n            \"";
                first = false;
                out += key;
                out += "\": ";
                return AppendJsonString(out, *value);
            };
            // The order of these calls is the order in the file, so a new member has to be
            // inserted at its alphabetical place.
            if (!member("category", entry.category) || !member("color", entry.color) || !member("file", &entry.file) ||
                !member("mode", entry.mode)) {
                return false;
            }
            out += "\n        }";
        }
        out += "\n    }";
    }
    out += ",\n    \"kind\": \"corvalume.dictionary\",\n    \"schema_version\": 1\n}";
    return true;
}

// The "file" of an entry, counted: its bare name, or with copying the name
// it got in the export folder; nothing when there is none.
std::optional<std::string> ExportedFile(const std::string& entryName, const std::string& stored, ExportCopier* copier,
                                        DictionaryExportReport& report) {
    if (stored.empty()) {
        return std::nullopt;
    }
    // Without a copier nothing is looked up on disk and neither count changes: "C:/lib/spot.gdtf"
    // simply becomes "spot.gdtf". A path that ends in a separator has no file name and gives
    // nothing.
    if (!copier) {
        std::string name = FileReferenceName(stored);
        return name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
    }
    if (std::optional<std::string> name = copier->Place(stored)) {
        // Counts entries, not files: two entries that share one source add 2, although the file
        // was copied once.
        ++report.copied_assets;
        return name;
    }
    ++report.missing_assets;
    report.missing_assets_list.push_back(entryName + " -> " + stored);
    return std::nullopt;
}

// Pointers to the dictionary's items in ascending byte order of the names, so the result does not
// depend on how the container iterates. They are valid only while the dictionary is not modified.
template <typename Dictionary>
std::vector<const typename Dictionary::value_type*> SortedItems(const Dictionary& dictionary) {
    std::vector<const typename Dictionary::value_type*> items;
    items.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        items.push_back(&item);
    }
    std::sort(items.begin(), items.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return items;
}

// The common path of both exports. `fill` sets the members of one entry and gets a null copier
// when only references are wanted. The report is reset first, so counts of an earlier export never
// carry over.
template <typename Dictionary, typename Fill>
bool WriteExport(const std::string& exportPath, const Dictionary& dictionary, DictionaryPage page, bool copy,
                 const ExportFilePlan* plan, const ExportConflictDecisions& decisions, DictionaryExportReport& report,
                 const std::string& type, Fill&& fill) {
    report = DictionaryExportReport{};
    std::optional<ExportFilePlan> ownPlan;
    std::optional<ExportCopier> copier;
    if (copy) {
        if (!plan) {
            // A caller without a plan gets one built here. `ownPlan` is declared before `copier`,
            // so it is destroyed after the copier that refers to it.
            ownPlan.emplace(CollectReferencedFilePaths(ListDictionaryFiles(dictionary)), page);
            plan = &*ownPlan;
        }
        copier.emplace(exportPath, *plan, decisions);
    }
    std::vector<ExportEntry> entries;
    entries.reserve(dictionary.size());
    for (const auto* item : SortedItems(dictionary)) {
        ExportEntry entry;
        entry.name = &item->first;
        fill(item->first, item->second, entry, copier ? &*copier : nullptr);
        // An entry can become empty through a failed copy: a truss has only its file, so it
        // disappears from the export when the file cannot be placed, but is still listed in the
        // report.
        if (!entry.IsEmpty()) {
            entries.push_back(std::move(entry));
        }
    }
    std::string text;
    if (!RenderExport(type, entries, text)) {
        return false;
    }
    const fs::path path = PathFromUtf8(exportPath);
    std::error_code ec;
    // The error is not examined, since a folder that could not be made shows up as a failed write
    // just below.
    fs::create_directories(path.parent_path(), ec);
    if (!WriteFileAtomically(path, text)) {
        return false;
    }
    report.written = true;
    return true;
}

}  // namespace

DictionaryFileList ListDictionaryFiles(const FixtureDictionary& dictionary) {
    DictionaryFileList files;
    for (const auto* item : SortedItems(dictionary)) {
        files.emplace_back(item->first, item->second.file);
    }
    return files;
}

DictionaryFileList ListDictionaryFiles(const TrussDictionary& dictionary) {
    DictionaryFileList files;
    for (const auto* item : SortedItems(dictionary)) {
        files.emplace_back(item->first, item->second);
    }
    return files;
}

DictionaryFileReferenceCheck CheckDictionaryFileReferences(const DictionaryFileList& files) {
    DictionaryFileReferenceCheck check;
    check.total_entries = files.size();
    for (const auto& [name, path] : files) {
        // Anything at the path counts as found, even a folder, which the export plan would not
        // copy.
        if (!path.empty() && AnythingAt(PathFromUtf8(path))) {
            ++check.entries_with_file;
            continue;
        }
        ++check.entries_missing_file;
        if (check.missing_files.size() < kMaxListedMissingFiles) {
            const std::string fileName = FileReferenceName(path);
            // An entry without a usable file name, for instance with an empty path, is listed
            // under its entry name instead.
            check.missing_files.push_back(fileName.empty() ? name : fileName);
        }
    }
    return check;
}

std::string FormatReferencesOnlyMessage(const DictionaryFileReferenceCheck& check) {
    std::string text =
        "Found file references in the loaded dictionary.\n\nTotal entries: " + std::to_string(check.total_entries) +
        "\nEntries with file found: " + std::to_string(check.entries_with_file) +
        "\nEntries with missing file: " + std::to_string(check.entries_missing_file);
    if (!check.missing_files.empty()) {
        text += "\nMissing files:";
        for (const std::string& file : check.missing_files) {
            text += "\n- " + file;
        }
        // With 12 missing files the list holds 10, so the "- ..." line follows; with exactly 10 it
        // does not.
        if (check.missing_files.size() < check.entries_missing_file) {
            text += "\n- ...";
        }
    }
    text += "\n\nDo you want to export references only?";
    return text;
}

std::vector<std::string> CollectReferencedFilePaths(const DictionaryFileList& files) {
    std::vector<std::string> paths;
    for (const auto& item : files) {
        if (!item.second.empty()) {
            paths.push_back(item.second);
        }
    }
    return paths;
}

// The first source with a file name keeps it, so the order of `sources` decides which of two
// namesakes is renamed. Content is hashed only when names clash; a set of distinct names reads no
// file here.
ExportFilePlan::ExportFilePlan(const std::vector<std::string>& sources, DictionaryPage page) {
    std::set<std::string> seen;
    std::map<std::string, std::string> owner;  // export name -> the source that has it
    for (const std::string& source : sources) {
        if (source.empty() || !seen.insert(source).second) {
            continue;
        }
        // Recorded before the checks below, so Sources() also holds files that are not copied;
        // callers must test NameOf for each.
        sources_.push_back(source);
        const std::string name = FileReferenceName(source);
        if (!IsBareFileName(name) || !HasLibraryFileExtension(page, name) ||
            !core::IsRegularFile(PathFromUtf8(source))) {
            continue;
        }
        const auto taken = owner.find(name);
        if (taken == owner.end()) {
            owner.emplace(name, source);
            names_.emplace(source, name);
            continue;
        }
        const std::optional<std::string> digest = Digest(source);
        if (!digest) {
            continue;  // unreadable: it cannot be copied either
        }
        // If the first owner cannot be read its digest is empty and never equals this one, so the
        // later file takes the hashed name. With a digest beginning 1a2b3c4d, a second "spot.gdtf"
        // becomes "spot_1a2b3c4d.gdtf".
        if (Digest(taken->second) == digest) {
            names_.emplace(source, name);  // the same content may share the name
            continue;
        }
        const std::string hashed = MakeHashedFileName(PathFromUtf8(name), *digest);
        owner.emplace(hashed, source);
        names_.emplace(source, hashed);
    }
}

std::optional<std::string> ExportFilePlan::NameOf(const std::string& source) const {
    const auto found = names_.find(source);
    if (found == names_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Fills the cache although it is const, so calls on one plan from several threads need a lock
// outside. A failed read is cached as well and is not tried again.
std::optional<std::string> ExportFilePlan::Digest(const std::string& path) const {
    const auto found = digests_.find(path);
    if (found != digests_.end()) {
        return found->second;
    }
    std::optional<std::string> digest = ComputeFileSha256(PathFromUtf8(path));
    digests_.emplace(path, digest);
    return digest;
}

std::vector<ExportConflictRow> FindExportConflicts(const std::string& exportPath, const ExportFilePlan& plan) {
    const fs::path folder = PathFromUtf8(FolderOf(exportPath));
    std::vector<ExportConflictRow> rows;
    for (const std::string& source : plan.Sources()) {
        const std::optional<std::string> name = plan.NameOf(source);
        if (!name) {
            continue;
        }
        const fs::path target = folder / PathFromUtf8(*name);
        // The cheap tests come first: a free name or a source that already is the target needs no
        // question and no hashing.
        if (!AnythingAt(target) || IsSameFileOnDisk(PathFromUtf8(source), target)) {
            continue;
        }
        const std::optional<std::string> newDigest = plan.Digest(source);
        const std::optional<std::string> oldDigest = ComputeFileSha256(target);
        // Both digests must be known; two unreadable files would otherwise compare as equal and
        // the question would be skipped.
        if (newDigest && oldDigest && *newDigest == *oldDigest) {
            continue;
        }
        rows.push_back(ExportConflictRow{*name, PathToUtf8String(target), source, true});
    }
    // Two sources with equal content can share an export name and so give two rows. The stable
    // sort keeps them in plan order, which settles whose answer DecisionsFromRows keeps.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ExportConflictRow& a, const ExportConflictRow& b) { return a.fileName < b.fileName; });
    return rows;
}

ExportConflictDecisions DecisionsFromRows(const std::vector<ExportConflictRow>& rows) {
    ExportConflictDecisions decisions;
    for (const ExportConflictRow& row : rows) {
        decisions.useNewByFileName[row.fileName] = row.useNew;
    }
    return decisions;
}

// Only the per-name answers are read; `accepted` is not consulted, so a cancelled question has to
// stop the export before this is reached.
std::optional<std::string> CopyFileForExport(const std::string& source, const std::string& exportFolder,
                                             const ExportConflictDecisions& decisions, const std::string& wanted) {
    const fs::path from = PathFromUtf8(source);
    if (source.empty() || !core::IsRegularFile(from)) {
        return std::nullopt;
    }
    const fs::path folder = PathFromUtf8(exportFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    const std::string name = wanted.empty() ? FileReferenceName(source) : wanted;
    if (!IsBareFileName(name)) {
        return std::nullopt;
    }
    const fs::path target = folder / PathFromUtf8(name);
    const auto decision = decisions.useNewByFileName.find(name);
    // A name without an answer is copied over whatever is there. "Keep the existing file" holds
    // only while something is at the target; if it has gone since the question, the source is
    // copied after all.
    if (decision != decisions.useNewByFileName.end() && !decision->second && AnythingAt(target)) {
        return name;
    }
    // Copying a file onto itself would at best do nothing and at worst
    // truncate the only copy.
    if (AnythingAt(target) && IsSameFileOnDisk(from, target)) {
        return name;
    }
    if (!CopyFileAtomically(from, target)) {
        return std::nullopt;
    }
    return name;
}

bool WriteFixturesDictionaryExportFile(const std::string& exportPath, const FixtureDictionary& dictionary, bool copy,
                                       const ExportFilePlan* plan, const ExportConflictDecisions& decisions,
                                       DictionaryExportReport& report) {
    return WriteExport(exportPath, dictionary, DictionaryPage::Fixtures, copy, plan, decisions, report, "fixtures",
                       [&report](const std::string& name, const FixtureDictionaryEntry& stored, ExportEntry& entry,
                                 ExportCopier* copier) {
                           // Leaves the member pointers null, which IsEmpty accepts, so the entry
                           // is dropped.
                           if (stored.file.empty() && stored.mode.empty() && stored.category.empty() &&
                               stored.color.empty()) {
                               return;
                           }
                           entry.file = ExportedFile(name, stored.file, copier, report).value_or(std::string());
                           entry.category = &stored.category;
                           entry.color = &stored.color;
                           entry.mode = &stored.mode;
                       });
}

bool WriteTrussesDictionaryExportFile(const std::string& exportPath, const TrussDictionary& dictionary, bool copy,
                                      const ExportFilePlan* plan, const ExportConflictDecisions& decisions,
                                      DictionaryExportReport& report) {
    return WriteExport(
        exportPath, dictionary, DictionaryPage::Trusses, copy, plan, decisions, report, "trusses",
        [&report](const std::string& name, const std::string& stored, ExportEntry& entry, ExportCopier* copier) {
            entry.file = ExportedFile(name, stored, copier, report).value_or(std::string());
        });
}

std::string FormatSnapshotExportMessage(const std::string& firstLine, bool copy, const DictionaryExportReport& report) {
    std::string text = firstLine;
    if (!copy) {
        return text;
    }
    text += "\nCopied assets: " + std::to_string(report.copied_assets);
    if (report.missing_assets > 0) {
        text += "\nMissing assets: " + std::to_string(report.missing_assets);
        // Seven missing files give the count 7 and five lines, with no sign after them that more
        // exist.
        for (std::size_t i = 0; i < report.missing_assets_list.size() && i < kMaxListedMissingAssets; ++i) {
            text += "\n- " + report.missing_assets_list[i];
        }
    }
    return text;
}
