#include "app/invoke/downloads.h"

#include <optional>
#include <string>
#include <utility>

#include "app/invoke/http_fetch.h"
#include "app/window/main_window.h"
#include "util/files/download_target.h"
#include "util/files/downloads_dir.h"
#include "util/text/download_messages.h"
#include "util/text/json_writer.h"
#include "util/web/request_context.h"

namespace halvik {

void show_toast(const shell::Window& window, std::string_view message,
                const std::string& started_by) {
    // As an event rather than an evaluated call: the bridge's isolated world checks the
    // document's origin in the web process, so a page the window has navigated to meanwhile
    // never receives it, whatever it defines as vornToast.
    std::string text;
    json::append_json_string(text, message);
    window.app().emit(window.label(), kNoticeEvent, std::move(text), started_by);
}

namespace {

// Where a download's file will go: the Downloads directory and a safe name in it.
struct Destination {
    std::string directory;
    std::string name;
};

Result<Destination> destination_for(Result<std::string> name) {
    if (!name) return fail(name.error());
    auto directory = downloads_dir();
    if (!directory) return fail("the Downloads directory cannot be determined or created");
    return Destination{std::move(*directory), std::move(name).value()};
}

// Ends a download the way the user sees it: the success or the failure notice.
Status finish(const shell::Window& window, Status outcome, const std::string& started_by) {
    show_toast(window, get_download_message(outcome ? kDownloadSucceeded : kDownloadFailed),
               started_by);
    return outcome;
}

// Opens the file once the server has answered with a body worth keeping; it is named only when
// the body is complete.
class FileSink final : public FetchSink {
  public:
    explicit FileSink(Destination destination) : destination_(std::move(destination)) {}

    Status begin(int /*status_code*/) override {
        auto file = open_pending_file(destination_.directory, destination_.name);
        if (!file) return fail(file.error());
        file_.emplace(std::move(file).value());
        return {};
    }
    Status write(std::string_view chunk) override { return file_->write_all(chunk); }

    Status commit() {
        if (!file_) return fail("the download produced no file");
        auto named = file_->commit();
        return named ? Status() : Status(fail(named.error()));
    }

  private:
    Destination destination_;
    std::optional<PendingFile> file_;  // gone again unless committed
};

// What a download carries of the page that asked for it, as the browser would send it when the
// page's link is followed: the web view's cookies for each address it goes to (a signed-in
// download needs them) and the page's address as Referer. The cookies are never logged.
RequestHeadersFor page_request_headers(shell::App& app, const shell::Window& window) {
    auto page = window.uri();
    return [&app, page = page ? std::move(page).value()
                              : std::string()](const std::string& url) -> Result<RequestHeaders> {
        auto cookie = app.navigation_cookie_header(url, page);
        if (!cookie) return fail(cookie.error());
        return RequestHeaders{std::move(cookie).value(), referrer_for(page, url)};
    };
}

// Saves bytes the page sent. Bytes spooled while they arrived are in an unnamed file already
// (in the Downloads directory, where the shell spools them): it only needs its name.
Status keep_bytes(ByteSource bytes, const Destination& destination) {
    if (bytes.spool) {
        if (Status written = bytes.spool->finish(); !written) return written;
        auto named = bytes.spool->keep_as(destination.directory, destination.name);
        return named ? Status() : Status(fail(named.error()));
    }
    auto file = open_pending_file(destination.directory, destination.name);
    if (!file) return fail(file.error());
    if (Status written = file->write_all(std::span<const std::uint8_t>(bytes.bytes)); !written)
        return written;
    auto named = file->commit();
    return named ? Status() : Status(fail(named.error()));
}

}  // namespace

Status download_file(shell::App& app, const std::string& url, const std::string& filename,
                     const std::string& started_by) {
    const shell::Window window = main_window(app);
    show_toast(window, get_download_message(kDownloadStarted), started_by);
    auto destination = destination_for(safe_file_name_for_url(filename, url));
    if (!destination) return finish(window, fail(destination.error()), started_by);
    FileSink sink(std::move(destination).value());
    Status fetched = fetch_to_sink(url, sink, page_request_headers(app, window));
    if (fetched) fetched = sink.commit();
    return finish(window, std::move(fetched), started_by);
}

Status download_file_by_binary(shell::App& app, const std::string& filename, ByteSource binary,
                               const std::string& started_by) {
    const shell::Window window = main_window(app);
    show_toast(window, get_download_message(kDownloadStarted), started_by);
    auto destination = destination_for(safe_file_name(filename));
    if (!destination) return finish(window, fail(destination.error()), started_by);
    return finish(window, keep_bytes(std::move(binary), *destination), started_by);
}

}  // namespace halvik
