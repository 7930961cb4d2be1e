// Which window a web view shows, for the engine's handlers that get only the view (a scheme
// request, a download).
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

namespace halvik::shell {

// Marks `view` as showing the window labelled `label`, for as long as the view lives.
void label_view(WebKitWebView* view, const std::string& label);
// The label of the window showing `view`; "" when it is none of ours.
std::string window_label_of(WebKitWebView* view);

}  // namespace halvik::shell
