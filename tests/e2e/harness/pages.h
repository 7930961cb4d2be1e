// Building the fixture pages tests serve. Pages report what they see with report_script().
#pragma once

#include <string>
#include <string_view>

namespace halvik::e2e {

// A complete HTML document.
std::string html_page(std::string_view head, std::string_view body);

// A <script> element that, where it stands, evaluates `fields` (a JavaScript expression giving an
// object) and POSTs it with "name" set to `name` to /report of the page's own origin.
std::string report_script(std::string_view name, std::string_view fields);

// The same, evaluated once the page has loaded.
std::string report_on_load_script(std::string_view name, std::string_view fields);

// `text` as a JavaScript string literal.
std::string js_string(std::string_view text);

}  // namespace halvik::e2e
