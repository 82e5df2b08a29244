// Program entry: X11 threading first, then the application.
#include "App/Program.h"

#include <X11/Xlib.h>

int main(int argc, char** argv) {
    // Several threads (input, capture, Qt) talk to the X server; Xlib must know before any call.
    XInitThreads();
    return Lexiwand::App::Program::Main(argc, argv);
}
