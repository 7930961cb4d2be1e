// The name splitting behind check_file_or_append: the next candidate for a taken download path.
// Download names come from pages and servers, so any bytes may reach it. The folder is never
// changed, every candidate differs from the one before, and once numbered, later candidates
// differ from each other only in the number.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/files/check_file_or_append.h"

namespace {

std::string_view folder_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool is_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes of `a` and `b` between their common prefix and their common suffix are all digits.
bool differ_only_in_digits(std::string_view a, std::string_view b) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return is_digits(a.substr(prefix, a.size() - prefix - suffix)) &&
           is_digits(b.substr(prefix, b.size() - prefix - suffix));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path = halvik::fuzz::as_text(data, size);
    const std::string first = halvik::next_numbered_path(path);
    const std::string second = halvik::next_numbered_path(first);
    const std::string third = halvik::next_numbered_path(second);

    for (const std::string_view candidate :
         {std::string_view(first), std::string_view(second), std::string_view(third)}) {
        FUZZ_CHECK(folder_of(candidate) == folder_of(path));
        FUZZ_CHECK(candidate.size() > folder_of(path).size());  // a name of its own
    }
    FUZZ_CHECK(first != path);
    FUZZ_CHECK(second != first);
    FUZZ_CHECK(third != second && third != first);
    FUZZ_CHECK(differ_only_in_digits(first, second));
    FUZZ_CHECK(differ_only_in_digits(second, third));
    return 0;
}
