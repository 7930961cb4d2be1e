// A page's title as the window's name: what the title bar, the task bar and the window switcher
// show, beside text that is not the page's.
#pragma once

#include <string>
#include <string_view>

namespace halvik {

// `title` fit to show as a window's name. Control characters (C0, DEL, C1: ESC sequences, bells,
// line breaks) are dropped, and so are the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) with their terminators: an override left open reverses what a
// desktop shows after the name, and right-to-left text is laid out right without any of them.
// Marks (U+200E, U+200F, U+061C) stay. A run of spaces (as dropping may bring together) becomes
// one, and none is left at either end. Bytes that are not UTF-8 become U+FFFD. Empty when nothing
// is left.
std::string window_title(std::string_view title);

}  // namespace halvik
