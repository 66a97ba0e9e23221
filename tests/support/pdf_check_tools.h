#pragma once
// Runs the command-line PDF checkers (qpdf, mutool, pdffonts, pdftotext) on
// a written file, for tests that let an independent reader judge a PDF.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <regex>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace testsupport {

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// How often `what` stands in `text`, without overlaps.
inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

inline bool HasTool(const std::string& tool) {
    const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs `tool` with `arguments` (already quoted) and the file; nothing when
// the tool is not installed.
inline std::optional<ToolRun> RunTool(const std::string& tool, const std::string& arguments,
                                      const std::filesystem::path& file) {
    if (!HasTool(tool)) {
        return std::nullopt;
    }
    const std::string command = tool + " " + arguments + " " + ShellQuote(file.string()) + " 2>&1";
    ToolRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What "mutool draw" said beyond its constant lines (the ICC notice of
// Debian's build and the "page <file> <n>" progress lines), one line each.
inline std::string MutoolComplaints(const std::string& output) {
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line == "warning: ICC support is not available" || line.rfind("page ", 0) == 0) {
            continue;
        }
        kept += line + "\n";
    }
    return kept;
}

// One word of "pdftotext -bbox": its box in points from the page's top-left
// corner and its text.
struct PdfWordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// The words of the first page; empty when pdftotext is missing or fails.
// `html` receives the tool's output.
inline std::vector<PdfWordBox> ReadPdfWordBoxes(const std::filesystem::path& pdf, const std::filesystem::path& html) {
    std::vector<PdfWordBox> words;
    const std::optional<ToolRun> run = RunTool("pdftotext", "-bbox " + ShellQuote(pdf.string()), html);
    if (!run || run->exitCode != 0) {
        return words;
    }
    std::ifstream in(html, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex pattern(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), pattern); it != std::sregex_iterator(); ++it) {
        words.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5].str()});
    }
    return words;
}

}  // namespace testsupport

// Declares `var` as the run of the tool, or skips the test with a message
// when the tool is not installed.
#define CORVALUME_RUN_TOOL_OR_SKIP(var, tool, arguments, file)                                                         \
    const auto var##_opt = ::testsupport::RunTool(tool, arguments, file);                                              \
    if (!var##_opt) {                                                                                                  \
        GTEST_SKIP() << tool << " is not installed";                                                                   \
    }                                                                                                                  \
    const ::testsupport::ToolRun& var = *var##_opt
