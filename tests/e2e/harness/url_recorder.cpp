/*
 * Makes a shell script the test account's default handler for a few URL schemes and reads back the
 * file to which it appends each URL. The constructor writes a chain: mimeapps.list names the
 * desktop entry, and its Exec line names the script. All of it must be in place before the
 * application opens a link.
 */
#include "harness/url_recorder.h"

#include <fstream>
#include <stdexcept>

#include "harness/documents.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesktopId = "halvik-test-url-recorder.desktop";
constexpr std::string_view kSchemes[] = {"http", "https", "mailto", "tel"};

}  // namespace

UrlRecorder::UrlRecorder(const TempHome& home) : record_(home.root() / "opened-urls.txt") {
    // The URL is an argument to printf, not its format, so "%20" in it is recorded as it stands.
    const fs::path script =
        write_text(home.root(), "record-url",
                   "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);

    std::string mime_types;
    std::string defaults = "[Default Applications]\n";
    for (std::string_view scheme : kSchemes) {
        mime_types += "x-scheme-handler/" + std::string(scheme) + ";";
        defaults +=
            "x-scheme-handler/" + std::string(scheme) + "=" + std::string(kDesktopId) + "\n";
    }
    const fs::path applications = home.data_home() / "applications";
    fs::create_directories(applications);
    write_text(applications, kDesktopId,
               "[Desktop Entry]\nType=Application\nName=Halvik test URL recorder\nExec=" +
                   script.string() + " %u\nMimeType=" + mime_types + "\nNoDisplay=true\n");
    // TempHome leaves this directory out for XdgMissing and FreshHome; a recorder creates it and
    // so ends that state.
    fs::create_directories(home.config_dir());
    write_text(home.config_dir(), "mimeapps.list", defaults);
}

std::vector<std::string> UrlRecorder::opened() const {
    std::vector<std::string> urls;
    // Until the first URL is recorded the file does not exist, the stream fails to open and the
    // result is empty.
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) urls.push_back(line);
    }
    return urls;
}

std::vector<std::string> UrlRecorder::wait_for(std::size_t count,
                                               std::chrono::milliseconds timeout) const {
    poll_until(timeout, [&] { return opened().size() >= count; });
    return opened();
}

}  // namespace halvik::e2e
