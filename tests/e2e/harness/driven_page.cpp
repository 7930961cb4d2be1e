/*
 * Drives a page through numbered exchanges with the fixture server. The constructor writes the
 * page, run_step serves one step and waits for the report with the same number, and events are
 * collected from reports with a numbering of their own. The server is held by reference and must
 * outlive this object.
 */
#include "harness/driven_page.h"

#include <filesystem>

#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {

DrivenPage::DrivenPage(FixtureServer& server, const std::filesystem::path& assets_dir,
                       const std::vector<std::string>& events)
    : server_(server) {
    std::filesystem::create_directories(assets_dir);
    const nlohmann::json params{{"server", server.origin()}, {"events", events}};
    write_text(assets_dir, "index.html", html_page(fixture_script("driven_page.js", params), ""));
}

Documents DrivenPage::documents() {
    Documents documents = packaged_documents();
    documents.window()["url"] = "index.html";
    return documents;
}

bool DrivenPage::wait_ready(std::chrono::milliseconds timeout) const {
    const auto ready = server_.wait_for_report("ready", timeout);
    // A page that loaded without the bridge reports too, but counts as not ready.
    return ready && ready->value("bridge", false);
}

nlohmann::json DrivenPage::run_step(nlohmann::json step, std::chrono::milliseconds timeout) {
    // Counting up first makes the first step /drive/1, answered by "drive-1". The number advances
    // even after a timeout, so a late answer to step 3 is not taken for step 4.
    const std::string number = std::to_string(++steps_);
    server_.serve("/drive/" + number, step.dump(), "application/json");
    auto result = server_.wait_for_report("drive-" + number, timeout);
    if (!result) return nullptr;
    result->erase("name");
    return *result;
}

nlohmann::json DrivenPage::invoke(std::string_view command, std::optional<nlohmann::json> args,
                                  std::chrono::milliseconds timeout) {
    nlohmann::json step = {{"invoke", std::string(command)}};
    // Leaving the key out means a call with no argument, which differs from passing a JSON null.
    if (args) step["args"] = std::move(*args);
    return run_step(std::move(step), timeout);
}

bool DrivenPage::open_frame(std::string_view url, std::chrono::milliseconds timeout) {
    return !run_step({{"frame", std::string(url)}}, timeout).is_null();
}

std::vector<nlohmann::json> DrivenPage::events() const {
    std::vector<nlohmann::json> found;
    for (;;) {
        // With two events found, the next one asked for is "event-3". The zero timeout makes this
        // a check without waiting, and the first missing number ends the list.
        auto event = server_.wait_for_report("event-" + std::to_string(found.size() + 1),
                                             std::chrono::milliseconds(0));
        if (!event) return found;
        event->erase("name");
        found.push_back(std::move(*event));
    }
}

std::vector<nlohmann::json> DrivenPage::wait_for_events(std::size_t count,
                                                        std::chrono::milliseconds timeout) const {
    // The outcome is ignored: after a timeout the caller gets the events that did arrive, perhaps
    // fewer than `count`.
    poll_until(timeout, [&] { return events().size() >= count; });
    return events();
}

}  // namespace halvik::e2e
