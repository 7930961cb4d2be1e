#include "pack/icon_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <utility>

#include "pack/icon_links.h"

namespace halvik::pack {

namespace {

constexpr long kConnectSeconds = 5;
constexpr long kTransferSeconds = 10;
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

Result<Response> get(const std::string& url, const std::string& user_agent) {
    const CurlEasy easy{curl_easy_init()};
    if (!easy) return fail("cannot start an HTTP client");
    Response response;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, kTransferSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &response.body);
    const CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK) {
        return fail(*error != '\0' ? std::string(error) : curl_easy_strerror(code));
    }
    char* effective = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    response.final_url = effective != nullptr ? effective : url;
    return response;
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
