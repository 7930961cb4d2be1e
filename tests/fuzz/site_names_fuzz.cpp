// What the packer reads from a site to name an application: the page's head and the web app
// manifest. Any bytes give names, and a name taken from them can name an application: UTF-8
// without control characters, bidirectional overrides or "/", at most 255 bytes, neither empty
// nor "." or "..".
#include <string>

#include "fuzz_check.h"
#include "pack/site_names.h"
#include "util/text/utf8.h"

namespace {

// U+202A to U+202E and U+2066 to U+2069: embeddings, overrides and isolates.
bool is_bidi_control(std::string_view sequence) {
    if (sequence.size() != 3 || sequence[0] != '\xE2') return false;
    const auto second = static_cast<unsigned char>(sequence[1]);
    const auto third = static_cast<unsigned char>(sequence[2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

void check_name(const std::string& name) {
    FUZZ_CHECK(!name.empty() && name != "." && name != "..");
    FUZZ_CHECK(name.size() <= halvik::pack::kLongestName);
    FUZZ_CHECK(halvik::is_valid_utf8(name));
    for (std::string_view rest = name; !rest.empty();) {
        const std::size_t length = halvik::utf8_sequence_length(rest);
        const auto lead = static_cast<unsigned char>(rest[0]);
        FUZZ_CHECK(lead >= 0x20 && lead != 0x7F && lead != '/');
        FUZZ_CHECK(!(lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0));
        FUZZ_CHECK(!is_bidi_control(rest.substr(0, length)));
        rest.remove_prefix(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvik::pack;
    const std::string_view text = halvik::fuzz::as_text(data, size);
    const PageNames page = names_of_page(text);
    const ManifestFacts manifest = facts_of_manifest(text);
    const ChosenName fallback{"Fallback", NameSource::Domain};
    const ChosenName chosen = choose_site_name(manifest, page, "board", fallback);
    check_name(chosen.name);
    if (auto name = usable_name(text)) check_name(*name);
    if (auto name = usable_name(title_without_tagline(text, text.substr(0, 8)))) check_name(*name);
    return 0;
}
