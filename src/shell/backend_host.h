// The shared shell as a backend reaches it: the one door back. A backend carries what its toolkit
// and web engine report (posts to the bridge's scheme, window events and keys, navigations and
// the downloads they turn into, permission requests, clicks on the tray, another start) and does
// what the answers say; the deciding is done here, the same for every backend. Called on the loop
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_framing.h"
#include "shell/bridge_posts.h"
#include "shell/context.h"
#include "shell/default_menu.h"
#include "shell/types.h"
#include "util/result.h"

namespace halvik::shell {

// The page bridge's two scripts, for every frame of every page from its document's start: `page`
// in the page's own world, `relay` in the isolated world kBridgeWorld (it alone knows where to
// post).
struct BridgeScripts {
    std::string page;
    std::string relay;
};

// A download the web view started that the shell takes: the backend asks where it goes and says
// how it ended.
class WebDownload {
  public:
    virtual ~WebDownload() = default;
    // The path of a file created for it, so the name is taken (the web view writes over it), or
    // why there is none: the backend then cancels the download. `named_after` is the response's
    // address when the server gave no name and the suggested one is the web view's own decoding
    // of that address's last path segment.
    virtual Result<std::string> destination(std::string suggested_name,
                                            std::optional<std::string> named_after) = 0;
    // The web view says it failed (a cancelled one too); finished() follows.
    virtual void failed() = 0;
    // It ended, complete or not.
    virtual void finished() = 0;
};

struct WebDownloadDecision {
    enum class Kind {
        LeftToEngine,  // the application saves no download itself: the web view does as it does
        Refused,       // a drive-by: cancel it before it has a destination
        Taken,         // `download` says where it goes
    };
    Kind kind = Kind::LeftToEngine;
    std::unique_ptr<WebDownload> download;
};

class BackendHost {
  public:
    virtual ~BackendHost() = default;

    // What the application is: its name, identifier, icon and packaged assets.
    virtual const ShellContext& context() const = 0;
    // The tray the application asks for; nothing when it wants none.
    virtual const std::optional<TrayDescription>& tray() const = 0;

    // The page bridge: its scripts, and one post its relay made to kBridgeScheme, whose body is
    // read only while this runs; `answer` gets the response, now or later.
    virtual BridgeScripts bridge_scripts() const = 0;
    virtual void serve_bridge_post(const BridgePost& post, PostBody& body,
                                   std::unique_ptr<PostAnswer> answer) = 0;

    // An event of the window labelled `label`; Destroyed is its last.
    virtual void window_event(std::string_view label, const WindowEvent& event) = 0;
    // A key pressed in the window before its page sees it: true when it was one of the window's
    // own keys, which has been answered.
    virtual bool window_key(std::string_view label, const KeyPress& key) = 0;

    // The origins whose pages may show notifications without asking, for each web process as it
    // starts; and whether the page at `page_address` in the window labelled `label` may when it
    // asks.
    virtual std::vector<std::string> notification_origins() const = 0;
    virtual bool may_notify(std::string_view page_address, std::string_view label) const = 0;

    // The page in the window labelled `label` asks to go to `uri` (`user_gesture`: following the
    // user's click or key), or the user chose to download `uri` from the shell's own controls
    // (true). Before any download it turns into.
    virtual void navigation_requested(std::string_view label, std::string uri,
                                      bool user_gesture) = 0;
    // The web view started a download of `uri` (with `referrer` as its request's Referer) from
    // the window labelled `label`, or "" when no window of ours started it.
    virtual WebDownloadDecision download_started(std::string_view label, const std::string& uri,
                                                 std::string_view referrer) = 0;

    // A click on the tray icon or its menu.
    virtual void tray_event(TrayEvent event) = 0;
    // The application was started again, or one of its notifications was clicked: it comes back.
    virtual void reopen() = 0;
    // The session or a signal ends the application, as Quit does.
    virtual void exit(int code) = 0;
};

}  // namespace halvik::shell
