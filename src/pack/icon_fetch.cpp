#include "pack/icon_fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/invoke/curl_address.h"
#include "pack/icon_links.h"
#include "util/request_address.h"

namespace halvik::pack {

namespace {

constexpr long kConnectSeconds = 5;
// For a fetch and all its redirects together.
constexpr std::chrono::seconds kTransferLimit{10};
constexpr int kMaxRedirects = 10;
constexpr std::size_t kLargestBody = std::size_t{8} * 1024 * 1024;

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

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

// One GET of `url`, at most `left` long; the status once it has ended.
Result<long> get_once(CURL* easy, CURLU* url, const std::string& user_agent,
                      std::chrono::milliseconds left, std::string& body) {
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(easy);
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

// Fetches `text` over https, following redirects here rather than in libcurl, so that every
// address (the first, each Location, the one icon links are resolved against) is read by the one
// URL parser and given to libcurl as that parser serialized it.
Result<Response> get(const std::string& text, const std::string& user_agent) {
    auto address = request_address(text);
    const CurlEasy easy{curl_easy_init()};
    if (!easy) return fail("cannot start an HTTP client");
    const auto deadline = std::chrono::steady_clock::now() + kTransferLimit;
    for (int redirects = 0;; ++redirects) {
        if (!address) return fail("not a usable address: " + address.error());
        if (address->scheme != "https") return fail("not an https address");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("no answer in time");
        const auto url = curl_url_for(*address);
        if (!url) return fail(url.error());
        Response response;
        auto status = get_once(easy.get(), url->get(), user_agent, left, response.body);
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

std::optional<FetchedIcon> first_usable(const std::vector<std::string>& urls,
                                        const std::string& user_agent,
                                        bool (*usable)(const std::string& bytes)) {
    for (const std::string& url : urls) {
        auto response = get(url, user_agent);
        if (response && usable(response->body)) return FetchedIcon{url, response->body};
    }
    return std::nullopt;
}

}  // namespace

Result<FetchedIcon> fetch_site_icon(const Url& site, const std::string& user_agent,
                                    bool (*usable)(const std::string& bytes)) {
    Url https = site;
    https.scheme = "https";
    if (https.port == 443) https.port.reset();
    const std::string page_url = https.href();
    auto page = get(page_url, user_agent);
    if (!page) return fail("cannot reach " + page_url + ": " + page.error());
    auto page_base = parse_url(page->final_url);
    if (!page_base) return fail("the site answered from an address that is not a URL");

    const PageIcons links = icons_of_page(page->body, *page_base);
    if (links.manifest) {
        if (auto manifest = get(*links.manifest, user_agent)) {
            auto manifest_url = parse_url(manifest->final_url);
            if (manifest_url) {
                const auto icons = icons_of_manifest(manifest->body, *manifest_url);
                if (auto icon = first_usable(icons, user_agent, usable)) return std::move(*icon);
            }
        }
    }
    if (auto icon = first_usable(links.touch_icons, user_agent, usable)) return std::move(*icon);
    std::vector<std::string> icons = links.icons;
    if (auto favicon = resolve_https(*page_base, "/favicon.ico")) icons.push_back(*favicon);
    if (auto icon = first_usable(icons, user_agent, usable)) return std::move(*icon);
    return fail(page_url + " names no icon that could be fetched");
}

}  // namespace halvik::pack
