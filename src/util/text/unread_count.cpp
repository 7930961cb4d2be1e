#include "util/text/unread_count.h"

namespace halvik {

std::optional<std::uint32_t> unread_count_in_title(std::string_view title) {
    std::size_t at = title.find_first_not_of(" \t");
    if (at == std::string_view::npos) return std::nullopt;
    const char open = title[at];
    if (open != '(' && open != '[') return std::nullopt;
    const char close = open == '(' ? ')' : ']';
    ++at;
    const std::size_t digits_start = at;
    std::uint32_t count = 0;
    while (at < title.size() && title[at] >= '0' && title[at] <= '9') {
        // Nine digits always fit: a longer run is no count, but an identifier or a date.
        if (at - digits_start == 9) return std::nullopt;
        count = count * 10 + static_cast<std::uint32_t>(title[at] - '0');
        ++at;
    }
    if (at == digits_start) return std::nullopt;
    if (at < title.size() && title[at] == '+') ++at;
    if (at >= title.size() || title[at] != close) return std::nullopt;
    ++at;
    if (at < title.size() && title[at] != ' ') return std::nullopt;
    return count;
}

}  // namespace halvik
