// WebKit's settings for a window that shows one application and nothing else, and how its pages
// are rendered on this machine.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

#include "util/desktop/rendering_choice.h"

namespace halvik::shell {

struct RenderingState {
    RenderingMode mode = RenderingMode::Gpu;
    // The graphics stack a failure of the GPU at start is remembered for, and where.
    std::string machine_key;
    std::string fallback_record;
};

// Chooses how pages render (util/desktop/rendering_choice.h) and sets what WebKit reads from the
// environment for it. Called before GTK or WebKit start, while the process has no other thread.
// `data_dir` holds the record of an earlier failure of the GPU.
RenderingState tune_web_environment(const std::string& data_dir);

void tune_web_settings(WebKitSettings* settings, RenderingMode mode);

// Remembers that the GPU failed at start with this graphics stack: later starts render in
// software until the driver or WebKit changes.
void remember_gpu_failure(const RenderingState& rendering);

}  // namespace halvik::shell
