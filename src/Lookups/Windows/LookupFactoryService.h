#pragma once
// The single entry of every lookup: owns the one overlay window and decides, from the hotkey and
// what the overlay shows, whether a hotkey closes the overlay or starts a capture session on it.
// UI thread only.

#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Lookups/ViewModels/OverlayViewModel.h"
#include "Platform/Task.h"

#include <QObject>
#include <functional>
#include <memory>

namespace Lexiwand::Lookups::Windows {

class OverlayWindow;

class LookupFactoryService : public QObject {
    Q_OBJECT
public:
    enum class Decision { Close, NewSession };
    // The gamepad hotkey toggles; any hotkey over a visible overlay showing nothing closes it.
    static Decision Decide(const QString& hotkeyName, bool windowVisible, bool hasContent);

    // services: what the window's view model is made with (called once, when the window is made).
    explicit LookupFactoryService(std::function<ViewModels::OverlayViewModel::Services()> services);
    ~LookupFactoryService() override;

    // The process-wide factory over the program's own services.
    static LookupFactoryService& Instance();

    OverlayWindow& EnsureOverlayWindow();
    // Null until the window is made.
    OverlayWindow* Window() const { return m_window.get(); }

    Platform::Task<void> MakeLookupAsync(Core::Input::Hotkeys::HotkeyEventArgs e);

signals:
    // A session started here ran to its end.
    void LookupFinished();

private:
    std::function<ViewModels::OverlayViewModel::Services()> m_services;
    std::unique_ptr<ViewModels::IOverlayDesktop> m_desktop;
    std::unique_ptr<OverlayWindow> m_window;
};

}  // namespace Lexiwand::Lookups::Windows
