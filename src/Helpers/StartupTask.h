#pragma once
// Starting the program at logon through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/lexiwand.desktop (Exec=<program> --autostart). The file is the only
// record: the task is enabled while the file exists and neither hides itself (Hidden=true) nor is
// switched off by the desktop (X-GNOME-Autostart-enabled=false). There is no policy on Linux that
// could force the state, so only Disabled and Enabled occur. Safe on any thread; every call reads
// or writes the file anew.

#include <QString>

namespace Lexiwand::Helpers {

enum class StartupTaskState { Disabled = 0, DisabledByUser = 1, Enabled = 2, DisabledByPolicy = 3, EnabledByPolicy = 4 };

class StartupTask {
public:
    // entryPath empty: DefaultEntryPath(). program empty: DefaultProgram().
    explicit StartupTask(QString entryPath = {}, QString program = {});

    // $XDG_CONFIG_HOME (else ~/.config) + "/autostart/lexiwand.desktop".
    static QString DefaultEntryPath();
    // The program the entry starts: ProgramToStart of this process's executable, the build tree's
    // program and the configured install prefix's.
    static QString DefaultProgram();
    // `installed` when `running` is the build tree's program (`built`) and `installed` is an
    // executable file; otherwise `running`. A program run from any installed copy starts itself.
    static QString ProgramToStart(const QString& running, const QString& built, const QString& installed);

    StartupTaskState State() const;
    // Writes the entry (through a ".tmp" sibling), replacing a hidden or switched-off one. Throws
    // IoError or AccessDenied naming the file when it cannot be written.
    void Enable() const;
    // Removes the entry; nothing when there is none. Throws IoError when it cannot be removed.
    void Disable() const;
    // The entry's text.
    QString EntryText() const;

private:
    QString m_entryPath;
    QString m_program;
};

}  // namespace Lexiwand::Helpers
