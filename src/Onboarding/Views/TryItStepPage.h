#pragma once
// Step 4: a first lookup on a sample sentence in the language chosen for the screen. The page
// watches the program's one overlay (the lookup factory's finished lookups and the overlay window's
// hiding) to learn what happened:
// - a card opened (dictionary mode) or a translation box was asked for (translator mode), then the
//   overlay closed: success; start at logon is turned on and the finish button shows;
// - the overlay offered words or boxes but closed without a pick: a hint naming the trigger;
// - the lookup found no text: a diagnosis leading back to the languages step;
// - no lookup finished within 25 seconds: a diagnosis leading back to the hotkey step.
// Success is final for the page. Both events are handled queued, so they may come from any
// thread; everything else runs on the UI thread.

#include "Onboarding/Windows/OnboardingServices.h"
#include "Platform/Clock.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace Lexiwand::Core::Settings::Views {
class AutostartToggle;
}
namespace Lexiwand::Lookups::ViewModels {
class OverlayViewModel;
}
namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::Onboarding::Views {

class TriggerKeysControl;

class TryItStepPage : public QWidget {
public:
    static constexpr std::chrono::seconds kNoTriggerDelay{25};
    enum class Panel { Instructions, PickHint, Diagnosis, Success };

    TryItStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window, QWidget* parent = nullptr);
    ~TryItStepPage() override;

    // "Alt + Q or Back button (4)", or the one trigger that is set.
    QString TriggerText() const;
    // The overlay's view model, or null while the overlay window does not exist.
    Lookups::ViewModels::OverlayViewModel* Overlay() const;

    Panel ShownPanel() const { return m_panel; }
    bool Succeeded() const { return m_succeeded; }
    std::optional<int> DiagnosisTarget() const { return m_diagnosisTarget; }
    QLabel* SampleText() const { return m_sample; }
    QLabel* InstructionText() const { return m_instruction; }
    QLabel* HintTitle() const { return m_hintTitle; }
    QLabel* HintMessage() const { return m_hintMessage; }
    QPushButton* DiagnosisButton() const { return m_diagnosisButton; }
    QPushButton* TryAgainButton() const { return m_tryAgain; }
    QPushButton* FinishButton() const { return m_finish; }
    Core::Settings::Views::AutostartToggle* Autostart() const { return m_autostart; }

private:
    void ConnectOverlayWindow();
    void OnLookupFinished();
    void OnOverlayHidden();
    void StartTimer();
    void StopTimer();
    void WatchForPick(Lookups::ViewModels::OverlayViewModel& overlay);
    void StopWatchingForPick();
    void Succeed();
    void ShowSuccess();
    void ShowDiagnosis(bool noText);
    void ShowOnly(Panel panel);
    void ShowHint(const QString& title, const QString& message);

    Windows::OnboardingServices m_services;
    QPointer<Windows::OnboardingWindow> m_window;
    Platform::IClock& m_clock;
    const bool m_translatorMode;

    Platform::ScheduledCallPtr m_timer;
    int m_timerGeneration = 0;
    bool m_succeeded = false, m_successPending = false, m_waitingForPick = false;
    std::optional<int> m_diagnosisTarget;
    Panel m_panel = Panel::Instructions;
    std::vector<QMetaObject::Connection> m_pickConnections;
    QMetaObject::Connection m_hiddenConnection;

    QLabel* m_instruction;
    QLabel* m_sample;
    TriggerKeysControl* m_triggers;
    QWidget* m_instructions;
    QWidget* m_hint;
    QLabel* m_hintTitle;
    QLabel* m_hintMessage;
    QPushButton* m_diagnosisButton;
    QPushButton* m_tryAgain;
    QWidget* m_success;
    QPushButton* m_finish;
    Core::Settings::Views::AutostartToggle* m_autostart;
};

}  // namespace Lexiwand::Onboarding::Views
