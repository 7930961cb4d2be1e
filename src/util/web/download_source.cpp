#include "util/web/download_source.h"

#include "util/web/url.h"

namespace halvik {

namespace {

// Origins of documents that can start downloads: hierarchical URLs with a host. Opaque ones
// (data:, about:, sandboxed documents) have no origin to judge by.
std::optional<std::string> tuple_origin(std::string_view address) {
    auto url = parse_url(address);
    if (!url || !url->host || url->host->empty() || url->opaque_path) return std::nullopt;
    if (url->scheme == "blob" || url->scheme == "data" || url->scheme == "about" ||
        url->scheme == "javascript" || url->scheme == "file")
        return std::nullopt;
    std::string origin = url->scheme + "://" + *url->host;
    if (url->port) origin += ":" + std::to_string(*url->port);
    return origin;
}

}  // namespace

std::optional<std::string> download_source_origin(std::string_view request_uri,
                                                  std::string_view referrer) {
    const auto request = parse_url(request_uri);
    if (request && request->scheme == "blob") {
        // "blob:https://host:port/uuid": the object's creator is the origin of the inner URL.
        return tuple_origin(request->path);
    }
    if (referrer.empty()) return std::nullopt;
    return tuple_origin(referrer);
}

}  // namespace halvik
