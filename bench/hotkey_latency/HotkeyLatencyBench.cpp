// Time from an XTest key press to the input thread's KeyboardHotkeyPressed, against a bare Xlib
// client that grabs one key on the root and waits in poll() - measured in the same run, presses
// interleaved. Run under a private X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/hotkey_latency [presses]
#include "Core/Input/InputThread.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// The moment a press was seen, handed from the receiving thread to the injecting one.
class Arrival {
public:
    // Forgets whatever came before: a press reported twice (grab and raw event) must not leave its
    // second report to the next press.
    void Arm() {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_at.reset();
    }
    void Mark() {
        std::lock_guard lock(m_mutex);
        if (!m_armed || m_at) return;  // the first report of a press counts
        m_at = Clock::now();
        m_changed.notify_all();
    }
    std::optional<Clock::time_point> Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(2), [&] { return m_at.has_value(); });
        m_armed = false;
        return std::exchange(m_at, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_at;
    bool m_armed = false;
};

// The peer: one passive grab and a poll loop, nothing else.
class BareGrabClient {
public:
    BareGrabClient(KeySym symbol, Arrival& arrival) : m_arrival(arrival) {
        m_display = XOpenDisplay(nullptr);
        m_code = XKeysymToKeycode(m_display, symbol);
        XGrabKey(m_display, m_code, 0, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        m_wake = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    ~BareGrabClient() {
        m_quit = true;
        const uint64_t one = 1;
        if (write(m_wake, &one, sizeof one) < 0) {}
        m_thread.join();
        close(m_wake);
        XCloseDisplay(m_display);
    }

private:
    void Run() {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_quit) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == KeyPress && event.xkey.keycode == m_code) m_arrival.Mark();
            }
            poll(fds, 2, -1);
        }
    }

    Arrival& m_arrival;
    Display* m_display;
    KeyCode m_code;
    int m_wake;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 1000;
    Display* injector = XOpenDisplay(nullptr);
    if (!injector) {
        std::fprintf(stderr, "hotkey_latency: no X display\n");
        return 1;
    }
    Arrival ours, peer;
    Lexiwand::Core::Input::InputThread thread([](const QString&, const QString&) {});
    auto subscription = thread.KeyboardHotkeyPressed().Subscribe([&](const auto&) { ours.Mark(); });
    thread.ConfigureKeyboardHotkey(0, 0x78);  // F9
    thread.WaitForApplied(std::chrono::seconds(5));
    BareGrabClient bare(XK_F10, peer);

    const auto measure = [&](KeySym symbol, Arrival& arrival, std::vector<double>& into) {
        const KeyCode code = XKeysymToKeycode(injector, symbol);
        arrival.Arm();
        const Clock::time_point sent = Clock::now();
        XTestFakeKeyEvent(injector, code, True, CurrentTime);
        XFlush(injector);
        const auto seen = arrival.Wait();
        XTestFakeKeyEvent(injector, code, False, CurrentTime);
        XSync(injector, False);
        if (seen) into.push_back(std::chrono::duration<double, std::micro>(*seen - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the press's late reports land
    };
    std::vector<double> oursUs, peerUs;
    for (int i = 0; i < presses; ++i) {
        measure(XK_F9, ours, oursUs);
        measure(XK_F10, peer, peerUs);
    }
    thread.Dispose();
    XCloseDisplay(injector);
    if (oursUs.empty() || peerUs.empty()) {
        std::fprintf(stderr, "hotkey_latency: presses were not seen (ours %zu, peer %zu)\n", oursUs.size(), peerUs.size());
        return 1;
    }
    const double oursMedian = Percentile(oursUs, 0.5), peerMedian = Percentile(peerUs, 0.5);
    const double oursP99 = Percentile(oursUs, 0.99), peerP99 = Percentile(peerUs, 0.99);
    std::printf("presses              %d (seen: ours %zu, bare grab %zu)\n", presses, oursUs.size(), peerUs.size());
    std::printf("input thread         median %7.1f us   p99 %7.1f us\n", oursMedian, oursP99);
    std::printf("bare XGrabKey client median %7.1f us   p99 %7.1f us\n", peerMedian, peerP99);
    std::printf("ratio                median %5.2fx      p99 %5.2fx\n", oursMedian / peerMedian, oursP99 / peerP99);
    return 0;
}
