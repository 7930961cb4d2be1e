// A page's title as the window's name: any bytes give UTF-8 with no control character and no
// bidirectional embedding, override or isolate, no space at either end or beside another, and
// cleaning it again changes nothing.
#include <cstddef>
#include <string>

#include "fuzz_check.h"
#include "util/text/utf8.h"
#include "util/text/window_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string title = halvik::window_title(halvik::fuzz::as_text(data, size));
    FUZZ_CHECK(halvik::is_valid_utf8(title));
    for (const char c : title) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    for (std::size_t i = 0; i + 1 < title.size(); ++i) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(title[at]); };
        FUZZ_CHECK(!(byte(i) == 0xC2 && byte(i + 1) <= 0x9F));  // C1 controls
        if (i + 2 < title.size() && byte(i) == 0xE2) {
            FUZZ_CHECK(!(byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE));
            FUZZ_CHECK(!(byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9));
        }
    }
    FUZZ_CHECK(!title.starts_with(' ') && !title.ends_with(' '));
    FUZZ_CHECK(title.find("  ") == std::string::npos);
    FUZZ_CHECK(halvik::window_title(title) == title);
    return 0;
}
