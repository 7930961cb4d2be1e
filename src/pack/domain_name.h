// The name a host is known by without asking it anything: the label of its registrable domain
// under the Public Suffix List ("slack" for app.slack.com, "example" for www.example.co.uk),
// never a label that only names a kind of host ("web", "app", "mail"...).
#pragma once

#include <string>

namespace halvik::pack {

// Whether `host` is an IP address (v4, or v6 in brackets), which has no domain.
bool is_ip_address(const std::string& host);

// The registrable domain's label, decoded from IDNA ("faß" for xn--fa-hia.de); for a host that
// has no registrable domain (a public suffix itself, or one label as "localhost") its first label
// that is not generic. A generic label is taken only when the host has no other. Empty for an IP
// address.
std::string domain_label(const std::string& host);

// The domain label with its first letter capitalised ("Slack", "Whatsapp"); an IP address as it
// is.
std::string name_for_host(const std::string& host);

}  // namespace halvik::pack
