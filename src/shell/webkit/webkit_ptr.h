// WebKit's boxed types for BoxedPtr.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include "glib/gobject_ptr.h"

namespace halvik::shell {

// Names the WebKit functions that take and drop a reference to user scripts, security origins and
// script dialogs, so that a BoxedPtr holding one gives its reference back with the matching unref.
template <>
struct RefTraits<WebKitUserScript>
    : FunctionRefTraits<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref> {};
template <>
struct RefTraits<WebKitSecurityOrigin>
    : FunctionRefTraits<WebKitSecurityOrigin, webkit_security_origin_ref,
                        webkit_security_origin_unref> {};
template <>
struct RefTraits<WebKitScriptDialog>
    : FunctionRefTraits<WebKitScriptDialog, webkit_script_dialog_ref, webkit_script_dialog_unref> {
};

}  // namespace halvik::shell
