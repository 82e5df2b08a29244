/*
 * Shows one checkbox and keeps it in step with its setting in both directions. A click writes the
 * setting; a change notice, which may come from another thread, is passed through
 * RunOnWidgetThread and read back into the checkbox.
 */
#include "Core/Dictionaries/Views/TranslatorSettingsControl.h"

#include "Core/Dictionaries/Views/ViewText.h"
#include "Core/Settings/SettingsController.h"

#include <QCheckBox>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace Lexiwand::Core::Dictionaries::Views {

void RunOnWidgetThread(QWidget* widget, std::function<void()> refresh) {
    if (QThread::currentThread() == widget->thread()) {
        refresh();
        return;
    }
    // The widget is the context object of the queued call, so Qt drops the call if the widget is
    // destroyed before it runs.
    QMetaObject::invokeMethod(widget, std::move(refresh), Qt::QueuedConnection);
}

TranslatorSettingsControl::TranslatorSettingsControl(Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_hideTranslations(new QCheckBox(ViewText("TranslatorSettings_HideTranslations"))) {
    m_hideTranslations->setObjectName(QStringLiteral("TranslatorHideTranslationsSwitch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hideTranslations);

    m_hideTranslations->setChecked(m_settings.TranslatorHideTranslations());
    connect(m_hideTranslations, &QCheckBox::toggled, this, [this](bool on) { m_settings.SetTranslatorHideTranslations(on); });
    m_subscription = m_settings.PropertyChanged().Subscribe([this](const QString& name) {
        // An empty name counts as a change that may concern this setting too.
        if (!name.isEmpty() && name != QLatin1String("TranslatorHideTranslations")) return;
        RunOnWidgetThread(this, [this] {
            // Without the blocker, setChecked would emit toggled and write the value straight back
            // into the settings.
            const QSignalBlocker quiet(m_hideTranslations);
            m_hideTranslations->setChecked(m_settings.TranslatorHideTranslations());
        });
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Views
