/*
 * Builds the table that ties each page command name to the argument members it needs and to a
 * lambda that starts the download with the calling window's app and the call's origin.
 */
#include "app/invoke/app_commands.h"

#include <string>
#include <utility>

#include "app/invoke/downloads.h"
#include "shell/app.h"
#include "util/files/byte_source.h"

namespace halvik {

shell::CommandTable app_commands() {
    using shell::CommandCall;
    using shell::RunsOn;
    // The arguments come under "params"; its record names are what a page hears in a type
    // mismatch ("expected struct DownloadFileParams").
    return {
        shell::make_command(
            "download_file", RunsOn::Worker,
            members_under("params", "struct DownloadFileParams", {"url", "filename"}),
            [](const CommandCall& call, const std::string& url, const std::string& filename) {
                // Both arguments are strings, so swapping them in the member list or in the lambda
                // would still compile; the two orders must agree.
                return download_file(call.window.app(), url, filename, call.origin);
            }),
        shell::make_command(
            "download_file_by_binary", RunsOn::Worker,
            members_under("params", "struct BinaryDownloadParams", {"filename", "binary"}),
            [](const CommandCall& call, const std::string& filename, ByteSource binary) {
                // Moved on, as the download takes the bytes over.
                return download_file_by_binary(call.window.app(), filename, std::move(binary),
                                               call.origin);
            }),
    };
}

}  // namespace halvik
