#pragma once
// What the captures of a 2D plan share without a window: the size limit of
// a pixel buffer, the report on one source key's figures in a recorded
// frame, and the setting that names that key.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer2d/canvas/command_buffer.h"

class ConfigManager;
class Logger;

// The largest pixel buffer a capture makes (a 4096 x 4096 RGBA frame).
inline constexpr std::int64_t kMaxCaptureBufferBytes = 0x4000000;

// Fills `buffer` with width x height x 4 zero bytes. False for a size that
// is not positive or over the limit (the buffer is then left as it was) and
// when the memory cannot be had; both are logged at INFO.
bool EnsureCaptureBuffer(std::vector<std::uint8_t>& buffer, int width, int height);
bool EnsureCaptureBuffer(std::vector<std::uint8_t>& buffer, int width, int height, Logger& log);

// The polygons and rectangles recorded under `key`: their count, how many
// are filled and stroked, and how many have each vertex count. Empty when
// the key is empty or names no such figure.
std::string BuildFixtureCaptureDebugReport(const CommandBuffer& buffer, const std::string& key);

// "print_viewer2d_fixture_debug_key" when set and not empty, else
// "print_plan_fixture_debug_key" (empty when neither is set).
std::string FixtureCaptureDebugKey(const ConfigManager& config);

// The report of the configured key for a captured frame, written to `log`
// at INFO when it is not empty; returns it.
std::string LogFixtureCaptureDebugReport(const CommandBuffer& buffer, const ConfigManager& config, Logger& log);
