// Percent-encoding as URLs carry bytes ("%20" for a space).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvik {

// The bytes `text` stands for, every "%" and two hex digits (either case) turned into one byte.
// Nullopt when a "%" is not followed by two hex digits: such text is not percent-encoded.
std::optional<std::string> percent_decode(std::string_view text);

// The same as URL parsers decode: a "%" without two hex digits stays as it is.
std::string percent_decode_lenient(std::string_view text);

}  // namespace halvik
