#include "core/base/open_trace.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace open_trace {
namespace {

// The process's start on the boot clock, in milliseconds; negative when the
// system does not say.
double ProcessStartBootMs() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields count from
    // the last closing parenthesis, the start time being the 22nd field.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22) {
            const long ticks = sysconf(_SC_CLK_TCK);
            if (ticks <= 0) {
                return -1.0;
            }
            return std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(ticks);
        }
    }
    return -1.0;
}

double BootClockMs() {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return -1.0;
    }
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Trace {
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> moments;
    // Read at the first use, which a static of this file makes early.
    double startBootMs = ProcessStartBootMs();
    std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();
};

Trace& State() {
    static Trace trace;
    return trace;
}

// Reached while the program's statics are made, so that the fallback clock
// starts near the start of the process.
[[maybe_unused]] const bool kStarted = (State(), true);

}  // namespace

bool Enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("CORVALUME_TRACE_OPEN");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

double MillisecondsSinceProcessStart() {
    Trace& trace = State();
    const double boot = BootClockMs();
    if (trace.startBootMs >= 0.0 && boot >= trace.startBootMs) {
        return boot - trace.startBootMs;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - trace.programStart).count();
}

void Begin(const std::string& what) {
    Trace& trace = State();
    const double now = MillisecondsSinceProcessStart();
    {
        const std::lock_guard<std::mutex> lock(trace.mutex);
        trace.moments.clear();
    }
    if (Enabled()) {
        std::fprintf(stderr, "open trace: %.1f ms begin %s\n", now, what.c_str());
    }
}

void Mark(const std::string& moment, const std::string& detail) {
    Trace& trace = State();
    const double now = MillisecondsSinceProcessStart();
    {
        const std::lock_guard<std::mutex> lock(trace.mutex);
        for (const auto& [name, ms] : trace.moments) {
            if (name == moment) {
                return;
            }
        }
        trace.moments.emplace_back(moment, now);
    }
    if (Enabled()) {
        std::fprintf(stderr, "open trace: %.1f ms %s%s%s\n", now, moment.c_str(), detail.empty() ? "" : " ",
                     detail.c_str());
    }
}

std::optional<double> MomentMs(const std::string& moment) {
    Trace& trace = State();
    const std::lock_guard<std::mutex> lock(trace.mutex);
    for (const auto& [name, ms] : trace.moments) {
        if (name == moment) {
            return ms;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, double>> Moments() {
    Trace& trace = State();
    const std::lock_guard<std::mutex> lock(trace.mutex);
    return trace.moments;
}

}  // namespace open_trace
