// Absolute URLs as browsers parse them (the WHATWG URL Standard's basic URL parser, without a
// base URL or setters): what decides whether an address a browser handed back is a URL at all,
// and with which of the parser's error texts it is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

// Every component is kept in its serialized form, percent-encoded where the parser encodes.
struct Url {
    std::string scheme;  // lower-case, without ":"
    std::string username;
    std::string password;
    // Domains in lower-case ASCII (international names as "xn--" labels), IPv4 addresses in
    // dotted decimal, IPv6 addresses compressed and in brackets, hosts of non-special schemes as
    // written. Null for URLs without an authority ("mailto:a@b", "sc:/p"); empty for "file:///p".
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // null when absent or the scheme's default port
    // "/a/b" for hierarchical paths; for an opaque path ("mailto:a@b"), everything between the
    // scheme and the query ("a@b").
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    std::string href() const;
};

// Parses UTF-8 `input` as an absolute URL. Failures carry one of: "relative URL without a
// base", "empty host", "invalid port number", "invalid IPv4 address", "invalid IPv6 address",
// "invalid domain character", "invalid international domain name", "URLs more than 4 GB are not
// supported".
Result<Url> parse_url(std::string_view input);

}  // namespace halvik
