#include "shell/webkit/web_tuning.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "util/files/atomic_file.h"

namespace halvik::shell {

namespace {

// Render nodes and the kernel drivers behind them, from sysfs: no device is opened.
std::vector<RenderNode> render_nodes() {
    std::vector<RenderNode> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) != 0) continue;
        const auto driver =
            std::filesystem::read_symlink(entry.path() / "device" / "driver", error);
        nodes.push_back({name, error ? std::string() : driver.filename().string()});
    }
    return nodes;
}

std::string webkit_version() {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

std::string read_first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

const char* mode_name(RenderingMode mode) {
    return mode == RenderingMode::Software ? "software" : "gpu";
}

}  // namespace

RenderingState tune_web_environment(const std::string& data_dir) {
    RenderingState state;
    std::error_code error;
    const auto nodes = render_nodes();
    const bool nvidia = std::filesystem::exists("/proc/driver/nvidia", error);
    state.machine_key = rendering_machine_key(nodes, nvidia, webkit_version());
    state.fallback_record = data_dir + "/rendering-fallback";

    const RenderingFacts facts{[](const char* name) { return std::getenv(name); }, nodes, nvidia,
                               state.machine_key, read_first_line(state.fallback_record)};
    const RenderingChoice choice = choose_rendering(facts);
    state.mode = choice.mode;
    for (const auto& [name, value] : choice.environment) ::setenv(name.c_str(), value.c_str(), 0);
    g_log("Halvik", G_LOG_LEVEL_DEBUG, "rendering: %s (%s; %s)", mode_name(choice.mode),
          choice.reason.c_str(), state.machine_key.c_str());
    return state;
}

void tune_web_settings(WebKitSettings* settings, RenderingMode mode) {
    // Where GL runs on the CPU (llvmpipe: virtual desktops, machines without a GPU driver),
    // accelerated compositing cost about a third of the whole process tree's memory and made
    // drawing on the whiteboard slower, not faster (bench/goals.sh). On a GPU WebKit's own
    // policy stands.
    if (mode == RenderingMode::Software)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void remember_gpu_failure(const RenderingState& rendering) {
    const std::filesystem::path record(rendering.fallback_record);
    std::error_code error;
    std::filesystem::create_directories(record.parent_path(), error);
    if (const auto written = write_file_atomically(record.string(), rendering.machine_key + "\n");
        !written)
        g_warning("cannot remember the GPU failure in %s: %s", record.c_str(),
                  written.error().c_str());
}

}  // namespace halvik::shell
