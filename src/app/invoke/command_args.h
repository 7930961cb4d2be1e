// The application's two page commands: their names, argument records and how an argument is
// taken from the payload a page sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/files/byte_source.h"
#include "util/text/command_argument.h"
#include "util/result.h"

namespace halvik {

inline constexpr std::string_view kDownloadFile = "download_file";
inline constexpr std::string_view kDownloadFileByBinary = "download_file_by_binary";

struct DownloadFileParams {
    std::string url;
    std::string filename;
};

struct BinaryDownloadParams {
    std::string filename;
    ByteSource binary;
};

// The record under the payload's "params" key. A failure carries the whole rejection text the
// page receives: "invalid args `params` for command `…`: …".
Result<DownloadFileParams> download_file_args(std::string_view command,
                                              std::string_view payload_json);
Result<BinaryDownloadParams> binary_download_args(std::string_view command,
                                                  std::string_view payload_json);

}  // namespace halvik
