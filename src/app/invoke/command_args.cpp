#include "app/invoke/command_args.h"

#include "util/json_reader.h"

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

namespace {

constexpr std::string_view kArgumentKey = "params";

Failure invalid_args(std::string_view command, std::string_view description) {
    return fail("invalid args `" + std::string(kArgumentKey) + "` for command `" +
                std::string(command) + "`: " + std::string(description));
}

// Finds "params" in the payload object and decodes it; other members are skipped.
template <class Params>
Result<Params> argument(std::string_view command, std::string_view payload_json) {
    json::Reader reader(payload_json, json::ReaderOptions{.positions = false});
    Params params{};
    bool found = false;
    const auto missing = [&] {
        return invalid_args(command, "command " + std::string(command) + " missing required key " +
                                         std::string(kArgumentKey));
    };
    // A payload that is not an object has no "params" either.
    if (payload_json.find_first_not_of(" \t\r\n") == std::string_view::npos ||
        payload_json[payload_json.find_first_not_of(" \t\r\n")] != '{')
        return missing();
    Status read = reader.read_object(
        "a map",
        [&](std::string_view key) -> Status {
            if (key != kArgumentKey) return reader.skip_value();
            found = true;
            return read_value(reader, params);
        },
        [] { return Status(); });
    if (read) read = reader.finish();
    if (!read) return invalid_args(command, read.error());
    if (!found) return missing();
    return params;
}

}  // namespace

Result<DownloadFileParams> download_file_args(std::string_view command,
                                              std::string_view payload_json) {
    return argument<DownloadFileParams>(command, payload_json);
}

Result<BinaryDownloadParams> binary_download_args(std::string_view command,
                                                  std::string_view payload_json) {
    return argument<BinaryDownloadParams>(command, payload_json);
}

std::string command_not_found(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

}  // namespace halvik
