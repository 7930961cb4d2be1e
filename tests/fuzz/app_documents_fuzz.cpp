// The two documents halvik-test-app reads from files: the application document and the shell
// settings. Whatever the bytes, each reader either gives a record or a fault placed at a line and
// column; a window entry read from the document survives the compact form pages receive.
#include <string>
#include <string_view>

#include "app/config/shell_settings.h"
#include "app/config/vorn_config.h"
#include "fuzz_check.h"

namespace {

bool names_a_position(const std::string& fault) {
    const auto at = fault.rfind(" at line ");
    if (at == std::string::npos) return false;
    const auto column = fault.find(" column ", at);
    return column != std::string::npos && column + 8 < fault.size();
}

void check_window_entries_survive_compact_form(const halvik::VornConfig& config) {
    for (const auto& entry : config.windows) {
        const std::string document = R"({"windows":[)" + halvik::to_compact_json(entry) +
                                     R"(],"user_agent":{"macos":"","linux":"","windows":""},)"
                                     R"("system_tray":{"macos":true,"linux":true,"windows":true}})";
        const auto reread = halvik::read_vorn_config(document);
        FUZZ_CHECK(reread.ok());
        FUZZ_CHECK(reread->windows.size() == 1);
        FUZZ_CHECK(reread->windows.front() == entry);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document = halvik::fuzz::as_text(data, size);

    const auto config = halvik::read_vorn_config(document);
    if (config)
        check_window_entries_survive_compact_form(*config);
    else
        FUZZ_CHECK(names_a_position(config.error()));

    const auto settings = halvik::read_shell_settings(document);
    if (!settings) FUZZ_CHECK(names_a_position(settings.error()));
    return 0;
}
