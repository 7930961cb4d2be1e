// Another X client beside the application, for the end-to-end tests:
//
//   halvik-e2e-x-client grab COMBINATION
//       Grabs COMBINATION ("ctrl+shift+a": modifiers ctrl, shift, alt, super, then an X keysym)
//       on the root window, as a second program holding the same global shortcut does. Prints
//       "grabbed" or "refused" (the server said BadAccess: someone holds it already) and, when
//       grabbed, keeps the grab until it is terminated.
//   halvik-e2e-x-client window TITLE
//       Maps a plain top-level window titled TITLE, prints its id in decimal and stays until
//       terminated: another application that can be in front of ours.
//   halvik-e2e-x-client panel TOP LEFT
//       Maps a dock along the top edge that reserves TOP pixels there and LEFT pixels along the
//       left edge (_NET_WM_STRUT_PARTIAL), as a desktop's panels do, prints its id and stays
//       until terminated: the work area is then smaller than the screen.
//   halvik-e2e-x-client tray
//       Owns the system tray selection of the screen (_NET_SYSTEM_TRAY_Sn) as an old-style
//       notification area does, and prints "ready", then "dock WINDOW" for each icon window that
//       asks to be docked and "gone WINDOW" when one of those is destroyed. Refuses ("refused")
//       when another tray holds the selection. Docks nothing: the requests are what it reports.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool refused = false;

int note_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) refused = true;
    return 0;
}

[[noreturn]] void wait_until_terminated(Display* display) {
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

int grab(Display* display, std::string_view combination) {
    unsigned modifiers = 0;
    for (std::size_t plus; (plus = combination.find('+')) != std::string_view::npos;
         combination.remove_prefix(plus + 1)) {
        const std::string_view name = combination.substr(0, plus);
        if (name == "ctrl") modifiers |= ControlMask;
        if (name == "shift") modifiers |= ShiftMask;
        if (name == "alt") modifiers |= Mod1Mask;
        if (name == "super") modifiers |= Mod4Mask;
    }
    const std::string keysym_name(combination);
    const KeySym keysym = XStringToKeysym(keysym_name.c_str());
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
        std::fprintf(stderr, "no key for %s\n", keysym_name.c_str());
        return 2;
    }
    XSetErrorHandler(note_error);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    std::puts(refused ? "refused" : "grabbed");
    std::fflush(stdout);
    if (refused) return 0;
    wait_until_terminated(display);
}

int window(Display* display, const char* title) {
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 400, 300, 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, title);
    const long pid = ::getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapRaised(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    wait_until_terminated(display);
}

int panel(Display* display, long top, long left) {
    const int screen = DefaultScreen(display);
    const long width = DisplayWidth(display, screen);
    const long height = DisplayHeight(display, screen);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                            static_cast<unsigned>(width), static_cast<unsigned>(top > 0 ? top : 1),
                            0, BlackPixel(display, screen), BlackPixel(display, screen));
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the extent of each along its edge.
    const long strut[12] = {left, 0, top, 0, 0, height - 1, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut),
                    12);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XMapRaised(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    wait_until_terminated(display);
}

int tray(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, selection_name.c_str(), False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    constexpr long kRequestDock = 0;
    const Window manager = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, manager, CurrentTime);
    if (XGetSelectionOwner(display, selection) != manager) {
        std::puts("refused");
        return 0;
    }
    // Icons that came up before any tray wait for this announcement.
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom(display, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(selection);
    announce.xclient.data.l[2] = static_cast<long>(manager);
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    // An icon window may be gone before it is watched.
    XSetErrorHandler(note_error);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == kRequestDock) {
            const auto icon = static_cast<Window>(event.xclient.data.l[2]);
            XSelectInput(display, icon, StructureNotifyMask);
            std::printf("dock %lu\n", icon);
        } else if (event.type == DestroyNotify) {
            std::printf("gone %lu\n", event.xdestroywindow.window);
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool is_panel = argc == 4 && std::strcmp(argv[1], "panel") == 0;
    const bool is_tray = argc == 2 && std::strcmp(argv[1], "tray") == 0;
    if (!is_panel && !is_tray &&
        (argc != 3 || (std::strcmp(argv[1], "grab") != 0 && std::strcmp(argv[1], "window") != 0))) {
        std::fprintf(stderr, "usage: %s grab COMBINATION | window TITLE | panel TOP LEFT | tray\n",
                     argv[0]);
        return 2;
    }
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    if (is_panel) return panel(display.get(), std::atol(argv[2]), std::atol(argv[3]));
    if (is_tray) return tray(display.get());
    return std::strcmp(argv[1], "grab") == 0 ? grab(display.get(), argv[2])
                                             : window(display.get(), argv[2]);
}
