/*
 * Derives a readable application name from a host name. The host is split into labels, the public
 * suffix list tells which of them belong to the site, and the first label that is not generic is
 * decoded from punycode and capitalised. IP addresses bypass all this and stand for themselves.
 */
#include "pack/domain_name.h"

#include <idn2.h>
#include <libpsl.h>

#include <memory>
#include <vector>

#include "pack/site_names.h"

namespace halvik::pack {

namespace {

struct PslFree {
    void operator()(psl_ctx_t* context) const { psl_free(context); }
};
struct Idn2Free {
    void operator()(char* text) const { idn2_free(text); }
};

// Debian's libpsl carries the list it was built with and reads the newer one the publicsuffix
// package keeps up to date, when that is installed.
const psl_ctx_t* suffix_list() {
    // Loaded on first use and kept until exit. The built-in list is not ours to free, and it can
    // be null, which the caller checks.
    static const std::unique_ptr<psl_ctx_t, PslFree> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

// Always returns at least one label, even for an empty host, so callers may use front().
std::vector<std::string> labels_of(const std::string& host) {
    std::vector<std::string> labels;
    std::string label;
    for (const char c : host) {
        if (c == '.') {
            labels.push_back(std::move(label));
            label.clear();
        } else {
            label += c;
        }
    }
    labels.push_back(std::move(label));
    return labels;
}

std::string decoded(const std::string& label) {
    if (!label.starts_with("xn--")) return label;
    char* unicode = nullptr;
    // A label that does not decode is kept in its xn-- form.
    if (idn2_to_unicode_8z8z(label.c_str(), &unicode, 0) != IDN2_OK || unicode == nullptr)
        return label;
    const std::unique_ptr<char, Idn2Free> owned(unicode);
    return owned.get();
}

}  // namespace

// A bracket marks an IPv6 literal; otherwise digits and dots are enough, with no check of ranges
// or part count.
bool is_ip_address(const std::string& host) {
    if (host.starts_with('[')) return true;
    for (const char c : host) {
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    }
    return !host.empty();
}

std::string domain_label(const std::string& host) {
    if (is_ip_address(host)) return {};
    std::string name = host;
    while (!name.empty() && name.back() == '.') name.pop_back();
    const std::vector<std::string> labels = labels_of(name);
    // Its label first, then the labels in front of it; the public suffix names no site.
    std::vector<std::string> candidates;
    const psl_ctx_t* list = suffix_list();
    const char* registrable =
        list != nullptr ? psl_registrable_domain(list, name.c_str()) : nullptr;
    if (registrable != nullptr) {
        // For shop.example.co.uk the registrable domain is example.co.uk: 4 - 3 = 1 label in
        // front, so the candidates are example, then shop.
        const std::size_t in_front = labels.size() - labels_of(registrable).size();
        candidates.push_back(labels[in_front]);
        candidates.insert(candidates.end(), labels.begin(),
                          labels.begin() + static_cast<std::ptrdiff_t>(in_front));
    } else {
        candidates = labels;
    }
    for (const std::string& label : candidates) {
        if (!label.empty() && !is_generic_label(label)) return decoded(label);
    }
    // Every candidate was generic or empty: the first still serves.
    return decoded(candidates.front());
}

std::string name_for_host(const std::string& host) {
    if (is_ip_address(host)) return host;
    std::string name = domain_label(host);
    if (name.empty()) return host;
    // Only an ASCII letter is raised; the first byte of a decoded non-ASCII name stays as it is.
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

}  // namespace halvik::pack
