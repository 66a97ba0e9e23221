#pragma once
// The moments of opening a rig, for measuring how soon it is shown: the
// title, the import, the tables and panes filled, the first and the first
// complete 3D frame. Each moment is kept once per opening with the time since
// the process started; with the environment variable CORVALUME_TRACE_OPEN set
// (to anything but "0") each is also written to the standard error stream as
// "open trace: <milliseconds> ms <moment>" when it is first reached. Any
// thread may mark a moment.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace open_trace {

// Whether CORVALUME_TRACE_OPEN asks for the lines (read once).
bool Enabled();

// A new opening begins: the moments of the one before are forgotten, so each
// is kept (and written) again.
void Begin(const std::string& what);

// Keeps `moment` with the time now, unless it was kept since the last Begin;
// `detail` follows it on the written line.
void Mark(const std::string& moment, const std::string& detail = std::string());

// The milliseconds from the start of the process to `moment`, when it was
// kept since the last Begin.
std::optional<double> MomentMs(const std::string& moment);

// Every moment kept since the last Begin, in the order they were reached.
std::vector<std::pair<std::string, double>> Moments();

// Milliseconds since the process started (as the system counts it; the
// program's own clock when the system does not say).
double MillisecondsSinceProcessStart();

}  // namespace open_trace
