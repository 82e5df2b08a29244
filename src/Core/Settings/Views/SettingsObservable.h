#pragma once
// The settings object as an observable source for BindingTable: every PropertyChanged of the
// controller, raised on whatever thread wrote the setting, is re-raised on this object's (UI)
// thread. One per control; it ends its subscription when destroyed.

#include "Platform/Event.h"
#include "Platform/ObservableObject.h"

#include <QString>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Settings::Views {

class SettingsObservable : public Platform::ObservableObject {
    Q_OBJECT
public:
    explicit SettingsObservable(SettingsController& settings, QObject* parent = nullptr);
    SettingsController& Settings() const { return m_settings; }

private:
    SettingsController& m_settings;
    Platform::Event<QString>::Subscription m_subscription;
};

// The localised text of a settings-page key, or `fallback` (English) when no table has it.
QString SettingsText(const char* key, const char* fallback);

}  // namespace Lexiwand::Core::Settings::Views
