// The two download commands. Each shows a start notice, then a success or failure notice, in the
// main window's page, and returns the failure text the page's call is rejected with.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/window.h"
#include "util/files/byte_source.h"
#include "util/result.h"

namespace halvik {

// `started_by` is the serialized origin of the frame that asked: its notices reach the window's
// top document only while that has this origin or may use the bridge.

// Fetches `url` and streams the body into a new file in the Downloads directory, named as
// safe_file_name_for_url names `filename`. The request carries the main window's cookies for
// the URL and its page's address as Referer, as following the page's link would.
Status download_file(shell::App& app, const std::string& url, const std::string& filename,
                     const std::string& started_by);

// Saves bytes the page already holds into a new file in the Downloads directory.
Status download_file_by_binary(shell::App& app, const std::string& filename, ByteSource binary,
                               const std::string& started_by);

// Shows `message` as a notice in the window's top document, without waiting for it, when that
// document belongs to the granted pages or has the origin `started_by`; otherwise drops it.
void show_toast(const shell::Window& window, std::string_view message,
                const std::string& started_by);

// The page event that carries a notice's text to the page's `vornToast`.
inline constexpr std::string_view kNoticeEvent = "halvik://notice";

}  // namespace halvik
