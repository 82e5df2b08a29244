#include "Core/Games/GameRules.h"

#include <array>

namespace Lexiwand::Core::Games {

namespace {

// The Windows names stay: Wine and Proton games report their ".exe" names. The Linux desktop's
// own programs follow them.
constexpr std::array kNeverListed{
    "Lexiwand.exe", "explorer.exe", "dwm.exe", "taskmgr.exe", "sihost.exe", "SearchHost.exe",
    "StartMenuExperienceHost.exe", "ShellExperienceHost.exe", "SystemSettings.exe", "csrss.exe", "smss.exe",
    "wininit.exe", "services.exe", "lsass.exe", "winlogon.exe", "prl_cc.exe",
    // This program and X desktops' shells, panels and window managers.
    "lexiwand", "Xorg", "Xvfb", "Xwayland", "gnome-shell", "plasmashell", "kwin_x11", "xfwm4", "xfdesktop",
    "xfce4-panel", "openbox", "mutter", "marco", "cinnamon", "lxpanel", "pcmanfm", "nautilus-desktop"};
constexpr std::array kNeverSuspended{"devenv.exe", "gdb", "lldb"};

template <size_t N>
bool Contains(const std::array<const char*, N>& list, const QString& name) {
    for (const char* entry : list)
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

bool GameRules::IsNeverListed(const QString& executableName) {
    return Contains(kNeverListed, executableName);
}

bool GameRules::CanSuspend(const QString& executableName) {
    return !Contains(kNeverSuspended, executableName);
}

QString GameRules::ShortenTitle(const QString& title) {
    QString shortened = title.trimmed();
    if (shortened.size() > kMaxTitleLength) {
        shortened.truncate(kMaxTitleLength);
        while (!shortened.isEmpty() && shortened.back().isSpace()) shortened.chop(1);
    }
    return shortened;
}

}  // namespace Lexiwand::Core::Games
