/*
 * Shows the two app modes as cards side by side, each with a preview, a description and a button.
 * A click stores the mode and moves the window to the next step at once, so there is no separate
 * next button. The page reads no stored mode and marks neither card as the current one.
 */
#include "Onboarding/Views/ModeStepPage.h"

#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/ModePreviewPicture.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Platform/AppHandles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Onboarding::Views {

using Core::Settings::AppMode;

namespace {
// Builds one card around a button the caller has created, so the page can keep its pointer and
// connect to it. Adding the button to the card's layout makes the card its parent. The card itself
// is returned without a parent and must be put in a layout to be owned.
QWidget* Choice(bool popupDictionary, const QString& description, QPushButton* button) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(new Core::Settings::Views::ModePreviewPicture(popupDictionary, QSize(340, 272)), 0, Qt::AlignHCenter);
    auto* text = new QLabel(description);
    // Lets a long translation break over several lines instead of widening the card.
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(button);
    return card;
}
}  // namespace

ModeStepPage::ModeStepPage(Core::Settings::SettingsController& settings, Windows::OnboardingWindow* window, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_window(window),
      m_dictionary(new QPushButton(Platform::LocalizedText("AppMode_PopupDictionary/Text", "Pop-up dictionary"))),
      m_translator(new QPushButton(Platform::LocalizedText("AppMode_ScreenTranslator/Text", "Screen translator"))) {
    m_dictionary->setObjectName(QStringLiteral("PopupDictionaryButton"));
    m_translator->setObjectName(QStringLiteral("ScreenTranslatorButton"));
    auto* title = new QLabel(Platform::LocalizedText("Onboarding_ModeStep_Title", "How do you want to read?"));
    title->setObjectName(QStringLiteral("Title"));
    QFont font = title->font();
    // Scales the default size, so a 10 point font gives an 18 point title.
    font.setPointSizeF(font.pointSizeF() * 1.8);
    title->setFont(font);
    auto* choices = new QHBoxLayout;
    choices->addWidget(Choice(true,
                              Platform::LocalizedText("Onboarding_ModeStep_Dictionary_Desc",
                                                      "Point at a word on the screen and read its entries in your dictionaries."),
                              m_dictionary));
    choices->addWidget(Choice(false,
                              Platform::LocalizedText("Onboarding_ModeStep_Translator_Desc",
                                                      "Translate whole paragraphs on the screen, laid over the original."),
                              m_translator));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    // Nesting the row in the page's layout also makes the page the parent of both cards.
    layout->addLayout(choices);
    layout->addStretch();
    // The enum is cast because the mode is stored as an int.
    connect(m_dictionary, &QPushButton::clicked, this, [this] { Choose(static_cast<int>(AppMode::PopupDictionary)); });
    connect(m_translator, &QPushButton::clicked, this, [this] { Choose(static_cast<int>(AppMode::ScreenTranslator)); });
    // The keyboard alone can walk the steps: the usual choice takes the page's focus.
    setFocusProxy(m_dictionary);
}

void ModeStepPage::Choose(int mode) {
    // Stored before moving on, because the languages page and the hotkey page read the mode from
    // the settings to decide what they show.
    m_settings.SetLexiwandMode(mode);
    // The mode stays stored even when there is no window to advance.
    if (m_window) m_window->GoNext();
}

}  // namespace Lexiwand::Onboarding::Views
