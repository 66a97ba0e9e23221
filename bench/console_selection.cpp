// Selecting by fixture id: a range as wide as the whole 32-bit id space must
// cost about what a range over the ids that exist costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/config/config_manager.h"
#include "core/console/console_commands.h"

namespace {

std::unique_ptr<ConfigManager> MakeScene(int fixtures) {
    auto config = std::make_unique<ConfigManager>();
    for (int id = 1; id <= fixtures; ++id) {
        Fixture fixture;
        fixture.uuid = "fixture-" + std::to_string(id);
        fixture.fixtureId = id;
        config->GetScene().fixtures[fixture.uuid] = fixture;
    }
    return config;
}

void RunSelection(benchmark::State& state, const char* line) {
    auto config = MakeScene(1000);
    std::size_t replies = 0;
    const ConsoleReply reply = [&](const std::string&) { ++replies; };
    for (auto _ : state) {
        config->SetSelectedFixtures({});
        ExecuteConsoleCommandLine(*config, line, reply);
        benchmark::DoNotOptimize(config->GetSelectedFixtures().size());
    }
    state.counters["selected"] = static_cast<double>(config->GetSelectedFixtures().size());
}

void BM_SelectExistingRange(benchmark::State& state) { RunSelection(state, "f 1-1000"); }
void BM_SelectWidestRange(benchmark::State& state) { RunSelection(state, "f -2147483648 2147483647"); }

}  // namespace

BENCHMARK(BM_SelectExistingRange);
BENCHMARK(BM_SelectWidestRange);
