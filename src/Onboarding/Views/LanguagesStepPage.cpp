/*
 * Builds the page for the screen language, the native language and the language of definitions.
 * The pickers work on the settings, and a change to either language rebuilds the definitions box
 * through a binding. The user's choice in that box is held in a variable of this file until the
 * next button hands everything to LanguageSetup::Apply. Seeding from the system language comes
 * before the bindings are attached, so the box is filled from the seeded value. Seeding and the
 * definition choice are remembered across instances of the page.
 */
#include "Onboarding/Views/LanguagesStepPage.h"

#include "Components/LanguageFlag.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/OcrLanguagePicker.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Core/Settings/Views/TranslateToLanguagePicker.h"
#include "Onboarding/Logic/LanguageSetup.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Onboarding::Views {

using Logic::LanguageSetup;

namespace {
// Keeps a second visit from overwriting a native language the user has picked since the first.
bool s_seeded = false;
// True: definitions in the learning language. Kept for later visits of the step in this run.
std::optional<bool> s_definitionChoice;

QString DisplayNameOf(const QString& tag) { return Platform::Language(tag).DisplayName(); }
}  // namespace

// services.Settings is dereferenced in the initialisers, so it must not be null, and it has to
// outlive the page. The services struct itself is copied into the page.
LanguagesStepPage::LanguagesStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window,
                                     QWidget* parent)
    : QWidget(parent), m_services(services), m_window(window),
      m_ocrPicker(new Core::Settings::Views::OcrLanguagePicker(*services.Settings, services.OcrLanguages, services.AnalyzerFor,
                                                              services.OcrLanguageRecognised)),
      m_nativePicker(new Core::Settings::Views::TranslateToLanguagePicker(*services.Settings, services.TranslateToLanguages)),
      m_definitionsCard(new QFrame), m_definitions(new QComboBox),
      m_next(new QPushButton(Platform::LocalizedText("Onboarding_Next", "Next"))),
      m_source(new Core::Settings::Views::SettingsObservable(*services.Settings, this)) {
    m_definitionsCard->setObjectName(QStringLiteral("DefinitionsCard"));
    m_definitionsCard->setFrameShape(QFrame::StyledPanel);
    m_definitions->setObjectName(QStringLiteral("DefinitionsBox"));
    m_next->setObjectName(QStringLiteral("NextButton"));
    auto* cardLayout = new QFormLayout(m_definitionsCard);
    cardLayout->addRow(Platform::LocalizedText("Onboarding_LanguagesStep_Definitions", "Definitions in"), m_definitions);

    auto* title = new QLabel(Platform::LocalizedText("Onboarding_LanguagesStep_Title", "Your languages"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    title->setFont(font);
    auto* form = new QFormLayout;
    form->addRow(Platform::LocalizedText("Onboarding_LanguagesStep_Screen", "Language on the screen"), m_ocrPicker);
    form->addRow(Platform::LocalizedText("Onboarding_LanguagesStep_Native", "Your native language"), m_nativePicker);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(m_definitionsCard);
    layout->addStretch();
    layout->addWidget(m_next, 0, Qt::AlignRight);

    // Records only what the user picks. Rebuilding the box also emits this signal, which
    // m_suppress filters out, and index -1 means the box is empty. Index 1 is the learning
    // language, as in m_options.
    connect(m_definitions, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_suppress && index >= 0) s_definitionChoice = index == 1;
    });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });

    SeedNativeLanguageFromSystemOnce();
    m_bindings.Add({"SelectedTranslateToLanguage", "SelectedOCRLanguage"}, [this] { UpdateDefinitionOptions(); });
    m_bindings.Attach(m_source);
    setFocusProxy(m_next);
}

LanguagesStepPage::~LanguagesStepPage() = default;

void LanguagesStepPage::ResetForTests() {
    s_seeded = false;
    s_definitionChoice.reset();
}

QString LanguagesStepPage::SystemTag() const {
    // A supplied callback replaces the lookup of the system locale.
    return m_services.SystemLanguageTag ? m_services.SystemLanguageTag() : LanguageSetup::SystemLanguageTag();
}

void LanguagesStepPage::SeedNativeLanguageFromSystemOnce() {
    if (s_seeded) return;
    s_seeded = true;
    // When no translator language matches, the stored native language is left as it is.
    if (const auto native = LanguageSetup::NativeLanguageFor(SystemTag(), m_services.TranslateToLanguages))
        m_services.Settings->SetSelectedTranslateToLanguage(*native);
}

void LanguagesStepPage::UpdateDefinitionOptions() {
    auto& settings = *m_services.Settings;
    const OCR::Models::OcrLanguagePtr learning = settings.SelectedOCRLanguage();
    // Only the language part counts: "en-GB" becomes "en", so a British native language and an
    // American screen language are treated as the same.
    const QString nativeShort = LanguageSetup::PrimarySubtag(settings.SelectedTranslateToLanguage().LanguageTag());
    // The choice makes sense only in dictionary mode, with a screen language set that differs from
    // the native one. Otherwise the card is hidden and OnNext works out the answer itself.
    if (settings.LexiwandMode() != static_cast<int>(Core::Settings::AppMode::PopupDictionary) || !learning ||
        learning->ShortCode() == nativeShort) {
        m_definitionsCard->hide();
        return;
    }
    m_definitionsCard->show();
    // An explicit choice wins over the default and survives a change of language: after picking
    // the learning language for Japanese, switching to Korean keeps the second entry selected.
    // Without one, a "ja-JP" system reading Japanese starts on the learning entry, and a "de-DE"
    // system on the native one.
    const bool choice =
        s_definitionChoice.value_or(LanguageSetup::PrefersDefinitionsInLearningLanguage(*learning, SystemTag()));
    // Adding the first item to an empty combo box makes it current and emits index 0.
    // Unsuppressed, that would be stored as the user choosing the native language.
    m_suppress = true;
    // The order is fixed: native at index 0, learning at index 1. The signal handler, the
    // selection below and OnNext rely on these positions.
    m_options = {
        {nativeShort, Platform::Format(Platform::LocalizedText("Onboarding_LanguagesStep_Definitions_Native", "In my language ({0})"),
                                       DisplayNameOf(nativeShort))},
        // The full tag names a region, so the learning entry has a flag to show.
        {learning->LanguageTag(),
         Platform::Format(Platform::LocalizedText("Onboarding_LanguagesStep_Definitions_Learning", "In the language I learn ({0})"),
                          DisplayNameOf(learning->ShortCode()))},
    };
    m_definitions->clear();
    for (const LanguageOption& option : m_options)
        m_definitions->addItem(QIcon(Components::LanguageTagToFlag(option.FlagTag)), option.DisplayName);
    // Set while still suppressed, so a default is not remembered as a choice and can change with
    // the languages.
    m_definitions->setCurrentIndex(choice ? 1 : 0);
    m_suppress = false;
}

void LanguagesStepPage::OnNext() {
    auto& settings = *m_services.Settings;
    const OCR::Models::OcrLanguagePtr language = settings.SelectedOCRLanguage();
    // Without a screen language nothing is applied and the warm-up is not started, but the page
    // still moves on.
    if (language) {
        // isHidden reports the card's own state, so a card that was shown counts as shown even
        // while the window around it is not visible. When it is hidden the box may hold entries
        // from earlier languages, so the system language decides instead.
        const bool learning = m_definitionsCard->isHidden() ? LanguageSetup::PrefersDefinitionsInLearningLanguage(*language, SystemTag())
                                                            : m_definitions->currentIndex() == 1;
        LanguageSetup::Apply(settings, *language, settings.SelectedTranslateToLanguage(), learning, m_services.WarmUpOcr);
    }
    if (m_window) m_window->GoNext();
}

}  // namespace Lexiwand::Onboarding::Views
