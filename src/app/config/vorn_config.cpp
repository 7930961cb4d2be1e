/*
 * Converts between JSON and the application's configuration: read_vorn_config decodes a whole
 * document through the read_value overloads, down to each window entry, while to_compact_json
 * writes a single WindowConfig back out. Both directions spell out the same member names, so a
 * renamed or added member has to be changed in both.
 */
#include "app/config/vorn_config.h"

#include "util/text/json_reader.h"
#include "util/text/json_writer.h"

namespace halvik {

// Found by argument-dependent lookup from the generic decoders of util/text/json_reader.h.

static Status read_value(json::Reader& reader, WindowConfig& entry) {
    using json::field;
    return json::read_record(
        reader, entry, "struct WindowConfig", field("url", &WindowConfig::url),
        field("hide_title_bar", &WindowConfig::hide_title_bar),
        field("fullscreen", &WindowConfig::fullscreen), field("width", &WindowConfig::width),
        field("height", &WindowConfig::height), field("resizable", &WindowConfig::resizable),
        field("url_type", &WindowConfig::url_type),
        field("always_on_top", &WindowConfig::always_on_top),
        field("disabled_web_shortcuts", &WindowConfig::disabled_web_shortcuts),
        field("activation_shortcut", &WindowConfig::activation_shortcut));
}

// Serves both PlatformSpecific<std::string> and PlatformSpecific<bool>. The values of all three
// systems are kept whatever the build's platform; for_this_system picks one later.
template <class T>
static Status read_value(json::Reader& reader, PlatformSpecific<T>& values) {
    using json::field;
    return json::read_record(reader, values, "struct PlatformSpecific",
                             field("macos", &PlatformSpecific<T>::macos),
                             field("linux", &PlatformSpecific<T>::linux),
                             field("windows", &PlatformSpecific<T>::windows));
}

static Status read_value(json::Reader& reader, VornConfig& config) {
    using json::field;
    return json::read_record(reader, config, "struct VornConfig",
                             field("windows", &VornConfig::windows),
                             field("user_agent", &VornConfig::user_agent),
                             field("system_tray", &VornConfig::system_tray));
}

Result<VornConfig> read_vorn_config(std::string_view document) {
    return json::read_document<VornConfig>(document);
}

std::string to_compact_json(const WindowConfig& entry) {
    std::string out = "{";
    // The text starts as "{", size 1, so the first key adds no comma. After {"url":"a" the size is
    // 10, so hide_title_bar gets one in front. The value helpers below all go through here, which
    // keeps the commas right.
    const auto key = [&](std::string_view name) {
        if (out.size() > 1) out += ',';
        json::append_json_string(out, name);
        out += ':';
    };
    const auto text = [&](std::string_view name, std::string_view value) {
        key(name);
        json::append_json_string(out, value);
    };
    const auto boolean = [&](std::string_view name, bool value) {
        key(name);
        out += value ? "true" : "false";
    };
    const auto number = [&](std::string_view name, double value) {
        key(name);
        json::append_json_number(out, value);
    };
    // Listed by hand in the order of the struct: a member added to WindowConfig but not here is
    // left out of the text without a compile error.
    text("url", entry.url);
    boolean("hide_title_bar", entry.hide_title_bar);
    boolean("fullscreen", entry.fullscreen);
    number("width", entry.width);
    number("height", entry.height);
    boolean("resizable", entry.resizable);
    text("url_type", entry.url_type);
    boolean("always_on_top", entry.always_on_top);
    boolean("disabled_web_shortcuts", entry.disabled_web_shortcuts);
    text("activation_shortcut", entry.activation_shortcut);
    out += '}';
    return out;
}

}  // namespace halvik
