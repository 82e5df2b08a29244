/*
 * Builds a profile and replaces its icon, comparing images by cache key instead of by pixels.
 */
#include "Core/Games/GameProfile.h"

#include "Core/Games/GameRules.h"

namespace Lexiwand::Core::Games {

// m_canSuspend reads the member, as the parameter is already moved from; this needs
// m_executableName declared first.
GameProfile::GameProfile(QString executableName)
    : m_executableName(std::move(executableName)), m_canSuspend(GameRules::CanSuspend(m_executableName)) {}

void GameProfile::SetIcon(const QImage& value) {
    if (m_icon.cacheKey() == value.cacheKey()) return;
    m_icon = value;
    OnPropertyChanged(QStringLiteral("Icon"));
}

}  // namespace Lexiwand::Core::Games
