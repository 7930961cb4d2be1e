// Paths of requests for packaged assets come from page URLs, which a page writes. Whatever the
// path, its normalized form names a file below the asset root: no "." or ".." segment, no empty
// one, no NUL or backslash, and joined to a root it stays inside that root.
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/files/asset_source.h"

namespace {

void check_segments(std::string_view path) {
    FUZZ_CHECK(path.starts_with('/'));
    FUZZ_CHECK(path.find('\0') == std::string_view::npos);
    FUZZ_CHECK(path.find('\\') == std::string_view::npos);
    FUZZ_CHECK(path.find("/../") == std::string_view::npos && !path.ends_with("/.."));
    std::string_view rest = path.substr(1);
    for (;;) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
}

void check_stays_below_root(std::string_view path) {
    const std::filesystem::path root = "/srv/assets";
    const auto joined = (root / std::filesystem::path(path.substr(1))).lexically_normal();
    const auto relative = joined.lexically_relative(root);
    FUZZ_CHECK(!relative.empty());
    FUZZ_CHECK(*relative.begin() != "..");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url_path = halvik::fuzz::as_text(data, size);
    const auto path = halvik::normalize_asset_path(url_path);
    if (!path) return 0;
    check_segments(*path);
    check_stays_below_root(*path);

    const std::string_view before_query = url_path.substr(0, url_path.find_first_of("?#"));
    if (before_query.empty() || before_query.ends_with('/'))
        FUZZ_CHECK(path->ends_with("/index.html"));
    (void)halvik::mime_type_for(*path);
    return 0;
}
