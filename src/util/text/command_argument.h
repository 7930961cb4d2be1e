// Taking a command's arguments out of the object a page passed to it, with the rejection texts
// pages see: "invalid args `KEY` for command `COMMAND`: DESCRIPTION".
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "util/result.h"
#include "util/text/json_reader.h"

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

inline Failure missing_command_argument(std::string_view command, std::string_view key) {
    return invalid_args(
        command, key,
        "command " + std::string(command) + " missing required key " + std::string(key));
}

// The member `key` of the payload object, consumed by `read(reader)`; other members are skipped
// unread. False when the object has no such member; a payload that is not an object has none
// either, and fails as a missing required key.
template <class Read>
Result<bool> read_command_member(std::string_view command, std::string_view key,
                                 std::string_view payload_json, Read&& read) {
    json::Reader reader(payload_json, json::ReaderOptions{.positions = false});
    if (reader.peek_value() != '{') return missing_command_argument(command, key);
    bool found = false;
    Status status = reader.read_object(
        "a map",
        [&](std::string_view member) -> Status {
            if (member != key) return reader.skip_value();
            found = true;
            return read(reader);
        },
        [] { return Status(); });
    if (status) status = reader.finish();
    if (!status) return invalid_args(command, key, status.error());
    return found;
}

// The value under `key` of the payload object, decoded as T by the configuration rules (every
// field required, unknown keys skipped, exact types); nothing when the object has no `key`.
template <class T>
Result<std::optional<T>> optional_command_argument(std::string_view command, std::string_view key,
                                                   std::string_view payload_json) {
    T value{};
    const auto found =
        read_command_member(command, key, payload_json, [&](json::Reader& reader) -> Status {
            using json::read_value;
            return read_value(reader, value);
        });
    if (!found) return fail(found.error());
    if (!*found) return std::optional<T>();
    return std::optional<T>(std::move(value));
}

// Like optional_command_argument, but a payload without `key` fails.
template <class T>
Result<T> command_argument(std::string_view command, std::string_view key,
                           std::string_view payload_json) {
    auto value = optional_command_argument<T>(command, key, payload_json);
    if (!value) return fail(value.error());
    if (!*value) return missing_command_argument(command, key);
    return std::move(**value);
}

// Where a command's arguments are in its payload, one name per argument, and what a page hears
// when they cannot be read.
template <std::size_t N>
struct ArgumentNames {
    std::array<std::string_view, N> names;
    // Empty: the arguments are members of the payload object, each read on its own. Otherwise
    // they are the members of the one object under this key, which `record` names in a type
    // mismatch; an error then names this key.
    std::string_view under;
    std::string_view record;
    // Not empty: the whole rejection text of any fault, instead of "invalid args …".
    std::string_view rejection;

    constexpr ArgumentNames rejected_as(std::string_view text) const {
        ArgumentNames copy = *this;
        copy.rejection = text;
        return copy;
    }
};

// Arguments that are members of the payload object: {"label":…,"flags":…}.
template <std::size_t N>
constexpr ArgumentNames<N> members(const std::string_view (&names)[N]) {
    ArgumentNames<N> where;
    for (std::size_t i = 0; i < N; ++i) where.names[i] = names[i];
    return where;
}

// Arguments that are members of one object under `key`: {"params":{"url":…,"filename":…}}.
template <std::size_t N>
constexpr ArgumentNames<N> members_under(std::string_view key, std::string_view record,
                                         const std::string_view (&names)[N]) {
    ArgumentNames<N> where = members(names);
    where.under = key;
    where.record = record;
    return where;
}

namespace detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// A member of the payload object. An optional one may be missing or null.
template <class T>
Status read_payload_member(std::string_view command, std::string_view key,
                           std::string_view payload_json, T& out) {
    if constexpr (kIsOptional<T>) {
        auto value = optional_command_argument<T>(command, key, payload_json);
        if (!value) return fail(value.error());
        out = std::move(*value).value_or(T());
    } else {
        auto value = command_argument<T>(command, key, payload_json);
        if (!value) return fail(value.error());
        out = std::move(*value);
    }
    return {};
}

template <class Tuple, std::size_t... I>
Status read_tuple_element(json::Reader& reader, Tuple& values, std::size_t index,
                          std::index_sequence<I...> /*unused*/) {
    using json::read_value;
    Status result;
    ((I == index ? void(result = read_value(reader, std::get<I>(values))) : void()), ...);
    return result;
}

template <class Tuple, std::size_t N, std::size_t... I>
Status read_arguments(std::string_view command, const ArgumentNames<N>& where,
                      std::string_view payload_json, Tuple& values,
                      std::index_sequence<I...> indices) {
    if (where.under.empty()) {
        Status status;
        // In order, stopping at the first fault: the page hears of the first argument named.
        ((status = status ? read_payload_member(command, where.names[I], payload_json,
                                                std::get<I>(values))
                          : status),
         ...);
        return status;
    }
    // Optional members of the record may be missing or null.
    const std::array<bool, N> required{!kIsOptional<std::tuple_element_t<I, Tuple>>...};
    const auto found = read_command_member(
        command, where.under, payload_json, [&](json::Reader& reader) -> Status {
            return json::read_members(reader, where.record, where.names, required,
                                      [&](std::size_t index) {
                                          return read_tuple_element(reader, values, index, indices);
                                      });
        });
    if (!found) return fail(found.error());
    if (!*found) return missing_command_argument(command, where.under);
    return {};
}

}  // namespace detail

// A command's arguments, typed by the values wanted and placed by `where`. Each type is read
// by its json::read_value: strings, booleans, numbers within their type's range, ByteSource (a
// byte array in any form the bridge carries), records with their own decoder, and optional<T>
// for a member that may be missing or null.
template <class... Values, std::size_t N>
Result<std::tuple<Values...>> command_arguments(std::string_view command,
                                                const ArgumentNames<N>& where,
                                                std::string_view payload_json) {
    static_assert(N == sizeof...(Values), "one name for each argument");
    std::tuple<Values...> values;
    if constexpr (N > 0) {
        const Status read = detail::read_arguments(command, where, payload_json, values,
                                                   std::index_sequence_for<Values...>());
        if (!read) {
            if (!where.rejection.empty()) return fail(std::string(where.rejection));
            return fail(read.error());
        }
    }
    return values;
}

}  // namespace halvik
