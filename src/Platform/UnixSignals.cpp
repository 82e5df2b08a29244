/*
 * Moves signal handling out of signal context: the handler writes one byte to a pipe, and a
 * notifier on the read end wakes the Qt event loop, which runs the callback.
 */
#include "Platform/UnixSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Lexiwand::Platform {

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] auto written = ::write(g_pipe[1], &byte, 1);
}
}  // namespace

void UnixSignals::QuitOnTermination(std::function<void()> onTermination) {
    if (g_pipe[0] >= 0) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [onTermination = std::move(onTermination)] {
        char buffer[16];
        // Reads until the non-blocking pipe is empty, so signals that piled up give one callback.
        // A blocking read end would hang here.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        if (onTermination) onTermination();
        else QCoreApplication::exit(0);
    });
    // Handlers go in last, once the pipe they write to exists.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace Lexiwand::Platform
