#include "shell/uri.h"

#include <glib.h>

#include <memory>
#include <string_view>

namespace halvik::shell {

std::optional<OriginParts> origin_parts(const char* uri) {
    if (uri == nullptr) return std::nullopt;
    std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(
        g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr), g_uri_unref);
    if (!parsed) return std::nullopt;
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    if (scheme == nullptr || host == nullptr || *host == '\0') return std::nullopt;
    OriginParts parts{scheme, host, g_uri_get_port(parsed.get())};
    const std::string_view name = parts.scheme;
    if (parts.port < 0 || (name == "http" && parts.port == 80) ||
        (name == "https" && parts.port == 443))
        parts.port = 0;
    return parts;
}

std::optional<std::string> origin_of(const char* uri) {
    const auto parts = origin_parts(uri);
    if (!parts) return std::nullopt;
    std::string origin = parts->scheme + "://";
    // A colon in the host means IPv6, whose brackets must be restored before a port can follow.
    origin += parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
    if (parts->port > 0) origin += ":" + std::to_string(parts->port);
    return origin;
}

}  // namespace halvik::shell
