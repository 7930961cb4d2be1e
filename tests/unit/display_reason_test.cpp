/*
 * Checks by table the text that no_display_reason builds from a Wayland and an X11 display name:
 * null and empty both count as not set, and with both set the Wayland name comes first.
 */
#include "shell/display_reason.h"

#include <gtest/gtest.h>

namespace halvik::shell {
namespace {

TEST(DisplayReasonTest, NamesWhatWasTriedOrThatNothingWasSet) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* reason;
    };
    for (const Case& c : {
             Case{nullptr, nullptr, "no display (DISPLAY and WAYLAND_DISPLAY are empty)"},
             Case{"", "", "no display (DISPLAY and WAYLAND_DISPLAY are empty)"},
             Case{nullptr, ":9", "cannot open display DISPLAY=:9"},
             Case{"wayland-1", "", "cannot open display WAYLAND_DISPLAY=wayland-1"},
             Case{"wayland-1", ":9", "cannot open display WAYLAND_DISPLAY=wayland-1 or DISPLAY=:9"},
         }) {
        // Streaming a null const char* is undefined, so a null name is spelled out.
        EXPECT_EQ(no_display_reason(c.wayland, c.x11), c.reason)
            << (c.wayland ? c.wayland : "(null)") << " " << (c.x11 ? c.x11 : "(null)");
    }
}

}  // namespace
}  // namespace halvik::shell
