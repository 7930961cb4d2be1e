// Assembles the application before the event loop starts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/commands.h"
#include "shell/context.h"
#include "shell/service.h"
#include "shell/types.h"
#include "util/result.h"

namespace halvik::shell {

class App;

using SetupCallback = std::function<void(App&)>;
using WindowEventCallback = std::function<void(const Window&, const WindowEvent&)>;
using TrayEventCallback = std::function<void(App&, const TrayEvent&)>;

// What the application does with a download the web view starts by itself. All run on the loop,
// in the order started, destination, finished; a download that no granted page and no user's
// gesture started is only refused. `started_by` is the serialized origin of the document that
// started it, or empty when the web view does not tell.
struct DownloadHandler {
    std::function<void(const Window&, const std::string& started_by)> started;
    // The path of a file created for it (so the name is taken), or why there is none (the
    // download is then cancelled). `named_after` is the response's address when the server gave
    // no name and the suggested one is the web view's own decoding of that address's last path
    // segment.
    std::function<Result<std::string>(const Window&, std::string suggested_name,
                                      std::optional<std::string> named_after)>
        destination;
    // `path` is empty when no destination was given.
    std::function<void(const Window&, const std::string& path, const Status& outcome,
                       const std::string& started_by)>
        finished;
    std::function<void(const Window&, const std::string& started_by)> refused;
};

class Builder {
  public:
    Builder();
    ~Builder();

    Builder& system_tray(TrayDescription tray);
    Builder& on_system_tray_event(TrayEventCallback callback);
    Builder& service(std::unique_ptr<Service> service);
    // The application's own page commands.
    Builder& commands(CommandTable commands);
    Builder& setup(SetupCallback callback);
    Builder& on_window_event(WindowEventCallback callback);
    Builder& on_download(DownloadHandler handler);
    // Another copy of the application was started: it has ended, and this one should come
    // forward.
    Builder& on_reopen(std::function<void(App&)> callback);
    // Where large byte arrays that pages send with their calls are written while they arrive
    // (asked for each one); best where the commands that take them keep them, since a file is
    // then named there rather than copied. Without it they are held in memory.
    Builder& spool_uploads_in(std::function<std::optional<std::string>()> directory);

    // Builds the application (tray, services, then the set-up callback) and runs the event loop.
    // When the loop ends (App::exit) the process ends with the code given there; this returns
    // only when the application could not be built or started.
    Failure run(ShellContext context);

  private:
    std::optional<TrayDescription> tray_;
    TrayEventCallback tray_callback_;
    std::vector<std::unique_ptr<Service>> services_;
    CommandTable commands_;
    SetupCallback setup_;
    WindowEventCallback window_event_callback_;
    DownloadHandler download_handler_;
    std::function<void(App&)> reopen_;
    std::function<std::optional<std::string>()> upload_spool_directory_;
};

}  // namespace halvik::shell
