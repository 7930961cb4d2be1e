/*
 * Builds HTML and script text by joining strings. Both report scripts wrap one shared function
 * literal, either calling it where it stands or handing it to the load event. Names pass through
 * js_literal() on the way, while head, body and field expressions go in verbatim.
 */
#include "harness/pages.h"

#include <nlohmann/json.hpp>

#include "harness/fixtures.h"

namespace halvik::e2e {

std::string js_literal(const nlohmann::json& value) {
    // "</" is split so it cannot end the element; "<\/" means "</" inside a JSON string, and
    // outside strings JSON has no "<".
    std::string literal = value.dump();
    // Stepping by 3 skips the replacement just written: "</a" becomes "<\/a", and the search goes
    // on at the "a".
    for (std::size_t at = 0; (at = literal.find("</", at)) != std::string::npos; at += 3) {
        literal.replace(at, 2, "<\\/");
    }
    return literal;
}

std::string js_string(std::string_view text) {
    return js_literal(std::string(text));
}

std::string html_page(std::string_view head, std::string_view body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + std::string(head) +
           "</head><body>" + std::string(body) + "</body></html>\n";
}

namespace {

// An expression that throws still yields a report, carrying the error instead of the fields, so a
// waiting test sees why.
std::string reporter(std::string_view name, std::string_view fields) {
    return "function () {\n"
           "  var report;\n"
           "  try { report = (" +
           std::string(fields) +
           "); } catch (e) { report = { error: String(e) }; }\n"
           "  report.name = " +
           js_string(name) +
           ";\n"
           "  fetch('/report', { method: 'POST', body: JSON.stringify(report) });\n"
           "}";
}

}  // namespace

std::string bridge_test_script() {
    return fixture_script("bridge_test.js");
}

std::string report_script(std::string_view name, std::string_view fields) {
    return "<script>(" + reporter(name, fields) + ")();</script>";
}

std::string report_on_load_script(std::string_view name, std::string_view fields) {
    return "<script>window.addEventListener('load', " + reporter(name, fields) + ");</script>";
}

}  // namespace halvik::e2e
