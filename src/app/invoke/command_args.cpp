/*
 * Extracts the typed arguments of the two download commands from a page's payload: the two
 * argument functions ask command_argument for the "params" member, and the read_value overloads
 * say which JSON members fill each record.
 */
#include "app/invoke/command_args.h"

#include "util/text/command_argument.h"
#include "util/text/json_reader.h"

namespace halvik {

Status read_value(json::Reader& reader, DownloadFileParams& params) {
    return json::read_record(reader, params, "struct DownloadFileParams",
                             json::field("url", &DownloadFileParams::url),
                             json::field("filename", &DownloadFileParams::filename));
}

Status read_value(json::Reader& reader, BinaryDownloadParams& params) {
    return json::read_record(reader, params, "struct BinaryDownloadParams",
                             json::field("filename", &BinaryDownloadParams::filename),
                             json::field("binary", &BinaryDownloadParams::binary));
}

// Shares its signature, apart from the record type, with binary_download_args, so run_command can
// take either one as its decode pointer.
Result<DownloadFileParams> download_file_args(std::string_view command,
                                              std::string_view payload_json) {
    return command_argument<DownloadFileParams>(command, "params", payload_json);
}

Result<BinaryDownloadParams> binary_download_args(std::string_view command,
                                                  std::string_view payload_json) {
    return command_argument<BinaryDownloadParams>(command, "params", payload_json);
}

}  // namespace halvik
