// The payloads pages send with a command, decoded into the arguments of rows shaped as the
// application's and the services' are: the two download commands (a record under "params"; bytes
// as a JSON array or as {"__halvik_bytes__": base64}) and the sign-in listener's start and
// cancel. A payload decodes, or is refused with the page's rejection text; decoded arguments,
// written back as JSON, decode to the same arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "services/oauth/loopback_listener.h"
#include "util/files/byte_source.h"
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

constexpr std::string_view kDownloadFile = "download_file";
constexpr std::string_view kDownloadFileByBinary = "download_file_by_binary";
constexpr auto kFileArguments =
    halvik::members_under("params", "struct DownloadFileParams", {"url", "filename"});
constexpr auto kBinaryArguments =
    halvik::members_under("params", "struct BinaryDownloadParams", {"filename", "binary"});

halvik::Result<std::tuple<std::string, std::string>> file_args(std::string_view payload) {
    return halvik::command_arguments<std::string, std::string>(kDownloadFile, kFileArguments,
                                                               payload);
}

void download_file(std::string_view payload) {
    const auto params = file_args(payload);
    check_rejection(params, kDownloadFile, "params");
    if (!params) return;
    const auto& [url, filename] = *params;
    const auto again = file_args(R"({"params":{"url":)" + json_string(url) + R"(,"filename":)" +
                                 json_string(filename) + "}}");
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(*again == *params);
}

// Decodes with byte arrays attached beside the payload, as the bridge delivers large ones.
halvik::Result<std::tuple<std::string, halvik::ByteSource>> binary_args_with(
    std::vector<std::vector<std::uint8_t>> bytes, std::string_view payload) {
    std::vector<halvik::ByteSource> parts(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) parts[i].bytes = std::move(bytes[i]);
    const halvik::json::AttachedParts attached(parts);
    return halvik::command_arguments<std::string, halvik::ByteSource>(kDownloadFileByBinary,
                                                                      kBinaryArguments, payload);
}

void download_file_by_binary(std::string_view payload) {
    const auto params = binary_args_with({{0x61, 0x62}, {0xff}}, payload);
    check_rejection(params, kDownloadFileByBinary, "params");
    if (!params) return;
    const std::string filename = json_string(std::get<0>(*params));
    const std::vector<std::uint8_t>& decoded = std::get<1>(*params).bytes;
    // Every form a page's bytes may take carries the same bytes.
    std::vector<std::string> forms{json_array(decoded),
                                   R"({"__halvik_bytes__":")" + base64(decoded) + "\"}"};
    if (!decoded.empty()) forms.emplace_back(R"({"__halvik_part__":0})");
    for (const std::string& binary : forms) {
        const auto again = binary_args_with(
            {decoded}, R"({"params":{"filename":)" + filename + R"(,"binary":)" + binary + "}}");
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(std::get<0>(*again) == std::get<0>(*params));
        FUZZ_CHECK(std::get<1>(*again).bytes == decoded);
    }
}

// The sign-in listener's "start": an optional "config" that may be null, whose members may be
// null too.
halvik::Result<std::tuple<std::optional<halvik::oauth::ListenerOptions>>> start_args(
    std::string_view payload) {
    return halvik::command_arguments<std::optional<halvik::oauth::ListenerOptions>>(
        "start", halvik::members({"config"}), payload);
}

void start_listener_options(std::string_view payload) {
    const auto options = start_args(payload);
    check_rejection(options, "start", "config");
    if (!options) return;
    const std::optional<halvik::oauth::ListenerOptions>& given = std::get<0>(*options);
    std::string config = "null";
    if (given) {
        config = R"({"ports":)" + (given->ports ? json_array(*given->ports) : "null") +
                 R"(,"response":)" + (given->response ? json_string(*given->response) : "null") +
                 "}";
    }
    const auto again = start_args(R"({"config":)" + config + "}");
    FUZZ_CHECK(again.ok());
    const std::optional<halvik::oauth::ListenerOptions>& read = std::get<0>(*again);
    FUZZ_CHECK(read.has_value() == given.has_value());
    if (given) {
        FUZZ_CHECK(read->ports == given->ports);
        FUZZ_CHECK(read->response == given->response);
    }
}

halvik::Result<std::tuple<std::uint16_t>> cancel_args(std::string_view payload) {
    return halvik::command_arguments<std::uint16_t>("cancel", halvik::members({"port"}), payload);
}

void cancel_listener_port(std::string_view payload) {
    const auto port = cancel_args(payload);
    check_rejection(port, "cancel", "port");
    if (!port) return;
    const auto again = cancel_args(R"({"port":)" + std::to_string(std::get<0>(*port)) + "}");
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
