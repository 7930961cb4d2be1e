#include "app/invoke/curl_address.h"

#include <optional>
#include <string>

#include "util/web/request_address.h"

namespace halvik {

namespace {

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// One part as libcurl holds it, without decoding; nothing when it holds none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, CurlFree> owned(raw);
    return std::string(owned.get());
}

}  // namespace

Result<CurlUrl> curl_url_for(const Url& address) {
    CurlUrl url{curl_url()};
    if (!url) return fail("out of memory");
    const std::string text = request_text(address);
    // No flag that lets libcurl change what it is given: no guessed or default scheme, no
    // encoding, and the path as it is (it is already free of dot segments).
    if (const CURLUcode code =
            curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS))
        return fail(std::string("the HTTP client cannot read it: ") + curl_url_strerror(code));

    const std::optional<std::string> port =
        address.port ? std::optional(std::to_string(*address.port)) : std::nullopt;
    struct Expected {
        CURLUPart part;
        std::optional<std::string> value;
    };
    const Expected expected[] = {
        {CURLUPART_SCHEME, address.scheme},
        {CURLUPART_USER, std::nullopt},
        {CURLUPART_PASSWORD, std::nullopt},
        {CURLUPART_OPTIONS, std::nullopt},
        {CURLUPART_HOST, address.host},
        {CURLUPART_ZONEID, std::nullopt},
        {CURLUPART_PORT, port},
        {CURLUPART_PATH, address.path},
        {CURLUPART_QUERY, address.query},
        {CURLUPART_FRAGMENT, std::nullopt},
    };
    for (const Expected& each : expected) {
        if (part(url.get(), each.part) != each.value)
            return fail("the HTTP client reads it as another address");
    }
    return url;
}

}  // namespace halvik
