// Writing JSON texts by appending to a string. The forms are fixed because pages and tests
// compare them byte for byte (see `to_compact_json`).
#pragma once

#include <string>
#include <string_view>

namespace halvik::json {

// A JSON string: `"` and `\` escaped with a backslash, \b \t \n \f \r, other bytes below 0x20
// as \u00xx (lower-case hex), everything else as it is (UTF-8 and '/' included).
void append_json_string(std::string& out, std::string_view text);
// `text` as a JSON string literal.
std::string quoted(std::string_view text);

// The shortest decimal that reads back as the same double: 0.0 and -0.0; integral values
// below 1e16 with ".0" (1200.0); exponent form from 1e16 up and below 1e-5 (1e16, 1.5e-7);
// plain decimals otherwise (0.5); null for NaN and infinities.
void append_json_number(std::string& out, double value);

}  // namespace halvik::json
