// Building the fixture pages tests serve. Pages report what they see with report_script().
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace halvik::e2e {

// A complete HTML document.
std::string html_page(std::string_view head, std::string_view body);

// A <script> element that, where it stands, evaluates `fields` (a JavaScript expression giving an
// object) and POSTs it with "name" set to `name` to /report of the page's own origin.
std::string report_script(std::string_view name, std::string_view fields);

// The same, evaluated once the page has loaded.
std::string report_on_load_script(std::string_view name, std::string_view fields);

// A <script> for the head of a page that drives the bridge. It defines `halvikTest` with:
//  - toasts: every div appended directly to the body (the notices; the drag strip is left out),
//    as {text, html, style} when it appeared (a notice fades out by changing its style later);
//  - call(command, args), isFullscreen(): the bridge's answer as {ok, type, value} or
//    {ok, type, error}, never a rejected promise;
//  - waitForToasts(count), waitForToastText(text), waitForMessage(kind): promises that settle once
//    that has happened or after a generous bound, so a page always reports what it has;
//  - tell(target, message) and answer(kind, work): postMessage between frames; answer() runs
//    `work` when the parent tells `kind` and tells it back {kind: kind + "-done", result};
//  - onLoad(name, scenario): runs the async `scenario` once the page has loaded (the notice
//    function exists by then) and reports what it returns, or the error it threw, under `name`.
// What it relies on is captured when it runs, so the page may replace globals afterwards.
std::string bridge_test_script();

// `text` as a JavaScript string literal.
std::string js_string(std::string_view text);
// `value` as a JavaScript literal (JSON is one), safe inside a <script> element.
std::string js_literal(const nlohmann::json& value);

}  // namespace halvik::e2e
