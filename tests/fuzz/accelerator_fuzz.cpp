// The activation shortcut of the application document ("CmdOrControl+Shift+A"). Any text parses
// to one key with modifiers or is refused with a text that quotes it; letter case never matters.
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/desktop/accelerator.h"

namespace {

std::string with_ascii_case(std::string_view text, bool upper) {
    std::string out(text);
    for (auto& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_keysym_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = halvik::fuzz::as_text(data, size);
    const auto accelerator = halvik::parse_accelerator(text);
    if (!accelerator) {
        FUZZ_CHECK(
            accelerator.error().starts_with("invalid accelerator \"" + std::string(text) + "\": "));
    } else {
        // keybinder reads the GTK form: the key must be a plain keysym name after the modifiers.
        FUZZ_CHECK(!accelerator->keysym.empty());
        for (const char c : accelerator->keysym) FUZZ_CHECK(is_keysym_char(c));
        FUZZ_CHECK(halvik::gtk_accelerator_name(*accelerator).ends_with(accelerator->keysym));
    }

    for (const bool upper : {false, true}) {
        const auto recased = halvik::parse_accelerator(with_ascii_case(text, upper));
        FUZZ_CHECK(recased.ok() == accelerator.ok());
        if (accelerator) FUZZ_CHECK(*recased == *accelerator);
    }
    return 0;
}
