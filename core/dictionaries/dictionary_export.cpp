#include "core/dictionaries/dictionary_export.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/base/atomic_file.h"
#include "core/base/file_hash.h"
#include "core/base/path_utils.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxListedMissingFiles = 10;
constexpr std::size_t kMaxListedMissingAssets = 5;

bool AnythingAt(const fs::path& path) { return ReferencedFileExists(PathToUtf8String(path)); }

bool IsRegular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsSameFileOnDisk(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// A name that stays inside the folder it is joined to.
bool IsBareFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && FileReferenceName(name) == name;
}

std::string FolderOf(const std::string& path) {
    return PathToUtf8String(PathFromUtf8(path).parent_path());
}

template <typename Dictionary>
std::vector<std::string> SortedNames(const Dictionary& dictionary) {
    std::vector<std::string> names;
    names.reserve(dictionary.size());
    for (const auto& item : dictionary) {
        names.push_back(item.first);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Copies each referenced file once per export and remembers the name it got.
class ExportCopier {
public:
    ExportCopier(const std::string& exportPath, const ExportFilePlan& plan, const ExportConflictDecisions& decisions)
        : folder_(FolderOf(exportPath)), plan_(plan), decisions_(decisions) {}

    std::optional<std::string> Place(const std::string& source) {
        const auto done = placed_.find(source);
        if (done != placed_.end()) {
            return done->second;
        }
        std::optional<std::string> name = plan_.NameOf(source);
        if (name) {
            name = CopyFileForExport(source, folder_, decisions_, *name);
        }
        placed_.emplace(source, name);
        return name;
    }

private:
    std::string folder_;
    const ExportFilePlan& plan_;
    const ExportConflictDecisions& decisions_;
    std::map<std::string, std::optional<std::string>> placed_;
};

// The common end of both writers: the "file" of an entry, counted.
bool SetExportedFile(json& value, const std::string& entryName, const std::string& stored, ExportCopier* copier,
                     DictionaryExportReport& report) {
    if (stored.empty()) {
        return false;
    }
    if (!copier) {
        const std::string name = FileReferenceName(stored);
        if (name.empty()) {
            return false;
        }
        value["file"] = name;
        return true;
    }
    if (const std::optional<std::string> name = copier->Place(stored)) {
        value["file"] = *name;
        ++report.copied_assets;
        return true;
    }
    ++report.missing_assets;
    report.missing_assets_list.push_back(entryName + " -> " + stored);
    return false;
}

bool WriteExportRoot(const std::string& exportPath, const std::string& type, const json& entries,
                     DictionaryExportReport& report) {
    std::string text;
    try {
        text = DumpDictionaryJson(BuildDictionaryRootJson(type, entries));
    } catch (const json::exception&) {
        return false;
    }
    const fs::path path = PathFromUtf8(exportPath);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!WriteFileAtomically(path, text)) {
        return false;
    }
    report.written = true;
    return true;
}

template <typename Dictionary, typename Fill>
bool WriteExport(const std::string& exportPath, const Dictionary& dictionary, DictionaryPage page, bool copy,
                 const ExportFilePlan* plan, const ExportConflictDecisions& decisions, DictionaryExportReport& report,
                 const std::string& type, Fill&& fill) {
    report = DictionaryExportReport{};
    const DictionaryFileList files = ListDictionaryFiles(dictionary);
    std::optional<ExportFilePlan> ownPlan;
    std::optional<ExportCopier> copier;
    if (copy) {
        if (!plan) {
            ownPlan.emplace(CollectReferencedFilePaths(files), page);
            plan = &*ownPlan;
        }
        copier.emplace(exportPath, *plan, decisions);
    }
    json entries = json::object();
    for (const std::string& name : SortedNames(dictionary)) {
        json value = json::object();
        if (fill(name, dictionary.at(name), value, copier ? &*copier : nullptr) && !value.empty()) {
            entries[name] = std::move(value);
        }
    }
    return WriteExportRoot(exportPath, type, entries, report);
}

}  // namespace

DictionaryFileList ListDictionaryFiles(const FixtureDictionary& dictionary) {
    DictionaryFileList files;
    for (const std::string& name : SortedNames(dictionary)) {
        files.emplace_back(name, dictionary.at(name).file);
    }
    return files;
}

DictionaryFileList ListDictionaryFiles(const TrussDictionary& dictionary) {
    DictionaryFileList files;
    for (const std::string& name : SortedNames(dictionary)) {
        files.emplace_back(name, dictionary.at(name));
    }
    return files;
}

DictionaryFileReferenceCheck CheckDictionaryFileReferences(const DictionaryFileList& files) {
    DictionaryFileReferenceCheck check;
    check.total_entries = files.size();
    for (const auto& [name, path] : files) {
        if (!path.empty() && AnythingAt(PathFromUtf8(path))) {
            ++check.entries_with_file;
            continue;
        }
        ++check.entries_missing_file;
        if (check.missing_files.size() < kMaxListedMissingFiles) {
            const std::string fileName = FileReferenceName(path);
            check.missing_files.push_back(fileName.empty() ? name : fileName);
        }
    }
    return check;
}

std::string FormatReferencesOnlyMessage(const DictionaryFileReferenceCheck& check) {
    std::string text = "Found file references in the loaded dictionary.\n\nTotal entries: " +
                       std::to_string(check.total_entries) + "\nEntries with file found: " +
                       std::to_string(check.entries_with_file) + "\nEntries with missing file: " +
                       std::to_string(check.entries_missing_file);
    if (!check.missing_files.empty()) {
        text += "\nMissing files:";
        for (const std::string& file : check.missing_files) {
            text += "\n- " + file;
        }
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

ExportFilePlan::ExportFilePlan(const std::vector<std::string>& sources, DictionaryPage page) {
    std::set<std::string> seen;
    std::map<std::string, std::string> owner;  // export name -> the source that has it
    for (const std::string& source : sources) {
        if (source.empty() || !seen.insert(source).second) {
            continue;
        }
        sources_.push_back(source);
        const std::string name = FileReferenceName(source);
        if (!IsBareFileName(name) || !HasLibraryFileExtension(page, name) || !IsRegular(PathFromUtf8(source))) {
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
        if (!AnythingAt(target) || IsSameFileOnDisk(PathFromUtf8(source), target)) {
            continue;
        }
        const std::optional<std::string> newDigest = plan.Digest(source);
        const std::optional<std::string> oldDigest = ComputeFileSha256(target);
        if (newDigest && oldDigest && *newDigest == *oldDigest) {
            continue;
        }
        rows.push_back(ExportConflictRow{*name, PathToUtf8String(target), source, true});
    }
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

std::optional<std::string> CopyFileForExport(const std::string& source, const std::string& exportFolder,
                                             const ExportConflictDecisions& decisions, const std::string& wanted) {
    const fs::path from = PathFromUtf8(source);
    if (source.empty() || !IsRegular(from)) {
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

bool WriteFixturesDictionaryExportFile(const std::string& exportPath, const FixtureDictionary& dictionary,
                                       bool copy, const ExportFilePlan* plan,
                                       const ExportConflictDecisions& decisions, DictionaryExportReport& report) {
    return WriteExport(exportPath, dictionary, DictionaryPage::Fixtures, copy, plan, decisions, report, "fixtures",
                       [&report](const std::string& name, const FixtureDictionaryEntry& entry, json& value,
                                 ExportCopier* copier) {
                           if (entry.file.empty() && entry.mode.empty() && entry.category.empty() &&
                               entry.color.empty()) {
                               return false;
                           }
                           SetExportedFile(value, name, entry.file, copier, report);
                           for (const auto& [key, text] : {std::pair<const char*, const std::string&>{"mode", entry.mode},
                                                           {"category", entry.category},
                                                           {"color", entry.color}}) {
                               if (!text.empty()) {
                                   value[key] = text;
                               }
                           }
                           return true;
                       });
}

bool WriteTrussesDictionaryExportFile(const std::string& exportPath, const TrussDictionary& dictionary, bool copy,
                                      const ExportFilePlan* plan, const ExportConflictDecisions& decisions,
                                      DictionaryExportReport& report) {
    return WriteExport(exportPath, dictionary, DictionaryPage::Trusses, copy, plan, decisions, report, "trusses",
                       [&report](const std::string& name, const std::string& file, json& value, ExportCopier* copier) {
                           return SetExportedFile(value, name, file, copier, report);
                       });
}

std::string FormatSnapshotExportMessage(const std::string& firstLine, bool copy,
                                        const DictionaryExportReport& report) {
    std::string text = firstLine;
    if (!copy) {
        return text;
    }
    text += "\nCopied assets: " + std::to_string(report.copied_assets);
    if (report.missing_assets > 0) {
        text += "\nMissing assets: " + std::to_string(report.missing_assets);
        for (std::size_t i = 0; i < report.missing_assets_list.size() && i < kMaxListedMissingAssets; ++i) {
            text += "\n- " + report.missing_assets_list[i];
        }
    }
    return text;
}
