// Downloads the web view starts by itself (attachments, responses it cannot show, download
// anchors the page scripts let through). They go through the application's handler, so they get
// the same naming, exclusive creation and notices as downloads the page asks for.
#pragma once

namespace halvik::shell {

struct AppState;

void handle_web_view_downloads(AppState& state);

}  // namespace halvik::shell
