/*
 * Ties two language boxes and two check boxes to the settings controller. The constructor fills
 * the boxes, shows the stored values and only then connects the widgets, so that filling them
 * writes nothing back. After that a user's change goes straight to the matching setter, while
 * PropertyChanged brings outside changes of the two switches back through OnSettingChanged on the
 * widget's thread.
 */
#include "Core/Dictionaries/Views/LexinookSettingsControl.h"

#include "Components/LanguageFlag.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Core/Dictionaries/Views/TranslatorSettingsControl.h"
#include "Core/Dictionaries/Views/ViewText.h"
#include "Core/Settings/SettingsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace Lexiwand::Core::Dictionaries::Views {

namespace {

// Each row carries its language tag as item data; SelectTag and the change handlers work with that
// tag, so the display name and the row order can change freely. A language without a flag still
// gets its row, with an empty icon.
void FillLanguages(QComboBox* box) {
    for (const Platform::Language& language : Models::TranslatorDictionary::SupportedLanguagesByDisplayName()) {
        const QPixmap flag = Components::LanguageTagToFlag(language.LanguageTag());
        box->addItem(flag.isNull() ? QIcon() : QIcon(flag), language.DisplayName(), language.LanguageTag());
    }
    box->setIconSize(QSize(20, 15));
}

// The first row whose tag equals `tag` (ordinal), or none.
void SelectTag(QComboBox* box, const QString& tag) {
    const QSignalBlocker quiet(box);
    for (int row = 0; row < box->count(); ++row) {
        if (box->itemData(row).toString() == tag) {
            box->setCurrentIndex(row);
            return;
        }
    }
    // An explicit -1 is needed because a combo box selects row 0 by itself when its first item is
    // added; an unknown tag would otherwise appear as the first language.
    box->setCurrentIndex(-1);
}

}  // namespace

LexinookSettingsControl::LexinookSettingsControl(Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_definition(new QComboBox),
      m_translation(new QComboBox),
      m_autoplay(new QCheckBox(ViewText("LexinookSettings_AutoplayAudio"))),
      m_hideTranslations(new QCheckBox(ViewText("LexinookSettings_HideTranslations"))) {
    m_definition->setObjectName(QStringLiteral("DefinitionLanguageBox"));
    m_translation->setObjectName(QStringLiteral("TranslationLanguageBox"));
    m_autoplay->setObjectName(QStringLiteral("AutoplayAudioSwitch"));
    m_hideTranslations->setObjectName(QStringLiteral("LexinookHideTranslationsSwitch"));
    FillLanguages(m_definition);
    FillLanguages(m_translation);

    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(ViewText("LexinookSettings_DefinitionLanguage"), m_definition);
    layout->addRow(ViewText("LexinookSettings_TranslationLanguage"), m_translation);
    layout->addRow(m_autoplay);
    layout->addRow(m_hideTranslations);

    SelectStoredLanguages();
    // The empty name stands for "everything changed", so this one call loads both switches.
    OnSettingChanged({});
    // Row -1 means no selection and is not written, so a stored language that is not offered stays
    // in the settings until the user picks another.
    connect(m_definition, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0) m_settings.SetQXDefinitionLanguage(Platform::Language(m_definition->itemData(row).toString()));
    });
    connect(m_translation, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0)
            m_settings.SetSelectedLexinookTranslationLanguage(Platform::Language(m_translation->itemData(row).toString()));
    });
    connect(m_autoplay, &QCheckBox::toggled, this, [this](bool on) { m_settings.SetLexinookAutoplayAudio(on); });
    connect(m_hideTranslations, &QCheckBox::toggled, this, [this](bool on) { m_settings.SetLexinookHideTranslations(on); });
    // The name is checked before the hop to the widget's thread, so other settings cost nothing
    // there, and it is captured by value because the queued call may run after this callback has
    // returned. The language settings are not in the filter: the boxes keep their selection when
    // those change elsewhere.
    m_subscription = m_settings.PropertyChanged().Subscribe([this](const QString& name) {
        if (name.isEmpty() || name == QLatin1String("LexinookAutoplayAudio") || name == QLatin1String("LexinookHideTranslations"))
            RunOnWidgetThread(this, [this, name] { OnSettingChanged(name); });
    });
}

void LexinookSettingsControl::SelectStoredLanguages() {
    SelectTag(m_definition, m_settings.QXDefinitionLanguage().LanguageTag());
    SelectTag(m_translation, m_settings.SelectedLexinookTranslationLanguage().LanguageTag());
}

void LexinookSettingsControl::OnSettingChanged(const QString& name) {
    if (name.isEmpty() || name == QLatin1String("LexinookAutoplayAudio")) {
        // Without the blocker setChecked would emit toggled, and the value just read would be
        // written back to the settings.
        const QSignalBlocker quiet(m_autoplay);
        m_autoplay->setChecked(m_settings.LexinookAutoplayAudio());
    }
    if (name.isEmpty() || name == QLatin1String("LexinookHideTranslations")) {
        const QSignalBlocker quiet(m_hideTranslations);
        m_hideTranslations->setChecked(m_settings.LexinookHideTranslations());
    }
}

}  // namespace Lexiwand::Core::Dictionaries::Views
