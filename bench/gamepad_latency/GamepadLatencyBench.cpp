// Time from a virtual pad's press to the hotkey service's GamepadHotkeyPressed, through the real
// SDL thread, watcher and service, and the pad thread's CPU while a pad sits connected and idle.
// Presses land at random moments of the poll cycle. The keyboard figure comes from
// bench/hotkey_latency, run in the same session when an X display is there:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/gamepad_latency [presses] [idle seconds]
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Input/IInputThread.h"
#include "Core/Input/VirtualPad.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

using namespace Lexiwand;
using Clock = std::chrono::steady_clock;

namespace {

struct NoInputThread : Core::Input::IInputThread {
    void ConfigureKeyboardHotkey(int32_t, int32_t) override {}
    void ConfigureMouseHotkey(int32_t, std::optional<Core::Input::Hotkeys::MouseButton>) override {}
    void SetOverlayKeys(std::vector<Core::Input::Hotkeys::OverlayKey>) override {}
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Nanoseconds on the CPU of this process's thread named `name` (from schedstat).
std::optional<uint64_t> ThreadCpuNs(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return std::nullopt;
    std::optional<uint64_t> found;
    while (dirent* entry = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(dir + "/comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name) continue;
        std::ifstream schedstat(dir + "/schedstat");
        uint64_t ns = 0;
        if (schedstat >> ns) found = ns;
    }
    closedir(tasks);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
    Platform::ManualClock thinning;  // moved on by hand, so the 400 ms between lookups costs no time
    auto& pads = Core::Input::Gamepad::SdlGamepadThread::Shared();
    if (!pads.IsAvailable()) {
        std::fprintf(stderr, "gamepad_latency: SDL's game controller support did not start\n");
        return 1;
    }
    Core::Input::HotkeyService service(settings, thinning, [] { return std::make_unique<NoInputThread>(); },
                                       [&] { return std::make_unique<Core::Input::Gamepad::GamepadWatcher>(pads); });

    std::optional<Testing::VirtualPad> pad;
    try {
        pad.emplace(Testing::VirtualPad::Controller());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gamepad_latency: %s\n", error.what());
        return 1;
    }

    std::mutex mutex;
    std::condition_variable seen;
    std::optional<Clock::time_point> at;
    auto subscription = service.GamepadHotkeyPressed().Subscribe([&](const auto&) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex);
        if (!at) at = now;
        seen.notify_all();
    });
    settings.SetLookupGamepadHotkey(QStringLiteral("A"));
    service.StartGamepadHotkey();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pad is opened

    // A press is seen on the next 16 ms pass (the polled figure); with a wake right after it, the
    // figure is the pipeline's own cost: SDL update, watcher, service (what an event-driven source
    // would give).
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 20000);
    const auto measure = [&](bool wake, std::vector<double>& into) {
        for (int i = 0; i < presses; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            {
                std::lock_guard lock(mutex);
                at.reset();
            }
            const Clock::time_point sent = Clock::now();
            pad->Button(SDL_CONTROLLER_BUTTON_A, true);
            if (wake) pads.Wake();
            std::unique_lock lock(mutex);
            if (seen.wait_for(lock, std::chrono::seconds(2), [&] { return at.has_value(); }))
                into.push_back(std::chrono::duration<double, std::micro>(*at - sent).count());
            lock.unlock();
            pad->Button(SDL_CONTROLLER_BUTTON_A, false);
            if (wake) pads.Wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the release is seen
            thinning.Advance(std::chrono::milliseconds(500));
        }
    };
    std::vector<double> latencyUs, wokenUs;
    measure(false, latencyUs);
    measure(true, wokenUs);
    if (latencyUs.empty() || wokenUs.empty()) {
        std::fprintf(stderr, "gamepad_latency: no press was seen\n");
        return 1;
    }

    // Idle: the pad stays connected, the combination is watched, nobody presses anything.
    const auto cpuBefore = ThreadCpuNs("Lexiwand.Pad");
    const Clock::time_point idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const auto cpuAfter = ThreadCpuNs("Lexiwand.Pad");
    const double wallNs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - idleStart).count());

    std::printf("gamepad presses      %d (seen: polled %zu, woken %zu)\n", presses, latencyUs.size(), wokenUs.size());
    std::printf("pad press -> GamepadHotkeyPressed, 16 ms polls   median %7.1f us   p99 %7.1f us\n",
                Percentile(latencyUs, 0.5), Percentile(latencyUs, 0.99));
    std::printf("pad press -> GamepadHotkeyPressed, woken pass    median %7.1f us   p99 %7.1f us\n",
                Percentile(wokenUs, 0.5), Percentile(wokenUs, 0.99));
    if (cpuBefore && cpuAfter)
        std::printf("pad thread, idle with a pad connected: %.3f %% of one core over %d s\n",
                    100.0 * double(*cpuAfter - *cpuBefore) / wallNs, idleSeconds);
    service.Dispose();
    pad.reset();

    // The keyboard figure of the same session, for comparison.
    const QString keyboard = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hotkey_latency"));
    if (qEnvironmentVariableIsSet("DISPLAY") && QFileInfo::exists(keyboard)) {
        QProcess process;
        process.start(keyboard, {QString::number(presses)});
        process.waitForFinished(600000);
        std::printf("--- keyboard (bench/hotkey_latency) ---\n%s", process.readAllStandardOutput().constData());
    } else {
        std::printf("keyboard figure: run under an X server with bench/hotkey_latency built\n");
    }
    return 0;
}
