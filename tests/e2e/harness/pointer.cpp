#include "harness/pointer.h"

#include <string>

namespace halvik::e2e {

CommandResult click_button_at(ScreenPoint at, int button) {
    const int aside_x = at.x > 0 ? at.x - 1 : at.x + 1;
    // No waiting for the first move: the pointer may be beside the spot already.
    return run_command({"xdotool", "mousemove", std::to_string(aside_x), std::to_string(at.y),
                        "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click",
                        std::to_string(button)});
}

}  // namespace halvik::e2e
