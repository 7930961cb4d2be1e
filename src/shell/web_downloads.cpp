/*
 * Remembers each window's recent navigations and uses them to judge the downloads that follow. A
 * download takes the gesture of the newest navigation to the same address, and is then weighed by
 * that gesture and by the page access its source origin has in the window.
 */
#include "shell/web_downloads.h"

#include <iterator>
#include <utility>

#include "shell/context.h"
#include "util/web/download_source.h"
#include "util/web/origin_access.h"

namespace halvik::shell {

void NavigationGestures::add(std::string uri, bool user_gesture) {
    if (entries_.size() == kKept) entries_.pop_front();
    entries_.push_back({std::move(uri), user_gesture});
}

bool NavigationGestures::take(std::string_view uri) {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->uri != uri) continue;
        const bool gesture = entry->user_gesture;
        // A reverse iterator's base() is one element further on, so it is advanced first: for the
        // last entry, base() is end(), and next(entry).base() is the entry itself.
        entries_.erase(std::next(entry).base());
        return gesture;
    }
    return false;
}

void WebDownloads::navigation(std::string_view label, std::string uri, bool user_gesture) {
    if (label.empty()) return;
    auto found = gestures_.find(label);
    if (found == gestures_.end())
        found = gestures_.emplace(std::string(label), NavigationGestures()).first;
    found->second.add(std::move(uri), user_gesture);
}

void WebDownloads::window_gone(std::string_view label) {
    if (const auto found = gestures_.find(label); found != gestures_.end()) gestures_.erase(found);
}

WebDownloadVerdict WebDownloads::judge(std::string_view label, std::string_view uri,
                                       std::string_view referrer, std::string_view fallback_label) {
    const std::string window(label.empty() ? fallback_label : label);
    bool user_gesture = false;
    // A download without a window has no gesture, even though the fallback window may have
    // recorded one for this address.
    if (const auto found = gestures_.find(label); !label.empty() && found != gestures_.end())
        user_gesture = found->second.take(uri);
    const auto verdict =
        judge_download(uri, referrer, user_gesture, [&](const std::string& origin) {
            return bridge_access(origin, window, kAssetScheme, grants_).page_api;
        });
    return {verdict.allowed, window, verdict.source_origin.value_or("")};
}

}  // namespace halvik::shell
