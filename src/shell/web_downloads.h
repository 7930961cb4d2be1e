// Downloads the web view starts by itself (attachments, responses it cannot show, download anchors
// the page scripts let through): which of them may be saved, for which window, and on whose
// behalf. Only those that a granted page or a user's gesture started are saved at all; the rest
// are drive-bys (a hidden cross-origin frame pointing at an attachment, an anchor a foreign script
// clicks).
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/web/bridge_grant.h"

namespace halvik::shell {

// A window's latest navigation requests, and whether each followed a user's gesture. Web engines
// tell that when they ask whether to navigate, not when the navigation turns into a download, so
// the download looks its request up here. Bounded: a page can start navigations without end.
class NavigationGestures {
  public:
    static constexpr std::size_t kKept = 64;

    void add(std::string uri, bool user_gesture);
    // Whether the latest navigation to `uri` followed a gesture; forgets it either way.
    bool take(std::string_view uri);

  private:
    struct Entry {
        std::string uri;
        bool user_gesture = false;
    };
    std::deque<Entry> entries_;
};

struct WebDownloadVerdict {
    bool allowed = false;
    std::string window_label;  // the window whose pages hear of it
    std::string started_by;    // the serialized origin of the document that started it, or ""
    bool operator==(const WebDownloadVerdict&) const = default;
};

class WebDownloads {
  public:
    // `grants` are kept by the caller.
    explicit WebDownloads(const std::vector<RemoteBridgeGrant>& grants) : grants_(grants) {}

    // The page in the window labelled `label` asked to go to `uri` (`user_gesture`: following the
    // user's click or key), or the user chose to download `uri` from the shell's own controls.
    void navigation(std::string_view label, std::string uri, bool user_gesture);
    // The window is gone, and its navigations with it.
    void window_gone(std::string_view label);

    // A download of `uri` started, with `referrer` as the request's Referer, by the view of the
    // window labelled `label`, or by none of ours ("", a service worker): its notices then go to
    // `fallback_label`. Takes the gesture of the navigation it came from.
    WebDownloadVerdict judge(std::string_view label, std::string_view uri,
                             std::string_view referrer, std::string_view fallback_label);

  private:
    const std::vector<RemoteBridgeGrant>& grants_;
    std::map<std::string, NavigationGestures, std::less<>> gestures_;
};

}  // namespace halvik::shell
