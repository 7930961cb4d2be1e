// The real whiteboard: the published Excalidraw editor, bundled by scripts/build-whiteboard.sh
// into the build tree and served on 127.0.0.1 by a fixture server. A probe added to the page
// reports the editor's state (through the API the page keeps on `window`) and the page's own
// state whenever one of them changes, and where named parts of the editor's interface are.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/app_process.h"
#include "harness/fixture_server.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {

// The built page: HALVIK_WHITEBOARD_DIR from the environment, else the build tree's own.
std::filesystem::path whiteboard_dir();

class Whiteboard {
  public:
    // Part of the interface by name -> a CSS selector; the first visible element that matches
    // is reported with its centre (page pixels), its text and its link address.
    using Targets = std::map<std::string, std::string>;

    // Serves the page at "/" of `server`, the bundle's other files beside it, and at "/start" a
    // page that moves on to the whiteboard once per tab, so that the whiteboard can have a page
    // behind it in the history.
    Whiteboard(FixtureServer& server, Targets targets = {});

    // Why the page cannot be served ("" when it is).
    const std::string& failure() const { return failure_; }
    std::string url() const;        // the whiteboard
    std::string start_url() const;  // the page before it

    // How to start the application so that nothing leaves the machine unseen: addresses of any
    // host but 127.0.0.1 go to a proxy of this object's that only records them.
    AppLaunch launch() const;
    // What reached that proxy: full addresses, or the host and port of a tunnel for https.
    std::vector<std::string> requests_that_left() const;
    // The fonts the page loaded from the fixture server, as paths under /fonts/.
    std::vector<std::string> fonts_loaded() const;

    // The last state the page reported, or nullopt before its first report. Fields: seq, load
    // (loads of the page in this tab), href, historyLength, htmlZoom (local storage, or null),
    // rootZoom (the root element's inline zoom), zoom (the canvas zoom), tool (the active tool),
    // editingText (a text is being written), elements ({id, type, x, y, width, height,
    // backgroundColor, fillStyle, text} in z-order, bottom first), selected (ids), openDialog
    // (or null) and targets (name -> {x, y, text, href}).
    std::optional<nlohmann::json> state() const;
    // Waits until a reported state passes `test`, and returns it; nullopt after `timeout`.
    std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& test,
                                           std::chrono::milliseconds timeout) const;
    // How often the page before the whiteboard was loaded.
    std::size_t start_loads() const;

    // Where `target` is on screen in the last state that shows it, waiting up to `timeout`.
    std::optional<ScreenPoint> target_point(const WindowId& window, const std::string& target,
                                            std::chrono::milliseconds timeout) const;

    // Picks the tool of `tool_key` (the editor's own key: "r" rectangle, "o" ellipse, "a"
    // arrow...) and drags across the canvas from one page point to another, waiting for the
    // editor to show each step: one new element. Returns the state that shows it finished,
    // spanning the drag, or nullopt. The canvas zoom must be 1.
    std::optional<nlohmann::json> draw(const WindowId& window, const std::string& tool_key,
                                       ScreenPoint from_page, ScreenPoint to_page) const;

  private:
    FixtureServer& server_;
    FixtureServer outside_;
    std::string failure_;
};

}  // namespace halvik::e2e
