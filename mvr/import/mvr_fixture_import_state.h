#pragma once
// What the fixture reader and the GDTF stage keep during one MVR import: the
// memo of dictionary lookups, the category decided per fixture type, the
// GDTF conflict rows and the category writes already made.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/dictionaries/dictionary_file.h"
#include "mvr/import/mvr_gdtf_conflicts.h"

// A category decided for a fixture type (type name, or GDTF reference when
// the type name is empty).
struct FixtureCategoryMemo {
    std::string category;
    std::string source;
    std::string reason;
};

// Fixture type name (exactly as given) to the dictionary's entry, or nothing.
using FixtureDictionaryMemo = std::unordered_map<std::string, std::optional<FixtureDictionaryEntry>>;

struct FixtureImportState {
    FixtureDictionaryMemo dictionaryEntries;
    std::unordered_map<std::string, FixtureCategoryMemo> categories;
    // Type name to its conflict row; the first fixture of a type decides.
    std::map<std::string, GdtfConflict> conflictRows;

    // The category each dictionary key was last given by this import, with
    // the GDTF file of its entry: a write that would change nothing is
    // skipped.
    struct WrittenCategory {
        std::string category;
        std::string file;
    };
    std::unordered_map<std::string, WrittenCategory> writtenCategories;
};

// A per-import memo of LookupFixtureDictionaryEntry: the name is the key as
// given; an empty name gives a shared empty result without a lookup. The
// reference stays valid for the rest of the import.
const std::optional<FixtureDictionaryEntry>& GetCachedDictionaryEntry(FixtureDictionaryMemo& cache,
                                                                      const std::string& typeName);
