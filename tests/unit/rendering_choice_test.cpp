#include "util/desktop/rendering_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace halvik {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

GetEnv environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

const std::vector<RenderNode> intel = {{"renderD128", "i915"}};
const std::vector<RenderNode> hybrid = {{"renderD128", "i915"}, {"renderD129", "nvidia"}};
const Environment no_dmabuf = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
const std::string intel_key = "i915 webkit 2.50.6";

TEST(RenderingChoice, FollowsTheMachineTheEnvironmentAndTheUser) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> variables;
        std::vector<RenderNode> nodes;
        bool nvidia_module;
        std::string fell_back_on;
        RenderingMode mode;
        Environment environment;
    };
    const std::vector<Case> cases = {
        {"a GPU with Mesa's driver: WebKit's defaults",
         {},
         intel,
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"AMD", {}, {{"renderD128", "amdgpu"}}, false, "", RenderingMode::Gpu, {}},
        {"a virtual machine's GPU (virgl)",
         {},
         {{"renderD128", "virtio_gpu"}},
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"no render node (a server, Xvfb here)",
         {},
         {},
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"only a virtual GEM node",
         {},
         {{"renderD128", "vgem"}},
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"LIBGL_ALWAYS_SOFTWARE=1",
         {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"LIBGL_ALWAYS_SOFTWARE=true",
         {{"LIBGL_ALWAYS_SOFTWARE", "true"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"LIBGL_ALWAYS_SOFTWARE=0 is off",
         {{"LIBGL_ALWAYS_SOFTWARE", "0"}},
         intel,
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"GALLIUM_DRIVER=llvmpipe",
         {{"GALLIUM_DRIVER", "llvmpipe"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"GALLIUM_DRIVER=softpipe",
         {{"GALLIUM_DRIVER", "softpipe"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"GALLIUM_DRIVER=iris is a GPU",
         {{"GALLIUM_DRIVER", "iris"}},
         intel,
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"MESA_LOADER_DRIVER_OVERRIDE=swrast",
         {{"MESA_LOADER_DRIVER_OVERRIDE", "swrast"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"NVIDIA's proprietary driver: only the DMA-BUF renderer goes",
         {},
         hybrid,
         false,
         "",
         RenderingMode::Gpu,
         no_dmabuf},
        {"NVIDIA's module loaded without a render node of its own",
         {},
         {},
         true,
         "",
         RenderingMode::Gpu,
         no_dmabuf},
        {"nouveau is Mesa's: WebKit's defaults",
         {},
         {{"renderD128", "nouveau"}},
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"the GPU failed at start before with this stack",
         {},
         intel,
         false,
         intel_key,
         RenderingMode::Software,
         no_dmabuf},
        {"it failed with another WebKit: the GPU again",
         {},
         intel,
         false,
         "i915 webkit 2.48.1",
         RenderingMode::Gpu,
         {}},
        {"HALVIK_RENDERING=software on a GPU",
         {{"HALVIK_RENDERING", "software"}},
         intel,
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"HALVIK_RENDERING=gpu without a render node",
         {{"HALVIK_RENDERING", "gpu"}},
         {},
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"HALVIK_RENDERING=gpu after a failure",
         {{"HALVIK_RENDERING", "GPU"}},
         intel,
         false,
         intel_key,
         RenderingMode::Gpu,
         {}},
        {"HALVIK_RENDERING=auto",
         {{"HALVIK_RENDERING", "auto"}},
         {},
         false,
         "",
         RenderingMode::Software,
         no_dmabuf},
        {"an unknown HALVIK_RENDERING decides as auto",
         {{"HALVIK_RENDERING", "fast"}},
         intel,
         false,
         "",
         RenderingMode::Gpu,
         {}},
        {"the user's WEBKIT_DISABLE_DMABUF_RENDERER=0 stays",
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
         {},
         false,
         "",
         RenderingMode::Software,
         {}},
        {"an empty WEBKIT_DISABLE_DMABUF_RENDERER is the user's too",
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}},
         hybrid,
         false,
         "",
         RenderingMode::Gpu,
         {}},
    };
    for (const auto& c : cases) {
        RenderingFacts facts{environment_of(c.variables), c.nodes, c.nvidia_module, intel_key,
                             c.fell_back_on};
        const RenderingChoice choice = choose_rendering(facts);
        EXPECT_EQ(choice.mode, c.mode) << c.label << " (" << choice.reason << ")";
        EXPECT_EQ(choice.environment, c.environment) << c.label;
        EXPECT_FALSE(choice.reason.empty()) << c.label;
    }
}

TEST(RenderingChoice, MachineKeyNamesTheDriversAndTheWebKitVersion) {
    EXPECT_EQ(rendering_machine_key(hybrid, false, "2.50.6"), "i915+nvidia webkit 2.50.6");
    EXPECT_EQ(rendering_machine_key({{"renderD128", "amdgpu"}, {"renderD129", "amdgpu"}}, false,
                                    "2.50.6"),
              "amdgpu webkit 2.50.6");
    EXPECT_EQ(rendering_machine_key({}, true, "2.50.6"), "nvidia webkit 2.50.6");
    EXPECT_EQ(rendering_machine_key({}, false, "2.52.0"), "none webkit 2.52.0");
}

}  // namespace
}  // namespace halvik
