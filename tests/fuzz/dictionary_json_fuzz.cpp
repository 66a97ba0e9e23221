// A fixtures or trusses dictionary file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/path_utils.h"
#include "core/dictionaries/dictionary_file.h"
#include "core/dictionaries/truss_dictionary.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = PathFromUtf8(fuzzsupport::WriteInput("dictionary.json", data, size));
    std::string error;
    try {
        ReadFixturesDictionaryFile(path, error);
        ReadTrussDictionaryFile(path, error);
    } catch (const std::filesystem::filesystem_error&) {
        // documented: file-system failures while entry paths are resolved
    }
    return 0;
}
