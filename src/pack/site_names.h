// The name people know a site by, from what the site says of itself: its web app manifest's
// short_name and name, then its page's application-name, og:site_name and title. Every text here
// is the site's own, so each is cleaned and bounded before it can name an application.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik::pack {

// What check_name allows: a name is also the application's folder name.
inline constexpr std::size_t kLongestName = 255;

// The names a page gives itself before its body: the first of each.
struct PageNames {
    std::string application_name;  // <meta name="application-name" content>
    std::string site_name;         // <meta property="og:site_name" content>
    std::string title;             // the text of <title>
};
PageNames names_of_page(std::string_view html);

// What the packer reads of a web app manifest besides its icons. A text that is not a manifest
// gives nothing.
struct ManifestFacts {
    std::string short_name;
    std::string name;
    std::vector<std::string> categories;
};
ManifestFacts facts_of_manifest(std::string_view json);

// Words that name a kind of host, not a site: "web", "app", "www", "mail", "m", "beta"...
// (ASCII letters in any case).
bool is_generic_label(std::string_view word);

// `title` without its tagline, as people shorten it: split at " | ", " - ", " – ", " — ", " · ",
// " • " and ": ", the part that is the site's domain label (`domain_label`, as "slack"; letters
// and digits compared, case aside), else the part that starts with it, else the first part.
// "Slack is your productivity platform | Slack" gives "Slack", "Excalidraw — Collaborative
// whiteboarding" "Excalidraw". Generic words ("Home") are passed over for the first part.
std::string title_without_tagline(std::string_view title, std::string_view domain_label);

// `text` fit to name an application: white space of any kind as single spaces, control
// characters and bidirectional embeddings, overrides and isolates dropped (as window_title does),
// "/" as "-", cut to kLongestName bytes at a character. Nothing when what is left is empty, "."
// or "..", a generic word, or held bytes that were not UTF-8.
std::optional<std::string> usable_name(std::string_view text);

enum class NameSource {
    Option,  // --name
    ManifestShortName,
    ManifestName,
    ApplicationName,
    SiteName,
    Title,
    Domain,   // the registrable domain's label
    Address,  // a host that has no domain: an IP address, or one label
};

// Where a name came from, for "name: Slack (from ...)": "the web app manifest's short_name".
std::string_view describe(NameSource source);

struct ChosenName {
    std::string name;
    NameSource source = NameSource::Domain;
    bool operator==(const ChosenName&) const = default;
};

// The first usable of the manifest's short_name and name, the page's application-name,
// og:site_name and title (without its tagline); else `fallback`.
ChosenName choose_site_name(const ManifestFacts& manifest, const PageNames& page,
                            std::string_view domain_label, ChosenName fallback);

}  // namespace halvik::pack
