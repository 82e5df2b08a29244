/*
 * Forwards setting changes to the thread this object was created on. A change raised on that
 * thread is passed on at once, one from another thread is queued there, so bindings can touch
 * widgets directly.
 */
#include "Core/Settings/Views/SettingsObservable.h"

#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"

#include <QPointer>
#include <QThread>

namespace Lexiwand::Core::Settings::Views {

SettingsObservable::SettingsObservable(SettingsController& settings, QObject* parent)
    : ObservableObject(parent), m_settings(settings) {
    QPointer<SettingsObservable> self(this);
    // The thread is stored at subscription, so the handler can compare without reading it from the
    // object. The name is copied into the queued call.
    m_subscription = m_settings.PropertyChanged().Subscribe([self, thread = thread()](const QString& name) {
        if (QThread::currentThread() == thread) {
            if (self) self->OnPropertyChanged(name);
            return;
        }
        // Posted to the object itself: a post to a destroyed object is dropped by Qt.
        if (QObject* target = self.data())
            QMetaObject::invokeMethod(target, [self, name] {
                if (self) self->OnPropertyChanged(name);
            }, Qt::QueuedConnection);
    });
}

QString SettingsText(const char* key, const char* fallback) { return Platform::LocalizedText(key, fallback); }

}  // namespace Lexiwand::Core::Settings::Views
