// A stand-in for the desktop's browser, mail and telephone programs. Installed in a temporary
// account as the default handler of http, https, mailto and tel (a .desktop file under
// XDG_DATA_HOME and mimeapps.list under XDG_CONFIG_HOME), it appends every address it is
// started with to a file, so opening externally runs through GIO's real lookup and launch.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/temp_home.h"

namespace halvik::e2e {

class UrlRecorder {
  public:
    // Installs into `home`; the application must be started afterwards (GIO reads these once).
    explicit UrlRecorder(const TempHome& home);

    // The addresses received so far, in the order the handler ran.
    std::vector<std::string> opened() const;
    // Waits until at least `count` addresses have been received and returns all of them.
    std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    std::filesystem::path record_;
};

}  // namespace halvik::e2e
