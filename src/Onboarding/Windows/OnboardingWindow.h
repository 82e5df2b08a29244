#pragma once
// The first-run window: four steps (app mode, languages, hotkey, try it), one page at a time, with
// a back button (hidden on step 1), a progress bar and "Step N of 4", and a skip link. Each visit
// of a step makes its page anew. Finishing or skipping stores SkipOnboarding and closes the
// window; the finish handler then opens the main window on the settings page (skip) or shows the
// tray tip (the end of step 4). Closing it with its close box completes nothing: the next window
// of this run resumes at the same step, the next run starts again at step 1.
// Not activated by its constructor. UI thread only.

#include "Onboarding/Windows/OnboardingServices.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Lexiwand::Onboarding::Windows {

class OnboardingWindow : public QWidget {
public:
    // openSettings: the skip link ended onboarding (else the finish button of step 4).
    using FinishHandler = std::function<void(bool openSettings)>;
    static constexpr QSize kSize{1060, 760};

    explicit OnboardingWindow(OnboardingServices services, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    void SetFinishHandler(FinishHandler handler) { m_onFinish = std::move(handler); }
    const OnboardingServices& Services() const { return m_services; }

    int CurrentStep() const { return m_step; }
    QWidget* CurrentPage() const { return m_page; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* SkipButton() const { return m_skip; }
    QProgressBar* StepProgress() const { return m_progress; }
    QLabel* StepCounter() const { return m_counter; }

    // The "next" of steps 1 to 3: the following step, or Finish(false) after the last.
    void GoNext();
    // Moves to a step in either direction (step 4 sends the user back to 2 or 3); the page slides
    // in from the side it comes from.
    void GoTo(int step);
    // Completes onboarding, closes the window and runs the finish handler.
    void Finish(bool openSettings);
    void UpdateStepIndicator();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPage(int step);
    // Slides the new page into `place` (where the page before it was) from the right (forward)
    // or the left (back); the first page of the window shows without it.
    void SlideIn(const QRect& place, bool fromRight);

    OnboardingServices m_services;
    FinishHandler m_onFinish;
    int m_step = 1;
    bool m_centred = false;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_frame;
    QPushButton* m_back;
    QPushButton* m_skip;
    QProgressBar* m_progress;
    QLabel* m_counter;
};

}  // namespace Lexiwand::Onboarding::Windows
