// Everything needed to build one window.
#pragma once

#include <string>
#include <vector>

namespace halvik::shell {

struct WindowSpec {
    std::string label;
    // Resolved against the asset base address: a full URL opens itself, a relative path a
    // packaged page.
    std::string location;
    // The window's title; with title_follows_page, the title while the page has none of its own.
    std::string title;
    bool title_follows_page = false;
    std::string user_agent;
    bool resizable = true;
    bool visible = true;
    bool fullscreen = false;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    bool always_on_top = false;
    bool always_on_bottom = false;
    // Run at document start in every frame, in this order, before the page's own scripts.
    std::vector<std::string> page_scripts;
};

}  // namespace halvik::shell
