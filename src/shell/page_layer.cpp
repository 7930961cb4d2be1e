/*
 * Connects the signals of a WebKit view to handlers that answer the page's dialogs, edit its
 * context menu, decide its permission requests and keep files dragged in from outside away from
 * it. install_page_layer gives them one shared ViewBinding, through which they reach the window
 * and the grants. Notifications pass two gates: allow_notifications_from gathers granted start
 * origins in the state, from where each web process gets them as it starts, and a page that still
 * has to ask reaches on_permission_request. Origins must therefore be gathered before the web
 * process starts.
 */
#include "shell/page_layer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/downloads.h"
#include "shell/gobject_ptr.h"
#include "shell/native_window.h"
#include "shell/uri.h"
#include "util/origin_access.h"

namespace halvik::shell {

namespace {

// Holds the window's label, not a pointer to it: handlers look the window up at each event and
// must cope with finding none.
struct ViewBinding {
    AppState* state;
    std::string label;
};

NativeWindow* window_for(const ViewBinding& binding) {
    return binding.state->find_window(binding.label);
}

// The grant depends on the window as well as the origin: the same address may be granted under one
// label and refused under another. An address without an origin is refused.
bool page_is_granted(const ViewBinding& binding, const char* uri) {
    const auto origin = origin_of(uri);
    return origin && bridge_access(*origin, binding.label, kAssetScheme,
                                   binding.state->context.remote_bridge_grants)
                         .page_api;
}

// alert, confirm and prompt as dialogs of the window, answered without blocking the loop.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    const auto& binding = *static_cast<const ViewBinding*>(data);
    NativeWindow* native = window_for(binding);
    // FALSE leaves the dialog to WebKit's own handling.
    if (native == nullptr) return FALSE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // True for confirm, prompt and the before-unload question, which therefore get a Cancel
    // button; an alert has only OK.
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    // The page's text is passed as an argument to "%s", so a percent sign in it is not read as a
    // format directive.
    GtkWidget* message = gtk_message_dialog_new(
        native->gtk_window(),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(message), binding.state->context.product_name.c_str());
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message),
                                                 "Leave this page? Changes may be lost.");
    GtkWidget* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
        // Enter in the field triggers the dialog's default response, which is set to OK below.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_container_add(
            GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(message))), entry);
        // gtk_widget_show on the dialog later does not show children added here, so the entry
        // needs its own call.
        gtk_widget_show(entry);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(message), GTK_RESPONSE_OK);

    struct Pending {
        WebKitScriptDialog* dialog;
        GtkWidget* entry;
    };
    // The reference keeps WebKit's dialog alive after this handler returns, since the answer comes
    // only with a later response.
    auto* pending = new Pending{webkit_script_dialog_ref(dialog), entry};
    g_signal_connect_data(
        message, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer user_data) {
            auto* state = static_cast<Pending*>(user_data);
            // Escape or closing the dialog gives another response code, so both count as Cancel.
            const bool ok = response == GTK_RESPONSE_OK;
            switch (webkit_script_dialog_get_dialog_type(state->dialog)) {
                case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                    webkit_script_dialog_confirm_set_confirmed(state->dialog, ok);
                    break;
                case WEBKIT_SCRIPT_DIALOG_PROMPT:
                    // Cancel answers null; a null text is how WebKit is told so.
                    webkit_script_dialog_prompt_set_text(
                        state->dialog, ok ? gtk_entry_get_text(GTK_ENTRY(state->entry)) : nullptr);
                    break;
                // An alert has no answer to set; closing it below is enough.
                default:
                    break;
            }
            // Closing tells WebKit the answer is complete and lets the page's script go on, so the
            // answer has to be set before it. The entry belongs to the widget destroyed next, so
            // its text has to be read earlier too.
            webkit_script_dialog_close(state->dialog);
            gtk_widget_destroy(GTK_WIDGET(widget));
        }),
        pending,
        [](gpointer user_data, GClosure*) {
            // Runs when the signal connection goes away, so the state is also freed when the
            // dialog is destroyed with its parent and no response ever comes.
            auto* state = static_cast<Pending*>(user_data);
            webkit_script_dialog_unref(state->dialog);
            delete state;
        },
        static_cast<GConnectFlags>(0));
    gtk_widget_show(message);
    // TRUE stops WebKit from showing its own dialog as well.
    return TRUE;
}

// The application has one window: a page asking for another gets none.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// Picks the entries on_context_menu removes outright. Inspect Element is among them although it
// opens no page.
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
    // Under a linked picture the hit has both a link and an image address, so the entry's action
    // decides which one is saved.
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
WebKitContextMenuItem* user_download_entry(WebKitWebView* view, WebKitContextMenuItem* stock,
                                           const char* uri) {
    struct Target {
        WebKitWebView* view;  // the menu never outlives its view
        std::string uri;
    };
    // The target is tied to the action, so it lives as long as the entry can be activated. It
    // copies the address, because the string it came from belongs to the hit test result.
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("halvik-download", nullptr));
    g_object_set_data_full(G_OBJECT(action.get()), "halvik-target", new Target{view, uri},
                           [](gpointer p) { delete static_cast<Target*>(p); });
    g_signal_connect(action.get(), "activate",
                     G_CALLBACK(+[](GSimpleAction* activated, GVariant*, gpointer) {
                         const auto& target = *static_cast<const Target*>(
                             g_object_get_data(G_OBJECT(activated), "halvik-target"));
                         // Noted before the download is started, so that the note is already there
                         // when the download is judged.
                         note_user_download(target.view, target.uri);
                         auto download = GObjectPtr<WebKitDownload>::adopt(
                             webkit_web_view_download_uri(target.view, target.uri.c_str()));
                     }),
                     nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* stock_action = webkit_context_menu_item_get_action(stock);
    // Taking the stock entry's label keeps WebKit's translated wording; the fallback's underscore
    // marks the mnemonic letter.
    const char* label = stock_action != nullptr ? gtk_action_get_label(stock_action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return webkit_context_menu_item_new_from_gaction(
        G_ACTION(action.get()), label != nullptr ? label : "_Download", nullptr);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
    // Collect first: changing the list while walking it would skip items.
    std::vector<WebKitContextMenuItem*> unwanted;
    // The addresses are borrowed from the hit test result, which lasts for the whole handler.
    std::vector<std::pair<WebKitContextMenuItem*, const char*>> downloads;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
        if (opens_elsewhere(action))
            unwanted.push_back(entry);
        else if (const char* uri = download_target(action, hit); uri != nullptr)
            downloads.emplace_back(entry, uri);
    }
    for (auto [stock, uri] : downloads) {
        // Looked up anew for each entry, since the list changes between rounds. With the stock
        // entry at 3, the new one goes in at 3, the stock one moves to 4 and is removed, so the
        // order of the menu stays the same. The stock entry has to stay until its label has been
        // read.
        const gint position = g_list_index(webkit_context_menu_get_items(menu), stock);
        webkit_context_menu_insert(menu, user_download_entry(view, stock, uri), position);
        webkit_context_menu_remove(menu, stock);
    }
    for (auto* entry : unwanted) webkit_context_menu_remove(menu, entry);
    // FALSE lets WebKit show the menu as edited; TRUE would suppress it.
    return FALSE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    // Other kinds of request, such as location or camera, fall to WebKit's default, which denies
    // them.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    if (page_is_granted(*static_cast<const ViewBinding*>(data), webkit_web_view_get_uri(view)))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // TRUE marks the request as decided, here by one of the two calls above.
    return TRUE;
}

// A click on a page's notification brings its window back, then the page's own onclick runs.
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    g_signal_connect(notification, "clicked",
                     G_CALLBACK(+[](WebKitNotification*, gpointer user_data) {
                         const auto& binding = *static_cast<const ViewBinding*>(user_data);
                         if (NativeWindow* native = window_for(binding)) {
                             native->show();
                             native->focus();
                         }
                     }),
                     data);
    return FALSE;  // WebKit shows it through the desktop's notification server
}

// Files dragged in from outside are the shell's, never the page's: the page sees no drop.
bool carries_outside_files(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;  // a drag within the page
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next) {
        // gdk_atom_name returns a new string, which the pointer frees on each round.
        GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(target->data)));
        // The test is on the offered type alone, so a link dragged from another application that
        // offers a URI list counts as well.
        if (std::string_view(name.get()) == "text/uri-list") return true;
    }
    return false;
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
    if (!carries_outside_files(context)) return FALSE;
    // An action of zero tells the drag's source that nothing can be dropped here. Returning TRUE
    // below then keeps the motion from WebKit's own handler. GTK sends this signal for each
    // movement, so the window may get many FileDropHovered events in one drag.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    const auto& binding = *static_cast<const ViewBinding*>(data);
    if (NativeWindow* native = window_for(binding))
        native->notify(WindowEvent(WindowEvent::Kind::FileDropHovered));
    (void)view;
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!carries_outside_files(context)) return FALSE;
    // The drag is ended as not successful and with nothing to delete, so the source keeps its
    // files.
    gtk_drag_finish(context, FALSE, FALSE, time);
    const auto& binding = *static_cast<const ViewBinding*>(data);
    if (NativeWindow* native = window_for(binding))
        native->notify(WindowEvent(WindowEvent::Kind::FileDropped));
    return TRUE;
}

}  // namespace

// Call it once for a view: a second call would replace the data under the same key and free the
// binding that the first handlers still use. The state is held by address and must outlive the
// view.
void install_page_layer(AppState& state, WebKitWebView* view, const std::string& label) {
    auto* binding = new ViewBinding{&state, label};
    // The binding is freed with the view.
    g_object_set_data_full(G_OBJECT(view), "halvik-page-layer", binding,
                           [](gpointer p) { delete static_cast<ViewBinding*>(p); });
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), binding);
    g_signal_connect(view, "create", G_CALLBACK(on_create), binding);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), binding);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), binding);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), binding);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), binding);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), binding);
}

void allow_notifications_from(AppState& state, const std::string& start_uri,
                              const std::string& label) {
    const auto parts = origin_parts(start_uri.c_str());
    const auto origin = origin_of(start_uri.c_str());
    if (!parts || !origin) return;
    // The same test as page_is_granted, made on the start address before any page has loaded.
    if (!bridge_access(*origin, label, kAssetScheme, state.context.remote_bridge_grants).page_api)
        return;
    auto& allowed = state.notification_origins;
    // Several windows may start on one origin; it is listed once.
    if (std::find(allowed.begin(), allowed.end(), *origin) == allowed.end())
        allowed.push_back(*origin);
}

void handle_notification_permissions(AppState& state) {
    // A page may read Notification.permission before it ever asks, so granted origins are
    // allowed up front, for every web process as it starts.
    g_signal_connect(
        state.web_context.get(), "initialize-notification-permissions",
        G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
            // Read when the signal comes, not when it is connected, so origins added in between
            // still count.
            const auto& origins = static_cast<AppState*>(data)->notification_origins;
            GList* allowed = nullptr;
            for (const auto& origin : origins) {
                WebKitSecurityOrigin* security_origin =
                    webkit_security_origin_new_for_uri(origin.c_str());
                if (security_origin != nullptr) allowed = g_list_prepend(allowed, security_origin);
            }
            // The null is the list of origins denied up front: there are none, so a page outside
            // the allowed list still has to ask.
            webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
            // The call takes no ownership, so both the list and the reference held on each origin
            // are released here.
            g_list_free_full(allowed, [](gpointer origin) {
                webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
            });
        }),
        &state);
}

}  // namespace halvik::shell
