#pragma once

namespace Lexiwand::App {

// Start-up and ordered exit of the desktop program.
class Program {
public:
    static int Main(int argc, char** argv);
};

}  // namespace Lexiwand::App
