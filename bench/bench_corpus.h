#pragma once
// Files of the shared corpus for the benchmarks: below CORVALUME_CORPUS when
// that is set, else in the corpus beside the source tree.

#include <cstdlib>
#include <filesystem>

namespace bench {

inline std::filesystem::path CorpusFile(const char* relative) {
    if (const char* env = std::getenv("CORVALUME_CORPUS"); env && *env)
        return std::filesystem::path(env) / relative;
    return std::filesystem::path(CORVALUME_SOURCE_DIR) / ".." / "shared" / "corpus" / relative;
}

// The festival rig: 146 fixtures, the largest corpus scene the window
// benchmarks open.
inline std::filesystem::path FestivalFile() {
    return CorpusFile("BaukeWestendorp__mvr-gdtf/repacked/basic_festival.mvr");
}

// The show file most benchmarks measure.
inline std::filesystem::path DemoShow() { return CorpusFile("open-stage__python-mvr/tests/demo_show.mvr"); }

}  // namespace bench
