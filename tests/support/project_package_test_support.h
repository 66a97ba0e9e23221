#pragma once
// Helpers of the project package tests: the listing of an archive as the
// unzip tool shows it, a recorder of the standard error stream, the scene
// reading and writing installed for one test, and the scratch folders left
// in a folder.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/project_scene_io.h"

namespace projecttest {

struct ListedEntry {
    std::string method;  // as unzip shows it, e.g. "Defl:N" or "Stored"
    std::string name;
};

// The entries of an archive in archive order as "unzip -v" lists them;
// `ok` is false when the tool is missing or fails.
inline std::vector<ListedEntry> UnzipVerboseListing(const std::filesystem::path& archive, bool& ok)
{
    std::string quoted = "'";
    for (char c : archive.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::vector<ListedEntry> entries;
    ok = false;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("unzip -v " + quoted + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipe)
        return entries;
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0)
        out.append(buffer, n);
    ok = pclose(pipe.release()) == 0;
    // The entry lines lie between the two lines of dashes.
    std::istringstream lines(out);
    std::string line;
    int rules = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("--------", 0) == 0) {
            ++rules;
            continue;
        }
        if (rules != 1)
            continue;
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (fields >> part)
            parts.push_back(part);
        if (parts.size() >= 8)
            entries.push_back({parts[1], parts.back()});
    }
    return entries;
}

// Everything written to std::cerr while the object lives.
class StderrRecorder {
public:
    StderrRecorder() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~StderrRecorder() { std::cerr.rdbuf(previous_); }
    StderrRecorder(const StderrRecorder&) = delete;
    StderrRecorder& operator=(const StderrRecorder&) = delete;
    std::string Text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// Installs scene reading and writing for the life of the object.
class ScopedProjectSceneIo {
public:
    explicit ScopedProjectSceneIo(ProjectSceneIo io) : previous_(SetProjectSceneIo(std::move(io))) {}
    ~ScopedProjectSceneIo() { SetProjectSceneIo(previous_); }
    ScopedProjectSceneIo(const ScopedProjectSceneIo&) = delete;
    ScopedProjectSceneIo& operator=(const ScopedProjectSceneIo&) = delete;

private:
    ProjectSceneIo previous_;
};

// Names of the entries of `folder` that begin with `prefix`.
inline std::vector<std::string> EntriesWithPrefix(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

}  // namespace projecttest
