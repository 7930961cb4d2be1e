// The scripts and pages tests serve that are more than a line, kept as files in
// tests/e2e/fixtures/ and read from the source tree (its path is compiled in, so the tests run
// from any directory). A fixture that takes parameters names them once, as the identifier
// HALVIK_PARAMS; fixture_script() puts a JSON value there and nothing else is ever spliced in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace halvik::e2e {

// The text of tests/e2e/fixtures/`name`; throws std::runtime_error when it cannot be read.
std::string fixture(std::string_view name);

// A <script> element holding the fixture `name`, with its HALVIK_PARAMS replaced by `params`
// written as a JavaScript literal. Throws when the fixture takes parameters and none are given,
// or the other way round.
std::string fixture_script(std::string_view name,
                           const std::optional<nlohmann::json>& params = std::nullopt);

}  // namespace halvik::e2e
