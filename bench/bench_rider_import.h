#pragma once
// The loop of the rider import benchmarks: one import of the rider per
// iteration on an empty scene and undo history, its lines written to a log
// in the run's private folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/base/logger.h"
#include "core/config/config_manager.h"
#include "core/rider/rider_importer.h"

namespace bench {

inline void ImportRiderOnEmptyScenes(benchmark::State& state, const std::string& rider,
                                     const std::filesystem::path& logFolder) {
    static Logger logger(logFolder, std::tmpfile());
    ConfigManager& config = ConfigManager::Get();
    for (auto _ : state) {
        state.PauseTiming();
        config.GetScene().Clear();
        config.ClearHistory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(RiderImporter::ImportText(rider, {}, logger));
    }
}

}  // namespace bench
