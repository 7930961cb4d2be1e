/*
 * Finds a name for a site in the texts the site supplies. names_of_page scans the HTML head and
 * facts_of_manifest reads the JSON manifest, both giving raw strings that may be empty.
 * choose_site_name puts these in order of preference, shortens the title with
 * title_without_tagline, and passes each through usable_name until one survives. The helpers above
 * them work on bytes and compare ASCII letters only, leaving other characters as they are.
 */
#include "pack/site_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pack/html_text.h"
#include "util/text/json_reader.h"
#include "util/text/utf8.h"
#include "util/text/window_title.h"

namespace halvik::pack {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Upper case is missing because the caller passes text already in lower case. "/" is missing too,
// so an end tag reads as an empty name.
bool is_tag_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// White space of any kind as one space, none at either end.
std::string single_spaced(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // substr shortens itself at the end of the text, so looking two bytes ahead from the last
        // one is allowed.
        const bool space = is_html_space(text[i]) || text.substr(i, 2) == kNoBreakSpace;
        if (!space) {
            out += text[i];
            continue;
        }
        if (text[i] != ' ' && !is_html_space(text[i])) ++i;  // the second byte of U+00A0
        // Adding a space only after a non-space drops leading ones and folds runs: "  A \t B "
        // gives "A B".
        if (!out.empty() && out.back() != ' ') out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Letters and digits in lower case, for comparing a part of a title with a domain's label;
// bytes outside ASCII are kept as they are.
std::string comparable(std::string_view text) {
    // "My-Shop 24" becomes "myshop24", so spacing and punctuation do not keep a title from
    // matching a domain label. A text of punctuation alone becomes empty.
    std::string out;
    for (const char c : ascii_lowercase(text)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            static_cast<unsigned char>(c) >= 0x80)
            out += c;
    }
    return out;
}

// Cuts at whichever separator comes first from `start`, so "A | B - C" gives "A", "B" and "C".
// Parts left empty by cleaning are not listed, and a blank title gives no parts at all.
std::vector<std::string> title_parts(std::string_view title) {
    static constexpr std::array<std::string_view, 7> kSeparators{
        " | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " \xC2\xB7 ", " \xE2\x80\xA2 ", ": "};
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        std::size_t length = 0;
        for (const std::string_view separator : kSeparators) {
            const std::size_t at = title.find(separator, start);
            if (at < found) {
                found = at;
                length = separator.size();
            }
        }
        std::string part = single_spaced(title.substr(start, found - start));
        if (!part.empty()) parts.push_back(std::move(part));
        if (found == std::string_view::npos) break;
        start = found + length;
    }
    return parts;
}

// The text of the element whose start tag ends at `pos`, up to its end tag `closing` (in lower
// case, as "</title"); `pos` moves past that end tag.
std::string_view element_text(std::string_view html, std::string_view lowered,
                              std::string_view closing, std::size_t& pos) {
    // Positions found in `lowered` are used to cut `html`, so the two must match byte for byte in
    // length. Without an end tag the text runs to the end and `pos` stops there, which ends the
    // caller's scan.
    const std::size_t end = lowered.find(closing, pos);
    const std::size_t stop = end == std::string_view::npos ? html.size() : end;
    const std::string_view text = html.substr(pos, stop - pos);
    pos = stop == html.size() ? stop : stop + closing.size();
    return text;
}

}  // namespace

// A single pass from "<" to "<" with no tree built, ending at the body tag. Each turn moves `pos`
// forward, at least past the "<" it found, so malformed markup cannot stall it.
PageNames names_of_page(std::string_view html) {
    PageNames names;
    const std::string lowered = ascii_lowercase(html);
    std::size_t pos = 0;
    while ((pos = lowered.find('<', pos)) != std::string::npos) {
        if (lowered.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = lowered.find("-->", pos + 4);
            // An unclosed comment swallows the rest of the page; names found before it are kept.
            if (end == std::string::npos) break;
            pos = end + 3;
            continue;
        }
        std::size_t name_end = pos + 1;
        while (name_end < lowered.size() && is_tag_name_char(lowered[name_end])) ++name_end;
        const std::string_view tag = std::string_view(lowered).substr(pos + 1, name_end - pos - 1);
        if (tag == "body") break;
        pos = name_end;
        // An svg may hold a title element of its own and a script may hold markup in strings;
        // skipping to the end tag keeps both from being taken for the page's.
        if (tag == "script" || tag == "style" || tag == "template" || tag == "svg") {
            // Their text is no part of the page's head, whatever it looks like.
            const std::string closing = "</" + std::string(tag);
            (void)element_text(html, lowered, closing, pos);
        } else if (tag == "meta") {
            // Read from `html` rather than `lowered`, so that `content` keeps its letter case.
            const HtmlAttributes attributes = read_html_attributes(html, pos);
            const std::string name = ascii_lowercase(html_attribute(attributes, "name"));
            const std::string property = ascii_lowercase(html_attribute(attributes, "property"));
            const std::string content = html_attribute(attributes, "content");
            // Testing for empty means the first tag with some content wins; an earlier one with
            // empty content does not block it.
            if (name == "application-name" && names.application_name.empty()) {
                names.application_name = content;
            } else if ((property == "og:site_name" || name == "og:site_name") &&
                       names.site_name.empty()) {
                names.site_name = content;
            }
        } else if (tag == "title") {
            (void)read_html_attributes(html, pos);
            const std::string_view text = element_text(html, lowered, "</title", pos);
            if (names.title.empty()) names.title = decode_character_references(text);
        }
    }
    return names;
}

ManifestFacts facts_of_manifest(std::string_view json_text) {
    if (json_text.starts_with(kByteOrderMark)) json_text.remove_prefix(kByteOrderMark.size());
    ManifestFacts facts;
    json::Reader reader(json_text);
    // A value of another type is skipped and the field stays empty, so a number for "name" does
    // not cost the rest of the manifest.
    const auto read_text = [&](std::string& out) -> Status {
        if (reader.peek_value() != '"') return reader.skip_value();
        return reader.read_string(out);
    };
    const Status read = reader.read_object(
        "a web app manifest",
        [&](std::string_view key) -> Status {
            if (key == "short_name") return read_text(facts.short_name);
            if (key == "name") return read_text(facts.name);
            if (key != "categories" || reader.peek_value() != '[') return reader.skip_value();
            return reader.read_array("a list of categories", [&]() -> Status {
                std::string category;
                if (Status read = read_text(category); !read) return read;
                // Entries that are not strings leave `category` empty and are dropped with the
                // empty ones: ["news", 3, ""] gives only "news".
                if (!category.empty()) facts.categories.push_back(std::move(category));
                return {};
            });
        },
        [] { return Status{}; });
    // A read that fails partway gives empty facts, not the fields filled before the error.
    if (!read) return {};
    return facts;
}

// Only the whole word counts: "App" is generic, "App Store" is not.
bool is_generic_label(std::string_view word) {
    static constexpr std::string_view kGeneric[] = {"www",    "web",  "app",  "apps", "m",
                                                    "mobile", "mail", "beta", "home"};
    const std::string lowered = ascii_lowercase(word);
    return std::find(std::begin(kGeneric), std::end(kGeneric), lowered) != std::end(kGeneric);
}

std::string title_without_tagline(std::string_view title, std::string_view domain_label) {
    const std::vector<std::string> parts = title_parts(title);
    if (parts.empty()) return {};
    const std::string label = comparable(domain_label);
    // Every text starts with an empty label, so without this test the second loop would return the
    // first part, even a generic one.
    if (!label.empty()) {
        for (const std::string& part : parts) {
            if (comparable(part) == label) return part;
        }
        // For "Home | Bluebird Books" and the label "bluebird" no part is equal, but
        // "bluebirdbooks" starts with it, so "Bluebird Books" is returned.
        for (const std::string& part : parts) {
            if (comparable(part).starts_with(label)) return part;
        }
    }
    for (const std::string& part : parts) {
        if (!is_generic_label(part)) return part;
    }
    // Reached when all parts are generic, as in "Home | App"; usable_name then refuses the result.
    return parts.front();
}

std::optional<std::string> usable_name(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    // White space is folded before window_title drops control characters, so a line break between
    // two words leaves a space instead of joining them.
    std::string name = window_title(single_spaced(text));
    std::replace(name.begin(), name.end(), '/', '-');
    if (name.size() > kLongestName) {
        // Adds up whole characters only: after 254 ASCII bytes a two-byte character would make
        // 256, so the cut falls at 254.
        std::size_t keep = 0;
        for (std::string_view rest = name; !rest.empty();) {
            const std::size_t length = utf8_sequence_length(rest);
            if (keep + length > kLongestName) break;
            keep += length;
            rest.remove_prefix(length);
        }
        name.resize(keep);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    // Tested last, because the cleaning and the cut above decide what is left.
    if (name.empty() || name == "." || name == ".." || is_generic_label(name)) return std::nullopt;
    return name;
}

std::string_view describe(NameSource source) {
    switch (source) {
        case NameSource::Option:
            return "--name";
        case NameSource::ManifestShortName:
            return "the web app manifest's short_name";
        case NameSource::ManifestName:
            return "the web app manifest's name";
        case NameSource::ApplicationName:
            return "the page's application-name";
        case NameSource::SiteName:
            return "the page's og:site_name";
        case NameSource::Title:
            return "the page's title";
        case NameSource::Domain:
            return "the domain name";
        case NameSource::Address:
            return "the address";
    }
    return "";
}

ChosenName choose_site_name(const ManifestFacts& manifest, const PageNames& page,
                            std::string_view domain_label, ChosenName fallback) {
    // The order of this array is the order of preference.
    const std::pair<std::string, NameSource> candidates[] = {
        {manifest.short_name, NameSource::ManifestShortName},
        {manifest.name, NameSource::ManifestName},
        {page.application_name, NameSource::ApplicationName},
        {page.site_name, NameSource::SiteName},
        {title_without_tagline(page.title, domain_label), NameSource::Title},
    };
    for (const auto& [text, source] : candidates) {
        if (auto name = usable_name(text)) return {std::move(*name), source};
    }
    // Returned as the caller gave it, without passing through usable_name.
    return fallback;
}

}  // namespace halvik::pack
