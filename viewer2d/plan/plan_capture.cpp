/*
 * Prepares zeroed pixel buffers and summarises the figures one source key left in a recorded
 * command buffer. For the report, the key is read from the configuration, the commands are
 * filtered by it and counted, and the text is logged only when something matched. An empty key
 * therefore switches the report off without a separate setting.
 */
#include "viewer2d/plan/plan_capture.h"

#include <map>
#include <new>

#include "core/base/logger.h"
#include "core/config/config_manager.h"

bool EnsureCaptureBuffer(std::vector<std::uint8_t>& buffer, int width, int height) {
    return EnsureCaptureBuffer(buffer, width, height, Logger::Instance());
}

bool EnsureCaptureBuffer(std::vector<std::uint8_t>& buffer, int width, int height, Logger& log) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // 64-bit products: two large sides must not wrap below the limit.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height);
    // The pixel count is tested first so that the product by 4 cannot overflow. 4096 x 4096 gives
    // 67108864 bytes, exactly the limit, and passes; one more column is refused.
    if (pixels > kMaxCaptureBufferBytes || pixels * 4 > kMaxCaptureBufferBytes) {
        log.Info("Viewer2DPanel: capture buffer too large (" + std::to_string(width) + "x" + std::to_string(height) +
                 ").");
        return false;
    }
    try {
        // Assigning rewrites every byte, so a reused buffer keeps no pixels of an earlier capture.
        buffer.assign(static_cast<std::size_t>(pixels * 4), 0);
    } catch (const std::bad_alloc&) {
        log.Info("Viewer2DPanel: capture buffer allocation failed.");
        return false;
    }
    return true;
}

std::string BuildFixtureCaptureDebugReport(const CommandBuffer& buffer, const std::string& key) {
    if (key.empty()) {
        return {};
    }
    int polygons = 0;
    int filled = 0;
    int stroked = 0;
    std::map<std::size_t, int> histogram;
    // Commands and sources are matched by index, so only the part both lists cover can be read.
    const std::size_t count = std::min(buffer.commands.size(), buffer.sources.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (buffer.sources[i] != key) {
            continue;
        }
        std::size_t vertices = 0;
        if (const auto* polygon = std::get_if<PolygonCommand>(&buffer.commands[i])) {
            // The points are a flat list of x and y values: 8 numbers make 4 vertices.
            vertices = polygon->points.size() / 2;
        } else if (std::holds_alternative<RectangleCommand>(buffer.commands[i])) {
            vertices = 4;
        } else {
            continue;
        }
        // The first flag is stroke, the second fill. A command without a flags entry still counts
        // as a polygon, but as neither filled nor stroked.
        const std::pair<bool, bool> flags = i < buffer.flags.size() ? buffer.flags[i] : std::pair{false, false};
        ++polygons;
        ++histogram[vertices];
        filled += flags.second ? 1 : 0;
        stroked += flags.first ? 1 : 0;
    }
    if (polygons == 0) {
        return {};
    }
    std::string report = "Fixture capture debug ['" + key + "']: polygons=" + std::to_string(polygons) +
                         ", filled=" + std::to_string(filled) + ", stroked=" + std::to_string(stroked) +
                         "\nVertex histogram:";
    // The map yields vertex counts in ascending order: two rectangles and one hexagon print " 4->2
    // 6->1".
    for (const auto& [vertices, commands] : histogram) {
        report += " " + std::to_string(vertices) + "->" + std::to_string(commands);
    }
    return report;
}

std::string FixtureCaptureDebugKey(const ConfigManager& config) {
    if (const auto key = config.GetValue("print_viewer2d_fixture_debug_key"); key && !key->empty()) {
        return *key;
    }
    return config.GetValue("print_plan_fixture_debug_key").value_or(std::string());
}

std::string LogFixtureCaptureDebugReport(const CommandBuffer& buffer, const ConfigManager& config, Logger& log) {
    const std::string key = FixtureCaptureDebugKey(config);
    std::string report = BuildFixtureCaptureDebugReport(buffer, key);
    if (!report.empty()) {
        log.Info(report);
    }
    return report;
}
