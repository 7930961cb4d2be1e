/*
 * Brings a page back after its web process ends. Each view owns one EndedPages, which asks
 * PageRecovery for the next step and then reloads, reloads in software rendering or shows the
 * error page. Reloads wait for an idle callback, since the termination signal is still being
 * handled when the step is chosen. The rendering mode is shared with the backend by reference, so
 * a switch to software made for one view also counts for windows created later.
 */
#include "shell/webkit/ended_pages.h"

#include <memory>
#include <string>

#include "glib/callbacks.h"
#include "shell/page_recovery.h"
#include "shell/webkit/failed_loads.h"
#include "shell/webkit/web_tuning.h"

namespace halvik::shell {

namespace {

constexpr const char* kStateKey = "halvik-ended-pages";

// A phrase that completes "The page's process ..." in the messages below, so each must read as a
// verb.
const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "used more memory than allowed";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            break;
    }
    return "was ended";
}

// Holds the recovery history of one view. It is handed to GLib as a raw pointer, hence no copies,
// and the pending source is removed on destruction.
class EndedPages {
  public:
    EndedPages(RenderingState& rendering, WebKitWebView* view)
        : rendering_(rendering), view_(view) {
        // The view's first process counts as started now, which gives PageRecovery a start time to
        // compare with the first ending.
        recovery_.process_started(PageRecovery::Clock::now());
    }
    ~EndedPages() {
        // A pending idle callback would otherwise run on freed memory.
        if (reload_ != 0) g_source_remove(reload_);
    }
    EndedPages(const EndedPages&) = delete;
    EndedPages& operator=(const EndedPages&) = delete;

    void ended(WebKitWebProcessTerminationReason reason) {
        // Null before the view has an address; the empty string then makes reload() fall back to a
        // plain reload.
        const char* uri = webkit_web_view_get_uri(view_);
        const std::string address = uri != nullptr ? uri : "";
        const RecoveryStep step = recovery_.process_ended(
            PageRecovery::Clock::now(), reason == WEBKIT_WEB_PROCESS_CRASHED, rendering_.mode);
        switch (step) {
            case RecoveryStep::ReloadInSoftware:
                g_printerr(
                    "The page's process %s as it started on the GPU; pages render in "
                    "software from now on.\n",
                    reason_text(reason));
                // The mode and settings change before the reload is queued, so the new process
                // already loads the page in software.
                render_in_software();
                reload_soon(address);
                break;
            case RecoveryStep::Reload:
                g_printerr("The page's process %s; loading the page again.\n", reason_text(reason));
                reload_soon(address);
                break;
            case RecoveryStep::ShowErrorPage:
                g_printerr("The page's process %s again soon after; it waits for Retry.\n",
                           reason_text(reason));
                // Does nothing unless handle_failed_loads has been set up on this view, because
                // the error page's state is looked up there.
                show_error_page(view_, PageFault::PageStopped, address);
                break;
        }
    }

  private:
    void render_in_software() {
        rendering_.mode = RenderingMode::Software;
        remember_gpu_failure(rendering_);
        // This view's settings now; windows made later take the shell's mode.
        tune_web_settings(webkit_web_view_get_settings(view_), rendering_.mode);
    }

    // Once the signal has been handled: WebKit starts the new process for the load.
    void reload_soon(const std::string& address) {
        // The address is updated even when a reload is already queued, so one reload runs and it
        // uses the latest address.
        reload_address_ = address;
        if (reload_ != 0) return;
        reload_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<EndedPages*>(data);
                // Cleared first: GLib drops this source on return, and a stale id would make the
                // destructor remove a source that is gone and reload_soon refuse later reloads.
                self->reload_ = 0;
                // Recorded just before the load, so PageRecovery measures the new process's life
                // from here and can tell an early ending from a late one.
                self->recovery_.process_started(PageRecovery::Clock::now());
                self->reload();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void reload() {
        // A process that ended before its first page was committed leaves nothing to reload:
        // the address it was loading is loaded again.
        WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view_);
        if (webkit_back_forward_list_get_current_item(history) == nullptr &&
            !reload_address_.empty())
            webkit_web_view_load_uri(view_, reload_address_.c_str());
        else
            webkit_web_view_reload(view_);
    }

    RenderingState& rendering_;
    WebKitWebView* view_;  // owns this
    PageRecovery recovery_;
    std::string reload_address_;  // the page's address when its process ended
    guint reload_ = 0;
};

}  // namespace

void recover_ended_pages(RenderingState& rendering, WebKitWebView* view) {
    // Freed with the view, after its handlers.
    EndedPages* state =
        &attach_data(view, kStateKey, std::make_unique<EndedPages>(rendering, view));
    connect_signal<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
        view, "web-process-terminated",
        [state](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
            state->ended(reason);
        });
}

}  // namespace halvik::shell
