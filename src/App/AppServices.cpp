#include "App/AppServices.h"

#include "App/CardDialogFactory.h"
#include "App/ExitSequence.h"
#include "App/FirstLookupWarmUp.h"
#include "Components/AiReportDialog.h"
#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Views/DictionariesView.h"
#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/GamesService.h"
#include "Core/Games/Views/GamesSettingsSection.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Input/MouseButtonProbe.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Core/SavedWords/ViewModels/CardLookups.h"
#include "Core/SavedWords/Views/SavedWordsErrorPage.h"
#include "Core/SavedWords/Views/SavedWordsView.h"
#include "Core/SavedWords/Views/UnsavedCardsPrompt.h"
#include "Database/DatabaseController.h"
#include "Core/Settings/SettingsController.h"
#include "Components/Hotkeys/GamepadHotkeyBox.h"
#include "Components/ReviewDialog.h"
#include "Components/Hotkeys/GamepadLegendControl.h"
#include "Core/Settings/Downloads/AnalyzerModelDownloadDialog.h"
#include "Core/Settings/Downloads/TranslateGemmaDownloadDialog.h"
#include "Core/Settings/Views/OcrLanguagePicker.h"
#include "Core/Settings/Views/TranslationEngineSection.h"
#include "Core/Settings/Views/SettingsView.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Platform/X11/DesktopPlatform.h"
#include "Utils/Gateway/Client/UpdateService.h"
#include "Core/Input/UiInputHooks.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Helpers/TempFileCleaner.h"
#include "Lookups/Models/ForegroundProcess.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Logic/RecognitionModelCoverage.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/CrashReporting.h"
#include "Platform/Event.h"
#include "Services/CardsService.h"
#include "Services/MediaPlayerService.h"
#include "Utils/CrashReporting/FatalSignalHandler.h"
#include "Utils/Gateway/Client/GatewayClientFactory.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/TranslateGemma/LocalTranslators.h"
#include "Utils/TranslateGemma/TranslateGemmaService.h"

#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>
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
    // What a pack download or unpack killed with the program left beside the analyzer models.
    QThreadPool::globalInstance()->start([] {
        Platform::AlternateSignalStack::EnsureForCurrentThread();
        Core::Segmentation::WordAnalyzers::SweepPackLeftovers(Helpers::TempFileCleaner::ProcessStart());
    });
    // Game profiles; the gateway's defaults for well-known games arrive in the background.
    Core::Games::GamesService::Instance();
    // A crash must not leave a game stopped under an overlay that no longer exists.
    Utils::CrashReporting::FatalSignalHandler::SetLastWords(&Lookups::Models::ForegroundProcess::ResumeAllFromSignalHandler);
    // What the first hotkey needs, loaded once the start has settled.
    FirstLookupWarmUp::Start();
}

QWidget* AppServices::CreateGamesSettingsSection(QWidget* parent) {
    return new Core::Games::Views::GamesSettingsSection(Core::Games::GamesService::Instance(), {}, parent);
}

namespace {
// Every OCR language picker (settings page, onboarding) gets a pack through its download dialog.
void InstallPackDownloader() {
    Core::Settings::Views::OcrLanguagePicker::SetPackDownloader(&Core::Settings::Downloads::AnalyzerModelDownloadDialog::EnsurePackAsync);
}

// What the settings page and onboarding both place: the language pickers and the hotkey boxes.
template <typename Services>
void FillLanguageAndHotkeyServices(Services& services) {
    services.Settings = &Core::Settings::SettingsController::Instance();
    services.OcrLanguages = OCR::Logic::OcrEngineService::AvailableOcrLanguages();
    services.AnalyzerFor = &Core::Segmentation::WordAnalyzers::ForLanguage;
    services.OcrLanguageRecognised = [](const OCR::Models::OcrLanguage& language) {
        return OCR::Logic::RecognitionModelCoverage::Check(language, OCR::Logic::OcrEngine::DefaultModelsFolder()).ReadsLanguage();
    };
    services.TranslateToLanguages = Core::Dictionaries::Models::TranslatorDictionary::SupportedLanguagesByDisplayName();
    services.Hotkeys = &Core::Input::HotkeyService::Instance();
    services.Keyboard = &Platform::X11::DesktopPlatform::DefaultKeyboard();
}

QWidget* CreateSettingsPage() {
    using Core::Settings::Views::SettingsView;
    // 1 to 4 stars open the review dialog; packs and the local model come through their download
    // dialogs.
    SettingsView::SetReviewDialogOpener(Components::ReviewDialog::Opener());
    InstallPackDownloader();
    Core::Settings::Views::TranslationEngineSection::SetModelDownloader(
        [](std::shared_ptr<Utils::TranslateGemma::TranslateGemmaModel> model, Platform::CancellationToken token) {
            return Core::Settings::Downloads::TranslateGemmaDownloadDialog::ShowAsync(nullptr, std::move(model), token);
        });
    Core::Settings::Views::SettingsViewServices services;
    FillLanguageAndHotkeyServices(services);
    services.Gemma = &Utils::TranslateGemma::TranslateGemmaService::Instance();
    auto* page = new SettingsView(std::move(services));
    // The update line follows the update check; the service publishes on the UI thread.
    using Utils::Gateway::UpdateService;
    page->SetLatestVersion(UpdateService::Instance().LatestVersion());
    page->OnUpdateClicked = [] {
        Platform::FireAndForget(UpdateService::Instance().OpenDownloadAsync(), QStringLiteral("UpdateHyperlinkButton_Click"));
    };
    auto subscription = std::make_shared<Platform::Event<QString>::Subscription>(UpdateService::Instance().PropertyChanged.Subscribe(
        [page = QPointer<SettingsView>(page)](const QString& name) {
            if (page && name == QStringLiteral("LatestVersion")) page->SetLatestVersion(UpdateService::Instance().LatestVersion());
        }));
    QObject::connect(page, &QObject::destroyed, [subscription]() mutable { subscription.reset(); });
    // The gamepad hotkey box with the legend of the connected pad's buttons, and the games section.
    auto* gamepad = new QWidget;
    auto* gamepadLayout = new QVBoxLayout(gamepad);
    gamepadLayout->setContentsMargins(0, 0, 0, 0);
    gamepadLayout->addWidget(new Components::Hotkeys::GamepadHotkeyBox(Core::Settings::SettingsController::Instance(),
                                                                        &Core::Input::HotkeyService::Instance()));
    gamepadLayout->addWidget(new Components::Hotkeys::GamepadLegendControl());
    page->AddGamepadHotkeyBox(gamepad);
    page->AddGamesSection(AppServices::CreateGamesSettingsSection(page));
    return page;
}
}  // namespace

Onboarding::Windows::OnboardingWindow* AppServices::CreateOnboardingWindow() {
    InstallPackDownloader();
    Onboarding::Windows::OnboardingServices services;
    FillLanguageAndHotkeyServices(services);
    services.Lookups = &Lookups::Windows::LookupFactoryService::Instance();
    services.HasSideButtons = [] { return Core::Input::MouseButtonProbe::HasSideButtons(); };
    services.WarmUpOcr = [] { OCR::Logic::OcrEngineService::Instance().WarmUpEngine(); };
    return new Onboarding::Windows::OnboardingWindow(std::move(services));
}

QWidget* AppServices::CreateMainPage(Core::MainPage page) {
    switch (page) {
    case Core::MainPage::Dictionaries:
        return new Core::Dictionaries::Views::DictionariesView();
    case Core::MainPage::SavedWords: {
        auto* service = Services::CardsService::InstanceIfCreated();
        if (!service)
            return new Core::SavedWords::Views::SavedWordsErrorPage(Database::DatabaseLocations::Default().DatabasePath,
                                                                     Services::CardsService::CreationFailure());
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
    case Core::MainPage::Settings:
        return CreateSettingsPage();
    default:
        return nullptr;
    }
}

Platform::Task<bool> AppServices::ConfirmExitAsync() {
    auto* service = Services::CardsService::InstanceIfCreated();
    if (!service) co_return true;
    co_return co_await Core::SavedWords::Views::UnsavedCardsPrompt::ConfirmExitAsync(*service);
}

void AppServices::AddServiceDisposals(ExitSequence& exit) {
    using Core::Segmentation::Hunspell::HunspellEngineService;
    // Edits of the last 5 seconds are written before the program ends.
    exit.AddAsync(QStringLiteral("CardsService"), []() -> Platform::Task<> {
        auto* service = Services::CardsService::InstanceIfCreated();
        if (!service) co_return;
        co_await service->FlushPendingSavesAsync();
        if (const int left = service->PendingCount(); left > 0)
            Platform::CrashReporting::CaptureMessage(QStringLiteral("%1 changed saved cards could not be written").arg(left),
                                                     Platform::ReportLevel::Warning);
    });
    // Ends the overlay's session (its cards' fetches) and hides it before the services it uses and
    // the hotkeys (its overlay keys) go away.
    exit.AddAsync(QStringLiteral("Overlay"), []() -> Platform::Task<> {
        if (!s_overlayCreated) co_return;
        if (auto* window = Lookups::Windows::LookupFactoryService::Instance().Window())
            co_await window->VM().CancelAllAndClose(true);
    });
    // The overlay resumed its game above; the privileged helper continues whatever it still holds
    // when its socket closes. Profile saves in flight are written.
    exit.Add(QStringLiteral("Games"), [] {
        if (auto* freeze = Core::Games::ElevatedFreezeService::InstanceIfCreated()) freeze->Disconnect();
        if (auto* games = Core::Games::GamesService::InstanceIfCreated()) games->WaitForPendingSaves();
    });
    exit.Add(QStringLiteral("WarmUp"), [] { FirstLookupWarmUp::WaitUntilDone(); });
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
    exit.Add(QStringLiteral("MediaPlayer"), [] { Services::MediaPlayerService::Instance().Dispose(); });
    exit.Add(QStringLiteral("OcrEngine"), [] {
        if (auto* service = OCR::Logic::OcrEngineService::InstanceIfCreated()) service->Dispose();
    });
    exit.Add(QStringLiteral("TranslateGemma"), [] {
        if (auto* service = Utils::TranslateGemma::TranslateGemmaService::InstanceIfCreated()) service->Dispose();
    });
}

}  // namespace Lexiwand::App
