#include "shell/gtk4/key_grab.h"

#include <glib-unix.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
// Xlib's macro for its status type would rename the result type of this file's functions.
#undef Status

#include <array>
#include <utility>

#include "glib/callbacks.h"

namespace halvik::shell {

namespace {

// Caps Lock and Num Lock change no combination: each grab is made under every mix of the two.
constexpr unsigned kNumLock = Mod2Mask;
constexpr std::array<unsigned, 4> kLockMixes = {0, LockMask, kNumLock, LockMask | kNumLock};

unsigned modifier_mask(const Accelerator& accelerator) {
    return (accelerator.shift ? ShiftMask : 0u) | (accelerator.control ? ControlMask : 0u) |
           (accelerator.alt ? Mod1Mask : 0u) | (accelerator.super ? Mod4Mask : 0u);
}

// Set while a grab's answer is awaited: Xlib reports a refused grab through its process-wide
// error handler, which is swapped in for that moment only (GTK's own is put back).
bool grab_refused = false;

int note_refusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grab_refused = true;
    return 0;
}

}  // namespace

struct X11KeyGrab::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

struct X11KeyGrab::Grab {
    int keycode = 0;
    unsigned modifiers = 0;
    std::function<void()> pressed;
};

X11KeyGrab::X11KeyGrab(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

Result<std::unique_ptr<X11KeyGrab>> X11KeyGrab::open(const std::string& display_name) {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(display_name.c_str());
    if (connection->display == nullptr) return fail("cannot open X display " + display_name);
    std::unique_ptr<X11KeyGrab> grab(new X11KeyGrab(std::move(connection)));
    // A held key repeats as releases and presses; without the repeat's releases it is one press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(grab->connection_->display, True, &supported);
    grab->watch_ = g_unix_fd_add(
        ConnectionNumber(grab->connection_->display), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<X11KeyGrab*>(data)->dispatch();
            return G_SOURCE_CONTINUE;
        },
        grab.get());
    return grab;
}

X11KeyGrab::~X11KeyGrab() {
    if (watch_ != 0) g_source_remove(watch_);
    Display* display = connection_->display;
    const Window root = DefaultRootWindow(display);
    for (const auto& grab : grabs_)
        for (const unsigned locks : kLockMixes)
            XUngrabKey(display, grab->keycode, grab->modifiers | locks, root);
    XSync(display, False);
}

Status X11KeyGrab::grab(const Accelerator& accelerator, std::function<void()> pressed) {
    Display* display = connection_->display;
    const KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
    const KeyCode keycode = keysym != NoSymbol ? XKeysymToKeycode(display, keysym) : 0;
    if (keycode == 0) return fail("the keyboard has no key " + accelerator.keysym);
    const unsigned modifiers = modifier_mask(accelerator);
    const Window root = DefaultRootWindow(display);

    XSync(display, False);
    grab_refused = false;
    XErrorHandler previous = XSetErrorHandler(note_refusal);
    for (const unsigned locks : kLockMixes)
        XGrabKey(display, keycode, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (grab_refused) {
        // The mixes that were granted go too: the combination is another client's.
        for (const unsigned locks : kLockMixes)
            XUngrabKey(display, keycode, modifiers | locks, root);
        XSync(display, False);
        return fail("another application holds it");
    }
    grabs_.push_back(std::make_unique<Grab>(Grab{keycode, modifiers, std::move(pressed)}));
    // XSync may have queued events the socket no longer signals.
    dispatch();
    return {};
}

void X11KeyGrab::dispatch() {
    Display* display = connection_->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        const unsigned modifiers =
            event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        for (const auto& grab : grabs_) {
            if (grab->keycode != static_cast<int>(event.xkey.keycode) ||
                grab->modifiers != modifiers)
                continue;
            // After this event's handling, as GTK's own key handlers run.
            post_to_loop(grab->pressed);
        }
    }
}

}  // namespace halvik::shell
