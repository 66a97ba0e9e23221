/*
 * Copies the fixture files into one folder, then fills a scene with fixtures that name them by
 * bare file name, with that folder as the scene's base path. The scene is touched only after all
 * copies succeed, so a false result leaves it as it was.
 */
#pragma once
// The generated rig of the renderer benchmarks: fixtures on a 100-wide grid
// (0.5 m apart, 6 m up) sharing three corpus GDTF files copied into `base`.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_corpus.h"
#include "core/base/path_utils.h"
#include "core/scene/scene_types.h"

namespace bench {

inline bool AddGeneratedFixtures(MvrScene& scene, const std::filesystem::path& base, int count) {
    const char* gdtfs[] = {
        "michaelhugi__gdtf_parser/test/Robe_Lighting@Robin_Viva_CMY@13042021.gdtf",
        "heliostate__OpenGDTFLibrary/repacked/Ayrton@Bora.gdtf",
        "BaukeWestendorp__mvr-gdtf/tests/mvr/basic_festival/Martin Professional@MAC Viper AirFX.gdtf"};
    std::filesystem::create_directories(base);
    std::vector<std::string> names;
    for (const char* relative : gdtfs) {
        const std::filesystem::path source = CorpusFile(relative);
        std::error_code ec;
        // Overwriting lets a folder that already holds the files be used again; with the error
        // code, a missing source gives a false return instead of an exception.
        std::filesystem::copy_file(source, base / source.filename(), std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec) {
            return false;
        }
        names.push_back(PathToUtf8String(source.filename()));
    }
    scene.basePath = PathToUtf8String(base);
    for (int i = 0; i < count; ++i) {
        Fixture fixture;
        fixture.uuid = "fixture-" + std::to_string(i);
        // For i = 250 this picks the second file (250 % 3 is 1), placed at column 50 of row 2: x
        // 25000, y 1000, z 6000 millimetres.
        fixture.gdtfSpec = names[static_cast<std::size_t>(i) % names.size()];
        fixture.transform.o = {static_cast<float>(i % 100) * 500.0f, static_cast<float>(i / 100) * 500.0f, 6000.0f};
        scene.fixtures[fixture.uuid] = fixture;
    }
    return true;
}

}  // namespace bench
