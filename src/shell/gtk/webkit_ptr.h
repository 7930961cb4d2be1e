// WebKit's boxed types for BoxedPtr.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

// These WebKit types are boxed, not GObjects, so g_object_ref() cannot count them; each
// specialisation forwards to the type's own ref and unref pair.
template <>
struct RefTraits<WebKitUserScript> {
    static void ref(WebKitUserScript* value) { webkit_user_script_ref(value); }
    static void unref(WebKitUserScript* value) { webkit_user_script_unref(value); }
};
// A reference held past the message handler lets the reply be sent later.
template <>
struct RefTraits<WebKitScriptMessageReply> {
    static void ref(WebKitScriptMessageReply* value) { webkit_script_message_reply_ref(value); }
    static void unref(WebKitScriptMessageReply* value) { webkit_script_message_reply_unref(value); }
};
template <>
struct RefTraits<WebKitSecurityOrigin> {
    static void ref(WebKitSecurityOrigin* value) { webkit_security_origin_ref(value); }
    static void unref(WebKitSecurityOrigin* value) { webkit_security_origin_unref(value); }
};
// Holding a reference keeps the dialog open after its signal handler returns, so it can be
// answered later.
template <>
struct RefTraits<WebKitScriptDialog> {
    static void ref(WebKitScriptDialog* value) { webkit_script_dialog_ref(value); }
    static void unref(WebKitScriptDialog* value) { webkit_script_dialog_unref(value); }
};

}  // namespace halvik::shell
