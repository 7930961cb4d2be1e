// The shared shell's side of the door a backend reaches it through (BackendHost): the running
// application's state (AppCore) and the deciding parts that answer the backend's reports, the
// bridge's posts, the web view's own downloads and the notification origins. For src/shell only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend_host.h"
#include "shell/bridge_posts.h"
#include "shell/notification_origins.h"
#include "shell/web_downloads.h"
#include "shell/window_spec.h"

namespace halvik::shell {

struct AppCore;

class ShellHost final : public BackendHost, private BridgeCalls {
  public:
    // `spool_directory`: where byte arrays pages send with their calls are spooled while they
    // arrive; none: in memory.
    ShellHost(AppCore& core, ByteUploads::SpoolDirectory spool_directory);
    ShellHost(const ShellHost&) = delete;
    ShellHost& operator=(const ShellHost&) = delete;

    // A window is about to be built from `window_spec`.
    void window_opens(const WindowSpec& window_spec);

    const ShellContext& context() const override;
    const std::optional<TrayDescription>& tray() const override;
    BridgeScripts bridge_scripts() const override;
    void serve_bridge_post(const BridgePost& post, PostBody& body,
                           std::unique_ptr<PostAnswer> answer) override;
    void window_event(std::string_view label, const WindowEvent& event) override;
    bool window_key(std::string_view label, const KeyPress& key) override;
    std::vector<std::string> notification_origins() const override;
    bool may_notify(std::string_view page_address, std::string_view label) const override;
    void navigation_requested(std::string_view label, std::string uri, bool user_gesture) override;
    WebDownloadDecision download_started(std::string_view label, const std::string& uri,
                                         std::string_view referrer) override;
    void tray_event(TrayEvent event) override;
    void reopen() override;
    void exit(int code) override;

  private:
    void serve(const std::string& label, const std::string& origin, const RequestHeader& header,
               std::string payload_json, std::unique_ptr<InvocationReply> reply,
               Invocation::Parts parts) override;
    std::optional<std::string> refusal_of(const std::string& label, const std::string& origin,
                                          const RequestHeader& header) override;
    void post(std::function<void()> work) override;
    std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                      std::function<void()> work) override;

    AppCore& core_;
    BridgePosts bridge_;
    WebDownloads downloads_;
    NotificationOrigins notifications_;
};

}  // namespace halvik::shell
