/*
 * Turns the <link> elements of a page and the icon entries of a web app manifest into lists of
 * absolute addresses, best first. icons_of_page and icons_of_manifest both pass references through
 * resolve_icon_url, collect Candidates in document order, and leave ranking and removal of
 * duplicates to largest_first. Nothing is fetched here, and entries that cannot be used are left
 * out without an error.
 */
#include "pack/icon_links.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "pack/html_text.h"
#include "util/text/json_reader.h"

namespace halvik::pack {

namespace {

bool is_space(char c) {
    return is_html_space(c);
}

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> found;
    std::string token;
    for (const char c : text) {
        if (is_space(c)) {
            if (!token.empty()) found.push_back(std::move(token));
            // A moved-from string has unspecified contents, so it is cleared before the next token
            // starts.
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) found.push_back(std::move(token));
    // Lower case lets "512X512" and rel="Icon" match the plain comparisons made by the callers.
    for (std::string& each : found) each = ascii_lowercase(each);
    return found;
}

// A size of 0 stands for "any" or no readable size, and so ranks behind the sized icons of its
// group.
struct Candidate {
    std::string url;
    int size = 0;
    bool fallback = false;  // only usable as a last resort (monochrome)
};

std::vector<std::string> largest_first(std::vector<Candidate> candidates) {
    // The fallback flag outranks size: a 512 pixel monochrome icon comes after a 48 pixel ordinary
    // one. The sort is stable, so equal candidates keep the order in which the site listed them.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.fallback != b.fallback) return !a.fallback;
        return a.size > b.size;
    });
    std::vector<std::string> urls;
    for (auto& candidate : candidates) {
        // Since the list is already sorted, the copy of a repeated address that survives is its
        // best-ranked one.
        if (std::find(urls.begin(), urls.end(), candidate.url) == urls.end()) {
            urls.push_back(std::move(candidate.url));
        }
    }
    return urls;
}

std::string origin_of(const Url& base) {
    return base.scheme + "://" + base.host.value_or("") +
           (base.port ? ":" + std::to_string(*base.port) : "");
}

}  // namespace

IconSchemes icon_schemes_for(const Url& site) {
    return site.scheme == "http" ? IconSchemes::HttpAndHttps : IconSchemes::HttpsOnly;
}

std::optional<std::string> resolve_icon_url(const Url& base, std::string_view reference,
                                            IconSchemes schemes) {
    std::string trimmed(reference);
    while (!trimmed.empty() && is_space(trimmed.back())) trimmed.pop_back();
    const std::size_t start = trimmed.find_first_not_of(" \t\n\r\f");
    if (start == std::string::npos) return std::nullopt;
    trimmed.erase(0, start);

    std::string absolute;
    // A reference that parses by itself is already absolute; the branches below complete the rest
    // from `base`. The "//" test must come before the "/" test, which would match it too.
    if (parse_url(trimmed)) {
        absolute = trimmed;
    } else if (trimmed.starts_with("//")) {
        absolute = base.scheme + ":" + trimmed;
    } else if (trimmed.starts_with('/')) {
        absolute = origin_of(base) + trimmed;
    } else {
        // Keeps the path up to its last "/": with a base path of "/a/b.html", "i.png" becomes
        // "/a/i.png". A path without a slash makes rfind return npos, npos + 1 wraps to 0, and the
        // empty directory is replaced by "/".
        const std::string directory = base.path.substr(0, base.path.rfind('/') + 1);
        absolute = origin_of(base) + (directory.empty() ? "/" : directory) + trimmed;
    }
    // The scheme is checked on the finished address, whichever branch built it, so a relative
    // reference on an http base is refused as well under HttpsOnly.
    auto url = parse_url(absolute);
    if (!url) return std::nullopt;
    const bool allowed =
        url->scheme == "https" || (url->scheme == "http" && schemes == IconSchemes::HttpAndHttps);
    if (!allowed) return std::nullopt;
    return url->href();
}

int largest_size(std::string_view sizes) {
    int largest = 0;
    for (const std::string& size : tokens(sizes)) {
        const std::size_t x = size.find('x');
        if (x == std::string::npos) continue;
        int width = 0;
        // Only the number before the "x" is read, so "512x256" counts as 512. It must reach right
        // up to the "x": "12ax12" is ignored, and a negative number loses to the starting 0.
        const auto [end, error] = std::from_chars(size.data(), size.data() + x, width);
        if (error == std::errc() && end == size.data() + x) largest = std::max(largest, width);
    }
    return largest;
}

PageIcons icons_of_page(std::string_view html, const Url& page, IconSchemes schemes) {
    PageIcons found;
    std::vector<Candidate> touch;
    std::vector<Candidate> icons;
    // Tags are searched for in this copy but attributes are read from `html` at the same offset,
    // so addresses keep their case.
    const std::string lowered = ascii_lowercase(html);
    for (std::size_t pos = lowered.find("<link"); pos != std::string::npos;
         pos = lowered.find("<link", pos)) {
        pos += 5;
        if (pos < html.size() && !is_space(html[pos]) && html[pos] != '/' && html[pos] != '>') {
            continue;  // <linkage> or another element that starts alike
        }
        // Runs before the entry can be rejected, because it also moves `pos` past the tag for the
        // next search.
        const HtmlAttributes attributes = read_html_attributes(html, pos);
        const auto url = resolve_icon_url(page, html_attribute(attributes, "href"), schemes);
        if (!url) continue;
        const int size = largest_size(html_attribute(attributes, "sizes"));
        // In "shortcut icon" the first word is passed over and the second matches. The break after
        // a match puts a link in at most one list, even when its rel holds several known words.
        for (const std::string& rel : tokens(html_attribute(attributes, "rel"))) {
            if (rel == "manifest") {
                // The first manifest link with a usable address wins; one that did not resolve
                // never gets here and does not block a later one.
                if (!found.manifest) found.manifest = *url;
            } else if (rel == "apple-touch-icon" || rel == "apple-touch-icon-precomposed") {
                touch.push_back({*url, size});
            } else if (rel == "icon") {
                icons.push_back({*url, size});
            } else {
                continue;
            }
            break;
        }
    }
    found.touch_icons = largest_first(std::move(touch));
    found.icons = largest_first(std::move(icons));
    return found;
}

std::vector<std::string> icons_of_manifest(std::string_view json_text, const Url& manifest,
                                           IconSchemes schemes) {
    std::vector<Candidate> candidates;
    json::Reader reader(json_text);
    const auto read_icon = [&]() -> Status {
        // Every path through this callback has to consume the whole value, or the array reader
        // would go on from the wrong place. That is why a non-object is skipped instead of
        // ignored.
        if (reader.peek_value() != '{') return reader.skip_value();
        std::string src;
        std::string sizes;
        std::string purpose;
        Status read = reader.read_object(
            "an icon",
            [&](std::string_view key) -> Status {
                std::string* target = key == "src"       ? &src
                                      : key == "sizes"   ? &sizes
                                      : key == "purpose" ? &purpose
                                                         : nullptr;
                // A value that is not a string is skipped and its target stays empty; an icon
                // without `src` then fails to resolve and is dropped.
                if (target == nullptr || reader.peek_value() != '"') return reader.skip_value();
                return reader.read_string(*target);
            },
            [] { return Status{}; });
        if (!read) return read;
        if (auto url = resolve_icon_url(manifest, src, schemes)) {
            const auto purposes = tokens(purpose);
            // "monochrome maskable" is still an ordinary icon, and so is one with no purpose; the
            // emptiness test is needed because all_of is true for an empty list.
            const bool monochrome_only =
                !purposes.empty() && std::all_of(purposes.begin(), purposes.end(),
                                                 [](const auto& p) { return p == "monochrome"; });
            candidates.push_back({*url, largest_size(sizes), monochrome_only});
        }
        return {};
    };
    const Status read = reader.read_object(
        "a web app manifest",
        [&](std::string_view key) -> Status {
            if (key != "icons" || reader.peek_value() != '[') return reader.skip_value();
            return reader.read_array("a list of icons", read_icon);
        },
        [] { return Status{}; });
    // A syntax error anywhere in the manifest also discards the icons collected before it.
    if (!read) return {};
    return largest_first(std::move(candidates));
}

}  // namespace halvik::pack
