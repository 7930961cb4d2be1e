#include "util/text/ui_language.h"

#include <string_view>

#include "util/text/utf8.h"

namespace halvik {

bool wants_chinese(const GetEnv& getenv) {
    const char* lang = getenv("LANG");
    if (lang == nullptr) return false;
    const std::string_view value(lang);
    return is_valid_utf8(value) && value.starts_with("zh");
}

}  // namespace halvik
