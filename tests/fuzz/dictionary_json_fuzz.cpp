// A fixtures or trusses dictionary file. A fixtures dictionary it reads is
// saved as the user dictionary and read again: the same types with the same
// mode and category come back (files are written by name only, so colours
// shared between entries of one file may differ).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/fixture_dictionary.h"
#include "core/dictionaries/truss_dictionary.h"
#include "fuzz_support.h"

namespace {

// Whether a save writes the entry: one with no file, mode, category or
// colour is left out, as is one that would be written without any field.
bool Saved(const FixtureDictionaryEntry& entry) {
    if (entry.file.empty() && entry.mode.empty() && entry.category.empty() && entry.color.empty())
        return false;
    return !PathFromUtf8(entry.file).filename().empty() || !entry.mode.empty() || !entry.category.empty() ||
           !entry.color.empty() || !entry.imported_at.empty() || !entry.sha256.empty();
}

void CheckRoundTrip(const FixtureDictionary& read) {
    std::string error;
    if (!SaveUserFixturesDictionary(read, &error))
        return;  // the private home could not be written: nothing to compare
    const std::filesystem::path saved = GetActiveFixturesDictionaryPath();
    const std::optional<FixtureDictionary> again = ReadFixturesDictionaryFile(saved, error);
    if (!again)
        fuzzsupport::Fail("dictionary json", "a saved dictionary does not read again: " + error);
    std::size_t kept = 0;
    for (const auto& [name, entry] : read) {
        if (!Saved(entry))
            continue;
        ++kept;
        const auto it = again->find(name);
        if (it == again->end())
            fuzzsupport::Fail("dictionary json", "type '" + name + "' is lost on a save");
        if (it->second.mode != entry.mode || it->second.category != entry.category || it->second.color != entry.color)
            fuzzsupport::Fail("dictionary json", "type '" + name + "' changes on a save");
    }
    if (again->size() != kept)
        fuzzsupport::Fail("dictionary json", "a save adds types");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = PathFromUtf8(fuzzsupport::WriteInput("dictionary.json", data, size));
    std::string error;
    try {
        if (const std::optional<FixtureDictionary> fixtures = ReadFixturesDictionaryFile(path, error))
            CheckRoundTrip(*fixtures);
        ReadTrussDictionaryFile(path, error);
    } catch (const std::filesystem::filesystem_error&) {
        // documented: file-system failures while entry paths are resolved
    }
    return 0;
}
