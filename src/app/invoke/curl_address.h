// Handing libcurl an address: the serialization of the one parse that chose the request's
// cookies and Referer (util/web/request_address.h), as a URL handle libcurl uses as it is, read
// back part by part so that libcurl is known to take it for exactly that address. For the download
// client and the packer, the two places the application talks HTTP itself.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "util/result.h"
#include "util/web/url.h"

namespace halvik {

struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

// `address` (an http or https URL from request_address or redirect_address) as a handle for
// CURLOPT_CURLU. Fails, with the reason, when libcurl reads the serialization as anything else:
// another scheme, host or port, credentials, a zone id, another path or query.
Result<CurlUrl> curl_url_for(const Url& address);

}  // namespace halvik
