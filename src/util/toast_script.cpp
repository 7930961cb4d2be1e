/*
 * Appends the message as an escaped JSON literal between the call's fixed opening and closing.
 */
#include "util/toast_script.h"

#include "util/json_writer.h"

namespace halvik {

std::string toast_script(std::string_view message) {
    std::string script = "vornToast(";
    json::append_json_string(script, message);
    script += ");";
    return script;
}

}  // namespace halvik
