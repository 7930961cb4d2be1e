/*
 * Reads a site's page and the manifest it links through libcurl. read_site asks SiteFetch::get for
 * the page, takes the links out of it, then asks again for the manifest; each call goes to
 * fetch_text, which runs one get_once per address until a response is no redirect. A SiteFetch
 * holds one deadline, set when it is made, so its requests draw on the same time. A failed page is
 * told in `unreachable`, while a failed manifest just leaves that field unset.
 */
#include "pack/site_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/invoke/curl_address.h"
#include "util/web/request_address.h"

namespace halvik::pack {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectMilliseconds = 5000;
// For a fetch and all its redirects together.
constexpr std::chrono::milliseconds kTransferLimit{10000};
constexpr int kMaxRedirects = 10;
constexpr std::size_t kLargestBody = std::size_t{8} * 1024 * 1024;

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// Returning less than was offered makes libcurl end the transfer with CURLE_WRITE_ERROR, which
// get_once words as a size failure. A body of exactly kLargestBody still passes; one byte more
// does not.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > kLargestBody) return 0;  // stops the transfer
    body->append(data, bytes);
    return bytes;
}

// One GET of `url`, at most `left_ms` long; the status once it has ended.
Result<long> get_once(CURL* easy, CURLU* url, const std::string& user_agent, const char* protocols,
                      long left_ms, std::string& body) {
    char error[CURL_ERROR_SIZE] = "";
    // The reset drops the options of the hop before but keeps live connections, so a redirect to
    // the same host can reuse one. Everything below must therefore be set on each call.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // A 3xx comes back to fetch_text as an ordinary status, and the next address is chosen there.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // With 9000 ms left connecting may take 5000, with 1200 left only 1200. `left_ms` must be
    // above zero, since libcurl takes a zero timeout as no limit of its own.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectMilliseconds, left_ms));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, left_ms);
    // Refuses a response that announces too large a size before its body is read; collect() counts
    // the bytes of those that announce none or grow when decompressed.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kLargestBody));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Statuses of 400 and up become errors, so an error page is never read as the site's page.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(easy);
    if (code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED) {
        return fail("larger than the " + std::to_string(kLargestBody / 1024 / 1024) +
                    " MiB the packer reads");
    }
    if (code != CURLE_OK) {
        return fail(*error != '\0' ? std::string(error) : curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The Location of the response just read, as the server wrote it; none when it names none, or
// more than one.
std::optional<std::string> location_of(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        header == nullptr || header->amount != 1)
        return std::nullopt;
    std::string_view value = header->value;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Copied because the view points into memory of the handle, which the next request reuses.
    return std::string(value);
}

// Fetches `text` before `search_deadline`, following redirects here rather than in libcurl, so that
// every address (the first, each Location, the one icon links are resolved against) is read by
// the one URL parser and given to libcurl as that parser serialized it.
Result<FetchedText> fetch_text(const std::string& text, const std::string& user_agent,
                               IconSchemes schemes, Clock::time_point search_deadline) {
    if (Clock::now() >= search_deadline) return fail("no time was left for it");
    auto address = request_address(text);
    const CurlEasy easy{curl_easy_init()};
    if (!easy) return fail("cannot start an HTTP client");
    // With 15 s of the search left the fetch gets 10 s, with 3 s left it gets 3.
    const auto deadline = std::min(Clock::now() + kTransferLimit, search_deadline);
    const bool https_only = schemes == IconSchemes::HttpsOnly;
    const char* protocols = https_only ? "https" : "http,https";
    for (int redirects = 0;; ++redirects) {
        if (!address) return fail("not a usable address: " + address.error());
        // Checked on every hop, so an https site cannot be left for http by a redirect.
        if (https_only && address->scheme != "https") return fail("not an https address");
        // The cast truncates, so less than a millisecond left counts as zero and ends here instead
        // of reaching libcurl as "no limit".
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return fail("no answer in time");
        const auto url = curl_url_for(*address);
        if (!url) return fail(url.error());
        FetchedText response;
        auto status = get_once(easy.get(), url->get(), user_agent, protocols,
                               static_cast<long>(left), response.body);
        if (!status) return fail(status.error());
        // A redirect status without exactly one Location is taken as the final answer, with its
        // body.
        const auto location = is_redirect(*status) ? location_of(easy.get()) : std::nullopt;
        if (!location) {
            response.final_url = request_text(*address);
            return response;
        }
        // `redirects` is 0 on the first request, so ten redirects, or eleven requests, are
        // allowed.
        if (redirects == kMaxRedirects) return fail("too many redirects");
        address = redirect_address(*address, *location);
    }
}

}  // namespace

// The clock starts here, not at the first get(), so time spent between requests counts too.
SiteFetch::SiteFetch(const Url& site, std::string user_agent)
    : schemes_(icon_schemes_for(site)),
      deadline_(Clock::now() + kSiteSearchTime),
      user_agent_(std::move(user_agent)) {}

bool SiteFetch::spent() const {
    return Clock::now() >= deadline_;
}

Result<FetchedText> SiteFetch::get(const std::string& url) const {
    return fetch_text(url, user_agent_, schemes_, deadline_);
}

SiteTexts read_site(const Url& site, const SiteFetch& fetch) {
    SiteTexts texts;
    texts.page_url = site.href();
    auto page = fetch.get(texts.page_url);
    if (!page) {
        texts.unreachable = page.error();
        return texts;
    }
    auto page_base = parse_url(page->final_url);
    if (!page_base) {
        texts.unreachable = "it answered from an address that is not a URL";
        return texts;
    }
    texts.page = std::move(page->body);
    texts.page_base = std::move(*page_base);
    // Links are resolved against the address that answered, so page_base has to be filled first.
    texts.links = icons_of_page(texts.page, texts.page_base, fetch.schemes());
    if (texts.links.manifest) {
        if (auto manifest = fetch.get(*texts.links.manifest)) {
            if (auto manifest_url = parse_url(manifest->final_url)) {
                texts.manifest = std::move(manifest->body);
                texts.manifest_base = std::move(*manifest_url);
            }
        }
    }
    return texts;
}

}  // namespace halvik::pack
