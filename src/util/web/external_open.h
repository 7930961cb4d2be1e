// Which addresses a page may hand to the desktop's default handler.
#pragma once

#include <string_view>

namespace halvik {

// Web, mail and telephone addresses only: anything else (file:, javascript:, custom handlers
// that could start programs) is refused.
bool may_open_externally(std::string_view url);

}  // namespace halvik
