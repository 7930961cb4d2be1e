/*
 * Checks which origin a download is put down to and whether it may go ahead.
 * download_source_origin reads the origin out of a blob URL itself and takes it from the referrer
 * for the other requests tested. judge_download is given the same two strings, the user's gesture
 * and a predicate that says which origins are granted.
 */
#include "util/web/download_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace halvik {
namespace {

TEST(DownloadSourceOrigin, ComesFromTheBlobCreatorOrTheReferrer) {
    struct Case {
        const char* request;
        const char* referrer;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"blob:https://granted.example/4f1c", "", "https://granted.example"},
        {"blob:http://127.0.0.1:8101/4f1c", "https://other.example/", "http://127.0.0.1:8101"},
        // A blob's origin is its creator's, whatever the referrer claims.
        {"blob:https://evil.example/1", "https://granted.example/", "https://evil.example"},
        {"blob:null/1", "https://granted.example/", std::nullopt},
        {"blob:", "", std::nullopt},
        {"https://cdn.example/file.zip", "https://granted.example/board?id=1",
         "https://granted.example"},
        {"https://cdn.example/file.zip", "http://[::1]:8080/", "http://[::1]:8080"},
        {"https://cdn.example/file.zip", "", std::nullopt},
        {"https://cdn.example/file.zip", "not a url", std::nullopt},
        {"data:text/plain;base64,eA==", "", std::nullopt},
        {"data:text/plain;base64,eA==", "about:blank", std::nullopt},
        {"https://cdn.example/file.zip", "data:text/html,x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_source_origin(c.request, c.referrer), c.origin)
            << c.request << " referred by " << c.referrer;
    }
}

TEST(JudgeDownload, GrantedSourcesOrUserGesturesOnly) {
    // Compares the whole string, so it matches only an origin written as scheme and host with no
    // trailing slash.
    const auto granted = [](const std::string& origin) {
        return origin == "https://granted.example";
    };
    struct Case {
        const char* request;
        const char* referrer;
        bool gesture;
        bool allowed;
    };
    // A gesture is enough even where no origin can be found, as the data: rows show; without a
    // gesture, an unknown origin counts as not granted.
    const Case cases[] = {
        // The granted page saves what it likes, also without a click.
        {"https://granted.example/export.csv", "https://granted.example/", false, true},
        {"blob:https://granted.example/1", "", false, true},
        // Foreign frames and pages: only with the user's gesture.
        {"https://evil.example/attachment", "https://evil.example/frame", false, false},
        {"blob:https://evil.example/1", "", false, false},
        {"blob:https://evil.example/1", "", true, true},
        {"data:text/plain;base64,eA==", "", false, false},
        {"data:text/plain;base64,eA==", "", true, true},
        // A foreign frame that withholds its referrer proves nothing.
        {"https://granted.example/export.csv", "", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_download(c.request, c.referrer, c.gesture, granted).allowed, c.allowed)
            << c.request << " referred by " << c.referrer << (c.gesture ? " with" : " without")
            << " a gesture";
    }
}

}  // namespace
}  // namespace halvik
