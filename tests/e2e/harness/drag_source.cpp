/*
 * Starts the drag script as a helper process and reads its progress from the lines it prints. A
 * "ready" line carries the window id, and later lines tell what happened to each drag. Wait for
 * the window before dragging, since its id is known only from then on.
 */
#include "harness/drag_source.h"

#include "harness/desktop_tools.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTool = "drag_source.py";
constexpr const char* kTitle = "files to drag";

}  // namespace

DragSource::DragSource(std::vector<std::string> argv, const std::filesystem::path& log_prefix)
    : source_(std::move(argv), log_prefix) {}

DragSource DragSource::offering_files(const std::vector<std::filesystem::path>& files,
                                      const std::filesystem::path& log_prefix) {
    // The script takes the kind of content, then the window title, then the content itself: one
    // argument per file, or a single text.
    std::vector<std::string> arguments{"files", kTitle};
    for (const auto& file : files) arguments.push_back(file.string());
    return DragSource(python_tool(kTool, arguments), log_prefix);
}

DragSource DragSource::offering_text(const std::string& text,
                                     const std::filesystem::path& log_prefix) {
    return DragSource(python_tool(kTool, {"text", kTitle, text}), log_prefix);
}

std::optional<WindowId> DragSource::wait_for_window(std::chrono::milliseconds timeout) const {
    const auto line = source_.wait_for_line(
        [](std::string_view line) { return line.starts_with("ready "); }, timeout);
    if (!line) return std::nullopt;
    // Drops the six characters of "ready ", so "ready 2097166" gives "2097166".
    return line->substr(6);
}

bool DragSource::wait_for_drag_end(std::chrono::milliseconds timeout) const {
    return source_.wait_for_line([](std::string_view line) { return line == "end"; }, timeout)
        .has_value();
}

std::vector<std::string> DragSource::events() const {
    auto lines = source_.lines();
    // The ready line reports the window and not a drag, so a source nobody has dragged from has no
    // events.
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("ready "); });
    return lines;
}

std::string describe_drags(const std::vector<std::string>& events) {
    std::string text = "[";
    for (const auto& event : events) text += (text.size() > 1 ? ", " : "") + event;
    return text + "]";
}

}  // namespace halvik::e2e
