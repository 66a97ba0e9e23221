#include "core/dictionaries/dictionary_import_check.h"

#include <fstream>
#include <system_error>

#include "core/base/path_utils.h"
#include "core/base/zip_utils.h"
#include "core/config/project_utils.h"
#include "core/dictionaries/dictionary_edit_rows.h"
#include "core/dictionaries/dictionary_file.h"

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

bool PointsOutside(const std::string& reference, const fs::path& libraryFolder) {
    const fs::path ref = PathFromUtf8(reference);
    if (ref.is_absolute()) {
        return !IsInsideFolder(ref, libraryFolder);
    }
    return zip_utils::IsUnsafeArchivePath(reference);
}

fs::path LibraryFolderOf(const std::string& subfolder) {
    const std::string text = ProjectUtils::GetWritableLibraryPath(subfolder);
    return text.empty() ? fs::path() : PathFromUtf8(text);
}

}  // namespace

std::optional<json> ReadImportJsonFile(const std::string& path, std::string& error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in.is_open()) {
        error = "Could not open import file";
        return std::nullopt;
    }
    try {
        return json::parse(in, nullptr, true, false);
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
    ++check.checked_entries;
    if (PointsOutside(reference, context.libraryFolder)) {
        ++check.outside_entries;
    }
    const auto inLibrary = [&] {
        const std::string fileName = FileReferenceName(reference);
        return !context.libraryFolder.empty() && !fileName.empty() &&
               AnythingAt(context.libraryFolder / PathFromUtf8(fileName));
    };
    if (AnythingAt(ResolveImportedFilePath(context.importPath, reference)) || inLibrary()) {
        ++check.found_entries;
        return;
    }
    ++check.missing_entries;
    AddUnresolvedReferenceExample(check, name, reference);
}

ImportReferenceCheck CheckImportReferences(const std::string& importPath, const std::string& type,
                                           const fs::path& libraryFolder) {
    ImportReferenceCheck check;
    std::string error;
    const std::optional<json> root = ReadImportJsonFile(importPath, error);
    if (!root) {
        return check;
    }
    const json* entries = GetDictionaryEntriesForType(*root, type, error);
    if (!entries) {
        return check;
    }
    const ImportReferenceContext context{PathFromUtf8(importPath), libraryFolder};
    if (entries->is_object()) {
        for (auto it = entries->begin(); it != entries->end(); ++it) {
            CountImportEntryReference(check, context, it.key(), it.value());
        }
    } else if (entries->is_array()) {
        for (const json& element : *entries) {
            const auto name = element.is_object() ? element.find("name") : element.end();
            if (element.is_object() && name != element.end() && name->is_string()) {
                CountImportEntryReference(check, context, name->get<std::string>(), element);
            }
        }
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
