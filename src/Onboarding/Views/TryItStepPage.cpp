/*
 * Guides the user through one lookup and turns overlay events into one of the page's panels.
 * OnLookupFinished sorts each finished lookup: a pick already made goes to Succeed, an empty
 * overlay to ShowDiagnosis, and anything else to WatchForPick. Success takes two steps, since
 * Succeed only records it and OnOverlayHidden shows it once the overlay has closed.
 * m_successPending and m_waitingForPick tell OnOverlayHidden what a closing overlay means, and at
 * most one of them is set. The timer covers the case where no lookup arrives.
 */
#include "Onboarding/Views/TryItStepPage.h"

#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/AutostartToggle.h"
#include "Lookups/ViewModels/OverlayViewModel.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "Onboarding/Logic/SampleTexts.h"
#include "Onboarding/Logic/TriggerDescription.h"
#include "Onboarding/Views/TriggerKeysControl.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Onboarding::Views {

using Lookups::ViewModels::OverlayViewModel;
using Lookups::ViewModels::TranslationRectangle;
using Platform::LocalizedText;

namespace {
QLabel* WrappedText(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// services.Settings must not be null, as it is dereferenced in the initialisers. The lookup mode
// is read once here and stays fixed for the page; a later change reaches only a newly built page.
TryItStepPage::TryItStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window, QWidget* parent)
    : QWidget(parent), m_services(services), m_window(window),
      m_clock(services.Clock ? *services.Clock : Platform::IClock::System()),
      m_translatorMode(services.Settings->LexiwandMode() == static_cast<int>(Core::Settings::AppMode::ScreenTranslator)),
      m_instruction(WrappedText(QStringLiteral("Instruction"))), m_sample(WrappedText(QStringLiteral("SampleText"))),
      m_triggers(new TriggerKeysControl(*services.Settings)), m_instructions(new QWidget), m_hint(new QFrame),
      m_hintTitle(WrappedText(QStringLiteral("HintTitle"))), m_hintMessage(WrappedText(QStringLiteral("HintMessage"))),
      m_diagnosisButton(new QPushButton), m_tryAgain(new QPushButton(LocalizedText("Onboarding_TryAgain", "Try again"))),
      m_success(new QWidget), m_finish(new QPushButton(LocalizedText("Onboarding_Finish", "Finish"))),
      m_autostart(new Core::Settings::Views::AutostartToggle(services.Autostart)) {
    // The sentence, in a font that has its script, large enough to point at one word.
    const OCR::Models::OcrLanguagePtr language = services.Settings->SelectedOCRLanguage();
    // Without a selected language, the sentence, its font and its direction all follow en-US.
    const QString tag = language ? language->LanguageTag() : QStringLiteral("en-US");
    m_sample->setText(Logic::SampleTexts::ForLanguage(tag));
    QFont font = m_sample->font();
    if (const QString family = Logic::SampleTexts::FontFamilyFor(tag); !family.isEmpty()) font.setFamily(family);
    font.setPixelSize(40);
    m_sample->setFont(font);
    // Fixed colours keep the sentence black on white under a dark theme too.
    m_sample->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; padding: 24px; border-radius: 8px; }"));
    if (Logic::SampleTexts::IsRightToLeft(tag)) {
        m_sample->setLayoutDirection(Qt::RightToLeft);
        m_sample->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_instruction->setText(m_translatorMode
                               ? LocalizedText("Onboarding_TryItStep_Instruction_Translator",
                                               "Point at the sentence below and press your shortcut. Then click the box to translate it.")
                               : LocalizedText("Onboarding_TryItStep_Instruction_Dictionary",
                                               "Point at a word of the sentence below and press your shortcut."));

    auto* instructions = new QVBoxLayout(m_instructions);
    instructions->setContentsMargins(0, 0, 0, 0);
    instructions->addWidget(m_triggers);
    instructions->addStretch();

    m_hint->setObjectName(QStringLiteral("HintCard"));
    static_cast<QFrame*>(m_hint)->setFrameShape(QFrame::StyledPanel);
    QFont bold = m_hintTitle->font();
    bold.setBold(true);
    m_hintTitle->setFont(bold);
    m_diagnosisButton->setObjectName(QStringLiteral("DiagnosisButton"));
    m_tryAgain->setObjectName(QStringLiteral("TryAgainButton"));
    auto* hintButtons = new QHBoxLayout;
    hintButtons->addWidget(m_diagnosisButton);
    hintButtons->addWidget(m_tryAgain);
    hintButtons->addStretch();
    auto* hint = new QVBoxLayout(m_hint);
    hint->addWidget(m_hintTitle);
    hint->addWidget(m_hintMessage);
    hint->addLayout(hintButtons);

    auto* successTitle = new QLabel(LocalizedText("Onboarding_Success_Title", "It works!"));
    successTitle->setObjectName(QStringLiteral("SuccessTitle"));
    QFont big = successTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    successTitle->setFont(big);
    auto* successText = WrappedText(QStringLiteral("SuccessText"));
    successText->setText(LocalizedText("Onboarding_Success_Message",
                                       "Lexiwand now waits in the notification area and starts when you log in. "
                                       "Use your shortcut over any text on the screen."));
    auto* success = new QVBoxLayout(m_success);
    success->setContentsMargins(0, 0, 0, 0);
    success->addWidget(successTitle);
    success->addWidget(successText);
    success->addWidget(m_autostart);
    m_finish->setObjectName(QStringLiteral("FinishButton"));

    auto* title = new QLabel(LocalizedText("Onboarding_TryItStep_Title", "Try it"));
    title->setFont(big);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_instruction);
    layout->addWidget(m_sample);
    layout->addWidget(m_instructions);
    layout->addWidget(m_hint);
    layout->addWidget(m_success);
    layout->addStretch();
    layout->addWidget(m_finish, 0, Qt::AlignRight);
    // Runs after the layouts have given the panels a parent; shown earlier, a panel would open as
    // its own window. The finish button belongs to no panel, so ShowOnly leaves it alone and it is
    // hidden separately until ShowSuccess.
    ShowOnly(Panel::Instructions);
    m_finish->hide();

    connect(m_diagnosisButton, &QPushButton::clicked, this, [this] {
        // The target is empty until a first diagnosis. GoTo replaces this page but deletes it with
        // deleteLater, so this handler can still return into a live button.
        if (m_diagnosisTarget && m_window) m_window->GoTo(*m_diagnosisTarget);
    });
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        ShowOnly(Panel::Instructions);
        StartTimer();
    });
    connect(m_finish, &QPushButton::clicked, this, [this] {
        if (m_window) m_window->Finish(false);
    });

    if (m_services.Lookups) {
        // Queued delivery lets the emitting call return first, so the handler reads the overlay
        // from the event loop and not in the middle of the signal.
        connect(m_services.Lookups, &Lookups::Windows::LookupFactoryService::LookupFinished, this, [this] { OnLookupFinished(); },
                Qt::QueuedConnection);
        // Catches an overlay window left from an earlier lookup. If there is none yet,
        // OnLookupFinished connects it later.
        ConnectOverlayWindow();
    }
    // Starts even when there is no lookup factory; the page then ends in the "Nothing happened
    // yet" diagnosis after the delay.
    StartTimer();
}

// Cancels the pending call and drops the watches while the members they use still exist. A tick
// already queued finds its QPointer null and does nothing.
TryItStepPage::~TryItStepPage() {
    StopTimer();
    StopWatchingForPick();
}

QString TryItStepPage::TriggerText() const { return Logic::TriggerDescription::TriggerText(*m_services.Settings); }

OverlayViewModel* TryItStepPage::Overlay() const {
    if (!m_services.Lookups) return nullptr;
    Lookups::Windows::OverlayWindow* window = m_services.Lookups->Window();
    return window ? &window->VM() : nullptr;
}

void TryItStepPage::ConnectOverlayWindow() {
    // The connection tests true while it is live, so one hide never runs the handler twice. If the
    // overlay window is destroyed, it tests false and the next call can connect to a new window.
    // Callers make sure that Lookups is not null.
    if (m_hiddenConnection) return;
    if (Lookups::Windows::OverlayWindow* window = m_services.Lookups->Window())
        m_hiddenConnection = connect(window, &Lookups::Windows::OverlayWindow::Hidden, this, [this] { OnOverlayHidden(); },
                                     Qt::QueuedConnection);
}

void TryItStepPage::OnLookupFinished() {
    // Once a pick has counted, further lookups neither restart the watch nor bring up a diagnosis.
    if (m_succeeded) return;
    OverlayViewModel* overlay = Overlay();
    // A lookup before the overlay window exists tells nothing; the timer keeps running.
    if (!overlay) return;
    // The first lookup may have created the overlay window, so this is the first chance to hear it
    // close.
    ConnectOverlayWindow();
    StopTimer();
    // Tested first: with the pick already made, there is no later signal to wait for.
    if (overlay->HasPickedLookup()) {
        Succeed();
    } else if (!overlay->HasLookupOptions() && overlay->TranslationRectangles().empty()) {
        ShowDiagnosis(true);
    } else {
        // Words or boxes are shown, nothing chosen yet.
        m_waitingForPick = true;
        WatchForPick(*overlay);
    }
}

// Each flag is cleared as it is used, so a second hide does not repeat the step. With neither set,
// as when the overlay closes after a first lookup without text, the panel stays as it is.
void TryItStepPage::OnOverlayHidden() {
    if (m_successPending) {
        m_successPending = false;
        ShowSuccess();
    } else if (m_waitingForPick) {
        m_waitingForPick = false;
        // The next lookup sets up its own watch. The timer stays stopped meanwhile; only the
        // try-again button starts it again.
        StopWatchingForPick();
        // {0} becomes the trigger text: with "Alt + Q" the dictionary hint says "Press Alt + Q
        // again and click a word to open its card."
        ShowHint(LocalizedText("Onboarding_Pick_Title", "Now pick a word"),
                 Platform::Format(m_translatorMode ? LocalizedText("Onboarding_Pick_Translator_Message",
                                                                   "The overlay showed boxes. Press {0} again and click a box to translate it.")
                                                   : LocalizedText("Onboarding_Pick_Dictionary_Message",
                                                                   "The overlay outlined the words. Press {0} again and click a word to open its card."),
                                  TriggerText()));
        // The card is shared with the diagnoses, and this hint leads to no other step.
        // ShowDiagnosis shows the button again.
        m_diagnosisButton->hide();
        ShowOnly(Panel::PickHint);
    }
}

void TryItStepPage::StartTimer() {
    // Stopping also raises the generation. On the first start it goes from 0 to 1 here and to 2 on
    // the next line, and the callback keeps 2. A later StopTimer makes it 3, so a tick still
    // carrying 2 is ignored.
    StopTimer();
    const int generation = ++m_timerGeneration;
    // The system clock calls back on its own thread: the tick comes back queued.
    m_timer = m_clock.Schedule(kNoTriggerDelay, [page = QPointer<TryItStepPage>(this), generation] {
        // The call is posted to the application object because the page may be gone by then. The
        // page pointer is tested only inside the inner function, on the UI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, generation] {
                if (!page || page->m_timerGeneration != generation || !page->m_timer) return;
                // The call has run, so there is nothing left to cancel.
                page->m_timer.reset();
                if (!page->m_succeeded) page->ShowDiagnosis(false);
            },
            Qt::QueuedConnection);
    });
}

void TryItStepPage::StopTimer() {
    // Raised even when no timer runs: Cancel cannot take back a tick that is already in the event
    // queue, but the changed number makes it void.
    ++m_timerGeneration;
    if (m_timer) m_timer->Cancel();
    m_timer.reset();
}

// Replaces the previous watch, so signals from an earlier lookup's boxes no longer count.
// Dictionary mode needs one connection for an opened card; translator mode needs one for each box
// present now, and boxes added later are not watched.
void TryItStepPage::WatchForPick(OverlayViewModel& overlay) {
    StopWatchingForPick();
    if (!m_translatorMode) {
        m_pickConnections.push_back(connect(&overlay, &OverlayViewModel::TipAdded, this, [this] { Succeed(); }));
        return;
    }
    for (const TranslationRectangle::Ptr& box : overlay.TranslationRectangles())
        m_pickConnections.push_back(connect(box.get(), &TranslationRectangle::PropertyChanged, this, [this](const QString& name) {
            // Either property changing counts as a click on the box, whichever comes first.
            // Succeed then drops the connections to all boxes.
            if (name == QLatin1String("IsLoading") || name == QLatin1String("Translation")) Succeed();
        }));
}

void TryItStepPage::StopWatchingForPick() {
    for (const QMetaObject::Connection& connection : m_pickConnections) disconnect(connection);
    m_pickConnections.clear();
}

// Can be reached from a finished lookup or a watched signal; the first call wins. The visible
// panel does not change here: m_successPending hands that over to OnOverlayHidden.
void TryItStepPage::Succeed() {
    if (m_succeeded) return;
    m_succeeded = true;
    m_waitingForPick = false;
    StopTimer();
    m_successPending = true;
    StopWatchingForPick();
}

void TryItStepPage::ShowSuccess() {
    ShowOnly(Panel::Success);
    // The instruction and the sentence lie outside the panels, so ShowOnly does not hide them.
    // Nothing shows them again, as success is final.
    m_instruction->hide();
    m_sample->hide();
    m_finish->show();
    // With the focus here, Space presses the button.
    m_finish->setFocus();
    m_autostart->EnsureEnabled();
}

void TryItStepPage::ShowDiagnosis(bool noText) {
    if (noText) {
        ShowHint(LocalizedText("Onboarding_Diagnose_NoText_Title", "No text was found"),
                 LocalizedText("Onboarding_Diagnose_NoText_Message",
                               "Lexiwand looked but read no text under the pointer. Check that the language on the screen is the one you chose."));
        m_diagnosisButton->setText(LocalizedText("Onboarding_Diagnose_ChangeLanguageButton", "Change the language"));
        // Targets are step numbers for GoTo, 2 for the languages and 3 for the hotkey. They are
        // written out here, so they must change if the steps are reordered.
        m_diagnosisTarget = 2;
    } else {
        ShowHint(LocalizedText("Onboarding_Diagnose_NoTrigger_Title", "Nothing happened yet"),
                 LocalizedText("Onboarding_Diagnose_NoTrigger_Message",
                               "Lexiwand has not seen your shortcut. Another program may use it: choose a different one."));
        m_diagnosisButton->setText(LocalizedText("Onboarding_Diagnose_ChangeHotkeyButton", "Change the shortcut"));
        m_diagnosisTarget = 3;
    }
    m_diagnosisButton->show();
    ShowOnly(Panel::Diagnosis);
}

// Only fills the card. The caller still sets the diagnosis button and calls ShowOnly to bring the
// card up.
void TryItStepPage::ShowHint(const QString& title, const QString& message) {
    m_hintTitle->setText(title);
    m_hintMessage->setText(message);
}

void TryItStepPage::ShowOnly(Panel panel) {
    m_panel = panel;
    m_instructions->setVisible(panel == Panel::Instructions);
    // Two panel values share this card. For Diagnosis the card shows, while the trigger caps and
    // the success panel are hidden.
    m_hint->setVisible(panel == Panel::PickHint || panel == Panel::Diagnosis);
    m_success->setVisible(panel == Panel::Success);
}

}  // namespace Lexiwand::Onboarding::Views
