// Standard base64 (RFC 4648, with padding), as the page's btoa writes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace halvik {

// Appends the decoded bytes to `out`. False, with `out` in an unspecified state, for text that
// is not padded standard base64.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace halvik
