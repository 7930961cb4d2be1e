// Reading the few things the packer wants from a site's HTML: tags and their attributes, with
// the character references their values and titles commonly carry. No tree is built; a page
// that is not well formed still gives what it plainly says.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvik::pack {

bool is_html_space(char c);
std::string ascii_lowercase(std::string_view text);

// `text` with its character references replaced: the named ones titles and addresses commonly
// hold (&amp; &lt; &gt; &quot; &apos; &nbsp; &ndash; &mdash; &middot; &bull; &hellip; &#39;) and
// every numeric one (&#8211; &#x2013;) that names a character; anything else stays as written.
std::string decode_character_references(std::string_view text);

using HtmlAttributes = std::vector<std::pair<std::string, std::string>>;

// The attributes of the tag whose name ends at `pos`, up to its ">": names in lower case,
// values decoded. `pos` moves past the ">", or to the end of a tag cut short.
HtmlAttributes read_html_attributes(std::string_view html, std::size_t& pos);

// The value of attribute `name`; empty when the tag has none.
std::string html_attribute(const HtmlAttributes& attributes, std::string_view name);

}  // namespace halvik::pack
