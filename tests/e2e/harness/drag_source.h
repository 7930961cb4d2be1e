// Another program to drag things out of (tests/e2e/tools/drag_source.py, under Debian's python3):
// a window in the top-left corner of the screen whose whole area is a drag source offering
// either files, as a file manager offers them (text/uri-list), or plain text.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/helper_process.h"
#include "harness/x_window.h"

namespace halvik::e2e {

class DragSource {
  public:
    static DragSource offering_files(const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path& log_prefix);
    static DragSource offering_text(const std::string& text,
                                    const std::filesystem::path& log_prefix);

    // The source's window once it is on screen.
    std::optional<WindowId> wait_for_window(std::chrono::milliseconds timeout) const;
    // Waits until a drag out of it has ended (dropped somewhere or given up).
    bool wait_for_drag_end(std::chrono::milliseconds timeout) const;
    // What happened to the drags so far: "begin", "data TARGET", "failed RESULT", "end".
    std::vector<std::string> events() const;

  private:
    DragSource(std::vector<std::string> argv, const std::filesystem::path& log_prefix);

    HelperProcess source_;
};

std::string describe_drags(const std::vector<std::string>& events);

}  // namespace halvik::e2e
