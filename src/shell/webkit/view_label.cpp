/*
 * Stores a copy of the label on the view itself, under one key that both functions share.
 */
#include "shell/webkit/view_label.h"

#include <memory>

#include "glib/callbacks.h"

namespace halvik::shell {

namespace {

constexpr const char* kLabelKey = "halvik-window-label";

}  // namespace

void label_view(WebKitWebView* view, const std::string& label) {
    attach_data(view, kLabelKey, std::make_unique<std::string>(label));
}

std::string window_label_of(WebKitWebView* view) {
    // A null view and an unlabelled one both give "".
    const auto* label = view != nullptr ? attached_data<std::string>(view, kLabelKey) : nullptr;
    return label != nullptr ? *label : std::string();
}

}  // namespace halvik::shell
