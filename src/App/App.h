#pragma once
// The application object. Its constructor installs the handlers for failures nobody caught (a
// throwing event handler is recorded and the program goes on; a failure that reaches
// std::terminate is fatal). OnLaunched runs the launch sequence: overlay window, settings, input
// hooks, tray icon, first window, the three lookup hotkeys, the long-lived services. ExitApp
// releases everything in a fixed order and ends the event loop with code 0.
// Everything here runs on the UI thread except MakeLookup, which may be called from any thread.

#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Core/MainPage.h"
#include "Platform/Tasks.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <optional>

namespace Lexiwand::Core {
class MainWindow;
}
namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::App {

class AppTrayIcon;

class App : public QApplication {
public:
    // The activation kind of a launch by the logon start-up entry ("--autostart").
    static constexpr int kStartupTaskActivation = 1020;
    static constexpr int kLaunchActivation = 0;

    App(int& argc, char** argv);
    ~App() override;

    // The application object, or null before it exists.
    static App* Current();

    // Delivers the event; an exception thrown by the receiver is recorded
    // ("UI.UnhandledException") and the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;

    // The launch sequence; a failure in it is fatal ("OnLaunched").
    void OnLaunched(int activationKind);
    bool Launched() const { return m_launched; }

    // Shows onboarding until it was completed once; otherwise creates the main window when there is
    // none, brings it to the front and, when `page` is given, shows that page. A failure is
    // recorded and shown ("MainWindow.CreateFailed"); the program keeps running in the tray.
    void CreateOrActivateMainWindow(std::optional<Core::MainPage> page = std::nullopt);
    // Creates the one onboarding window (or brings it back) and activates it. A page the caller
    // asked for (the tray's Open) is kept: the main window opens on it once onboarding ends.
    void ShowOnboarding(std::optional<Core::MainPage> page);
    // The tray's Open and left click: the main window (or onboarding) on Saved words, or on Settings
    // in translator mode.
    void OpenFromTray();
    // An activation a later start of the program handed over: the start-up task's is ignored, any
    // other one brings the main window (or onboarding) to the front.
    void OnActivationRedirected(int activationKind);

    // Posts a lookup for the fired hotkey to the UI thread; dropped (and reported) before launch.
    static void MakeLookup(const Core::Input::Hotkeys::HotkeyEventArgs& hotkey);

    // Starts the ordered exit; later calls do nothing. The event loop then ends with code 0. With
    // `askFirst` (the user's own request) the user may first keep the program running while
    // changed saved words cannot be written; a termination signal does not ask.
    void ExitApp(bool askFirst = true);
    bool Exiting() const { return m_exiting; }

    Core::MainWindow* MainWindow() const;
    Onboarding::Windows::OnboardingWindow* OnboardingWindow() const;
    AppTrayIcon* TrayIcon() const { return m_trayIcon.get(); }

private:
    void CreateTrayIcon();
    void InitializeAppWindow(int activationKind);
    void InitServices();
    void OpenMainWindow(std::optional<Core::MainPage> page);
    // Starts the update check and lets the window show and follow its verdict.
    static void ConnectUpdateCheck(Core::MainWindow* window);
    // The usage meter of the AI features in the window's header, when a gateway is configured.
    static void AddUsageMeter(Core::MainWindow* window);
    Platform::Task<> ExitAppAsync(bool askFirst);
    // Skip: the main window on the asked page, else on Settings. Finish: the tray tip, and the
    // main window only when a page was asked for meanwhile.
    void OnOnboardingFinished(bool openSettings);

    std::unique_ptr<AppTrayIcon> m_trayIcon;
    QPointer<Core::MainWindow> m_mainWindow;
    QPointer<Onboarding::Windows::OnboardingWindow> m_onboarding;
    std::optional<Core::MainPage> m_pageAfterOnboarding;
    bool m_launched = false;
    bool m_exiting = false;
};

}  // namespace Lexiwand::App
