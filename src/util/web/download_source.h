// Which downloads the web view may save by itself, as browsers decide it: those that pages of
// the granted domain start, and those that follow a user's gesture in the frame that started
// them. Everything else (a hidden cross-origin iframe pointing at an attachment, an anchor that
// a foreign script clicks) is a drive-by and is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvik {

// The serialized origin of the document that started a download, from what the web view shows
// of its request: a blob: URL carries its creator's origin in its path; other requests carry
// the starting document's address as referrer. data: URLs, and requests whose page withheld the
// referrer, have none.
std::optional<std::string> download_source_origin(std::string_view request_uri,
                                                  std::string_view referrer);

struct DownloadVerdict {
    bool allowed = false;
    // Who started it, when known; notices of the download may go to that origin's pages.
    std::optional<std::string> source_origin;
};

// `granted` tells whether a serialized origin is one whose pages may use the page bridge in the
// window the download belongs to.
template <class Granted>
DownloadVerdict judge_download(std::string_view request_uri, std::string_view referrer,
                               bool user_gesture, const Granted& granted) {
    DownloadVerdict verdict;
    verdict.source_origin = download_source_origin(request_uri, referrer);
    verdict.allowed = user_gesture || (verdict.source_origin && granted(*verdict.source_origin));
    return verdict;
}

}  // namespace halvik
