#include "App/Program.h"

#include "App/App.h"
#include "Core/Games/ElevatedFreezeHelper.h"
#include "Helpers/PackageHelper.h"
#include "Lookups/Rendering/WebViewEnvironment.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Platform/Exceptions.h"
#include "Platform/InstanceChannel.h"
#include "Platform/InstanceLock.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/UnixSignals.h"
#include "Utils/CrashReporting/SentryInitializer.h"
#include "Utils/ErrorReporting/ErrorReporter.h"

#include <QDir>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace Lexiwand::App {

using Platform::InstanceChannel;
using Platform::InstanceLock;
using Utils::ErrorReporting::ErrorReporter;

namespace {
constexpr int kRefused = 1;

// Qt aborts when it cannot reach its platform; say what is missing and end cleanly instead.
bool EnsureDisplay() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb")) return true;
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        std::fputs("Lexiwand needs an X11 display, and DISPLAY is not set.\n", stderr);
        return false;
    }
    Display* display = XOpenDisplay(name.constData());
    if (!display) {
        std::fprintf(stderr, "Lexiwand cannot connect to the X11 display %s.\n", name.constData());
        return false;
    }
    XCloseDisplay(display);
    return true;
}
}  // namespace

int Program::Main(int argc, char** argv) {
    // The privileged helper that stops games: no window, no crash reporting, nothing else.
    if (argc == 3 && std::strcmp(argv[1], Core::Games::ElevatedFreezeHelper::kSwitch) == 0)
        return Core::Games::ElevatedFreezeHelper::Run(QString::fromLocal8Bit(argv[2]));
    // Before anything that can fail, so that even a failing start is recorded.
    Utils::CrashReporting::SentryInitializer::Initialize();
    // Opened dictionaries keep their data files open; a large Yomitan one alone holds hundreds.
    Platform::OpenFileLimit::RaiseToHardLimit();
    if (!EnsureDisplay()) return kRefused;
    // Debian's Qt Multimedia ships no GStreamer plugins, so its default backend decodes nothing;
    // the FFmpeg backend plays dictionary sounds from memory.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Article pages: the lexiwand scheme must be known before the application object exists.
    Lookups::Rendering::WebViewEnvironment::PrepareApplication();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    try {
        return RunInstance(argc, argv, ActivationKindOf(arguments));
    } catch (...) {
        ErrorReporter::ReportStartupFailure(std::current_exception());
        return kRefused;
    }
}

int Program::RunInstance(int argc, char** argv, int activationKind) {
    // The application object comes first: even a refused start shows its message in a window.
    App app(argc, argv);
    if (!HasPackageIdentity()) {
        ErrorReporter::ShowNotInstalled();
        return kRefused;
    }
    const QString folder = InstanceLock::InstanceFolder();
    const auto active = InstanceLock::TryAcquire(folder, QString::fromLatin1(InstanceLock::kActiveName));
    if (!active) return HandleExistingInstance(folder, activationKind);
    std::unique_ptr<InstanceLock> elevated;
    if (::geteuid() == 0) elevated = InstanceLock::TryAcquire(folder, QString::fromLatin1(InstanceLock::kElevatedName));

    std::vector<uid_t> peers{InstanceLock::InstanceUser()};
    if (::geteuid() != peers.front()) peers.push_back(::geteuid());
    InstanceChannel channel(folder, peers, [&app](int kind) { app.OnActivationRedirected(kind); });
    channel.Listen();
    Platform::UnixSignals::QuitOnTermination([&app] { app.ExitApp(false); });

    app.OnLaunched(activationKind);
    const int code = QApplication::exec();
    // Word outlines draw their looks on threads of their own: none may still paint while the
    // application object goes away.
    Lookups::Views::CursorRectangleControl::WaitForDrawnLooks();
    if (!app.Launched()) ErrorReporter::ReportStartupFailure();
    return code;
}

int Program::HandleExistingInstance(const QString& folder, int activationKind) {
    if (::geteuid() == 0 && !IsElevatedInstanceRunning(folder)) {
        ErrorReporter::ShowCloseBeforeElevating();
        return kRefused;
    }
    QString failure;
    switch (InstanceChannel::Redirect(folder, activationKind, {}, &failure)) {
    case InstanceChannel::RedirectOutcome::Delivered: return 0;
    case InstanceChannel::RedirectOutcome::NoInstance: ErrorReporter::ShowAlreadyRunning(); return kRefused;
    case InstanceChannel::RedirectOutcome::Failed: break;
    }
    ErrorReporter::Report(std::make_exception_ptr(Platform::InvalidOperation(failure)),
                          QStringLiteral("Activation.RedirectFailed"));
    return 0;
}

bool Program::HasPackageIdentity() {
    return QDir(Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Strings")).exists();
}

bool Program::IsElevatedInstanceRunning(const QString& folder) {
    return InstanceLock::IsHeld(folder, QString::fromLatin1(InstanceLock::kElevatedName));
}

int Program::ActivationKindOf(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--autostart")) ? App::kStartupTaskActivation : App::kLaunchActivation;
}

}  // namespace Lexiwand::App
