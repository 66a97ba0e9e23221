#include "core/dictionaries/dictionary_import_check.h"

#include <cerrno>
#include <system_error>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/dictionary_import_references.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxExamples = 5;

bool AnythingAt(const fs::path& path) { return ReferencedFileExists(PathToUtf8String(path)); }

// Whether `path` lies inside `folder` (both made absolute and normal).
bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    const fs::path a = path.lexically_normal();
    const fs::path b = folder.lexically_normal();
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        if (ib->empty()) {
            continue;  // a trailing separator
        }
        if (ia == a.end() || *ia != *ib) {
            return false;
        }
    }
    return ia != a.end();
}

bool IsAbsoluteReference(const std::string& reference) { return !reference.empty() && reference.front() == '/'; }

bool PointsOutside(const std::string& reference, const fs::path& libraryFolder) {
    if (IsAbsoluteReference(reference)) {
        return !IsInsideFolder(PathFromUtf8(reference), libraryFolder);
    }
    return zip_utils::IsUnsafeArchivePath(reference);
}

fs::path LibraryFolderOf(const std::string& subfolder) {
    const std::string text = ProjectUtils::GetWritableLibraryPath(subfolder);
    return text.empty() ? fs::path() : PathFromUtf8(text);
}

// The text of `folder / name` for a relative `name`, as far as it goes
// before `name`: nothing for no folder, else the folder with one separator.
std::string FolderPrefix(const fs::path& folder) {
    std::string text = PathToUtf8String(folder);
    if (!text.empty() && text.back() != '/') {
        text += '/';
    }
    return text;
}

// The look-up of CountImportEntryReference for many references of one
// import file: the folder texts are made once, no path object is built per
// reference, and a reference found beside the file or in its "_assets"
// folder is asked of the file system once.
class ReferenceLookup {
public:
    explicit ReferenceLookup(const ImportReferenceContext& context)
        : context_(context), beside_(FolderPrefix(context.importPath.parent_path())),
          assets_(FolderPrefix(context.importPath.parent_path() /
                               PathFromUtf8(PathToUtf8String(context.importPath.stem()) + "_assets"))),
          library_(context.libraryFolder.empty() ? std::string() : FolderPrefix(context.libraryFolder)) {}

    bool Found(const std::string& reference) const { return FoundForImport(reference) || FoundInLibrary(reference); }

    // Many references mostly name files right beside the import file: the
    // names in its folder are then read at once, and a reference that names
    // an entry there that is no link (which the look-up would find) is found
    // without asking for it. Left when the folder holds far more than is
    // referenced, or cannot be searched (the look-up would fail on it).
    void ListImportFolder(std::size_t references) {
        constexpr std::size_t kListingFrom = 256;
        if (references < kListingFrom) {
            return;
        }
        const std::string folder = beside_.empty() ? std::string(".") : beside_;
        if (::access(folder.c_str(), X_OK) != 0) {
            return;
        }
        DIR* listing = ::opendir(folder.c_str());
        if (!listing) {
            return;
        }
        const std::size_t limit = references * 4 + 4096;
        std::size_t seen = 0;
        while (const dirent* entry = ::readdir(listing)) {
            if (++seen > limit) {
                listed_.clear();
                break;
            }
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
                listed_.emplace(entry->d_name);
            }
        }
        ::closedir(listing);
    }

private:
    enum class Answer { Exists, Missing, Other };

    // What std::filesystem::exists says of the path without throwing:
    // Other for the errors it throws for (and the rare answers it gives
    // otherwise), which are left to it.
    static Answer Stat(const std::string& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            return Answer::Exists;
        }
        return errno == ENOENT || errno == ENOTDIR ? Answer::Missing : Answer::Other;
    }
    // Anything at the path itself, a dangling link too (ReferencedFileExists).
    static bool Lstat(const std::string& path) {
        struct stat status {};
        return !path.empty() && ::lstat(path.c_str(), &status) == 0;
    }

    // Beside the import file or in its "_assets" folder (ResolveImportedFilePath).
    bool FoundForImport(const std::string& reference) const {
        if (IsAbsoluteReference(reference)) {
            return Lstat(reference);
        }
        if (!listed_.empty() && reference.find('/') == std::string::npos && listed_.count(reference) > 0) {
            return true;
        }
        const std::string beside = beside_ + reference;
        switch (Stat(beside)) {
        case Answer::Exists:
            return true;  // then something is there without following links too
        case Answer::Other:
            return AnythingAt(ResolveImportedFilePath(context_.importPath, reference));
        case Answer::Missing:
            break;
        }
        switch (Stat(assets_ + reference)) {
        case Answer::Exists:
            return true;
        case Answer::Other:
            return AnythingAt(ResolveImportedFilePath(context_.importPath, reference));
        case Answer::Missing:
            break;
        }
        return Lstat(beside);
    }

    bool FoundInLibrary(const std::string& reference) const {
        if (library_.empty()) {
            return false;
        }
        const std::string fileName = FileReferenceName(reference);
        return !fileName.empty() && Lstat(library_ + fileName);
    }

    const ImportReferenceContext& context_;
    std::string beside_;
    std::string assets_;
    std::string library_;
    std::unordered_set<std::string> listed_;
};

// Counts one non-empty reference; `found` looks it up.
template <typename Found>
void CountReference(ImportReferenceCheck& check, const fs::path& libraryFolder, const std::string& name,
                    const std::string& reference, const Found& found) {
    ++check.checked_entries;
    if (PointsOutside(reference, libraryFolder)) {
        ++check.outside_entries;
    }
    if (found()) {
        ++check.found_entries;
        return;
    }
    ++check.missing_entries;
    AddUnresolvedReferenceExample(check, name, reference);
}

}  // namespace

std::optional<json> ReadImportJsonFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadImportFileText(path, text, error)) {
        return std::nullopt;
    }
    try {
        json root = json::parse(text, nullptr, true, false);
        CapDictionaryTexts(root, PathToUtf8String(PathFromUtf8(path).filename()));
        return root;
    } catch (const json::exception& e) {
        error = std::string("Failed to parse JSON: ") + e.what();
        return std::nullopt;
    }
}

void AddUnresolvedReferenceExample(ImportReferenceCheck& check, const std::string& name, const std::string& file) {
    if (check.missing_examples.size() < kMaxExamples) {
        check.missing_examples.push_back(name + " -> " + file);
    }
}

fs::path ResolveImportedFilePath(const fs::path& importPath, const std::string& referenced) {
    return ResolveDictionaryEntryPath(importPath, referenced);
}

void CountImportEntryReference(ImportReferenceCheck& check, const ImportReferenceContext& context,
                               const std::string& name, const json& value) {
    if (!value.is_object()) {
        return;
    }
    const std::string reference = GetFileOrPathMember(value).value_or(std::string());
    if (reference.empty()) {
        return;
    }
    CountReference(check, context.libraryFolder, name, reference, [&] {
        const std::string fileName = FileReferenceName(reference);
        return AnythingAt(ResolveImportedFilePath(context.importPath, reference)) ||
               (!context.libraryFolder.empty() && !fileName.empty() &&
                AnythingAt(context.libraryFolder / PathFromUtf8(fileName)));
    });
}

ImportReferenceCheck CheckImportReferences(const std::string& importPath, const std::string& type,
                                           const fs::path& libraryFolder) {
    ImportReferenceCheck check;
    std::vector<ImportEntryReference> references;
    std::string error;
    if (!ReadImportEntryReferences(importPath, type, references, error)) {
        return check;
    }
    const ImportReferenceContext context{PathFromUtf8(importPath), libraryFolder};
    ReferenceLookup lookup(context);
    lookup.ListImportFolder(references.size());
    for (const ImportEntryReference& entry : references) {
        CountReference(check, libraryFolder, entry.name, entry.reference,
                       [&] { return lookup.Found(entry.reference); });
    }
    return check;
}

ImportReferenceCheck CheckFixturesImportReferences(const std::string& importPath) {
    return CheckImportReferences(importPath, "fixtures", LibraryFolderOf("fixtures"));
}

ImportReferenceCheck CheckTrussesImportReferences(const std::string& importPath) {
    return CheckImportReferences(importPath, "trusses", LibraryFolderOf("trusses"));
}

bool NeedsUnresolvedReferencesPrompt(const ImportReferenceCheck& check) {
    return check.missing_entries > 0 || check.outside_entries > 0;
}

std::string FormatUnresolvedReferencesMessage(const ImportReferenceCheck& check) {
    std::string text = "Some imported file references could not be resolved before applying:\n\n";
    text += "checked_entries: " + std::to_string(check.checked_entries) + "\n";
    text += "found_entries: " + std::to_string(check.found_entries) + "\n";
    text += "missing_entries: " + std::to_string(check.missing_entries);
    if (check.outside_entries > 0) {
        text += "\nabsolute or outside references: " + std::to_string(check.outside_entries);
    }
    if (!check.missing_examples.empty()) {
        text += "\n\nMissing examples:";
        for (const std::string& example : check.missing_examples) {
            text += "\n- " + example;
        }
    }
    text += "\n\nContinue with import anyway?";
    return text;
}

std::string DescribeImportPolicy(int policy) {
    switch (policy) {
    case 0:
        return "AddMissing: insert only missing keys";
    case 1:
        return "AddAndOverwrite: insert new keys and overwrite matches";
    case 2:
        return "ReplaceAll: discard current dictionary and use imported one";
    default:
        return "Unknown policy";
    }
}

std::string FormatImportConfirmation(int policy, const DictionaryImportSummary& preview) {
    return "Policy:\n" + DescribeImportPolicy(policy) + "\n\nPreview summary:\n" + FormatImportSummary(preview) +
           "\n\nApply import?";
}
