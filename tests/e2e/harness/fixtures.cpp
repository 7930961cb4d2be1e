/*
 * Loads fixture text from the source tree and wraps scripts in an element, checking first that
 * parameters and placeholder agree.
 */
#include "harness/fixtures.h"

#include <filesystem>
#include <stdexcept>

#include "harness/files.h"
#include "harness/pages.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kParams = "HALVIK_PARAMS";

}  // namespace

std::string fixture(std::string_view name) {
    const auto path = std::filesystem::path(HALVIK_SOURCE_DIR) / "tests/e2e/fixtures" / name;
    auto text = read_bytes(path);
    if (!text) throw std::runtime_error("cannot read the fixture " + path.string());
    return std::move(*text);
}

std::string fixture_script(std::string_view name, const std::optional<nlohmann::json>& params) {
    std::string script = fixture(name);
    // An HTML parser ends the element at this text even inside a JavaScript string, so the rest of
    // the script would spill into the page.
    if (script.find("</script") != std::string::npos)
        throw std::runtime_error("the fixture " + std::string(name) + " would end its element");
    const auto at = script.find(kParams);
    // Either both placeholder and parameters are there or neither is, and a second placeholder is
    // refused. Checking before the replacement means a parameter value that contains the
    // placeholder's text is not counted.
    if ((at != std::string::npos) != params.has_value() ||
        (at != std::string::npos && script.find(kParams, at + 1) != std::string::npos)) {
        throw std::runtime_error("the fixture " + std::string(name) +
                                 (params ? " does not name HALVIK_PARAMS once"
                                         : " takes parameters and was given none"));
    }
    if (params) script.replace(at, kParams.size(), js_literal(*params));
    return "<script>\n" + script + "</script>";
}

}  // namespace halvik::e2e
