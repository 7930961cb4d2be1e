/*
 * Answers what a page asks of its window: script dialogs, new windows, the context menu,
 * notification permission and files dropped from outside. install_page_layer attaches one
 * ViewBinding to the view, and the handlers use it to reach the host under the window's label. The
 * context menu and the drop handling exist in two forms, as GTK 4 and GTK 3 differ in signals and
 * drag types. Notification permission is settled twice: per request on the view, and up front for
 * each starting web process through handle_notification_permissions.
 */
#include "shell/webkit/page_layer.h"

#include <memory>
#include <string>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "shell/backend_host.h"
#include "shell/webkit/webkit_ptr.h"

namespace halvik::shell {

namespace {

// What a handler needs to speak to the shell for its view. The host is borrowed and must outlive
// the view; the label is a copy.
struct ViewBinding {
    BackendHost* host;
    std::string label;
};

// alert, confirm and prompt as dialogs of the window, answered without blocking the loop.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    const auto& binding = *static_cast<const ViewBinding*>(data);
    GtkWindow* window = webkit_compat::window_of(GTK_WIDGET(view));
    // Without a window there is no parent for the dialog; FALSE leaves the request to WebKit's own
    // handling.
    if (window == nullptr) return FALSE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Everything but an alert needs a yes or no, so confirm, prompt and before-unload get Cancel
    // as well as OK.
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    // The page's text goes in as an argument to "%s", never as the format itself, so a message
    // such as "100%s" shows as written.
    GtkWidget* message = gtk_message_dialog_new(
        window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(message), binding.host->context().product_name.c_str());
    // The reason is given in our own words below whatever message WebKit supplies, since the page
    // is about to be left.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message),
                                                 "Leave this page? Changes may be lost.");
    GtkWidget* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = webkit_compat::text_entry(webkit_script_dialog_prompt_get_default_text(dialog));
        // Together with the default response set below, Enter in the field answers OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        webkit_compat::append_to_box(
            gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(message)), entry);
        gtk_widget_show(entry);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(message), GTK_RESPONSE_OK);

    // The script waits while the user decides, long after this handler has returned, so the
    // callback keeps its own reference to the script dialog. `entry` is a plain pointer: it
    // belongs to the message widget and is valid until that is destroyed.
    connect_signal<void(GtkDialog*, gint)>(
        message, "response",
        [dialog = BoxedPtr<WebKitScriptDialog>::retain(dialog), entry](GtkDialog* widget,
                                                                       gint response) {
            // Any response but OK, such as Escape or closing the dialog, counts as Cancel.
            const bool ok = response == GTK_RESPONSE_OK;
            switch (webkit_script_dialog_get_dialog_type(dialog.get())) {
                case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                    webkit_script_dialog_confirm_set_confirmed(dialog.get(), ok);
                    break;
                case WEBKIT_SCRIPT_DIALOG_PROMPT:
                    // Cancel answers null; a null text is how WebKit is told so.
                    webkit_script_dialog_prompt_set_text(
                        dialog.get(), ok ? webkit_compat::entry_text(entry) : nullptr);
                    break;
                // An alert has no answer to store; closing it below is enough.
                default:
                    break;
            }
            // Closing lets the waiting script go on, so the answer has to be set before this. The
            // widget goes last because the prompt's text is read from its entry.
            webkit_script_dialog_close(dialog.get());
            webkit_compat::destroy_window(GTK_WIDGET(widget));
        });
    webkit_compat::present_window(message);
    // TRUE tells WebKit the dialog is taken care of; the answer follows from the response handler.
    return TRUE;
}

// The application has one window: a page asking for another gets none.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // A null widget refuses the request, so window.open in the page gets null.
    return nullptr;
}

// Menu entries to take out: those that want a second window, which on_create would refuse, and
// Inspect Element.
bool opens_elsewhere(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
        default:
            return false;
    }
}

// The address a download entry of the menu saves, or null for other entries.
const char* download_target(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
    // The returned string belongs to `hit`, so callers copy it if they need it beyond the signal.
    // Video and audio share one media address.
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return webkit_hit_test_result_get_link_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return webkit_hit_test_result_get_image_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return webkit_hit_test_result_get_media_uri(hit);
        default:
            return nullptr;
    }
}

// The same entry, but the download it starts is known to be the user's choice: WebKit's own
// entry starts one that looks like any page's, without a gesture or a referrer, and a foreign
// page's drive-by downloads are refused.
WebKitContextMenuItem* user_download_entry(const ViewBinding& binding, WebKitWebView* view,
                                           WebKitContextMenuItem* stock, const char* uri) {
    // The menu item takes its own reference to the action, so ours can go at the end of this
    // function. The handler keeps the address as a copy, because the hit test result is gone by
    // the time the user picks the entry.
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("halvik-download", nullptr));
    // The menu never outlives its view.
    connect_signal<void(GSimpleAction*, GVariant*)>(
        action.get(), "activate",
        [&binding, view, uri = std::string(uri)](GSimpleAction*, GVariant*) {
            // Reported before the download begins, so the shell already knows of the user's
            // gesture when download-started asks it for a decision.
            binding.host->navigation_requested(binding.label, uri, true);
            // The returned reference is dropped at once; destination and ending are dealt with by
            // the handlers that download-started connects.
            auto download =
                GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(view, uri.c_str()));
        });
    // The stock entry's text is kept so the menu looks unchanged; the underscore in the fallback
    // marks the mnemonic letter.
    const char* label = webkit_compat::stock_label(stock);
    return webkit_context_menu_item_new_from_gaction(
        G_ACTION(action.get()), label != nullptr ? label : "_Download", nullptr);
}

// Edits the menu in two passes: first it sorts the entries into those to drop and those to
// replace, then it changes the list. Entries in neither group stay as WebKit made them.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer data) {
    const auto& binding = *static_cast<const ViewBinding*>(data);
    // Collect first: changing the list while walking it would skip items.
    std::vector<WebKitContextMenuItem*> unwanted;
    // The address strings are borrowed from `hit`, which lasts for the whole signal, and
    // user_download_entry copies them.
    std::vector<std::pair<WebKitContextMenuItem*, const char*>> downloads;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
        // Null means no download entry, or one whose target has no address; either way the stock
        // entry stays.
        if (opens_elsewhere(action))
            unwanted.push_back(entry);
        else if (const char* uri = download_target(action, hit); uri != nullptr)
            downloads.emplace_back(entry, uri);
    }
    for (auto [stock, uri] : downloads) {
        // Looked up afresh each time, since earlier replacements changed the list. With the stock
        // entry at position 2, the new one goes in at 2, the stock one moves to 3 and is removed,
        // so the order holds.
        const gint position = g_list_index(webkit_context_menu_get_items(menu), stock);
        webkit_context_menu_insert(menu, user_download_entry(binding, view, stock, uri), position);
        webkit_context_menu_remove(menu, stock);
    }
    for (auto* entry : unwanted) webkit_context_menu_remove(menu, entry);
    // FALSE lets WebKit show the menu as edited; TRUE would suppress it.
    return FALSE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    // Other kinds of request, such as camera or location, are left unhandled, and WebKit denies
    // those by default.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    const auto& binding = *static_cast<const ViewBinding*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // The shell decides from the view's address and the window's label; a view without an address
    // asks with an empty string.
    if (binding.host->may_notify(uri != nullptr ? uri : "", binding.label))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // The request has been answered either way, so no other handler should answer it again.
    return TRUE;
}

#if HALVIK_WEBKIT_6
// Files dragged in from outside are the shell's, never the page's: the page sees no drop. GTK 4
// asks each drop target whether it takes a drop ("accept", the first answer wins), and WebKit's
// target takes every drop it can read; so its answer is asked only for drops that carry no files
// from outside, and a target of ours tells the shell about the others, refusing them.
bool carries_outside_files(GdkDrop* drop) {
    // A drop has a GdkDrag when the drag began in this process, so such drags stay with the page
    // even if they carry a link as text/uri-list.
    if (gdk_drop_get_drag(drop) != nullptr) return false;  // a drag within the application
    GdkContentFormats* formats = gdk_drop_get_formats(drop);
    // Files can be offered as a MIME type or as GTK's own file list type, so either one marks the
    // drop.
    return gdk_content_formats_contain_mime_type(formats, "text/uri-list") ||
           gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST);
}

// Finds the first asynchronous drop target on the view, or null. It has to run before ours is
// added, or the search could find that one.
GtkDropTargetAsync* engine_drop_target(GtkWidget* view) {
    GtkDropTargetAsync* found = nullptr;
    // The model and each item come with a reference of their own, released here; the result is
    // borrowed from the view, which keeps its controllers alive.
    auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(view));
    for (guint i = 0; i < g_list_model_get_n_items(controllers.get()) && found == nullptr; ++i) {
        auto controller = GObjectPtr<GObject>::adopt(
            static_cast<GObject*>(g_list_model_get_item(controllers.get(), i)));
        if (GTK_IS_DROP_TARGET_ASYNC(controller.get()))
            found = GTK_DROP_TARGET_ASYNC(controller.get());
    }
    return found;
}

// Puts a filter in front of WebKit's drop target and adds a second target for outside files. The
// two accept handlers use the same test with opposite outcomes, so a drop of files goes to ours
// and the rest to the engine.
void keep_outside_files(ViewBinding* binding, WebKitWebView* view) {
    GtkDropTargetAsync* engine = engine_drop_target(GTK_WIDGET(view));
    if (engine != nullptr) {
        const guint accept = g_signal_lookup("accept", GTK_TYPE_DROP_TARGET_ASYNC);
        // Matches by signal alone, as nothing else about the engine's handler is known. Zero means
        // there is none; its target is then left as it is and ours is still added.
        const gulong engine_answer =
            g_signal_handler_find(engine, G_SIGNAL_MATCH_ID, accept, 0, nullptr, nullptr, nullptr);
        if (engine_answer != 0) {
            // Blocked so that WebKit's answer, which would end the emission, cannot come before
            // ours.
            g_signal_handler_block(engine, engine_answer);
            connect_signal<gboolean(GtkDropTargetAsync*, GdkDrop*)>(
                engine, "accept",
                [engine_answer](GtkDropTargetAsync* target, GdkDrop* drop) -> gboolean {
                    // FALSE here turns the engine's target away from this drop and leaves it to
                    // ours.
                    if (carries_outside_files(drop)) return FALSE;
                    // WebKit's handler was connected first, so it answers (and ends) the
                    // emission again.
                    g_signal_handler_unblock(target, engine_answer);
                    gboolean taken = FALSE;
                    // Emits the same signal again from within its handler. This works because the
                    // engine's handler is unblocked and runs first; were it still blocked, the
                    // emission would come back to this handler without end.
                    g_signal_emit_by_name(target, "accept", drop, &taken);
                    // Blocked again straight away, so the next drop meets the filter first.
                    g_signal_handler_block(target, engine_answer);
                    return taken;
                });
        }
    }
    // Null formats put no limit on the content, so the accept handler alone decides. All three
    // actions are listed so that files offered for copy, move or link alike can reach it.
    GtkDropTargetAsync* ours = gtk_drop_target_async_new(
        nullptr, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    connect_signal<gboolean(GtkDropTargetAsync*, GdkDrop*)>(
        ours, "accept", [](GtkDropTargetAsync*, GdkDrop* drop) -> gboolean {
            return carries_outside_files(drop) ? TRUE : FALSE;
        });
    connect_signal<GdkDragAction(GtkDropTargetAsync*, GdkDrop*, double, double)>(
        ours, "drag-motion",
        [binding](GtkDropTargetAsync*, GdkDrop*, double, double) -> GdkDragAction {
            // Sent on every motion while files hover, so the shell receives this event repeatedly.
            // It carries the kind of event and no paths.
            binding->host->window_event(binding->label,
                                        WindowEvent(WindowEvent::Kind::FileDropHovered));
            // No action tells the drag's source that a drop here would not be taken.
            return static_cast<GdkDragAction>(0);
        });
    connect_signal<gboolean(GtkDropTargetAsync*, GdkDrop*, double, double)>(
        ours, "drop", [binding](GtkDropTargetAsync*, GdkDrop* drop, double, double) -> gboolean {
            // Ends the drop with no action, so the source treats it as refused and does not, for
            // instance, delete files after a move.
            gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
            binding->host->window_event(binding->label,
                                        WindowEvent(WindowEvent::Kind::FileDropped));
            return TRUE;
        });
    // The view takes ownership of the controller, so it must not be unreferenced here; its
    // handlers use the binding, which is attached to the same view.
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(ours));
}
#else
// Files dragged in from outside are the shell's, never the page's: the page sees no drop.
bool carries_outside_files(GdkDragContext* context) {
    // GTK 3 knows the source widget when the drag began in this application and gives null for a
    // drag from elsewhere.
    if (gtk_drag_get_source_widget(context) != nullptr) return false;  // a drag within the page
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next) {
        // Each name is a newly allocated string, freed at the end of its turn of the loop.
        GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(target->data)));
        if (std::string_view(name.get()) == "text/uri-list") return true;
    }
    return false;
}

// Claims a drag of outside files before WebKit's own handler sees it: TRUE ends the emission,
// FALSE passes any other drag on to the page.
gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
    if (!carries_outside_files(context)) return FALSE;
    // An action of 0 shows the source that nothing can be dropped here. GTK expects a status
    // whenever the handler returns TRUE.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    const auto& binding = *static_cast<const ViewBinding*>(data);
    binding.host->window_event(binding.label, WindowEvent(WindowEvent::Kind::FileDropHovered));
    (void)view;
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!carries_outside_files(context)) return FALSE;
    // The first FALSE reports the drop as failed, the second tells the source not to delete its
    // data. Finishing before the shell is told releases the source without waiting for it.
    gtk_drag_finish(context, FALSE, FALSE, time);
    const auto& binding = *static_cast<const ViewBinding*>(data);
    binding.host->window_event(binding.label, WindowEvent(WindowEvent::Kind::FileDropped));
    return TRUE;
}
#endif

}  // namespace

// To be called once for each view: attaches the shared binding, then connects the handlers that
// point to it. `host` is kept as a pointer and must outlive the view.
void install_page_layer(BackendHost& host, WebKitWebView* view, const std::string& label) {
    // The binding is freed with the view.
    ViewBinding* binding = &attach_data(view, "halvik-page-layer",
                                        std::make_unique<ViewBinding>(ViewBinding{&host, label}));
    // Each handler's binding goes with the view, as do the handlers.
    connect_signal<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
        view, "script-dialog", [binding](WebKitWebView* web_view, WebKitScriptDialog* dialog) {
            return on_script_dialog(web_view, dialog, binding);
        });
    connect_signal<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
        view, "create", [](WebKitWebView* web_view, WebKitNavigationAction* action) {
            return on_create(web_view, action, nullptr);
        });
#if HALVIK_WEBKIT_6
    connect_signal<gboolean(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*)>(
        view, "context-menu",
        [binding](WebKitWebView* web_view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
            return on_context_menu(web_view, menu, hit, binding);
        });
#else
    // The older API also passes the GdkEvent behind the menu. It is dropped here so that both
    // builds share on_context_menu.
    connect_signal<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
        view, "context-menu",
        [binding](WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*,
                  WebKitHitTestResult* hit) {
            return on_context_menu(web_view, menu, hit, binding);
        });
#endif
    connect_signal<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
        view, "permission-request",
        [binding](WebKitWebView* web_view, WebKitPermissionRequest* request) {
            return on_permission_request(web_view, request, binding);
        });
#if HALVIK_WEBKIT_6
    keep_outside_files(binding, view);
#else
    connect_signal<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-motion",
        [binding](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
            return on_drag_motion(widget, context, x, y, time, binding);
        });
    connect_signal<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-drop",
        [binding](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
            return on_drag_drop(widget, context, x, y, time, binding);
        });
#endif
}

// Connected to the context, not to a view, so one call serves every view made in it. `host` is
// held by reference and must outlive the context.
void handle_notification_permissions(BackendHost& host, WebKitWebContext* context) {
    // A page may read Notification.permission before it ever asks, so the origins the shell
    // allows are allowed up front, for every web process as it starts.
    connect_signal<void(WebKitWebContext*)>(
        context, "initialize-notification-permissions", [&host](WebKitWebContext* starting) {
            // Owns the origins while the GList below merely points to them; moving a BoxedPtr as
            // the vector grows leaves those pointers valid.
            std::vector<BoxedPtr<WebKitSecurityOrigin>> owned;
            GList* allowed = nullptr;
            // Read at each emission, so a web process that starts later gets the list as it is
            // then.
            for (const auto& origin : host.notification_origins()) {
                auto security_origin = BoxedPtr<WebKitSecurityOrigin>::adopt(
                    webkit_security_origin_new_for_uri(origin.c_str()));
                // An address WebKit cannot turn into an origin is skipped, and the others are
                // still allowed.
                if (!security_origin) continue;
                allowed = g_list_prepend(allowed, security_origin.get());
                owned.push_back(std::move(security_origin));
            }
            // The null is the list of denied origins: none is denied up front, and those not
            // listed go through on_permission_request when they ask.
            webkit_web_context_initialize_notification_permissions(starting, allowed, nullptr);
            // Frees just the list's nodes; the origins themselves go with `owned`, so a full free
            // here would release them twice.
            g_list_free(allowed);
        });
}

}  // namespace halvik::shell
