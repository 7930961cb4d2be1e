// The address of a request the application makes itself (a download a page asks for, each of its
// redirects, the packer's fetches). One parse decides everything about it: the cookies and the
// Referer are chosen from it, and its serialization is all the HTTP client is given. Addresses
// written in a form that URL readers are known to read differently are refused, so that what
// a page, a server or a filter in between takes the address for is where the request goes.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"
#include "util/web/url.h"

namespace halvik {

// `text` as an http or https address, parsed as browsers parse it. Refused (with the parser's
// own words, or the reason for refusing the form) when it is no absolute URL, of another scheme,
// or written in one of the forms readers disagree on:
//   - control characters anywhere, spaces around it: browsers drop tabs and newlines and trim
//     the ends silently, other readers keep or refuse them;
//   - a backslash anywhere: browsers take it for "/" in the host and path, others do not
//     ("http://a\@b/" is host a to a browser, host b to libcurl);
//   - anything but exactly "//" after the scheme ("http:b", "http:/b", "http:///b");
//   - credentials ("user:pass@"), even empty ones;
//   - percent-escapes in the host, IPv6 zone ids among them;
//   - a host name with characters other than letters, digits, "-", "_" and ".".
// Hosts that only need normalising are kept and normalised: upper case, international names
// (to "xn--" labels), IPv4 addresses in any of the browsers' spellings ("2130706433", "0x7f.1",
// "127.1", a trailing dot).
Result<Url> request_address(std::string_view text);

// Where a redirect from the request at `from` goes, `location` being its Location header's value
// without surrounding white space: resolved against `from` as browsers resolve it, and held to
// the same rule as request_address (a backslash refuses even a relative reference).
Result<Url> redirect_address(const Url& from, std::string_view location);

// What the HTTP client is given for `address`: its serialization without the fragment, which is
// never sent. Parsing it again gives `address` back (without the fragment).
std::string request_text(const Url& address);

}  // namespace halvik
