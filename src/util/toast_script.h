// The page script that shows one notice through the page's vornToast.
#pragma once

#include <string>
#include <string_view>

namespace halvik {

// vornToast("<message>"); with the message as a JSON string literal, so a quote, backslash or
// line break in it cannot end the literal early. For the download notices, which hold none of
// those, this is the message between plain double quotes.
std::string toast_script(std::string_view message);

}  // namespace halvik
