/*
 * Runs a helper HTTPS server and learns its port and the outcome of handshakes from the lines it
 * prints. The counts are taken afresh from those lines on each call, so a test can note
 * handshakes() before an action and wait for more after it. url() has no origin to build on until
 * wait_ready has succeeded.
 */
#include "harness/untrusted_site.h"

#include "harness/desktop_tools.h"
#include "harness/poll.h"

namespace halvik::e2e {

namespace {

std::size_t count_lines(const HelperProcess& site, std::string_view wanted) {
    std::size_t count = 0;
    for (const auto& line : site.lines()) count += line == wanted ? 1 : 0;
    return count;
}

}  // namespace

UntrustedSite::UntrustedSite(const std::filesystem::path& log_prefix)
    : site_(
          python_tool("untrusted_site.py", {"serve", std::string(HALVIK_SOURCE_DIR) +
                                                         "/tests/unit/http_fetch_self_signed.pem"}),
          log_prefix) {}

bool UntrustedSite::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    if (!site_.wait_ready(timeout, "the untrusted site did not start", why)) return false;
    for (const auto& line : site_.lines()) {
        if (line.starts_with("port ")) origin_ = "https://127.0.0.1:" + line.substr(5);
    }
    if (!origin_.empty()) return true;
    why = "the untrusted site named no port: " + site_.transcript();
    return false;
}

std::string UntrustedSite::url(const std::string& path) const {
    return origin_ + path;
}

std::size_t UntrustedSite::handshakes() const {
    // A handshake counts once its outcome is printed, not while it is under way.
    return count_lines(site_, "handshake failed") + trusted_handshakes();
}

std::size_t UntrustedSite::trusted_handshakes() const {
    return count_lines(site_, "handshake ok");
}

std::size_t UntrustedSite::wait_for_handshakes_beyond(std::size_t count,
                                                      std::chrono::milliseconds timeout) const {
    poll_until(timeout, [&] { return handshakes() > count; });
    // After a timeout this is normally no larger than `count`, which tells the caller that no
    // further handshake came.
    return handshakes();
}

std::string UntrustedSite::transcript() const {
    return "the untrusted site: " + site_.transcript();
}

}  // namespace halvik::e2e
