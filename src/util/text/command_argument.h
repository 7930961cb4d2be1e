// Taking one argument out of the object a page passed to a command, with the rejection texts
// pages see: "invalid args `KEY` for command `COMMAND`: DESCRIPTION".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/text/json_reader.h"
#include "util/result.h"

namespace halvik {

// The rejection text of a call to a command nobody has: "command NAME not found".
inline std::string command_not_found(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

inline Failure invalid_args(std::string_view command, std::string_view key,
                            std::string_view description) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + std::string(description));
}

// The value under `key` of the payload object, decoded as T by the configuration rules (every
// field required, unknown keys skipped, exact types). Other members are skipped unread.
// Like command_argument, but a payload without `key` gives nothing instead of a failure.
template <class T>
Result<std::optional<T>> optional_command_argument(std::string_view command, std::string_view key,
                                                   std::string_view payload_json);

template <class T>
Result<T> command_argument(std::string_view command, std::string_view key,
                           std::string_view payload_json) {
    auto value = optional_command_argument<T>(command, key, payload_json);
    if (!value) return fail(value.error());
    if (!*value)
        return invalid_args(
            command, key,
            "command " + std::string(command) + " missing required key " + std::string(key));
    return std::move(**value);
}

template <class T>
Result<std::optional<T>> optional_command_argument(std::string_view command, std::string_view key,
                                                   std::string_view payload_json) {
    json::Reader reader(payload_json, json::ReaderOptions{.positions = false});
    const auto missing = [&] {
        return invalid_args(
            command, key,
            "command " + std::string(command) + " missing required key " + std::string(key));
    };
    // A payload that is not an object has no such key either.
    if (reader.peek_value() != '{') return missing();
    T value{};
    bool found = false;
    Status read = reader.read_object(
        "a map",
        [&](std::string_view member) -> Status {
            if (member != key) return reader.skip_value();
            found = true;
            using json::read_value;
            return read_value(reader, value);
        },
        [] { return Status(); });
    if (read) read = reader.finish();
    if (!read) return invalid_args(command, key, read.error());
    if (!found) return std::optional<T>();
    return std::optional<T>(std::move(value));
}

}  // namespace halvik
