#include "app/invoke/app_commands.h"

#include <string>
#include <utility>

#include "app/invoke/command_args.h"
#include "app/invoke/downloads.h"
#include "shell/app.h"

namespace halvik {

shell::CommandTable app_commands() {
    using shell::CommandCall;
    using shell::RunsOn;
    return {
        shell::make_command(std::string(kDownloadFile), RunsOn::Worker, download_file_args,
                            [](const CommandCall& call, const DownloadFileParams& params) {
                                return download_file(call.window.app(), params, call.origin);
                            }),
        shell::make_command(
            std::string(kDownloadFileByBinary), RunsOn::Worker, binary_download_args,
            [](const CommandCall& call, BinaryDownloadParams params) {
                return download_file_by_binary(call.window.app(), std::move(params), call.origin);
            }),
    };
}

}  // namespace halvik
