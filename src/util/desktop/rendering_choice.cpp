#include "util/desktop/rendering_choice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace halvik {

namespace {

// A variable's value; null when it is unset (an empty value counts as unset, as for Mesa).
std::optional<std::string> variable(const GetEnv& environment, const char* name) {
    const char* value = environment(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Mesa reads its boolean variables this way: 1, true, y and yes are true.
bool mesa_true(const std::optional<std::string>& value) {
    if (!value) return false;
    const std::string text = lower(*value);
    return text == "1" || text == "true" || text == "y" || text == "yes";
}

// Mesa's drivers that rasterise on the CPU, as GALLIUM_DRIVER and MESA_LOADER_DRIVER_OVERRIDE
// name them.
bool software_driver_name(const std::optional<std::string>& value) {
    if (!value) return false;
    static constexpr std::array<std::string_view, 5> names = {"llvmpipe", "softpipe", "swr",
                                                              "swrast", "kms_swrast"};
    const std::string text = lower(*value);
    return std::find(names.begin(), names.end(), text) != names.end();
}

// Kernel drivers whose render node has no GPU behind it: Mesa renders on the CPU there.
bool software_node(const RenderNode& node) {
    return node.driver == "vgem" || node.driver == "vkms";
}

bool uses_nvidia_proprietary(const RenderingFacts& facts) {
    if (facts.nvidia_proprietary) return true;
    return std::any_of(facts.render_nodes.begin(), facts.render_nodes.end(),
                       [](const RenderNode& node) { return node.driver == "nvidia"; });
}

// Why GL would run on the CPU here; empty when a GPU renders.
std::string software_gl_reason(const RenderingFacts& facts) {
    const auto& environment = facts.environment;
    if (mesa_true(variable(environment, "LIBGL_ALWAYS_SOFTWARE")))
        return "LIBGL_ALWAYS_SOFTWARE is set";
    for (const char* name : {"GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE"}) {
        const auto value = variable(environment, name);
        if (software_driver_name(value)) return std::string(name) + " is " + *value;
    }
    if (facts.render_nodes.empty() && !facts.nvidia_proprietary) return "no GPU render node";
    if (!facts.nvidia_proprietary &&
        std::all_of(facts.render_nodes.begin(), facts.render_nodes.end(), software_node))
        return "the render nodes have no GPU behind them";
    if (!facts.fell_back_on.empty() && facts.fell_back_on == facts.machine_key)
        return "the GPU failed at start before, with this driver and WebKit";
    return {};
}

}  // namespace

RenderingChoice choose_rendering(const RenderingFacts& facts) {
    RenderingChoice choice;
    const auto requested = variable(facts.environment, "HALVIK_RENDERING");
    const std::string request = requested ? lower(*requested) : "auto";
    if (request == "software") {
        choice.mode = RenderingMode::Software;
        choice.reason = "HALVIK_RENDERING=software";
    } else if (request == "gpu") {
        choice.mode = RenderingMode::Gpu;
        choice.reason = "HALVIK_RENDERING=gpu";
    } else {
        const std::string software_reason = software_gl_reason(facts);
        choice.mode = software_reason.empty() ? RenderingMode::Gpu : RenderingMode::Software;
        choice.reason = software_reason.empty() ? "a GPU renders here" : software_reason;
        if (request != "auto") choice.reason += " (HALVIK_RENDERING=" + *requested + " unknown)";
    }

    std::vector<std::pair<std::string, std::string>> wanted;
    if (choice.mode == RenderingMode::Software) {
        // Pages rendered in software never composite through WebKit's DMA-BUF renderer, yet it
        // would set itself up all the same: a GL display and its driver in the UI process.
        wanted.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    } else if (uses_nvidia_proprietary(facts)) {
        // Workaround, WebKitGTK 2.42 to at least 2.50 on NVIDIA's proprietary driver (X11 and
        // Wayland alike): the DMA-BUF renderer's GBM buffers fail to allocate ("Failed to create
        // GBM buffer"), and the window stays blank. Only that renderer is turned off; pages
        // still composite on the GPU, through shared memory to the UI process. WebKit carries
        // the same check itself in some builds (its bug 262607). Remove when the WebKit shipped
        // has it, or when GPU mode shows pages on an NVIDIA machine without this line.
        wanted.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
        choice.reason += "; NVIDIA's driver: no DMA-BUF renderer";
    }
    // What the user set stays as set.
    for (auto& [name, value] : wanted)
        if (facts.environment(name.c_str()) == nullptr)
            choice.environment.emplace_back(name, value);
    return choice;
}

std::string rendering_machine_key(const std::vector<RenderNode>& render_nodes,
                                  bool nvidia_proprietary, std::string_view webkit_version) {
    std::set<std::string> drivers;
    for (const auto& node : render_nodes) drivers.insert(node.driver);
    if (nvidia_proprietary) drivers.insert("nvidia");
    std::string key;
    for (const auto& driver : drivers) key += (key.empty() ? "" : "+") + driver;
    if (key.empty()) key = "none";
    return key + " webkit " + std::string(webkit_version);
}

}  // namespace halvik
