#include "harness/driven_page.h"

#include <filesystem>

#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {

namespace {

// The page's origin is the asset scheme's, so everything it sends to the fixture server crosses
// origins: reports go as no-cors posts (the server reads them all the same) and steps are read
// through the server's permissive CORS header.
constexpr std::string_view kDriverScript = R"(<script>(function () {
  'use strict';
  var bridge = window.__HALVIK__;
  var eventCount = 0;

  function report(fields) {
    return fetch(server + '/report', { method: 'POST', mode: 'no-cors', body: JSON.stringify(fields) });
  }

  function settle(promise) {
    return Promise.resolve(promise).then(function (value) {
      return { ok: true, type: value === null ? 'null' : typeof value, value: value === undefined ? null : value };
    }, function (error) {
      return { ok: false, type: typeof error, error: error instanceof Error ? 'Error: ' + error.message : error };
    });
  }

  if (bridge) {
    events.forEach(function (name) {
      bridge.event.listen(name, function (event) {
        eventCount += 1;
        report({ name: 'event-' + eventCount, event: event.event, payload: event.payload });
      });
    });
  }

  function run(step) {
    if (!bridge) return Promise.resolve({ ok: false, type: 'none', error: 'no bridge in this page' });
    if ('invoke' in step) {
      return settle('args' in step ? bridge.invoke(step.invoke, step.args) : bridge.invoke(step.invoke));
    }
    if ('frame' in step) {
      var frame = document.createElement('iframe');
      frame.src = step.frame;
      document.body.appendChild(frame);
      return Promise.resolve({ ok: true, type: 'null', value: null });
    }
    return Promise.resolve({ ok: false, type: 'none', error: 'unknown step' });
  }

  function pause() { return new Promise(function (resolve) { setTimeout(resolve, 50); }); }

  async function drive() {
    for (var n = 1; ; ) {
      var step = null;
      try {
        var response = await fetch(server + '/drive/' + n, { cache: 'no-store' });
        if (response.ok) step = await response.json();
      } catch (e) {}
      if (!step) { await pause(); continue; }
      var result = await run(step);
      result.name = 'drive-' + n;
      await report(result);
      n += 1;
    }
  }

  window.addEventListener('load', function () {
    report({ name: 'ready', bridge: !!bridge });
    drive();
  });
})();</script>)";

}  // namespace

DrivenPage::DrivenPage(FixtureServer& server, const std::filesystem::path& assets_dir,
                       const std::vector<std::string>& events)
    : server_(server) {
    std::filesystem::create_directories(assets_dir);
    const std::string head = "<script>var server = " + js_string(server.origin()) +
                             "; var events = " + nlohmann::json(events).dump() + ";</script>" +
                             std::string(kDriverScript);
    write_text(assets_dir, "index.html", html_page(head, ""));
}

Documents DrivenPage::documents() {
    Documents documents = packaged_documents();
    documents.window()["url"] = "index.html";
    return documents;
}

bool DrivenPage::wait_ready(std::chrono::milliseconds timeout) const {
    const auto ready = server_.wait_for_report("ready", timeout);
    return ready && ready->value("bridge", false);
}

nlohmann::json DrivenPage::run_step(nlohmann::json step, std::chrono::milliseconds timeout) {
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
    if (args) step["args"] = std::move(*args);
    return run_step(std::move(step), timeout);
}

bool DrivenPage::open_frame(std::string_view url, std::chrono::milliseconds timeout) {
    return !run_step({{"frame", std::string(url)}}, timeout).is_null();
}

std::vector<nlohmann::json> DrivenPage::events() const {
    std::vector<nlohmann::json> found;
    for (;;) {
        auto event = server_.wait_for_report("event-" + std::to_string(found.size() + 1),
                                             std::chrono::milliseconds(0));
        if (!event) return found;
        event->erase("name");
        found.push_back(std::move(*event));
    }
}

std::vector<nlohmann::json> DrivenPage::wait_for_events(std::size_t count,
                                                        std::chrono::milliseconds timeout) const {
    poll_until(timeout, [&] { return events().size() >= count; });
    return events();
}

}  // namespace halvik::e2e
