# Identity of the packaged application that is not part of either JSON document.
# The bundle identifier names the per-user directory of the window-state file and the
# application's D-Bus / desktop identity.
set(HALVIK_BUNDLE_IDENTIFIER "com.vorn.7248fa")
