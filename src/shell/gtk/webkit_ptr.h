// WebKit's boxed types for BoxedPtr.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

#define HALVIK_BOXED_REF(Type, ref_function, unref_function)      \
    template <>                                                   \
    struct RefTraits<Type> {                                      \
        static void ref(Type* value) { ref_function(value); }     \
        static void unref(Type* value) { unref_function(value); } \
    }

HALVIK_BOXED_REF(WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref);
HALVIK_BOXED_REF(WebKitScriptMessageReply, webkit_script_message_reply_ref,
                 webkit_script_message_reply_unref);
HALVIK_BOXED_REF(WebKitSecurityOrigin, webkit_security_origin_ref, webkit_security_origin_unref);
HALVIK_BOXED_REF(WebKitScriptDialog, webkit_script_dialog_ref, webkit_script_dialog_unref);

#undef HALVIK_BOXED_REF

}  // namespace halvik::shell
