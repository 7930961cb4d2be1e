/*
 * Checks the sign-in exchange as plain text, with no socket involved: a request head is parsed, a
 * page is built, and serve_request decides what becomes of the connection. The page carries a
 * script that fetches /cb and sends the page's own address in a Full-Url header. A request with
 * that header yields the callback URL, while one without it is answered with the page. The last
 * test covers the replacement of invalid UTF-8, which also shows in a callback URL.
 */
#include "services/oauth/loopback_exchange.h"

#include <gtest/gtest.h>

#include "util/text/utf8.h"

#include <string>
#include <vector>

namespace halvik::oauth {
namespace {

// Each header gets its own name, so the count alone decides the result: 16 headers parse and 17
// are refused.
std::string request_with_headers(int count) {
    std::string request = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < count; ++i) request += "X-" + std::to_string(i) + ": v\r\n";
    return request + "\r\n";
}

TEST(RequestHead, ParsesOrRefuses) {
    struct Case {
        std::string bytes;
        bool parses;
    };
    // The case with NUL bytes passes the length 19, the 16 bytes of the request line plus three
    // NULs, since the literal would otherwise end at the first NUL.
    const Case cases[] = {
        {"GET /cb?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"POST / HTTP/1.0\nHost: a\n\n", true},  // bare line feeds
        {"\r\nGET / HTTP/1.1\r\n\r\n", true},    // a stray empty line first
        {request_with_headers(16), true},
        {request_with_headers(17), false},
        {"GET / HTTP/1.1\r\nHost: a\r\n", false},  // head not finished
        {"GET / HTTP/2.0\r\n\r\n", false},
        {"GET  / HTTP/1.1\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", false},
        {std::string("GET / HTTP/1.1\r\n\0\0\0", 19), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_request_head(c.bytes).has_value(), c.parses) << c.bytes;

    const auto head = parse_request_head("GET /p HTTP/1.1\r\nHost:  h:1 \r\nFull-Url: u\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->target, "/p");
    ASSERT_EQ(head->headers.size(), 2u);
    // Blanks on both sides of the value are trimmed, so "  h:1 " becomes "h:1".
    EXPECT_EQ(head->headers[0].second, "h:1");
}

TEST(AnswerPage, FourCases) {
    const std::string script = callback_script(false, 4321);
    EXPECT_EQ(script,
              "<script>fetch(\"http://127.0.0.1:4321/cb\",{headers:{\"Full-Url\":window.location."
              "href}})</script>");
    std::vector<std::string> warnings;
    const auto log = [&](std::string_view line) { warnings.emplace_back(line); };
    EXPECT_EQ(answer_page(script, std::nullopt, log),
              "<html><head>" + script + "</head><body>Please return to the app.</body></html>");
    // The script goes in after each <head> tag, the second one included.
    EXPECT_EQ(answer_page(script, "<html><head><title>t</title></head><head></html>", log),
              "<html><head>" + script + "<title>t</title></head><head>" + script + "</html>");
    EXPECT_EQ(answer_page(script, "<body>hi</body>", log),
              "<head>" + script + "</head><body>hi</body>");
    EXPECT_TRUE(warnings.empty());
    // The tag match is case-sensitive: <HEAD> is not found, so a head element is put in front and
    // the one warning is logged.
    EXPECT_EQ(answer_page(script, "<HEAD>plain", log), "<head>" + script + "</head><HEAD>plain");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "`response` does not contain a body or head element. Prepending a head element...");
    EXPECT_EQ(answer_message("abc"), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
}

TEST(ServeRequest, DecidesEachConnection) {
    using Kind = ConnectionOutcome::Kind;
    const auto quiet = [](std::string_view) {};
    struct Case {
        std::string received;
        Kind kind;
        bool answered;
        std::string url;
    };
    // The four leading control bytes stop the listener even though a valid request follows them.
    // Full-Url gives a callback whatever the path, but only in this spelling: full-url merely gets
    // the page. A head that does not parse is left unanswered and listening goes on.
    const Case cases[] = {
        {std::string("\x01\x03\x03\x07GET / HTTP/1.1\r\n\r\n"), Kind::Stop, false, ""},
        {"GET /exit HTTP/1.1\r\n\r\n", Kind::Stop, false, ""},
        {"GET /anything HTTP/1.1\r\nFull-Url: http://a/?x#y\r\n\r\n", Kind::Callback, false,
         "http://a/?x#y"},
        {"GET / HTTP/1.1\r\nfull-url: http://a/\r\n\r\n", Kind::KeepListening, true, ""},
        {"GET /cb HTTP/1.1\r\n\r\n", Kind::KeepListening, true, ""},
        {request_with_headers(17), Kind::KeepListening, false, ""},
        {"garbage", Kind::KeepListening, false, ""},
        {"GET / HTTP/1.1\r\nFull-Url: caf\xe9\r\n\r\n", Kind::Callback, false, "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const auto outcome = serve_request(c.received, 9, std::nullopt, quiet);
        EXPECT_EQ(outcome.kind, c.kind) << c.received;
        EXPECT_EQ(outcome.answer.has_value(), c.answered) << c.received;
        EXPECT_EQ(outcome.url, c.url) << c.received;
    }
}

TEST(ServeRequest, LaterHostLineDecidesTheCallbackHost) {
    const auto quiet = [](std::string_view) {};
    const auto answer = [&](const std::string& headers) {
        // The dereference needs an answer to exist, so the headers passed in must parse and must
        // not include Full-Url.
        return *serve_request("GET / HTTP/1.1\r\n" + headers + "\r\n", 7, std::nullopt, quiet)
                    .answer;
    };
    EXPECT_NE(answer("Host: localhost:7\r\n").find("http://localhost:7/cb"), std::string::npos);
    // With two Host lines the last one wins, so localhost gives way to 127.0.0.1.
    EXPECT_NE(answer("Host: localhost\r\nHost: 127.0.0.1:7\r\n").find("http://127.0.0.1:7/cb"),
              std::string::npos);
    EXPECT_NE(answer("host: localhost\r\n").find("http://127.0.0.1:7/cb"), std::string::npos);
    EXPECT_NE(answer("").find("http://127.0.0.1:7/cb"), std::string::npos);
}

TEST(Utf8Lossy, ReplacesEachInvalidSequenceOnce) {
    EXPECT_EQ(replace_invalid_utf8("ok é"), "ok é");
    // The literal is split because b is a hex digit and would otherwise become part of the \xff
    // escape.
    EXPECT_EQ(replace_invalid_utf8("a\xff"
                                   "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(replace_invalid_utf8("\xe2\x82"), "\xEF\xBF\xBD");  // cut-off sequence
    // 0xED may not be followed by 0xA0, so each of the three bytes is an invalid sequence of its
    // own. The cut-off case above is a valid beginning and gives a single replacement.
    EXPECT_EQ(replace_invalid_utf8("\xed\xa0\x80"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");                        // surrogate
    EXPECT_EQ(replace_invalid_utf8("\xc0\xaf"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
}

}  // namespace
}  // namespace halvik::oauth
