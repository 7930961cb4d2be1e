/*
 * Decides what one page call through the bridge may reach, from its parsed header and the calling
 * frame's access. Parsing turns the header text into a RequestHeader or nothing; routing then
 * works out the frame's access once and tests the header's kind against it, ending in a refusal
 * unless a branch grants the call. The payload plays no part, so a call can be refused before its
 * payload is read.
 */
#include "shell/bridge_route.h"

#include <cstdint>
#include <string>
#include <utility>

#include "util/text/json_reader.h"

namespace halvik::shell {

namespace {

struct HeaderFields {
    std::uint64_t id = 0;
    std::string kind;
    std::string name;
};

Status read_value(json::Reader& reader, HeaderFields& fields) {
    return json::read_record(
        reader, fields, "a request header", json::field("id", &HeaderFields::id),
        json::field("kind", &HeaderFields::kind), json::field("name", &HeaderFields::name));
}

}  // namespace

std::optional<RequestHeader> parse_request_header(std::string_view text) {
    // Other members (a page may write anything into its own header) are skipped; a repeated
    // field makes the header ambiguous and is refused.
    const auto fields =
        json::read_document<HeaderFields>(text, json::ReaderOptions{.positions = false});
    if (!fields) return std::nullopt;
    // The id goes through an integer and back to decimal digits, so reply_envelope can put it into
    // its JSON unquoted.
    return RequestHeader{std::to_string(fields->id), fields->kind, fields->name};
}

BridgeRoute route_request(const RequestHeader& header, std::string_view origin,
                          std::string_view window_label, std::string_view asset_scheme,
                          const std::vector<RemoteBridgeGrant>& grants) {
    const BridgeAccess access = bridge_access(origin, window_label, asset_scheme, grants);
    const auto refused = [](std::string reason) {
        return BridgeRoute{BridgeRoute::Kind::Refused, {}, {}, std::move(reason), {}};
    };
    // What this frame may do, so the page scripts can choose between the native commands and
    // the web view's own download path before a click's default action is gone.
    if (header.kind == "access") return BridgeRoute{BridgeRoute::Kind::Access, {}, {}, {}, access};
    if (header.kind == "window" || header.kind == "shell") {
        if (!access.page_api) return refused("this page may not use the window or shell API");
        const auto kind =
            header.kind == "window" ? BridgeRoute::Kind::Window : BridgeRoute::Kind::Shell;
        return BridgeRoute{kind, header.name, {}, {}, {}};
    }
    // From here on the call is an "invoke": a service command if its name has the plugin prefix,
    // otherwise one of the application's.
    if (header.kind != "invoke") return refused("unknown request");

    constexpr std::string_view kPluginPrefix = "plugin:";
    const std::string_view name = header.name;
    if (name.starts_with(kPluginPrefix)) {
        const std::string_view address = name.substr(kPluginPrefix.size());
        // "plugin:store|get" gives service "store" and command "get". Without a bar the whole
        // address is the service and the command is empty.
        const auto bar = address.find('|');
        std::string service(address.substr(0, bar));
        std::string command(bar == std::string_view::npos ? "" : address.substr(bar + 1));
        // Services are granted one by one, apart from the page API, so a frame without page_api
        // can still reach a service it was given.
        if (!access.allows_service(service))
            return refused("this page may not call the " + service + " service");
        return BridgeRoute{
            BridgeRoute::Kind::Service, std::move(command), std::move(service), {}, {}};
    }
    if (!access.page_api) return refused("this page may not invoke commands");
    return BridgeRoute{BridgeRoute::Kind::AppCommand, header.name, {}, {}, {}};
}

bool serves_payloads(std::string_view origin, std::string_view window_label,
                     std::string_view asset_scheme, const std::vector<RemoteBridgeGrant>& grants) {
    // Asks the same bridge_access as route_request, so the early decision about reading a body
    // agrees with the later routing.
    return bridge_access(origin, window_label, asset_scheme, grants).any();
}

}  // namespace halvik::shell
