#pragma once
// What the PDF benchmarks' bare baselines share: a temporary output file of
// the run and numbers written with three fixed decimals by std::to_chars.
#include <charconv>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace bench {

inline std::filesystem::path PdfOutputPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".pdf");
}

inline void PutFixed3(std::string& out, double v) {
    char buffer[64];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 3).ptr);
}

}  // namespace bench
