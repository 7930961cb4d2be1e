// Whether a text can be sent as a User-Agent header. WebKitGTK takes a user agent only when it is
// RFC 9110's `product *( RWS ( product / comment ) )` and otherwise keeps its own without a word
// to the page, so the same grammar decides here, before a value is stored or used: products are
// tokens with an optional "/version", comments are in parentheses (nested, "\" escaping), and
// everything is on one line. Control characters (line breaks above all, which would start
// another header) are refused even where the grammar would let a tab through.
#pragma once

#include <string_view>

#include "util/result.h"

namespace halvik {

// Failure text: what is wrong and at which character (counted from 1), without the value itself,
// which may hold line breaks.
Status check_user_agent(std::string_view user_agent);

}  // namespace halvik
