// The one web context of the application: where pages keep their storage, and the packaged-asset
// scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context.h"
#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

class GtkShell;

GObjectPtr<WebKitWebContext> make_web_context(GtkShell& shell);

}  // namespace halvik::shell
