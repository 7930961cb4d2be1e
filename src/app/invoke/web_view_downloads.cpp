#include "app/invoke/web_view_downloads.h"

#include <unistd.h>

#include "app/invoke/downloads.h"
#include "util/download_messages.h"
#include "util/download_target.h"
#include "util/downloads_dir.h"

namespace halvik {

namespace {

// The server's name when it gives a usable one; otherwise a plain "download".
std::string name_for(const std::string& suggested) {
    auto name = safe_file_name(suggested);
    return name ? std::move(name).value() : std::string("download");
}

}  // namespace

shell::DownloadHandler web_view_download_handler() {
    shell::DownloadHandler handler;
    handler.started = [](const shell::Window& window, const std::string& started_by) {
        show_toast(window, get_download_message(kDownloadStarted), started_by);
    };
    handler.destination = [](const shell::Window&,
                             std::string suggested_name) -> Result<std::string> {
        const auto directory = downloads_dir();
        if (!directory) return fail("the Downloads directory cannot be determined or created");
        auto file = create_unique_file(*directory, name_for(suggested_name));
        if (!file) return fail(file.error());
        // Kept empty as a reservation; the web view writes the body over it.
        const std::string path = file->path();
        if (Status kept = file->commit(); !kept) return fail(kept.error());
        return path;
    };
    handler.finished = [](const shell::Window& window, const std::string& path,
                          const Status& outcome, const std::string& started_by) {
        if (!outcome && !path.empty()) ::unlink(path.c_str());
        show_toast(window, get_download_message(outcome ? kDownloadSucceeded : kDownloadFailed),
                   started_by);
    };
    // A drive-by download: nothing was written, and the page that was on screen hears why.
    handler.refused = [](const shell::Window& window, const std::string& started_by) {
        show_toast(window, get_download_message(kDownloadFailed), started_by);
    };
    return handler;
}

}  // namespace halvik
