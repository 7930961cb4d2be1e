// One HTTP GET whose response body is handed on as it arrives, so a download of any size
// reaches the disk without ever being held in memory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

// Where a fetched body goes. The calls come in this order, on the fetching thread:
//   begin() once, when the final response (after redirects) has a status below 400 and its
//   body starts, or when the transfer ends with an empty body; then write() for each chunk of
//   the body's raw bytes (never content-decoded), in order.
// Neither is called for a response of 400 or more, nor when the fetch fails before the final
// response arrives; so whatever begin() creates exists only for a response worth keeping.
// After begin() the fetch may still fail (the connection drops mid-body): the sink's owner then
// removes what it made. A failure returned by either call stops the transfer at once and is the
// fetch's failure text unchanged.
class FetchSink {
  public:
    virtual ~FetchSink() = default;
    virtual Status begin(int status_code) = 0;
    virtual Status write(std::string_view chunk) = 0;
};

// What one request of a fetch carries beyond "Accept: */*". Asked again for every redirect, as a
// browser decides a request's cookies and Referer by the address it goes to. The address it is
// asked with is the serialization of the parse the request connects by
// (util/web/request_address.h).
struct RequestHeaders {
    std::string cookie;                  // the Cookie header's value; empty: none
    std::optional<std::string> referer;  // none: no Referer
};
using RequestHeadersFor = std::function<Result<RequestHeaders>(const std::string& url)>;

// Fetches `url` with a fresh client of its own: GET, the header "Accept: */*" and what
// `headers_for` gives for each request (without it nothing else: no user agent, no cookies),
// up to 10 redirects (301, 302, 303, 307, 308) within http and https, TLS checked against the
// system's certificate store, no time limit, proxies from the environment. Cookies the
// responses set are not kept. Safe to call from many threads at once.
//
// Every address, the first and each redirect's, is read by util/web/request_address.h alone: forms
// URL readers disagree on are refused before anything is sent, and libcurl is given only the
// serialization of that one parse.
//
// Failure texts:
//   "invalid URL: ..."        `url` is not an absolute URL, or is written in such a form;
//   "Network Error: ..."      no response (connection, name lookup, TLS, too many redirects,
//                             a scheme other than http or https, a redirect to no valid URL
//                             or to such a form, a body cut short);
//   "HTTP Error: 404 Not Found"  the final response's status is 400 or more;
//   the sink's own text       begin() or write() failed;
//   `headers_for`'s own text  it failed (that request is not sent).
Status fetch_to_sink(const std::string& url, FetchSink& sink,
                     const RequestHeadersFor& headers_for = {});

}  // namespace halvik
