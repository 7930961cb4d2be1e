/*
 * Builds two command tables, one for the window a call comes from and one for the desktop, each
 * with its own answer for an unknown name. The window operations answer at once with what the
 * window returns, while "open" checks the address first and settles its reply when the backend
 * reports back. Each table is built on the first call and shared by later ones.
 */
#include "shell/page_api.h"

#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/app_core.h"
#include "util/web/external_open.h"

namespace halvik::shell {

const CommandTable& window_operations() {
    static const CommandTable operations(
        {
            make_command("start_dragging", RunsOn::Loop,
                         [](const CommandCall& call) { return call.window.start_dragging(); }),
            make_command("is_fullscreen", RunsOn::Loop,
                         [](const CommandCall& call) -> CommandReply {
                             // Two failures are kept apart here: an error means the state could
                             // not be read, while a readable state is answered as the text "true"
                             // or "false".
                             const auto on = call.window.is_fullscreen();
                             if (!on) return fail(on.error());
                             return std::string(*on ? "true" : "false");
                         }),
            make_command(
                "set_fullscreen", RunsOn::Loop,
                members({"fullscreen"}).rejected_as("set_fullscreen needs a boolean `fullscreen`"),
                [](const CommandCall& call, bool on) { return call.window.set_fullscreen(on); }),
        },
        [](std::string_view name) {
            return "window operation " + std::string(name) + " not found";
        });
    return operations;
}

const CommandTable& shell_operations() {
    static const CommandTable operations(
        {
            make_command(
                "open", RunsOn::Loop, members({"url"}).rejected_as("open needs a string `url`"),
                [](const CommandCall& call, const PendingReply& reply, const std::string& url) {
                    if (!may_open_externally(url)) {
                        return reply.settle(Status(
                            fail("refused to open \"" + url +
                                 "\": only http, https, mailto and tel addresses are opened")));
                    }
                    // The callback holds its own copy of the reply, since it may run after this
                    // handler has returned.
                    call.window.app().core().backend->open_externally(
                        url, [reply](const Status& opened) { reply.settle(opened); });
                }),
        },
        [](std::string_view) { return std::string("shell operation not found"); });
    return operations;
}

}  // namespace halvik::shell
