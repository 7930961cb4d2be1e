#include "pack/domain_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik::pack {
namespace {

// Without the network: the Public Suffix List says which part of a host people know it by.
TEST(DomainName, AHostIsNamedByItsRegistrableDomain) {
    struct Case {
        const char* host;
        const char* label;
        const char* name;
    };
    const std::vector<Case> cases{
        {"web.whatsapp.com", "whatsapp", "Whatsapp"},
        {"app.slack.com", "slack", "Slack"},
        {"mail.google.com", "google", "Google"},
        {"music.youtube.com", "youtube", "Youtube"},
        {"m.facebook.com", "facebook", "Facebook"},
        {"beta.excalidraw.com", "excalidraw", "Excalidraw"},
        {"excalidraw.com", "excalidraw", "Excalidraw"},
        // Suffixes of more than one label.
        {"example.co.uk", "example", "Example"},
        {"www.bbc.co.uk", "bbc", "Bbc"},
        {"app.example.com.au", "example", "Example"},
        // Suffixes under which anyone registers a name of their own.
        {"someone.github.io", "someone", "Someone"},
        {"board.web.app", "board", "Board"},
        // The registrable domain's label is generic: the label in front of it names the site.
        {"notes.web.app", "notes", "Notes"},
        {"chat.app.web.app", "chat", "Chat"},
        // Nothing but generic labels: the domain's own is all there is.
        {"www.app.web.app", "app", "App"},
        // No registrable domain: the first label that is not generic.
        {"localhost", "localhost", "Localhost"},
        {"github.io", "github", "Github"},
        {"intranet.", "intranet", "Intranet"},
        // International names read as people write them.
        {"xn--fa-hia.de", "fa\xC3\x9F", "Fa\xC3\x9F"},
        {"xn--bcher-kva.example",
         "b\xC3\xBC"
         "cher",
         "B\xC3\xBC"
         "cher"},
        // Addresses have no domain.
        {"127.0.0.1", "", "127.0.0.1"},
        {"[::1]", "", "[::1]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(domain_label(c.host), c.label) << c.host;
        EXPECT_EQ(name_for_host(c.host), c.name) << c.host;
    }
}

}  // namespace
}  // namespace halvik::pack
