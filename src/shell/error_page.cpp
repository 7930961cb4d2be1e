/*
 * Builds a self-contained HTML document that explains why a site could not be shown and offers a
 * retry. The fault and the language select a fixed headline and an explanation with placeholders;
 * the placeholders are then filled from the caller's page data, and the pieces are appended in
 * document order. Values are escaped at the point where they enter the markup, so the helpers
 * before that point pass plain text. Nothing is kept between calls: the result depends on the
 * argument alone.
 */
#include "shell/error_page.h"

namespace halvik::shell {

namespace {

// Both pointers refer to string literals, so a copy stays valid for the whole run and nothing has
// to be freed.
struct Texts {
    const char* headline;
    // "{site}" and "{product}" stand for the site's host and the product's name.
    const char* explanation;
};

Texts english(PageFault fault) {
    switch (fault) {
        case PageFault::NoNetwork:
            return {"No network",
                    "This computer is not connected to a network. {product} loads {site} again "
                    "as soon as it is."};
        case PageFault::SiteNotFound:
            return {"Site not found",
                    "{site} cannot be found. Check your network connection; {product} keeps "
                    "trying."};
        case PageFault::NoAnswer:
            return {"The site does not answer",
                    "{site} does not answer. It may be down for a moment; {product} keeps "
                    "trying."};
        case PageFault::CertificateInvalid:
            return {"Certificate not valid",
                    "The certificate of {site} is not valid, so the connection cannot be "
                    "trusted. {product} does not open the site this way."};
        case PageFault::PageStopped:
            return {"The page stopped working",
                    "{site} stopped working twice in a short time, so {product} does not load it "
                    "again by itself. Retry when you are ready."};
    }
    // Reached only by a value outside the enumerators, since each case returns. A new fault needs
    // a case here and in the Chinese table, or its page has an empty headline and reason.
    return {"", ""};
}

// Must use the same placeholder names as the English table, because one routine fills both.
Texts chinese(PageFault fault) {
    switch (fault) {
        case PageFault::NoNetwork:
            return {"没有网络连接", "此电脑未连接网络。连接后，{product} 会自动重新加载 {site}。"};
        case PageFault::SiteNotFound:
            return {"找不到网站", "找不到 {site}。请检查网络连接，{product} 会继续尝试。"};
        case PageFault::NoAnswer:
            return {"网站没有响应", "{site} 没有响应，可能暂时无法访问。{product} 会继续尝试。"};
        case PageFault::CertificateInvalid:
            return {"证书无效",
                    "{site} 的证书无效，连接不可信。{product} 不会以这种方式打开该网站。"};
        case PageFault::PageStopped:
            return {
                "页面停止运行",
                "{site} 在短时间内两次停止运行，{product} 不再自动重新加载。准备好后请点击重试。"};
    }
    return {"", ""};
}

Texts texts_for(const ErrorPage& page) {
    return page.chinese ? chinese(page.fault) : english(page.fault);
}

// Works in one pass over the input, so the ampersand of an entity it writes is not escaped again:
// "a<b" becomes "a&lt;b". Both quote characters are covered because results also go inside
// attributes. Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// `pattern` with its placeholders filled in, each value escaped.
std::string filled(std::string_view pattern, const ErrorPage& page) {
    std::string out;
    while (!pattern.empty()) {
        const auto open = pattern.find('{');
        const auto close = pattern.find('}', open);
        // Without a complete placeholder ahead, the remaining text is literal, a lone opening
        // brace included.
        if (open == std::string_view::npos || close == std::string_view::npos) {
            out += escaped(pattern);
            break;
        }
        out += escaped(pattern.substr(0, open));
        // For "{site} cannot", open is 0 and close is 5, so the name is the 4 characters between
        // them and 6 are removed below.
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        // An unknown name adds nothing and its braces vanish. Values go to the output and never
        // back into the pattern, so braces inside a product name are not expanded.
        if (name == "site")
            out += "<strong>" + escaped(page.site) + "</strong>";
        else if (name == "product")
            out += escaped(page.product_name);
        pattern.remove_prefix(close + 1);
    }
    return out;
}

// Plain and calm, light or dark as the desktop is; the button takes Return at once.
constexpr const char* kStyle = R"(
:root { color-scheme: light dark; --text: #1f2328; --muted: #57606a; --accent: #2f6feb; }
@media (prefers-color-scheme: dark) { :root { --text: #e6edf3; --muted: #9da7b3; --accent: #4c8dff; } }
html, body { height: 100%; margin: 0; }
body { display: flex; align-items: center; justify-content: center; color: var(--text);
       font: 15px/1.5 system-ui, -apple-system, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif; }
main { max-width: 32rem; padding: 2rem; text-align: center; }
img { width: 96px; height: 96px; }
.product { margin: 0.75rem 0 0; color: var(--muted); font-size: 0.9rem; }
h1 { margin: 0.25rem 0 0.75rem; font-size: 1.5rem; font-weight: 600; }
p.reason { margin: 0 0 1.5rem; color: var(--muted); }
button { font: inherit; padding: 0.5rem 1.75rem; border: 0; border-radius: 6px; color: #fff;
         background: var(--accent); cursor: pointer; }
button:focus-visible { outline: 3px solid var(--accent); outline-offset: 3px; }
)";

}  // namespace

// The explanations of the three faults that may pass promise another attempt; keep those texts and
// this answer in step.
bool fault_may_pass(PageFault fault) {
    // A page that keeps ending its process would only end it again: the user decides.
    return fault != PageFault::CertificateInvalid && fault != PageFault::PageStopped;
}

// Returns plain text, unescaped, so a caller putting it into markup has to escape it.
std::string error_page_title(const ErrorPage& page) {
    return std::string(texts_for(page).headline) + " – " + page.product_name;
}

std::string error_page_html(const ErrorPage& page) {
    const Texts texts = texts_for(page);
    std::string html = "<!DOCTYPE html>\n<html lang=\"";
    html += page.chinese ? "zh" : "en";
    html += "\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing of the site's and nothing from elsewhere: the icon comes inline.
    html +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src data:; style-src 'unsafe-inline'; form-action " +
        std::string(kRetryScheme) + ":\">\n";
    html += "<title>" + escaped(error_page_title(page)) + "</title>\n";
    html += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<main>\n";
    // The policy above admits images from data: addresses only, so an icon given by any other
    // address would not load.
    if (!page.icon_uri.empty()) html += "<img src=\"" + escaped(page.icon_uri) + "\" alt=\"\">\n";
    html += "<p class=\"product\">" + escaped(page.product_name) + "</p>\n";
    html += "<h1>" + escaped(texts.headline) + "</h1>\n";
    // The filled text is markup already: escaping it again would show the strong tags as text.
    html += "<p class=\"reason\">" + filled(texts.explanation, page) + "</p>\n";
    // Submitting the form is an ordinary navigation, which is how the button works without script.
    // The form-action policy names the same scheme constant, so the two change together.
    html += "<form action=\"" + std::string(kRetryScheme) + ":retry\" method=\"get\">";
    html += "<button type=\"submit\" autofocus>";
    html += page.chinese ? "重试" : "Retry";
    html += "</button></form>\n</main>\n</body>\n</html>\n";
    return html;
}

}  // namespace halvik::shell
