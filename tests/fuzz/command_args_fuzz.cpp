// The payloads pages send with a command, decoded into the parameter records: the two download
// commands (bytes as a JSON array or as {"__halvik_bytes__": base64}) and the sign-in listener's
// start and cancel. A payload decodes, or is refused with the page's rejection text; a decoded
// record, written back as JSON, decodes to the same record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/invoke/command_args.h"
#include "fuzz_check.h"
#include "services/oauth/loopback_listener.h"
#include "util/text/command_argument.h"
#include "util/text/json_writer.h"

namespace {

using halvik::json::append_json_string;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (left > 2) group |= bytes[i + 2];
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

template <class Integer>
std::string json_array(const std::vector<Integer>& values) {
    std::string out = "[";
    for (const auto value : values) {
        if (out.size() > 1) out += ',';
        out += std::to_string(value);
    }
    return out + ']';
}

// Whether `text` ends in " at line N column M", the position a document reader adds. A quoted
// value inside the text may hold those words anywhere else.
bool ends_with_position(std::string_view text) {
    const auto digits_back = [&](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
        return start;
    };
    std::size_t start = digits_back(text.size());
    if (start == text.size() || !text.substr(0, start).ends_with(" column ")) return false;
    const std::size_t line_end = start - std::string_view(" column ").size();
    start = digits_back(line_end);
    return start < line_end && text.substr(0, start).ends_with(" at line ");
}

// A rejection names the key and command, and carries no position: a page's payload is no text
// anybody reads as lines.
template <class T>
void check_rejection(const halvik::Result<T>& result, std::string_view command,
                     std::string_view key) {
    if (result) return;
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    FUZZ_CHECK(result.error().starts_with(prefix));
    FUZZ_CHECK(result.error().size() > prefix.size());
    FUZZ_CHECK(!ends_with_position(result.error()));
}

void download_file(std::string_view payload) {
    constexpr std::string_view command = halvik::kDownloadFile;
    const auto params = halvik::download_file_args(command, payload);
    check_rejection(params, command, "params");
    if (!params) return;
    const auto again = halvik::download_file_args(
        command, R"({"params":{"url":)" + json_string(params->url) + R"(,"filename":)" +
                     json_string(params->filename) + "}}");
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->url == params->url);
    FUZZ_CHECK(again->filename == params->filename);
}

// Decodes with byte arrays attached beside the payload, as the bridge delivers large ones.
halvik::Result<halvik::BinaryDownloadParams> binary_args_with(
    std::vector<std::vector<std::uint8_t>> bytes, std::string_view payload) {
    std::vector<halvik::ByteSource> parts(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) parts[i].bytes = std::move(bytes[i]);
    const halvik::json::AttachedParts attached(parts);
    return halvik::binary_download_args(halvik::kDownloadFileByBinary, payload);
}

void download_file_by_binary(std::string_view payload) {
    constexpr std::string_view command = halvik::kDownloadFileByBinary;
    const auto params = binary_args_with({{0x61, 0x62}, {0xff}}, payload);
    check_rejection(params, command, "params");
    if (!params) return;
    const std::string filename = json_string(params->filename);
    const std::vector<std::uint8_t>& decoded = params->binary.bytes;
    // Every form a page's bytes may take carries the same bytes.
    std::vector<std::string> forms{json_array(decoded),
                                   R"({"__halvik_bytes__":")" + base64(decoded) + "\"}"};
    if (!decoded.empty()) forms.emplace_back(R"({"__halvik_part__":0})");
    for (const std::string& binary : forms) {
        const auto again = binary_args_with(
            {decoded}, R"({"params":{"filename":)" + filename + R"(,"binary":)" + binary + "}}");
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(again->filename == params->filename);
        FUZZ_CHECK(again->binary.bytes == decoded);
    }
}

// The sign-in listener's "start": an optional "config" that may be null, whose members may be
// null too.
void start_listener_options(std::string_view payload) {
    using Options = std::optional<halvik::oauth::ListenerOptions>;
    const auto options = halvik::optional_command_argument<Options>("start", "config", payload);
    check_rejection(options, "start", "config");
    if (!options || !*options) return;
    const std::optional<halvik::oauth::ListenerOptions>& given = **options;
    std::string config = "null";
    if (given) {
        config = R"({"ports":)" + (given->ports ? json_array(*given->ports) : "null") +
                 R"(,"response":)" + (given->response ? json_string(*given->response) : "null") +
                 "}";
    }
    const auto again = halvik::optional_command_argument<Options>("start", "config",
                                                                  R"({"config":)" + config + "}");
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->has_value());
    const std::optional<halvik::oauth::ListenerOptions>& read = **again;
    FUZZ_CHECK(read.has_value() == given.has_value());
    if (given) {
        FUZZ_CHECK(read->ports == given->ports);
        FUZZ_CHECK(read->response == given->response);
    }
}

void cancel_listener_port(std::string_view payload) {
    const auto port = halvik::command_argument<std::uint16_t>("cancel", "port", payload);
    check_rejection(port, "cancel", "port");
    if (!port) return;
    const auto again = halvik::command_argument<std::uint16_t>(
        "cancel", "port", R"({"port":)" + std::to_string(*port) + "}");
    FUZZ_CHECK(again.ok() && *again == *port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload = halvik::fuzz::as_text(data, size);
    download_file(payload);
    download_file_by_binary(payload);
    start_listener_options(payload);
    cancel_listener_port(payload);
    return 0;
}
