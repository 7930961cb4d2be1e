// What the shell backend of the application under test cannot do for a reason of its platform,
// so a test of it skips there, saying why (docs/ARCHITECTURE.md lists the same gaps). The backend
// is the one the application beside these tests was built with (HALVIK_SHELL_BACKEND);
// HALVIK_TEST_APP_BACKEND names it when HALVIK_TEST_APP points at another build.
#pragma once

#include <optional>
#include <string>

namespace halvik::e2e {

enum class BackendGap {
    // An old-style (XEmbed) tray icon.
    XEmbedTrayIcon,
    // Dialogs read through the accessibility service as they are on screen: their buttons by
    // their plain names, the text of their entry fields.
    AccessibleDialogs,
    // Pop-up menus read through the accessibility service as windows of their own.
    AccessiblePopupMenus,
    // Pages run without WebKit's sandbox where it cannot start.
    PagesWithoutSandbox,
    // A double click whose first press is held until the window manager has begun a move.
    DoubleClickAcrossMove,
};

// Why the backend under test has the gap; nullopt where it does not.
std::optional<std::string> backend_gap(BackendGap gap);

}  // namespace halvik::e2e

// Skips the test where the backend under test has `gap`, with the reason.
#define SKIP_WHERE_BACKEND_LACKS(gap)                                      \
    if (const auto backend_gap_reason = ::halvik::e2e::backend_gap(gap)) { \
        GTEST_SKIP() << *backend_gap_reason;                               \
    }
