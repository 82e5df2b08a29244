/*
 * Keeps one combo box and one stored setting in step, in both directions. A row number in the box
 * is also the index into m_languages, so the two stay in the same order and length. A user's
 * choice goes from the box to the controller, while a change of the setting comes back through
 * m_bindings to SyncSelectionFromSettings, which moves the box silently so that nothing is written
 * back.
 */
#include "Core/Settings/Views/TranslateToLanguagePicker.h"

#include "Components/LanguageFlag.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/SettingsObservable.h"

#include <QComboBox>
#include <QIcon>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

TranslateToLanguagePicker::TranslateToLanguagePicker(SettingsController& settings, std::vector<Platform::Language> languages,
                                                     QWidget* parent)
    : QWidget(parent), m_settings(settings), m_languages(std::move(languages)), m_box(new QComboBox),
      m_source(new SettingsObservable(settings, this)) {
    m_box->setObjectName(QStringLiteral("TranslateToComboBox"));
    for (const Platform::Language& language : m_languages) {
        const QPixmap flag = Components::LanguageTagToFlag(language.LanguageTag());
        m_box->addItem(flag.isNull() ? QIcon() : QIcon(flag), language.DisplayName());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    SyncSelectionFromSettings();
    // Connected after the rows are added: QComboBox selects row 0 by itself on the first
    // insertion, which would otherwise overwrite the stored language.
    connect(m_box, &QComboBox::currentIndexChanged, this, [this](int row) {
        // The controller stores (and empties the translation cache) only for a different tag.
        if (row >= 0 && row < int(m_languages.size())) m_settings.SetSelectedTranslateToLanguage(m_languages[size_t(row)]);
    });
    m_bindings.Add({"SelectedTranslateToLanguage"}, [this] { SyncSelectionFromSettings(); });
    m_bindings.Attach(m_source);
}

// m_source is a child object, deleted by the base destructor after the members are gone, so the
// bindings are detached while both still exist.
TranslateToLanguagePicker::~TranslateToLanguagePicker() { m_bindings.Detach(); }

void TranslateToLanguagePicker::SyncSelectionFromSettings() {
    const QString tag = m_settings.SelectedTranslateToLanguage().LanguageTag();
    const int current = m_box->currentIndex();
    if (current >= 0 && m_languages[size_t(current)].LanguageTag() == tag) return;
    // Stays -1, which clears the selection, when no offered language has the stored tag.
    int row = -1;
    for (size_t index = 0; index < m_languages.size() && row < 0; ++index)
        if (m_languages[index].LanguageTag() == tag) row = int(index);
    const QSignalBlocker quiet(m_box);
    m_box->setCurrentIndex(row);
}

}  // namespace Lexiwand::Core::Settings::Views
