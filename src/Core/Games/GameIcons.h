#pragma once
// Game icons in the folder "game_icons" beside "games.json": one PNG per game, named after its
// executable with ".icon" appended. Where an icon comes from: the game window's _NET_WM_ICON (its
// largest size), else the icon that the executable's .desktop entry names, looked up in the icon
// theme; else there is none and views draw a placeholder.
//
// Stateless; any thread (capture and files are pool work). Names read back from "games.json" are
// outside input: only a single path segment is ever opened, written or deleted.

#include "Platform/X11/X11Connection.h"

#include <QImage>
#include <QString>

namespace Lexiwand::Core::Games {

class GameIcons {
public:
    static constexpr const char* kFolderName = "game_icons";
    static constexpr int kSize = 64;

    // The icon of a window or its executable; null when neither has one. Asks the X server
    // (its own connection) and reads the desktop's application entries.
    static QImage Capture(Platform::X11::WindowId window, const QString& executablePath);
    // The window's largest _NET_WM_ICON; null without one.
    static QImage WindowIcon(Platform::X11::WindowId window);
    // The icon named by the .desktop entry whose Exec (or TryExec) runs this executable.
    static QImage DesktopEntryIcon(const QString& executablePath);

    // Writes `icon` as "<executableName>.icon" in `folder` (created when missing); the file name,
    // or empty when the icon is null, the name is not a single path segment or the write failed
    // (reported at information level).
    static QString Store(const QString& folder, const QString& executableName, const QImage& icon);
    // The icon decoded at 64 pixels wide; null for an empty or unsafe name or a missing file.
    static QImage Load(const QString& folder, const QString& iconFile);
    // Deletes the file; nothing for an empty or unsafe name; failures are reported and swallowed.
    static void Delete(const QString& folder, const QString& iconFile);
};

}  // namespace Lexiwand::Core::Games
