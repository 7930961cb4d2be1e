#include "pack/icon_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/invoke/curl_address.h"
#include "pack/icon_links.h"
#include "util/request_address.h"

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

// What every request of one search may use: the schemes it allows, and the time left of it.
struct Budget {
    const char* protocols;  // for libcurl: "https" or "http,https"
    Clock::time_point deadline;

    long milliseconds_left() const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    }
    bool spent() const { return milliseconds_left() <= 0; }
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > kLargestBody) return 0;  // stops the transfer
    body->append(data, bytes);
    return bytes;
}

struct Response {
    std::string final_url;
    std::string body;
};

// One GET of `url`, at most `left_ms` long; the status once it has ended.
Result<long> get_once(CURL* easy, CURLU* url, const std::string& user_agent, const char* protocols,
                      long left_ms, std::string& body) {
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectMilliseconds, left_ms));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, left_ms);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kLargestBody));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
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
    return std::string(value);
}

// Fetches `text` within the budget, following redirects here rather than in libcurl, so that
// every address (the first, each Location, the one icon links are resolved against) is read by
// the one URL parser and given to libcurl as that parser serialized it.
Result<Response> get(const std::string& text, const std::string& user_agent, const Budget& budget) {
    if (budget.spent()) return fail("no time was left for it");
    auto address = request_address(text);
    const CurlEasy easy{curl_easy_init()};
    if (!easy) return fail("cannot start an HTTP client");
    const auto deadline = std::min(Clock::now() + kTransferLimit, budget.deadline);
    const bool https_only = std::string_view(budget.protocols) == "https";
    for (int redirects = 0;; ++redirects) {
        if (!address) return fail("not a usable address: " + address.error());
        if (https_only && address->scheme != "https") return fail("not an https address");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return fail("no answer in time");
        const auto url = curl_url_for(*address);
        if (!url) return fail(url.error());
        Response response;
        auto status = get_once(easy.get(), url->get(), user_agent, budget.protocols,
                               static_cast<long>(left), response.body);
        if (!status) return fail(status.error());
        const auto location = is_redirect(*status) ? location_of(easy.get()) : std::nullopt;
        if (!location) {
            response.final_url = request_text(*address);
            return response;
        }
        if (redirects == kMaxRedirects) return fail("too many redirects");
        address = redirect_address(*address, *location);
    }
}

// Tries `urls` in order while time is left; the first refusal's reason goes to `refusal`.
std::optional<SiteIcon> first_usable(const std::vector<std::string>& urls,
                                     const std::string& user_agent, const Budget& budget,
                                     Status (*usable)(const std::string& bytes),
                                     std::string& refusal) {
    for (const std::string& url : urls) {
        if (budget.spent()) break;
        auto response = get(url, user_agent, budget);
        Status image = response ? usable(response->body) : Status(fail(response.error()));
        if (image) {
            return SiteIcon{SiteIcon::Outcome::Found, url, std::move(response->body), {}};
        }
        if (refusal.empty()) refusal = url + ": " + image.error();
    }
    return std::nullopt;
}

}  // namespace

SiteIcon find_site_icon(const Url& site, const std::string& user_agent,
                        Status (*usable)(const std::string& bytes)) {
    const IconSchemes schemes = icon_schemes_for(site);
    const Budget budget{schemes == IconSchemes::HttpsOnly ? "https" : "http,https",
                        Clock::now() + kIconSearchTime};
    const std::string page_url = site.href();
    auto page = get(page_url, user_agent, budget);
    if (!page) return {SiteIcon::Outcome::Unreachable, page_url, {}, page.error()};
    auto page_base = parse_url(page->final_url);
    if (!page_base) {
        return {SiteIcon::Outcome::Unreachable,
                page_url,
                {},
                "it answered from an address that is not a URL"};
    }

    const PageIcons links = icons_of_page(page->body, *page_base, schemes);
    std::vector<std::string> manifest_icons;
    if (links.manifest) {
        if (auto manifest = get(*links.manifest, user_agent, budget)) {
            if (auto manifest_url = parse_url(manifest->final_url)) {
                manifest_icons = icons_of_manifest(manifest->body, *manifest_url, schemes);
            }
        }
    }
    const std::size_t named = manifest_icons.size() + links.touch_icons.size() + links.icons.size();
    std::vector<std::string> icons = links.icons;
    if (auto favicon = resolve_icon_url(*page_base, "/favicon.ico", schemes)) {
        if (std::find(icons.begin(), icons.end(), *favicon) == icons.end()) {
            icons.push_back(*favicon);
        }
    }
    std::string refusal;
    const std::vector<std::string>* in_order[] = {&manifest_icons, &links.touch_icons, &icons};
    for (const auto* urls : in_order) {
        if (auto icon = first_usable(*urls, user_agent, budget, usable, refusal)) {
            return std::move(*icon);
        }
    }
    if (budget.spent()) {
        return {SiteIcon::Outcome::OutOfTime,
                page_url,
                {},
                refusal.empty() ? std::string("none arrived") : refusal};
    }
    std::string reason = named == 0 ? "it names no icon (" + refusal + ")"
                         : named == 1
                             ? "the icon it names could not be used (" + refusal + ")"
                             : "none of the " + std::to_string(named) +
                                   " icons it names could be used (the first: " + refusal + ")";
    return {SiteIcon::Outcome::NoneFound, page_url, {}, std::move(reason)};
}

}  // namespace halvik::pack
