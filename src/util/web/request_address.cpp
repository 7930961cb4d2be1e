#include "util/web/request_address.h"

#include <algorithm>
#include <optional>

namespace halvik {

namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the scheme that starts `text` with its ":" (ALPHA *(ALPHA / DIGIT / "+-.") ":"),
// or nothing: without one, the text is a reference relative to some base.
std::optional<std::size_t> scheme_length(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i + 1;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

// The faults of the text itself, found before any parsing: what browsers drop or reinterpret.
Status check_characters(std::string_view text) {
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (control) return fail("it holds a control character");
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        return fail("it starts or ends with a space");
    if (text.find('\\') != std::string_view::npos) return fail("it holds a backslash");
    return {};
}

bool is_domain_byte(char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '_' || c == '.';
}

// The authority as written: between the "//" after the scheme and the end of the host and port.
Result<std::string_view> written_authority(std::string_view text) {
    const auto scheme = scheme_length(text);
    if (!scheme) return fail("relative URL without a base");
    std::string_view rest = text.substr(*scheme);
    if (!rest.starts_with("//") || rest.starts_with("///"))
        return fail("its scheme is not followed by exactly two slashes");
    rest.remove_prefix(2);
    return rest.substr(0, rest.find_first_of("/?#"));
}

std::string origin_text(const Url& url) {
    std::string origin = url.scheme + "://" + url.host.value_or("");
    if (url.port) origin += ':' + std::to_string(*url.port);
    return origin;
}

}  // namespace

Result<Url> request_address(std::string_view text) {
    if (Status characters = check_characters(text); !characters) return fail(characters.error());
    auto url = parse_url(text);
    if (!url) return url;
    if (url->scheme != "http" && url->scheme != "https")
        return fail("it is not an http or https address");
    const auto authority = written_authority(text);
    if (!authority) return fail(authority.error());
    if (authority->find('@') != std::string_view::npos) return fail("it names credentials");
    if (authority->find('%') != std::string_view::npos)
        return fail("its host is written with percent-escapes");
    // What the parser gives for a host is an IPv4 address, a bracketed IPv6 address or a name
    // in lower-case ASCII; a name with other characters is one that readers part ways on.
    const std::string& host = url->host.value_or("");
    if (!host.starts_with('[') && !std::all_of(host.begin(), host.end(), is_domain_byte))
        return fail(
            "its host name holds characters other than letters, digits, \"-\", \"_\" "
            "and \".\"");
    return url;
}

Result<Url> redirect_address(const Url& from, std::string_view location) {
    if (Status characters = check_characters(location); !characters)
        return fail(characters.error());
    if (scheme_length(location)) return request_address(location);
    // A reference relative to `from`, resolved as the URL parser would with `from` as its base:
    // with no backslash and no control character in it, that is the base's own serialized parts
    // followed by the reference.
    if (location.starts_with("//"))
        return request_address(from.scheme + ':' + std::string(location));
    std::string absolute = origin_text(from);
    if (location.starts_with('/')) {
        absolute += location;
    } else if (location.starts_with('?')) {
        absolute += from.path;
        absolute += location;
    } else if (location.starts_with('#') || location.empty()) {
        absolute += from.path;
        if (from.query) absolute += '?' + *from.query;
        absolute += location;
    } else {
        absolute += from.path.substr(0, from.path.rfind('/') + 1);
        absolute += location;
    }
    return request_address(absolute);
}

std::string request_text(const Url& address) {
    Url sent = address;
    sent.fragment.reset();
    return sent.href();
}

}  // namespace halvik
