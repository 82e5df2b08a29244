#include "App/AppServices.h"

#include "App/CardDialogFactory.h"
#include "App/ExitSequence.h"
#include "Components/AiReportDialog.h"
#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Views/DictionariesView.h"
#include "Core/Input/HotkeyService.h"
#include "Core/SavedWords/ViewModels/CardLookups.h"
#include "Core/SavedWords/Views/SavedWordsView.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Input/UiInputHooks.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/Logic/OcrEngineService.h"
#include "Platform/CrashReporting.h"
#include "Platform/Event.h"
#include "Services/CardsService.h"
#include "Utils/Gateway/Client/GatewayClientFactory.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/TranslateGemma/LocalTranslators.h"
#include "Utils/TranslateGemma/TranslateGemmaService.h"

#include <vector>

namespace Lexiwand::App {

using Core::Input::Hotkeys::HotkeyEventArgs;

namespace {
// Set once the overlay window exists, so that the exit releases only what was made.
bool s_overlayCreated = false;
bool s_hotkeysStarted = false;
}  // namespace

void AppServices::RegisterGateway() {
    // The gateway client is built from its configuration on first use; nothing goes out before.
    Utils::Gateway::GatewayClientFactory::Register();
}

void AppServices::CreateOverlayWindow() {
    Lookups::Windows::LookupFactoryService::Instance().EnsureOverlayWindow();
    // Reports of bad AI answers (cards, translation boxes) open over the overlay window.
    // While one is open the overlay's keys stop listening, so that typing reaches the report.
    Components::AiReportDialog::SetOverlayProvider(
        []() -> QWidget* { return Lookups::Windows::LookupFactoryService::Instance().Window(); },
        [](bool paused) {
            auto* window = Lookups::Windows::LookupFactoryService::Instance().Window();
            if (!window) return;
            if (paused) window->VM().StopInputListening();
            else if (window->isVisible()) window->VM().StartInputListening();
        });
    s_overlayCreated = true;
}

Platform::Task<> AppServices::MakeLookupAsync(HotkeyEventArgs hotkey) {
    co_await Lookups::Windows::LookupFactoryService::Instance().MakeLookupAsync(std::move(hotkey));
}

void AppServices::InstallUiInputHooks() {
    Core::Input::UiInputHooks::Install();
}

void AppServices::StartHotkeys(const HotkeyHandler& onHotkey) {
    // The events hand out subscriptions that end with them: they live as long as the program.
    static std::vector<Platform::Event<HotkeyEventArgs>::Subscription> subscriptions;
    auto& hotkeys = Core::Input::HotkeyService::Instance();
    s_hotkeysStarted = true;
    subscriptions.push_back(hotkeys.KeyboardHotkeyPressed().Subscribe(onHotkey));
    hotkeys.StartKeyboardHotkey();
    subscriptions.push_back(hotkeys.MouseHotkeyClicked().Subscribe(onHotkey));
    hotkeys.StartMouseHotkey();
    subscriptions.push_back(hotkeys.GamepadHotkeyPressed().Subscribe(onHotkey));
    hotkeys.StartGamepadHotkey();
}

void AppServices::CreateLongLivedServices() {
    // Reads the dictionary list and starts opening the enabled dictionaries in the background.
    Core::Dictionaries::DictionariesDataController::Instance();
    // The local model's translators, where translation boxes find them. Nothing loads until a batch.
    {
        using Utils::TranslateGemma::LocalTranslators;
        using Utils::TranslateGemma::Models::TranslationEngine;
        auto& local = Utils::TranslateGemma::TranslateGemmaService::Instance();
        for (const TranslationEngine engine : {TranslationEngine::TranslateGemmaCpu, TranslationEngine::TranslateGemmaGpu})
            LocalTranslators::Install(static_cast<int>(engine), local.TranslatorFor(engine));
    }
    // Migrates words.db and starts loading the saved cards. A database that cannot be brought up to
    // date leaves the program without saved words for this run, not without its other features.
    Core::SavedWords::ViewModels::ICardLookups::Install(std::make_shared<Core::SavedWords::ViewModels::CardLookups>());
    try {
        Services::CardsService::Instance();
        // The saved-words page offers export and Anki synchronisation once the cards exist.
        CardDialogFactory::InstallEntryPoints();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("CardsService.Create"));
    }
    // The games service joins here once it exists.
}

QWidget* AppServices::CreateMainPage(Core::MainPage page) {
    switch (page) {
    case Core::MainPage::Dictionaries:
        return new Core::Dictionaries::Views::DictionariesView();
    case Core::MainPage::SavedWords: {
        auto* service = Services::CardsService::InstanceIfCreated();
        if (!service) return nullptr;
        auto& settings = Core::Settings::SettingsController::Instance();
        auto* view = new Core::SavedWords::Views::SavedWordsView(
            *service, Core::SavedWords::ViewModels::CardSort(settings.SavedWordsSort()),
            [](Core::SavedWords::ViewModels::CardSort sort) {
                Core::Settings::SettingsController::Instance().SetSavedWordsSort(int32_t(sort));
            });
        view->SetListPaneFraction(settings.SavedWordsListPaneFraction(), [](double fraction) {
            Core::Settings::SettingsController::Instance().SetSavedWordsListPaneFraction(fraction);
        });
        view->SetLexiwandMode(settings.LexiwandMode());
        return view;
    }
    default:
        return nullptr;
    }
}

void AppServices::AddServiceDisposals(ExitSequence& exit) {
    using Core::Segmentation::Hunspell::HunspellEngineService;
    // Edits of the last 5 seconds are written before the program ends.
    exit.AddAsync(QStringLiteral("CardsService"), []() -> Platform::Task<> {
        if (auto* service = Services::CardsService::InstanceIfCreated()) co_await service->FlushPendingSavesAsync();
    });
    // Ends the overlay's session (its cards' fetches) and hides it before the services it uses and
    // the hotkeys (its overlay keys) go away.
    exit.AddAsync(QStringLiteral("Overlay"), []() -> Platform::Task<> {
        if (!s_overlayCreated) co_return;
        if (auto* window = Lookups::Windows::LookupFactoryService::Instance().Window())
            co_await window->VM().CancelAllAndClose(true);
    });
    exit.Add(QStringLiteral("Hunspell"), [] {
        if (auto* service = HunspellEngineService::InstanceIfCreated()) service->Dispose();
    });
    exit.Add(QStringLiteral("UiInputHooks"), [] { Core::Input::UiInputHooks::Uninstall(); });
    exit.Add(QStringLiteral("Hotkeys"), [] {
        if (s_hotkeysStarted) Core::Input::HotkeyService::Instance().Dispose();
    });
    exit.Add(QStringLiteral("Gateway"), [] {
        Utils::Gateway::GatewayAPIService::Dispose([](Utils::Gateway::API& api) {
            if (auto* client = dynamic_cast<Utils::Gateway::GatewayClient*>(&api)) client->Dispose();
        });
    });
    exit.Add(QStringLiteral("OcrEngine"), [] {
        if (auto* service = OCR::Logic::OcrEngineService::InstanceIfCreated()) service->Dispose();
    });
    exit.Add(QStringLiteral("TranslateGemma"), [] {
        if (auto* service = Utils::TranslateGemma::TranslateGemmaService::InstanceIfCreated()) service->Dispose();
    });
    //   media player (before the OCR engine): the same pattern.
}

}  // namespace Lexiwand::App
