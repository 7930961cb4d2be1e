#include "pack/icon_links.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "util/json_reader.h"

namespace halvik::pack {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string out;
    for (const char c : text) out += ascii_lower(c);
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> found;
    std::string token;
    for (const char c : text) {
        if (is_space(c)) {
            if (!token.empty()) found.push_back(std::move(token));
            token.clear();
        } else {
            token += ascii_lower(c);
        }
    }
    if (!token.empty()) found.push_back(std::move(token));
    return found;
}

// The character references an href commonly carries.
std::string decode_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'},   {"&quot;", '"'}, {"&#39;", '\''},
        {"&apos;", '\''}, {"&lt;", '<'},   {"&gt;", '>'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The attributes of the tag whose name ends at `pos`, up to its ">"; `pos` moves past it.
Attributes read_attributes(std::string_view html, std::size_t& pos) {
    Attributes attributes;
    while (pos < html.size()) {
        while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
        if (pos >= html.size() || html[pos] == '>') {
            ++pos;
            break;
        }
        const std::size_t name_start = pos;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
               html[pos] != '/') {
            ++pos;
        }
        std::string name = lower(html.substr(name_start, pos - name_start));
        while (pos < html.size() && is_space(html[pos])) ++pos;
        std::string value;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            while (pos < html.size() && is_space(html[pos])) ++pos;
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                const char quote = html[pos++];
                const std::size_t end = html.find(quote, pos);
                const std::size_t stop = end == std::string_view::npos ? html.size() : end;
                value = decode_entities(html.substr(pos, stop - pos));
                pos = stop + 1;
            } else {
                const std::size_t value_start = pos;
                while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
                value = decode_entities(html.substr(value_start, pos - value_start));
            }
        }
        if (!name.empty()) attributes.emplace_back(std::move(name), std::move(value));
    }
    return attributes;
}

std::string attribute(const Attributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return {};
}

struct Candidate {
    std::string url;
    int size = 0;
    bool fallback = false;  // only usable as a last resort (monochrome)
};

std::vector<std::string> largest_first(std::vector<Candidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.fallback != b.fallback) return !a.fallback;
        return a.size > b.size;
    });
    std::vector<std::string> urls;
    for (auto& candidate : candidates) {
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
    if (parse_url(trimmed)) {
        absolute = trimmed;
    } else if (trimmed.starts_with("//")) {
        absolute = base.scheme + ":" + trimmed;
    } else if (trimmed.starts_with('/')) {
        absolute = origin_of(base) + trimmed;
    } else {
        const std::string directory = base.path.substr(0, base.path.rfind('/') + 1);
        absolute = origin_of(base) + (directory.empty() ? "/" : directory) + trimmed;
    }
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
        const auto [end, error] = std::from_chars(size.data(), size.data() + x, width);
        if (error == std::errc() && end == size.data() + x) largest = std::max(largest, width);
    }
    return largest;
}

PageIcons icons_of_page(std::string_view html, const Url& page, IconSchemes schemes) {
    PageIcons found;
    std::vector<Candidate> touch;
    std::vector<Candidate> icons;
    const std::string lowered = lower(html);
    for (std::size_t pos = lowered.find("<link"); pos != std::string::npos;
         pos = lowered.find("<link", pos)) {
        pos += 5;
        if (pos < html.size() && !is_space(html[pos]) && html[pos] != '/' && html[pos] != '>') {
            continue;  // <linkage> or another element that starts alike
        }
        const Attributes attributes = read_attributes(html, pos);
        const auto url = resolve_icon_url(page, attribute(attributes, "href"), schemes);
        if (!url) continue;
        const int size = largest_size(attribute(attributes, "sizes"));
        for (const std::string& rel : tokens(attribute(attributes, "rel"))) {
            if (rel == "manifest") {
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
                if (target == nullptr || reader.peek_value() != '"') return reader.skip_value();
                return reader.read_string(*target);
            },
            [] { return Status{}; });
        if (!read) return read;
        if (auto url = resolve_icon_url(manifest, src, schemes)) {
            const auto purposes = tokens(purpose);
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
    if (!read) return {};
    return largest_first(std::move(candidates));
}

}  // namespace halvik::pack
