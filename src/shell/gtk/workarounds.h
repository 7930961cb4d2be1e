// Faults of the toolkit's libraries that the backend works around, each in one place with what it
// is and when it can go. Nothing else in the toolkit's code carries a workaround.
#pragma once

namespace halvik::shell::workarounds {

// keybinder-3.0 0.3.2 (Debian 12): in its default "cooked" mode it grabs "<Control><Shift>a"
// but never reports it. Call after keybinder_init(). Remove when the packaged version reports
// shifted combinations in the default mode: SummonTest's Control+Shift shortcut passes without it
// then.
void report_shifted_shortcuts();

}  // namespace halvik::shell::workarounds
