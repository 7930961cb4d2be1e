#include "app/invoke/web_view_downloads.h"

#include <unistd.h>

#include <optional>

#include "app/invoke/downloads.h"
#include "util/files/download_target.h"
#include "util/files/downloads_dir.h"
#include "util/text/download_messages.h"
#include "util/text/percent_encoding.h"
#include "util/text/utf8.h"

namespace halvik {

namespace {

// What the web view names a download after its address: the path percent-decoded, read as
// UTF-8 with U+FFFD for what is not, and its last component ("x%2Fy" gives "y").
std::string web_view_name_for(std::string_view segment) {
    const std::string decoded = replace_invalid_utf8(percent_decode_lenient(segment));
    return decoded.substr(decoded.rfind('/') + 1);
}

// The server's name when it gives a usable one; otherwise a plain "download". A name the web
// view made from the address follows the rule of the page's downloads instead: bytes that are
// not UTF-8 keep their escapes, and a "%2F" is refused rather than taken for a directory. A name
// the page gave its anchor is kept as it is.
std::string name_for(const std::string& suggested, const std::optional<std::string>& named_after) {
    const auto segment = named_after ? last_path_segment(*named_after) : std::nullopt;
    const bool from_address =
        segment && !segment->empty() && suggested == web_view_name_for(*segment);
    auto name =
        from_address ? safe_file_name_for_url(*segment, *named_after) : safe_file_name(suggested);
    return name ? std::move(name).value() : std::string("download");
}

}  // namespace

shell::DownloadHandler web_view_download_handler() {
    shell::DownloadHandler handler;
    handler.started = [](const shell::Window& window, const std::string& started_by) {
        show_toast(window, get_download_message(kDownloadStarted), started_by);
    };
    handler.destination = [](const shell::Window&, const std::string& suggested_name,
                             const std::optional<std::string>& named_after) -> Result<std::string> {
        const auto directory = downloads_dir();
        if (!directory) return fail("the Downloads directory cannot be determined or created");
        auto file = create_unique_file(*directory, name_for(suggested_name, named_after));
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
