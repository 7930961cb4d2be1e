/*
 * Serves a built page with two scripts spliced into its head, then follows the page through the
 * reports it sends back to the same server. The constructor does all the serving; afterwards
 * state() picks the newest report, wait_for() polls state(), and target_point() and draw() are
 * built on those waits. Real pointer and key input goes out through the X helpers, and only the
 * reports tell whether the page reacted. A second server stands in as proxy and keeps the requests
 * meant for other hosts.
 */
#include "harness/whiteboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "harness/documents.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// state() looks reports up under this name, so the probe script has to send them under the same
// one.
constexpr std::string_view kReportName = "whiteboard";

// The lookup uses the extension with its dot and is case-sensitive: ".js" is found, ".JS" falls
// back to a plain byte stream.
std::string content_type_of(const fs::path& file) {
    static const std::map<std::string, std::string, std::less<>> kTypes{
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".woff2", "font/woff2"},
        {".json", "application/json"},
    };
    const auto type = kTypes.find(file.extension().string());
    return type == kTypes.end() ? "application/octet-stream" : type->second;
}

// Pairs compare by load first and by seq only within one load, so load 2 with seq 1 is newer than
// load 1 with seq 40. A missing field counts as 0.
std::pair<int, int> order_of(const json& state) {
    return {state.value("load", 0), state.value("seq", 0)};
}

}  // namespace

fs::path whiteboard_dir() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("HALVIK_WHITEBOARD_DIR"); dir && *dir) return dir;
    return HALVIK_WHITEBOARD_DIR;
}

// Only a reference to the server is kept, so it must outlive this object. When the page is missing
// the constructor returns before registering a single path; check failure() before using the rest.
Whiteboard::Whiteboard(FixtureServer& server, Targets targets) : server_(server) {
    const fs::path dir = whiteboard_dir();
    // An unreadable file becomes an empty page, so it ends in the same failure as a page without a
    // closing head tag.
    const std::string page = read_bytes(dir / "index.html").value_or("");
    const auto head_end = page.find("</head>");
    if (page.empty() || head_end == std::string::npos) {
        failure_ = "no whiteboard page in " + dir.string() + ": run scripts/build-whiteboard.sh";
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // Paths are relative to the bundle with forward slashes, so fonts/a.woff2 under the
        // directory is served as "/fonts/a.woff2", the prefix fonts_loaded() looks for.
        const std::string path = "/" + fs::relative(entry.path(), dir).generic_string();
        // The index is left out because it is served at "/" with the scripts added. The second
        // test skips dot names at the top of the directory only; a dot file deeper down is still
        // served.
        if (path == "/index.html" || path.starts_with("/.")) continue;
        server_.serve(path, read_bytes(entry.path()).value_or(""), content_type_of(entry.path()));
    }
    // The first part stops just before the closing head tag and the last part starts with it, so
    // both scripts land at the end of the head, the reporting one ahead of the probe that is given
    // the targets.
    server_.serve("/", page.substr(0, head_end) + beacon_report_script() +
                           fixture_script("whiteboard_probe.js", json(targets)) +
                           page.substr(head_end));
    server_.serve("/start",
                  html_page(beacon_report_script() + fixture_script("whiteboard_start.js"), ""));
}

std::string Whiteboard::url() const {
    return server_.url("/");
}

std::string Whiteboard::start_url() const {
    return server_.url("/start");
}

// The loopback host bypasses the proxy, so the page itself is fetched directly and does not show
// up in requests_that_left(). The proxy belongs to this object, which therefore has to live as
// long as the application runs.
AppLaunch Whiteboard::launch() const {
    AppLaunch launch;
    launch.extra_environment = {{"http_proxy", outside_.origin()},
                                {"https_proxy", outside_.origin()},
                                {"no_proxy", std::string(kLoopbackHost)}};
    return launch;
}

std::vector<std::string> Whiteboard::requests_that_left() const {
    std::vector<std::string> targets;
    for (const auto& request : outside_.requests()) targets.push_back(request.target);
    return targets;
}

std::vector<std::string> Whiteboard::fonts_loaded() const {
    std::vector<std::string> fonts;
    for (const auto& request : server_.requests()) {
        if (request.method == "GET" && request.path.starts_with("/fonts/"))
            fonts.push_back(request.path);
    }
    return fonts;
}

std::optional<json> Whiteboard::state() const {
    const auto reports = reports_named(server_, kReportName);
    if (reports.empty()) return std::nullopt;
    // Picks by load and seq instead of by place in the list, so the result does not depend on the
    // order in which the reports arrived.
    return *std::max_element(reports.begin(), reports.end(), [](const json& a, const json& b) {
        return order_of(a) < order_of(b);
    });
}

// Each poll tests only the newest state, so one that is replaced between two polls can be missed.
// The state returned is the very one that passed.
std::optional<json> Whiteboard::wait_for(const std::function<bool(const json&)>& test,
                                         std::chrono::milliseconds timeout) const {
    return poll_until(timeout, [&]() -> std::optional<json> {
        auto now = state();
        if (now && test(*now)) return now;
        return std::nullopt;
    });
}

std::size_t Whiteboard::start_loads() const {
    return reports_named(server_, "start").size();
}

std::optional<ScreenPoint> Whiteboard::target_point(const WindowId& window,
                                                    const std::string& target,
                                                    std::chrono::milliseconds timeout) const {
    const auto shown =
        wait_for([&](const json& s) { return s.at("targets").contains(target); }, timeout);
    if (!shown) return std::nullopt;
    const json& at = shown->at("targets").at(target);
    // The reported centre is relative to the page: (40, 20) in a window whose inner area starts at
    // (100, 50) becomes (140, 70) on screen. The result is also empty when the window's geometry
    // cannot be read.
    return page_point(window, at.at("x").get<double>(), at.at("y").get<double>());
}

std::optional<json> Whiteboard::draw(const WindowId& window, const std::string& tool_key,
                                     ScreenPoint from_page, ScreenPoint to_page) const {
    const auto before = state();
    // The count before the drag is what tells the new element from the old ones; with no report
    // yet it is taken as 0.
    const std::size_t count = before ? before->at("elements").size() : 0;
    const ScreenPoint middle_page{(from_page.x + to_page.x) / 2, (from_page.y + to_page.y) / 2};
    const auto from = page_point(window, from_page.x, from_page.y);
    const auto middle = page_point(window, middle_page.x, middle_page.y);
    const auto to = page_point(window, to_page.x, to_page.y);
    if (!from || !middle || !to) return std::nullopt;
    // At the canvas zoom of 1 the tests draw at, page pixels are scene units.
    const auto spans = [&](const json& s, ScreenPoint end) {
        // The new element is on top, hence last in the list. Sizes are compared without direction
        // and within 2 units: a drag from x 100 to x 300 accepts widths 198 to 202, and so does
        // the same drag from right to left.
        if (s.at("elements").size() != count + 1) return false;
        const json& element = s.at("elements").back();
        return std::abs(element.value("width", 0) - std::abs(end.x - from_page.x)) <= 2 &&
               std::abs(element.value("height", 0) - std::abs(end.y - from_page.y)) <= 2;
    };
    // Step by step, each shown by the editor before the next: it applies pointer moves once per
    // frame, and a release that comes before the frame ends the element where the frame left it.
    press_keys(tool_key);
    // Giving up here is possible without a release, because the button has not been pressed yet.
    if (!wait_for([](const json& s) { return s.value("tool", "") != "selection"; }, kSettleTimeout))
        return std::nullopt;
    press_button_at(*from);
    move_pointer(*middle);
    const bool grown =
        wait_for([&](const json& s) { return spans(s, middle_page); }, kSettleTimeout).has_value();
    if (grown) move_pointer(*to);
    const bool spanned =
        grown &&
        wait_for([&](const json& s) { return spans(s, to_page); }, kSettleTimeout).has_value();
    // Reached on failure as well, so that a drag that was not followed by the editor does not
    // leave the button held for whatever input comes next.
    release_button();
    if (!spanned) return std::nullopt;
    // Finished: the editor goes back to the selection tool.
    return wait_for(
        [&](const json& s) { return spans(s, to_page) && s.value("tool", "") == "selection"; },
        kSettleTimeout);
}

}  // namespace halvik::e2e
