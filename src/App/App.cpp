/*
 * Drives the program from start to end on Qt's event loop. Launch builds the shared services in a
 * fixed order, then leaves the tray icon, the hotkeys and later activations to call back in.
 * Requests for a window pass through one gate that picks onboarding or the main window, and both
 * are held by QPointer, so a closed and deleted window reads as null and is built again on the
 * next request. Lookups hop to the UI thread through the dispatcher. Once an exit has begun, a
 * shared flag turns away further window and exit requests until the user declines or the event
 * loop ends.
 */
#include "App/App.h"

#include "App/AppServices.h"
#include "App/AppTrayIcon.h"
#include "App/ExitSequence.h"
#include "Components/ProUsageButton.h"
#include "Core/MainWindow.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/System/AppSecurityHelper.h"
#include "Helpers/System/GlobalCursorHelper.h"
#include "Helpers/TempFileCleaner.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Onboarding/Windows/TrayTipWindow.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Event.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"
#include "Platform/WriteFailureNotice.h"
#include "Utils/CrashReporting/ExceptionTypeName.h"
#include "Utils/CrashReporting/SentryInitializer.h"
#include "Utils/ErrorReporting/ErrorReporter.h"
#include "Platform/LookupTrace.h"
#include "Utils/Gateway/Client/UpdateService.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <exception>
#include <utility>

namespace Lexiwand::App {

using Core::Input::Hotkeys::HotkeyEventArgs;
using Core::Settings::SettingsController;
using Utils::ErrorReporting::ErrorReporter;

namespace {
// Set first thing in the constructor and cleared in the destructor, so Current() returns null
// outside the object's lifetime.
App* g_app = nullptr;

[[noreturn]] void OnTerminate() {
    std::exception_ptr error = std::current_exception();
    if (!error) error = std::make_exception_ptr(Platform::InvalidOperation(QStringLiteral("Unknown unmanaged exception")));
    ErrorReporter::ReportFatal(error, QStringLiteral("AppDomain"));
}

QString LocalText(const char* key) {
    return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
}

// Short type name and message of a failure, for the window-error dialog.
std::pair<QString, QString> Describe(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to look inside an exception_ptr. Something thrown that does not
        // derive from std::exception falls through to the generic name with an empty message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {Utils::CrashReporting::ShortTypeName(e), Platform::MessageOf(e)};
    } catch (...) {
    }
    return {QStringLiteral("Exception"), QString()};
}

// A window that could not be made: reported, and the user told why.
void ReportWindowFailure(const std::exception_ptr& error, const QString& mechanism) {
    const auto [typeName, message] = Describe(error);
    ErrorReporter::ReportAndShow(error, mechanism, LocalText("WindowError_Title"),
                                 Platform::Format(LocalText("WindowError_Message"), typeName, message));
}
}  // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    g_app = this;
    try {
        Helpers::System::AppSecurityHelper::ApplyAntiInjectionMitigations();
        std::set_terminate(OnTerminate);
        setApplicationName(QStringLiteral("Lexiwand"));
        // The program lives in the tray: closing the main window must not end it.
        setQuitOnLastWindowClosed(false);
    } catch (...) {
        ErrorReporter::ReportFatal(std::current_exception(), QStringLiteral("App..ctor"));
    }
}

App::~App() {
    g_app = nullptr;
}

App* App::Current() {
    return g_app;
}

// Qt does not support exceptions passing through its event loop, so each delivery is wrapped here
// and a throwing handler costs only its own event.
bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReporter::Capture(std::current_exception(), QStringLiteral("UI.UnhandledException"), false);
        return false;
    }
}

// The order matters: the dispatcher comes first because MakeLookup drops lookups without it, and
// the hotkeys start only after the overlay window and settings exist. The long-lived services come
// last, after the first window has been requested.
void App::OnLaunched(int activationKind) {
    try {
        Platform::AppHandles::InitializeDispatcher();
        Utils::CrashReporting::SentryInitializer::SetPackageIdentity();
        // A fatal error must never leave the busy cursor behind.
        ErrorReporter::SetCursorRestorer([] { Helpers::System::GlobalCursorHelper::ForceRestore(); });
        Helpers::PackageHelper::LocalFolderPath();
        Helpers::PackageHelper::TemporaryFolderPath();
        // Before any window: the main window's update check and usage meter ask for the gateway.
        AppServices::RegisterGateway();
        AppServices::CreateOverlayWindow();
        SettingsController::Instance();
        AppServices::InstallUiInputHooks();
        CreateTrayIcon();
        InitializeAppWindow(activationKind);
        AppServices::StartHotkeys([](const HotkeyEventArgs& hotkey) { MakeLookup(hotkey); });
        Platform::LookupTrace::Stamp("listening");
        InitServices();
        // Reached only when each step above returned without throwing, so Launched() stays false
        // while the launch is still running.
        m_launched = true;
    } catch (...) {
        ErrorReporter::ReportFatal(std::current_exception(), QStringLiteral("OnLaunched"));
    }
}

void App::CreateTrayIcon() {
    auto open = [this] { OpenFromTray(); };
    // The tray's lookup takes the same route as a hotkey, with a made-up event that names the tray
    // icon as its source and carries zeros for the numbers.
    auto recognize = [] { MakeLookup(HotkeyEventArgs(QStringLiteral("TrayIcon"), QStringLiteral("TrayIcon"), 0, 0)); };
    auto exit = [this] { ExitApp(); };
    m_trayIcon = std::make_unique<AppTrayIcon>(open, recognize, exit, SettingsController::Instance());
    Platform::WriteFailureNotice::SetNotifier([this](const QString& message) {
        // The notifier outlives the icon: the exit resets m_trayIcon while later steps may still
        // report a failed write, hence the check.
        if (m_trayIcon) m_trayIcon->ShowWarning(message);
    });
}

void App::OpenFromTray() {
    const bool translator = SettingsController::Instance().LexiwandMode() ==
                            static_cast<int>(Core::Settings::AppMode::ScreenTranslator);
    CreateOrActivateMainWindow(translator ? Core::MainPage::Settings : Core::MainPage::SavedWords);
}

void App::InitializeAppWindow(int activationKind) {
    // A launch at logon stays in the tray.
    if (activationKind == kStartupTaskActivation) return;
    CreateOrActivateMainWindow();
}

void App::InitServices() {
    AppServices::CreateLongLivedServices();
    Helpers::TempFileCleaner::SweepInBackground();
}

void App::CreateOrActivateMainWindow(std::optional<Core::MainPage> page) {
    if (!SettingsController::Instance().SkipOnboarding()) {
        ShowOnboarding(page);
        return;
    }
    OpenMainWindow(page);
}

void App::ShowOnboarding(std::optional<Core::MainPage> page) {
    if (m_exiting) return;
    // Only a given page replaces the stored one. If the tray asks for SavedWords and a redirected
    // activation then arrives without a page, SavedWords is still what opens after onboarding.
    if (page) m_pageAfterOnboarding = page;
    try {
        if (!m_onboarding) {
            m_onboarding = AppServices::CreateOnboardingWindow();
            // Closing deletes the window, which clears the QPointer, so the next request builds a
            // fresh one instead of showing a finished one.
            m_onboarding->setAttribute(Qt::WA_DeleteOnClose);
            m_onboarding->setWindowIcon(QIcon(AppTrayIcon::IconPath()));
            m_onboarding->SetFinishHandler([this](bool openSettings) { OnOnboardingFinished(openSettings); });
        }
        m_onboarding->show();
        m_onboarding->raise();
        m_onboarding->activateWindow();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Deleting null is harmless when creation itself threw. If a later step threw, the
        // half-prepared window goes, and the next request starts over.
        delete m_onboarding.data();
        m_onboarding = nullptr;
        ReportWindowFailure(error, QStringLiteral("OnboardingWindow.CreateFailed"));
    }
}

void App::OnOnboardingFinished(bool openSettings) {
    // Takes the page and clears the member in one step, so a later onboarding cannot reuse an old
    // request.
    const std::optional<Core::MainPage> page = std::exchange(m_pageAfterOnboarding, std::nullopt);
    if (openSettings) {
        // Goes straight to OpenMainWindow, past the SkipOnboarding check that could lead back to
        // onboarding.
        OpenMainWindow(page.value_or(Core::MainPage::Settings));
        return;
    }
    QSystemTrayIcon* icon = m_trayIcon ? m_trayIcon->Icon() : nullptr;
    (new Onboarding::Windows::TrayTipWindow(icon ? icon->geometry() : QRect()))->show();
    if (page) OpenMainWindow(page);
}

void App::ConnectUpdateCheck(Core::MainWindow* window) {
    using Utils::Gateway::UpdateService;
    auto& updates = UpdateService::Instance();
    // Shows the status known so far, since the subscription below reports only later changes.
    window->SetUpdateButtonVisibility(static_cast<int>(updates.Status()));
    window->OnUpdateClicked = [] {
        Platform::FireAndForget(UpdateService::Instance().OpenDownloadAsync(), QStringLiteral("MainWindow.UpdateButton_Click"));
    };
    // The service publishes on the UI thread; the subscription ends with the window.
    auto subscription = std::make_shared<Platform::Event<QString>::Subscription>(
        updates.PropertyChanged.Subscribe([window = QPointer<Core::MainWindow>(window)](const QString& name) {
            if (window && name == QStringLiteral("Status"))
                window->SetUpdateButtonVisibility(static_cast<int>(UpdateService::Instance().Status()));
        }));
    // The handler's copy of the shared pointer keeps the subscription alive after this function
    // returns and drops it when the window is destroyed.
    QObject::connect(window, &QObject::destroyed, [subscription]() mutable { subscription.reset(); });
    // Started after subscribing, so a status change made by this check reaches the button.
    Platform::FireAndForget(updates.CheckAsync(), QStringLiteral("MainWindow.CheckForUpdates"));
}

void App::AddUsageMeter(Core::MainWindow* window) {
    // Without a gateway there is no usage to show; the meter refreshes itself whenever it is shown.
    if (!Utils::Gateway::GatewayAPIService::IsConfigured()) return;
    auto* meter = new Components::ProUsageButton();
    meter->setObjectName(QStringLiteral("UsageMeter"));
    window->SetUsageMeter(meter);
}

void App::OpenMainWindow(std::optional<Core::MainPage> page) {
    if (m_exiting) return;
    try {
        if (!m_mainWindow) {
            m_mainWindow = new Core::MainWindow(nullptr, &AppServices::CreateMainPage);
            // Done only for a newly built window; reactivating an existing one must not subscribe
            // or add a meter twice.
            ConnectUpdateCheck(m_mainWindow);
            AddUsageMeter(m_mainWindow);
        }
        m_mainWindow->ActivateFromCode();
        if (page) {
            // After the window has settled, as a navigation queued behind its activation.
            QPointer<Core::MainWindow> window = m_mainWindow;
            Platform::AppHandles::AppDispatcherQueue()->Post([window, target = *page] {
                if (window) window->NavigateTo(target);
            });
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Removes a window whose setup failed partway, so that the next request does not activate
        // it.
        delete m_mainWindow.data();
        m_mainWindow = nullptr;
        ReportWindowFailure(error, QStringLiteral("MainWindow.CreateFailed"));
    }
}

void App::OnActivationRedirected(int activationKind) {
    if (activationKind == kStartupTaskActivation || m_exiting) return;
    CreateOrActivateMainWindow();
}

void App::MakeLookup(const HotkeyEventArgs& hotkey) {
    Platform::UiDispatcher* dispatcher = Platform::AppHandles::AppDispatcherQueue();
    if (!dispatcher) {
        Platform::CrashReporting::CaptureMessage(QStringLiteral("AppDispatcherQueue is null, lookup failed."),
                                                 Platform::ReportLevel::Error);
        return;
    }
    // The event is captured by value because the caller's reference may be gone when the UI thread
    // runs this.
    dispatcher->Post([hotkey] {
        Platform::LookupTrace::StampOnce("ui");
        Platform::FireAndForget(AppServices::MakeLookupAsync(hotkey), QStringLiteral("Lookup"));
    });
}

Core::MainWindow* App::MainWindow() const {
    return m_mainWindow.data();
}

Onboarding::Windows::OnboardingWindow* App::OnboardingWindow() const {
    return m_onboarding.data();
}

void App::ExitApp(bool askFirst) {
    if (m_exiting) return;
    // Set before queuing, so a second request arriving before the queued call runs is dropped.
    // Windows are refused too while the user is being asked.
    m_exiting = true;
    // Queued: the request may come from inside the tray menu, which the exit deletes.
    QMetaObject::invokeMethod(
        this, [this, askFirst] { Platform::FireAndForget(ExitAppAsync(askFirst), QStringLiteral("ExitApp")); },
        Qt::QueuedConnection);
}

Platform::Task<> App::ExitAppAsync(bool askFirst) {
    if (askFirst && !co_await AppServices::ConfirmExitAsync()) {
        // The user chose to stay: windows may open again and a later exit request starts anew.
        m_exiting = false;
        co_return;
    }
    ExitSequence exit;
    exit.Add(QStringLiteral("TrayIcon"), [this] { m_trayIcon.reset(); });
    exit.Add(QStringLiteral("Cursors"), [] { Helpers::System::GlobalCursorHelper::ForceRestore(); });
    AppServices::AddServiceDisposals(exit);
    exit.Add(QStringLiteral("TempFiles"), [] { Helpers::TempFileCleaner::SweepBeforeExit(); });
    // Added last, so the windows close after the service steps, one of which flushes pending card
    // edits. Either window may already be gone.
    exit.Add(QStringLiteral("Windows"), [this] {
        if (m_onboarding) m_onboarding->close();
        if (m_mainWindow) m_mainWindow->close();
    });
    // The sequence object lives in the coroutine's frame, so it stays valid while its steps are
    // awaited.
    co_await exit.RunAsync();
    // Whatever happened on the way, the exit itself succeeded.
    QCoreApplication::exit(0);
}

}  // namespace Lexiwand::App
