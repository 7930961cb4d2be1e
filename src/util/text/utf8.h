// Checking text that arrives as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvik {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The length of the well-formed sequence (by the same rules) that starts `text`, or 0 when it
// is ill-formed or `text` is empty.
std::size_t utf8_sequence_length(std::string_view text);

// `bytes` read as UTF-8 the way browsers decode it: each maximal part of an ill-formed sequence
// becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace halvik
