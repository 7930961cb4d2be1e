/*
 * Extracts the reports that pages send to the fixture server from its record of requests. A report
 * is a POST to /beacon whose query string is percent-encoded JSON with a "name" field. Every call
 * scans the full record, so waiting for reports is just repeating that scan until enough of them
 * match.
 */
#include "harness/page_reports.h"

#include "harness/fixtures.h"
#include "harness/poll.h"

namespace halvik::e2e {

std::string beacon_report_script() {
    return fixture_script("beacon_report.js");
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a complete escape with two hex digits is decoded: "%7B" gives 7 * 16 + 11 = 123,
        // which is "{". A stray or cut-off "%" stays as it is, and so does "+".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<nlohmann::json> reports_named(const FixtureServer& server, std::string_view name) {
    std::vector<nlohmann::json> found;
    for (const auto& request : server.requests()) {
        // Through a proxy the path is the whole address: http://host/beacon.
        if (request.method != "POST" || !request.path.ends_with("/beacon")) continue;
        const auto query = request.target.find('?');
        if (query == std::string::npos) continue;
        // The JSON is the whole query after the first "?", not a key=value pair. Text that does
        // not parse gives a value that is no object and is skipped.
        auto report = nlohmann::json::parse(percent_decoded(request.target.substr(query + 1)),
                                            nullptr, /*allow_exceptions=*/false);
        if (report.is_object() && report.value("name", "") == name) found.push_back(report);
    }
    return found;
}

std::vector<nlohmann::json> wait_for_reports(const FixtureServer& server, std::string_view name,
                                             std::size_t count, std::chrono::milliseconds timeout) {
    poll_until(timeout, [&] { return reports_named(server, name).size() >= count; });
    // Scanned once more so that after a timeout the caller still gets the reports that came.
    return reports_named(server, name);
}

std::size_t count_gets(const FixtureServer& server, std::string_view path) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) {
        // The path must match exactly, unlike the suffix match for reports.
        if (request.method == "GET" && request.path == path) ++count;
    }
    return count;
}

}  // namespace halvik::e2e
