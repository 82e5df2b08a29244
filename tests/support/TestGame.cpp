// A stand-in game for the games tests: an X window titled "Lexiwand Test Game" (or argv[2]) that
// draws frames every 16 ms and appends every key press and release it receives to the log file
// argv[1] ("press <keysym>", "release <keysym>"), flushed at once.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* log = std::fopen(argv[1], "a");
    Display* display = XOpenDisplay(nullptr);
    if (!log || !display) return 1;
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 400, 300, 1,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, argc > 2 ? argv[2] : "Lexiwand Test Game");
    XClassHint hint{const_cast<char*>("testgame"), const_cast<char*>(argc > 3 ? argv[3] : "TestGame")};
    XSetClassHint(display, window, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);
    GC gc = XCreateGC(display, window, 0, nullptr);
    unsigned long frames = 0;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                const char* name = XKeysymToString(sym);
                std::fprintf(log, "%s %s\n", event.type == KeyPress ? "press" : "release", name ? name : "?");
                std::fflush(log);
            }
        }
        XFillRectangle(display, window, gc, int(frames % 380), 10, 20, 20);
        XFlush(display);
        ++frames;
        pollfd waiting{ConnectionNumber(display), POLLIN, 0};
        poll(&waiting, 1, 16);
    }
}
