#pragma once
// Bringing truss types into the user's trusses dictionary: the import of
// another trusses dictionary file by policy (with its dry run), and the
// adding of a truss file picked for a truss, which is turned into a truss
// GDTF and copied into the dictionary's folder.

#include <string>

#include "core/dictionaries/dictionary_import.h"
#include "core/dictionaries/truss_dictionary.h"

// Merges `imported` into `target` under the policy and counts what it does;
// with `apply` false `target` is left unchanged. Keys are compared in the
// form of NormalizeTrussName; an imported key whose form is empty is
// skipped. Under ReplaceAll the target becomes the import.
DictionaryImportSummary MergeTrussDictionary(TrussDictionary& target, const TrussDictionary& imported,
                                             DictionaryImportPolicy policy, bool apply);

// Reads the trusses (or combined) dictionary file at `importPath` (UTF-8),
// merges it into the user dictionary and saves that. Never fails as a whole:
// what went wrong is listed in `errors`.
DictionaryImportSummary ImportTrussDictionary(const std::string& importPath, DictionaryImportPolicy policy);

// The summary the same import would give, made on a scratch copy; nothing
// is saved (reading the import file may still write ".gdtf" twins beside its
// models, and the load may add missing base entries, as every load does).
DictionaryImportSummary PreviewTrussDictionaryImport(const std::string& importPath, DictionaryImportPolicy policy);

// Turns a ".gdtf", ".gtruss", ".glb" or ".3ds" file into a truss GDTF (its
// ".gdtf" twin beside it) and copies that into the folder of the active
// user dictionary, under its own name or, when a different file has it, a
// hashed name; an identical file already there is reused. `storedPath`
// receives the copy's path. Errors: "Truss file does not exist", "Truss
// dictionary is not available", the conversion's error ("Unsupported truss
// format" ...), "Failed to copy truss file into library".
bool AddTrussFileToLibrary(const std::string& trussFile, std::string& storedPath, std::string& error);

// Adds the file to the library and records it for the truss name; nothing
// happens (and nothing is reported) for a blank name or a file that cannot
// be added.
void AddTrussFileToDictionary(const std::string& trussName, const std::string& trussFile);
