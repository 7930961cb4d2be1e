// Global shortcuts where no client may grab keys for the whole desktop (Wayland): the desktop
// portal's org.freedesktop.portal.GlobalShortcuts binds them for the application, after asking
// the user, and reports each press as an Activated signal.
//
// Every call into the portal is answered twice: the method returns a Request object's path, and
// the result comes later as that Request's Response signal. The Request's path is known in
// advance (it ends in the handle_token we choose), so the signal is subscribed before the call
// and cannot be missed.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

struct PortalShortcut {
    std::string id;           // the shortcut's name within the application's session
    std::string description;  // what the desktop's shortcut settings show
    std::string trigger;      // the preferred keys, in the shortcuts form ("CTRL+SHIFT+a")
    std::string readable;     // the same for people ("Ctrl+Shift+A")
    std::function<void()> handler;
};

class PortalShortcuts {
  public:
    // Told, for each shortcut the portal does not give, its readable name and why not.
    using Unavailable = std::function<void(const std::string& readable, const std::string& why)>;

    PortalShortcuts(GDBusConnection* bus, Unavailable unavailable);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Asks the portal for `shortcut`; the answer arrives later on the event loop.
    void add(PortalShortcut shortcut);
    // Whether a key is bound to at least one shortcut.
    bool working() const { return bound_count_ > 0; }
    std::size_t size() const { return shortcuts_.size(); }
    // Ends the session, so the desktop drops this run's bindings. Blocks briefly: it runs on the
    // way out, when nothing would be left to receive an asynchronous answer.
    void close();

  private:
    enum class Phase { Idle, Creating, Ready, Failed, Closed };
    using ResponseHandler = std::function<void(guint32 code, GVariant* results)>;
    struct PendingRequest;

    void create_session();
    void on_session(guint32 code, GVariant* results);
    void bind_waiting();
    void on_bound(const std::vector<std::string>& ids, guint32 code, GVariant* results);
    void fail_all(const std::string& why);
    void activated(GVariant* parameters);
    // Calls `method` with `parameters` (its options carry `token` as handle_token) and hands the
    // Response to `done`; a failed call ends in fail_all.
    void request(const char* method, const std::string& token, GVariant* parameters,
                 ResponseHandler done);
    std::string next_token();
    std::string request_path(const std::string& token) const;

    struct CallContext;
    static void call_finished(GObject* source, GAsyncResult* result, const CallContext& context);
    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data);
    static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer data);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    Unavailable unavailable_;
    Phase phase_ = Phase::Idle;
    std::string failure_;
    std::string session_handle_;
    guint activated_subscription_ = 0;
    unsigned token_serial_ = 0;
    int bound_count_ = 0;
    std::vector<PortalShortcut> shortcuts_;
    std::vector<std::size_t> waiting_;  // indexes into shortcuts_ not yet sent to the portal
    std::map<std::string, std::unique_ptr<PendingRequest>> pending_;  // by request path
};

}  // namespace halvik::shell
