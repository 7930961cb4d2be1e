#include "shell/error_page.h"

#include <gtest/gtest.h>

#include <string>

namespace halvik::shell {
namespace {

ErrorPage page(PageFault fault, bool chinese) {
    ErrorPage page;
    page.fault = fault;
    page.product_name = "Chat";
    page.site = "chat.example.com:8443";
    page.icon_uri = "data:image/png;base64,iVBORw0KGgo=";
    page.chinese = chinese;
    return page;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ErrorPage, SaysTheReasonInEitherLanguage) {
    const struct {
        PageFault fault;
        bool chinese;
        const char* title;
        const char* retry;
    } cases[] = {
        {PageFault::NoNetwork, false, "No network – Chat", "Retry"},
        {PageFault::SiteNotFound, false, "Site not found – Chat", "Retry"},
        {PageFault::NoAnswer, false, "The site does not answer – Chat", "Retry"},
        {PageFault::CertificateInvalid, false, "Certificate not valid – Chat", "Retry"},
        {PageFault::PageStopped, false, "The page stopped working – Chat", "Retry"},
        {PageFault::NoNetwork, true, "没有网络连接 – Chat", "重试"},
        {PageFault::SiteNotFound, true, "找不到网站 – Chat", "重试"},
        {PageFault::NoAnswer, true, "网站没有响应 – Chat", "重试"},
        {PageFault::CertificateInvalid, true, "证书无效 – Chat", "重试"},
        {PageFault::PageStopped, true, "页面停止运行 – Chat", "重试"},
    };
    for (const auto& c : cases) {
        const ErrorPage shown = page(c.fault, c.chinese);
        EXPECT_EQ(error_page_title(shown), c.title);
        const std::string html = error_page_html(shown);
        EXPECT_TRUE(contains(html, std::string("<title>") + c.title + "</title>")) << c.title;
        EXPECT_TRUE(contains(html, std::string(">") + c.retry + "</button>")) << c.title;
        EXPECT_TRUE(contains(html, "<strong>chat.example.com:8443</strong>")) << c.title;
        EXPECT_TRUE(contains(html, "<img src=\"data:image/png;base64,iVBORw0KGgo=\"")) << c.title;
        EXPECT_TRUE(contains(html, c.chinese ? "lang=\"zh\"" : "lang=\"en\"")) << c.title;
    }
}

TEST(ErrorPage, RetryGoesToTheRetryAddressAndThePageRunsNothing) {
    const std::string html = error_page_html(page(PageFault::NoAnswer, false));
    EXPECT_TRUE(contains(html, "<form action=\"halvik-retry:retry\" method=\"get\">")) << html;
    EXPECT_TRUE(contains(html, "autofocus")) << html;
    EXPECT_FALSE(contains(html, "<script")) << html;
    EXPECT_TRUE(contains(html, "default-src 'none'")) << html;
    // No way past a certificate: the page offers Retry and nothing else.
    const std::string certificate = error_page_html(page(PageFault::CertificateInvalid, false));
    EXPECT_EQ(certificate.find("<button"), certificate.rfind("<button"));
    EXPECT_FALSE(contains(certificate, "<a ")) << certificate;
}

TEST(ErrorPage, NamesAreEscaped) {
    ErrorPage hostile = page(PageFault::SiteNotFound, false);
    hostile.product_name = "A & <B>";
    hostile.site = "\"><script>alert(1)</script>";
    hostile.icon_uri = "data:x\" onerror=\"alert(1)";
    const std::string html = error_page_html(hostile);
    EXPECT_FALSE(contains(html, "<script>")) << html;
    EXPECT_FALSE(contains(html, "\" onerror")) << html;
    EXPECT_TRUE(contains(html, "A &amp; &lt;B&gt;")) << html;
    EXPECT_TRUE(contains(html, "&quot;&gt;&lt;script&gt;")) << html;
}

TEST(ErrorPage, OnlyACertificateFaultStaysUntilTheUserAsks) {
    EXPECT_TRUE(fault_may_pass(PageFault::NoNetwork));
    EXPECT_TRUE(fault_may_pass(PageFault::SiteNotFound));
    EXPECT_TRUE(fault_may_pass(PageFault::NoAnswer));
    EXPECT_FALSE(fault_may_pass(PageFault::CertificateInvalid));
}

}  // namespace
}  // namespace halvik::shell
