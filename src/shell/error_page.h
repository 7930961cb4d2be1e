// The page of our own a window shows instead of a site it cannot show: the application's name
// and icon, the reason in plain words and a Retry button, in English or Chinese. Plain text in,
// an HTML document out; the backend shows it (with no origin of the site's, so no grant of the
// site's reaches it) and answers its Retry.
#pragma once

#include <string>

namespace halvik::shell {

enum class PageFault {
    NoNetwork,           // the computer has no network
    SiteNotFound,        // the site's name does not resolve
    NoAnswer,            // the site refuses, does not answer in time, or breaks off
    CertificateInvalid,  // the site's certificate is not valid: never offered to be skipped
    PageStopped,         // the page's process ended again soon after it was brought back
};

// Whether the fault may mend by itself (the network comes back, the site comes up), so the page
// is worth loading again without the user asking.
bool fault_may_pass(PageFault fault);

// The address the page's Retry button goes to; the backend takes a navigation there for a retry
// of the address that failed, and lets it go nowhere.
inline constexpr const char* kRetryScheme = "halvik-retry";

struct ErrorPage {
    PageFault fault = PageFault::NoAnswer;
    std::string product_name;
    std::string site;      // the host the window could not show, as the user knows it
    std::string icon_uri;  // the application's icon, as a data: address; "" for none
    bool chinese = false;  // else English
};

// The document's title: the reason in a few words and the product's name.
std::string error_page_title(const ErrorPage& page);
// The whole document. Every text is escaped; it runs no script.
std::string error_page_html(const ErrorPage& page);

}  // namespace halvik::shell
