// The unread count a site shows at the start of its page title, as chat and mail sites do:
// "(3) Inbox", "[12] Chat", "(99+) Mail".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvik {

// The count a title begins with: "(" or "[", one to nine ASCII digits, an optional "+" (a count
// the site shows capped: "99+" gives 99), the matching closing bracket, then a space or the end.
// Leading white space is skipped. nullopt for a title without one.
std::optional<std::uint32_t> unread_count_in_title(std::string_view title);

}  // namespace halvik
