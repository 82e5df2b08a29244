/*
 * Turns a hotkey into either a close or a new session on one overlay window, which is made on
 * first use, and wires that window to the program's services. MakeLookupAsync gets the window,
 * asks Decide, then awaits the close or the session. The services come from a callback that runs
 * when the window is made. The card factory among them goes back to that window for the view and
 * its view model, so it gives no card before the window is stored.
 */
#include "Lookups/Windows/LookupFactoryService.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/GamesService.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Views/EntriesItemsControl.h"
#include "Lookups/Views/OverlayView.h"
#include "Lookups/Windows/LookupCard.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "Lookups/Windows/X11OverlayDesktop.h"

namespace Lexiwand::Lookups::Windows {

LookupFactoryService::Decision LookupFactoryService::Decide(const QString& hotkeyName, bool windowVisible,
                                                            bool hasContent) {
    // This test must come first, because the next line answers NewSession for any overlay with
    // content. With a visible overlay showing cards, the gamepad hotkey gives Close and another
    // hotkey NewSession; visible but empty gives Close for both.
    if (hotkeyName == QStringLiteral("LookupGamepadHotkey") && hasContent) return Decision::Close;
    if (!windowVisible || hasContent) return Decision::NewSession;
    return Decision::Close;
}

LookupFactoryService::LookupFactoryService(std::function<ViewModels::OverlayViewModel::Services()> services)
    : m_services(std::move(services)) {}

LookupFactoryService::~LookupFactoryService() = default;

LookupFactoryService& LookupFactoryService::Instance() {
    // The instance is never deleted, so the raw factory and desktop pointers captured below stay
    // valid until the process ends.
    static LookupFactoryService* instance = [] {
        // Starts with an empty callback, since the real one has to capture the factory itself.
        auto* factory = new LookupFactoryService({});
        factory->m_desktop = std::make_unique<X11OverlayDesktop>();
        ViewModels::IOverlayDesktop* desktop = factory->m_desktop.get();
        factory->m_services = [factory, desktop] {
            ViewModels::OverlayViewModel::Services services;
            services.Desktop = desktop;
            services.Hotkeys = &Core::Input::HotkeyService::Instance();
            services.Games = &Core::Games::GamesService::Instance();
            services.Freeze = &Core::Games::ElevatedFreezeService::Instance();
            // Cards are made only once the window (and so its view) exists.
            services.CardFactory = [factory](const ViewModels::WordTeachingTipRequest& request) -> ViewModels::WordTeachingTipPtr {
                if (!factory->m_window) return nullptr;
                auto& controller = Core::Dictionaries::DictionariesDataController::Instance();
                auto card = std::make_shared<LookupCard>(request, controller, Core::Settings::SettingsController::Instance(),
                                                         std::make_shared<Views::EngineArticleResources>(controller.EngineServicePtr()),
                                                         &factory->m_window->View());
                // A card dragged away by its header leaves its words' outlines.
                ViewModels::OverlayViewModel* overlay = &factory->m_window->VM();
                // The overlay view model is the connection's context object, so the connection
                // ends when either it or the tip is destroyed. The words are captured by value
                // because request is only a reference and a drag can come long after this call.
                if (Views::WordTeachingTip* tip = card->Tip())
                    QObject::connect(tip, &Views::WordTeachingTip::HeaderDragStarted, overlay,
                                     [overlay, words = request.Words] { overlay->DeactivateWordRectangles(words); });
                return card;
            };
            return services;
        };
        return factory;
    }();
    return *instance;
}

OverlayWindow& LookupFactoryService::EnsureOverlayWindow() {
    // An empty callback yields default Services instead of a throwing call.
    if (!m_window) m_window = std::make_unique<OverlayWindow>(m_services ? m_services() : ViewModels::OverlayViewModel::Services{});
    return *m_window;
}

// The arguments are taken by value so that they live in the coroutine's frame rather than depend
// on the caller's object.
Platform::Task<void> LookupFactoryService::MakeLookupAsync(Core::Input::Hotkeys::HotkeyEventArgs e) {
    OverlayWindow& window = EnsureOverlayWindow();
    ViewModels::OverlayViewModel& vm = window.VM();
    if (Decide(e.Name(), window.IsVisible(), vm.HasContent()) == Decision::Close) {
        co_await vm.CancelAllAndClose(false);
        co_return;
    }
    co_await vm.ShowTeachingTipsOrRectangles(std::move(e));
    // Reached only when the session ends without an exception; the close path above returns
    // without the signal.
    emit LookupFinished();
}

}  // namespace Lexiwand::Lookups::Windows
