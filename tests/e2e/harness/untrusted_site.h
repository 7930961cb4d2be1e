// An HTTPS site on 127.0.0.1 with a certificate no client trusts
// (tests/e2e/tools/untrusted_site.py, under Debian's python3), which tells every TLS handshake a
// client attempts and how it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "harness/helper_process.h"

namespace halvik::e2e {

class UntrustedSite {
  public:
    explicit UntrustedSite(const std::filesystem::path& log_prefix);

    // Waits until it listens; false (with its output in `why`) otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);
    // "https://127.0.0.1:PORT" + `path`; valid once ready.
    std::string url(const std::string& path) const;

    // The handshakes clients attempted so far, and those that succeeded.
    std::size_t handshakes() const;
    std::size_t trusted_handshakes() const;
    // Waits until more than `count` handshakes were attempted; the number seen.
    std::size_t wait_for_handshakes_beyond(std::size_t count,
                                           std::chrono::milliseconds timeout) const;

    std::string transcript() const;

  private:
    HelperProcess site_;
    std::string origin_;
};

}  // namespace halvik::e2e
