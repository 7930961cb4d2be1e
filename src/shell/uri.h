// Origins of the documents the web view shows.
#pragma once

#include <optional>
#include <string>

namespace halvik::shell {

struct OriginParts {
    std::string scheme;
    std::string host;  // IPv6 without brackets, as GLib gives it
    int port = 0;      // 0: the scheme's default
};

std::optional<OriginParts> origin_parts(const char* uri);

// The serialized origin, as a page's `self.origin` reads: "https://host[:port]".
std::optional<std::string> origin_of(const char* uri);

}  // namespace halvik::shell
