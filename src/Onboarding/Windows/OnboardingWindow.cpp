/*
 * Shows one setup step at a time below a header with the back button, the progress and the skip
 * link. Moves between steps go through GoTo, which saves the step, updates the header, swaps the
 * page and slides the new one in. The pages receive this window so that they can ask for those
 * moves themselves. Finish ends the setup from any step: it records completion, closes the window
 * and then calls the finish handler.
 */
#include "Onboarding/Windows/OnboardingWindow.h"

#include "Core/Settings/SettingsController.h"
#include "Onboarding/Logic/OnboardingState.h"
#include "Onboarding/Views/HotkeyStepPage.h"
#include "Onboarding/Views/LanguagesStepPage.h"
#include "Onboarding/Views/ModeStepPage.h"
#include "Onboarding/Views/TryItStepPage.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace Lexiwand::Onboarding::Windows {

using Logic::OnboardingPage;
using Logic::OnboardingState;

OnboardingWindow::OnboardingWindow(OnboardingServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(std::move(services)) {
    setObjectName(QStringLiteral("OnboardingWindow"));
    setWindowTitle(Platform::LocalizedText("AppName", "Lexiwand"));
    // Resumes at the step saved by an earlier GoTo, or starts at 1 when none is saved.
    m_step = OnboardingState::SavedStep().value_or(1);
    // Qt sizes in device-independent pixels: a 150 % screen gets 1590 x 1140 physical pixels.
    resize(kSize);

    m_back = new QPushButton(QStringLiteral("←"));
    m_back->setObjectName(QStringLiteral("BackButton"));
    m_back->setFlat(true);
    m_back->setToolTip(Platform::LocalizedText("Onboarding_Back", "Back"));
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("StepCounter"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("StepProgress"));
    // Starts at 0, so the bar already shows some progress on step 1 and is full on the last step.
    m_progress->setRange(0, OnboardingState::kStepCount);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(220);
    m_skip = new QPushButton(Platform::LocalizedText("Onboarding_Skip", "Skip setup"));
    m_skip->setObjectName(QStringLiteral("SkipButton"));
    m_skip->setFlat(true);
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; }"));

    auto* header = new QHBoxLayout;
    header->addWidget(m_back);
    header->addWidget(m_counter);
    header->addWidget(m_progress);
    header->addStretch();
    header->addWidget(m_skip);
    m_frame = new QVBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(m_frame, 1);

    connect(m_back, &QPushButton::clicked, this, [this] {
        if (const auto previous = OnboardingState::Previous(m_step)) GoTo(*previous);
    });
    connect(m_skip, &QPushButton::clicked, this, [this] { Finish(true); });

    UpdateStepIndicator();
    // Calls ShowPage and not GoTo: there is no old page to slide over, and the saved step need not
    // be written again.
    ShowPage(m_step);
}

OnboardingWindow::~OnboardingWindow() = default;

// After the last step there is no next one, so the setup finishes without asking for the settings.
void OnboardingWindow::GoNext() {
    if (const auto next = OnboardingState::Next(m_step)) GoTo(*next);
    else Finish(false);
}

void OnboardingWindow::GoTo(int step) {
    const int old = m_step;
    // The new page takes the place of the one it replaces.
    const QRect place = m_page ? m_page->geometry() : QRect();
    m_step = step;
    OnboardingState::SetSavedStep(step);
    UpdateStepIndicator();
    ShowPage(step);
    // The direction follows the step numbers: from 4 back to 2, step > old is false and the page
    // comes in from the left.
    SlideIn(place, step > old);
}

void OnboardingWindow::SlideIn(const QRect& place, bool fromRight) {
    // Without a visible window or a known place there is nothing to animate, and the layout alone
    // positions the page.
    if (!isVisible() || !m_page || place.isEmpty()) return;
    // The layout has not yet sized the new page, so it takes over the old page's rectangle before
    // it moves.
    m_page->setGeometry(place);
    const QPoint target = place.topLeft();
    const int width = place.width();
    // The page owns the animation, so leaving the step in mid-slide deletes both together.
    auto* slide = new QPropertyAnimation(m_page, "pos", m_page);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // With a page 1000 wide at x = 10, the slide starts at 1010 going forward and at -990 going
    // back, just outside the page's place.
    slide->setStartValue(target + QPoint(fromRight ? width : -width, 0));
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingWindow::Finish(bool openSettings) {
    OnboardingState::Complete(*m_services.Settings);
    // The handler may open other windows; this one goes first.
    FinishHandler handler = m_onFinish;
    close();
    if (handler) handler(openSettings);
}

void OnboardingWindow::UpdateStepIndicator() {
    m_progress->setValue(m_step);
    m_counter->setText(Platform::Format(Platform::LocalizedText("Onboarding_StepCounter", "Step {0} of {1}"),
                                        QString::number(m_step), QString::number(OnboardingState::kStepCount)));
    m_back->setVisible(OnboardingState::Previous(m_step).has_value());
}

void OnboardingWindow::ShowPage(int step) {
    // The page being left stops whatever it watches when it is deleted.
    if (m_page) {
        m_frame->removeWidget(m_page);
        m_page->hide();
        // Deferred because the step change often starts in a button of this very page, whose click
        // handler is still running. Until then the page is hidden and out of the layout.
        m_page->deleteLater();
    }
    switch (OnboardingState::PageTypeOf(step)) {
    case OnboardingPage::Mode: m_page = new Views::ModeStepPage(*m_services.Settings, this); break;
    case OnboardingPage::Languages: m_page = new Views::LanguagesStepPage(m_services, this); break;
    case OnboardingPage::Hotkey: m_page = new Views::HotkeyStepPage(m_services, this); break;
    case OnboardingPage::TryIt: m_page = new Views::TryItStepPage(m_services, this); break;
    }
    // The page was created without a parent; adding it makes this window its parent and owner.
    m_frame->addWidget(m_page);
    // Space walks on: the page's own button has the focus (when the window is active again, if
    // it is not now).
    m_page->setFocus(Qt::OtherFocusReason);
}

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show centres the window; later ones leave it where the user moved it.
    if (m_centred) return;
    m_centred = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame includes the title bar, and move() also places the frame's corner, so the two
    // agree. A 1060 x 760 frame in a 1920 x 1040 area at the origin lands at (430, 140).
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

}  // namespace Lexiwand::Onboarding::Windows
