// How pages are rendered on this machine: on the GPU where one renders, in software where GL
// itself runs on the CPU. Decided once at start-up from what the machine shows without opening
// a GL context (render nodes and their kernel drivers, the environment, what an earlier run
// learnt), so the decision costs start-up nothing.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/files/user_dirs.h"

namespace halvik {

enum class RenderingMode { Software, Gpu };

struct RenderNode {
    std::string name;    // "renderD128"
    std::string driver;  // the kernel driver behind it: "i915", "amdgpu", "nvidia", "virtio_gpu"
};

struct RenderingFacts {
    GetEnv environment;
    std::vector<RenderNode> render_nodes;
    // NVIDIA's proprietary kernel module is loaded (/proc/driver/nvidia exists).
    bool nvidia_proprietary = false;
    // This machine's graphics stack, as `machine_key` names it, and the key an earlier run
    // stored when the web process died at start in GPU mode (empty when none did).
    std::string machine_key;
    std::string fell_back_on;
};

struct RenderingChoice {
    RenderingMode mode = RenderingMode::Gpu;
    // Variables for WebKit to set before it starts, each only where the user has not set it.
    std::vector<std::pair<std::string, std::string>> environment;
    // Why, in a few words, for the debug log and the tests.
    std::string reason;
};

RenderingChoice choose_rendering(const RenderingFacts& facts);

// The graphics stack an earlier GPU failure is remembered for: the render nodes' drivers and
// the WebKit version, so a new driver or a WebKit upgrade tries the GPU again.
std::string rendering_machine_key(const std::vector<RenderNode>& render_nodes,
                                  bool nvidia_proprietary, std::string_view webkit_version);

}  // namespace halvik
