// The two documents the test application reads: the compiled-in ones from app/, pointed at a
// fixture page and the loopback grant, and changed further by each test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace halvik::e2e {

// Key order is kept so a written document reads like the packaged one.
using Json = nlohmann::ordered_json;

// The host fixture servers listen on, and so the domain of the bridge grant in tests.
inline constexpr std::string_view kLoopbackHost = "127.0.0.1";

// The ten members of a window entry, in the order the application writes them for pages.
inline constexpr std::string_view kWindowEntryKeys[] = {
    "url",
    "hide_title_bar",
    "fullscreen",
    "width",
    "height",
    "resizable",
    "url_type",
    "always_on_top",
    "disabled_web_shortcuts",
    "activation_shortcut",
};

struct Documents {
    Json app;
    Json shell;

    // The first window entry, the one the application uses.
    Json& window();
    const Json& window() const;
};

// The documents in app/ exactly as the product embeds them.
Documents packaged_documents();

// The packaged documents with the first window opening `url` and the bridge granted to the
// loopback host.
Documents documents_for(std::string_view url);

// Writes `text` to `dir/name` and returns the path.
std::filesystem::path write_text(const std::filesystem::path& dir, std::string_view name,
                                 std::string_view text);

}  // namespace halvik::e2e
