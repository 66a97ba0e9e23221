#pragma once
// What the dictionary editor checks in a file before it imports it: whether
// the files its entries reference can be found (beside the file, in the
// folder named after it with "_assets", or by file name in the writable
// library), and which references point anywhere on the disk (absolute
// names, or ".." components) rather than at files that came with the
// dictionary. Nothing here changes a file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/dictionaries/dictionary_import.h"

struct ImportReferenceCheck {
    std::uint64_t checked_entries = 0;  // entries with a file reference
    std::uint64_t found_entries = 0;
    std::uint64_t missing_entries = 0;
    // References that are absolute (outside the writable library) or climb
    // with "..": a later save or portable export would copy whatever they
    // name, so the user is told.
    std::uint64_t outside_entries = 0;
    std::vector<std::string> missing_examples;  // at most 5: "name -> file as written"
};

// Where the references of one import file are looked for.
struct ImportReferenceContext {
    std::filesystem::path importPath;
    std::filesystem::path libraryFolder;  // the writable library's "fixtures" or "trusses"
};

// The parsed content of the file, or nothing with `error` ("Could not open
// import file" also for one that cannot be read, "Failed to parse JSON: " +
// the parser's text).
std::optional<nlohmann::json> ReadImportJsonFile(const std::string& path, std::string& error);

// Appends "name -> file" while fewer than five examples are held.
void AddUnresolvedReferenceExample(ImportReferenceCheck& check, const std::string& name, const std::string& file);

// An absolute reference as it is; else beside the import file, else in
// "<stem>_assets" beside it, when something exists there; else beside it.
std::filesystem::path ResolveImportedFilePath(const std::filesystem::path& importPath, const std::string& referenced);

// Checks one entry: only objects with a string "file" (else a string
// "path") that is not empty are counted.
void CountImportEntryReference(ImportReferenceCheck& check, const ImportReferenceContext& context,
                               const std::string& name, const nlohmann::json& value);

// The check of every entry of the page's type ("fixtures" or "trusses", also
// as a member of a combined file); an empty check for a file that cannot be
// read or holds no such entries.
ImportReferenceCheck CheckImportReferences(const std::string& importPath, const std::string& type,
                                           const std::filesystem::path& libraryFolder);
ImportReferenceCheck CheckFixturesImportReferences(const std::string& importPath);
ImportReferenceCheck CheckTrussesImportReferences(const std::string& importPath);

// Whether the user is asked before the import is applied.
bool NeedsUnresolvedReferencesPrompt(const ImportReferenceCheck& check);
// The question: the counts, the outside references when there are any, the
// examples and "Continue with import anyway?".
std::string FormatUnresolvedReferencesMessage(const ImportReferenceCheck& check);

// The line of the import confirmation that tells what the policy does;
// "Unknown policy" for a value the chooser never gives.
std::string DescribeImportPolicy(int policy);

// The confirmation before the import is applied: the policy, the dry run's
// summary and "Apply import?".
std::string FormatImportConfirmation(int policy, const DictionaryImportSummary& preview);
