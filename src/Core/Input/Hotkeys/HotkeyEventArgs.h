#pragma once
// A fired hotkey, as the hotkey service reports it. Immutable.

#include <QList>
#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

class HotkeyEventArgs {
public:
    // name: which hotkey fired ("KeyboardHotkey", "LookupMouseHotkey", "LookupGamepadHotkey",
    // "TrayIcon"); source: where it was detected; key: the virtual key, the mouse button's up
    // message or 0; modifierFlags: registration flags of the held modifiers.
    HotkeyEventArgs(QString name, QString source, int32_t key, int32_t modifierFlags);

    const QString& Name() const { return m_name; }
    const QString& Source() const { return m_source; }
    // Virtual-key codes of the held modifiers; the overlay sends the game a key-up for each. A
    // mouse hotkey lists its modifiers too (the overlay first releases the button from Key).
    const QList<int32_t>& KeysToRelease() const { return m_keysToRelease; }
    const QString& ReadableText() const { return m_readableText; }
    int32_t Key() const { return m_key; }

    // Left Win (91), Shift (16), Ctrl (17), Alt (18), in this order, for the set flags.
    static QList<int32_t> RegisterHotkeyModifiersToKeyCodeList(int32_t flags);

private:
    QString m_name;
    QString m_source;
    QList<int32_t> m_keysToRelease;
    QString m_readableText;
    int32_t m_key;
};

}  // namespace Lexiwand::Core::Input::Hotkeys
