/*
 * Checks how a download is allowed or refused from the window it came from, the page that started
 * it and the user's recent gestures. Navigations are recorded first, and a later download looks up
 * its own address among them. NavigationGestures is tested alone, as a bounded memory whose
 * entries are used up when taken. WebDownloads is then tested with that memory and the grants
 * combined, where either a grant or a gesture is enough.
 */
#include "shell/web_downloads.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace halvik::shell {
namespace {

// Taking an address answers whether its latest recorded navigation had a gesture, and false when
// there is none. Navigations to other addresses don't disturb the answer.
TEST(NavigationGestures, TheLatestNavigationToAnAddressCountsOnce) {
    struct Navigation {
        const char* uri;
        bool gesture;
    };
    struct Case {
        const char* label;
        std::vector<Navigation> navigations;
        const char* taken;
        bool gesture;
    };
    const Case cases[] = {
        {"followed a click", {{"https://a/x", true}}, "https://a/x", true},
        {"without one", {{"https://a/x", false}}, "https://a/x", false},
        {"never navigated to", {{"https://a/x", true}}, "https://a/y", false},
        {"the latest of two wins",
         {{"https://a/x", true}, {"https://a/x", false}},
         "https://a/x",
         false},
        {"others in between", {{"https://a/x", true}, {"https://a/y", false}}, "https://a/x", true},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, since entries left from one would change the answers of
        // the next.
        NavigationGestures gestures;
        for (const auto& navigation : c.navigations)
            gestures.add(navigation.uri, navigation.gesture);
        EXPECT_EQ(gestures.take(c.taken), c.gesture) << c.label;
    }

    // Two clicks on the same address are two entries: they allow two takes, and the third finds
    // nothing.
    NavigationGestures gestures;
    gestures.add("https://a/x", true);
    gestures.add("https://a/x", true);
    EXPECT_TRUE(gestures.take("https://a/x"));
    EXPECT_TRUE(gestures.take("https://a/x")) << "each navigation once";
    EXPECT_FALSE(gestures.take("https://a/x"));

    // A page that navigates without end pushes the oldest out.
    gestures.add("https://a/clicked", true);
    // Exactly kKept newer entries push the clicked one out. The second loop starts at 1 and adds
    // one fewer, so the clicked entry is then the oldest still kept.
    for (std::size_t i = 0; i < NavigationGestures::kKept; ++i)
        gestures.add("https://a/" + std::to_string(i), false);
    EXPECT_FALSE(gestures.take("https://a/clicked"));
    gestures.add("https://a/clicked", true);
    for (std::size_t i = 1; i < NavigationGestures::kKept; ++i)
        gestures.add("https://a/" + std::to_string(i), false);
    EXPECT_TRUE(gestures.take("https://a/clicked"));
}

// A download is saved when a granted page of its window started it, or when it followed the
// user's gesture there; one no window of ours started is judged, and heard of, in the first
// window.
TEST(WebDownloads, SavedWhenGrantedOrAskedForInItsWindow) {
    // The grant covers the window "vorn" alone; "side" is never added, which lets a case show that
    // a granted page has no say in another window.
    const std::vector<RemoteBridgeGrant> grants{{"granted.example", {"vorn"}, true, {}}};
    struct Navigation {
        const char* window;
        const char* uri;
        bool gesture;
    };
    struct Case {
        const char* label;
        std::vector<Navigation> navigations;
        const char* window;
        const char* uri;
        const char* referrer;
        WebDownloadVerdict verdict;
    };
    const char* file = "https://cdn.example/file.zip";
    const Case cases[] = {
        {"the granted page's, without a click",
         {},
         "vorn",
         file,
         "https://granted.example/",
         {true, "vorn", "https://granted.example"}},
        {"a foreign frame's",
         {},
         "vorn",
         file,
         "https://evil.example/frame",
         {false, "vorn", "https://evil.example"}},
        {"a foreign frame's the user clicked",
         {{"vorn", file, true}},
         "vorn",
         file,
         "https://evil.example/frame",
         {true, "vorn", "https://evil.example"}},
        {"clicked in another window",
         {{"side", file, true}},
         "vorn",
         file,
         "https://evil.example/frame",
         {false, "vorn", "https://evil.example"}},
        {"navigated to without a click",
         {{"vorn", file, false}},
         "vorn",
         file,
         "",
         {false, "vorn", ""}},
        {"the granted page's in a window it has no grant in",
         {},
         "side",
         file,
         "https://granted.example/",
         {false, "side", "https://granted.example"}},
        {"from no window of ours: the first window's grants",
         {},
         "",
         file,
         "https://granted.example/",
         {true, "first", "https://granted.example"}},
        {"from no window of ours: no gesture counts",
         {{"", file, true}, {"first", file, true}},
         "",
         file,
         "https://evil.example/",
         {false, "first", "https://evil.example"}},
    };
    for (const auto& c : cases) {
        // The copy also grants the page in "first", which the cases without a window of their own
        // rely on. The shared list stays as it is for the checks after the loop.
        std::vector<RemoteBridgeGrant> first_grants = grants;
        first_grants[0].windows.push_back("first");
        WebDownloads downloads(first_grants);
        for (const auto& navigation : c.navigations)
            downloads.navigation(navigation.window, navigation.uri, navigation.gesture);
        EXPECT_EQ(downloads.judge(c.window, c.uri, c.referrer, "first"), c.verdict) << c.label;
    }

    // An empty referrer matches no grant, so gestures alone decide here. Closing the window drops
    // its gestures, and a new window of the same name starts without them. Judging uses the
    // gesture up, so the same download asked for again is refused.
    WebDownloads downloads(grants);
    downloads.navigation("vorn", file, true);
    downloads.window_gone("vorn");
    EXPECT_FALSE(downloads.judge("vorn", file, "", "vorn").allowed) << "gone with its window";
    downloads.navigation("vorn", file, true);
    EXPECT_TRUE(downloads.judge("vorn", file, "", "vorn").allowed);
    EXPECT_FALSE(downloads.judge("vorn", file, "", "vorn").allowed) << "one gesture, one download";
}

}  // namespace
}  // namespace halvik::shell
