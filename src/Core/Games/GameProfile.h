#pragma once
// One game's profile: what the overlay may do to the game while it is open, its display name and
// icon. The key is the executable's file name, compared without regard to case. UI-thread object:
// the games service and the settings section change it; notifications carry the property's name
// and are raised only for a real change.

#include "Platform/ObservableObject.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

namespace Lexiwand::Core::Games {

// Stored as its number.
enum class GameFreezeMode : int32_t {
    None = 0,
    // The captured screenshot is shown behind the overlay as a still frame.
    Frame = 1,
    // The game's process is stopped while the overlay is open.
    Process = 2,
};

class GameProfile : public Platform::ObservableObject {
    Q_OBJECT
public:
    explicit GameProfile(QString executableName = {});

    const QString& ExecutableName() const { return m_executableName; }
    const QString& DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& value) { SetProperty(m_displayName, value, QStringLiteral("DisplayName")); }
    bool FocusOverlay() const { return m_focusOverlay; }
    void SetFocusOverlay(bool value) { SetProperty(m_focusOverlay, value, QStringLiteral("FocusOverlay")); }
    GameFreezeMode FreezeMode() const { return m_freezeMode; }
    void SetFreezeMode(GameFreezeMode value) { SetProperty(m_freezeMode, value, QStringLiteral("FreezeMode")); }
    // The program cannot stop the game's process; never stored.
    bool IsSuspendBlocked() const { return m_isSuspendBlocked; }
    void SetIsSuspendBlocked(bool value) { SetProperty(m_isSuspendBlocked, value, QStringLiteral("IsSuspendBlocked")); }
    // File name inside "game_icons" (never a path); empty for none.
    const QString& IconFile() const { return m_iconFile; }
    void SetIconFile(const QString& value) { SetProperty(m_iconFile, value, QStringLiteral("IconFile")); }
    // The decoded icon; null for none. Never stored.
    const QImage& Icon() const { return m_icon; }
    void SetIcon(const QImage& value);
    // The user changed FocusOverlay or FreezeMode: the vendor's defaults no longer apply.
    bool IsUserModified() const { return m_isUserModified; }
    void SetIsUserModified(bool value) { m_isUserModified = value; }
    // False for executables that must never be stopped; follows the executable name.
    bool CanSuspend() const { return m_canSuspend; }

private:
    QString m_executableName;
    QString m_displayName;
    bool m_focusOverlay = false;
    GameFreezeMode m_freezeMode = GameFreezeMode::None;
    bool m_isSuspendBlocked = false;
    QString m_iconFile;
    QImage m_icon;
    bool m_isUserModified = false;
    bool m_canSuspend = true;
};

using GameProfilePtr = std::shared_ptr<GameProfile>;

}  // namespace Lexiwand::Core::Games
