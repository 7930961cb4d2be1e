#include "app/invoke/dispatcher.h"

#include <memory>
#include <utility>

#include "app/invoke/command_args.h"
#include "app/invoke/downloads.h"
#include "shell/app.h"
#include "util/json_writer.h"

namespace halvik {

namespace {

std::string json_text(std::string_view text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

template <class Params>
void run_command(shell::Invocation& invocation,
                 Result<Params> (*decode)(std::string_view, std::string_view),
                 Status (*body)(shell::App&, Params, const std::string&)) {
    auto params = decode(invocation.command(), invocation.payload_json());
    if (!params) return invocation.reject(json_text(params.error()));
    const Status outcome =
        body(invocation.window().app(), std::move(params).value(), invocation.origin());
    if (outcome)
        invocation.resolve("null");
    else
        invocation.reject(json_text(outcome.error()));
}

}  // namespace

void dispatch_command(shell::Invocation invocation) {
    const std::string& command = invocation.command();
    if (command != kDownloadFileByBinary && command != kDownloadFile)
        return invocation.reject(json_text(command_not_found(command)));
    shell::App& app = invocation.window().app();
    // std::function needs a copyable callable; the invocation moves through a shared holder.
    auto call = std::make_shared<shell::Invocation>(std::move(invocation));
    const Status spawned = app.workers().spawn([call] {
        if (call->command() == kDownloadFile)
            run_command(*call, download_file_args, download_file);
        else
            run_command(*call, binary_download_args, download_file_by_binary);
    });
    // No thread to run it on (the process is at its thread limit): the body never runs, and the
    // page hears why instead of waiting for ever.
    if (!spawned) call->reject(json_text(spawned.error()));
}

}  // namespace halvik
