#pragma once
// The process entry and the single-instance rules. Before any window exists it decides what this
// process is: a refused start (no X display, no installed files), a later start that hands its
// activation to the running instance and ends, or the running instance, which holds the instance
// locks for its whole life and runs the application object.
//
// Exit codes: 0 for a normal end and for a handed-over activation; 1 when the start was refused
// (no display, not installed, already running with other rights, nobody answering). The command
// line "--freeze-helper <identifier>" runs the privileged game freeze helper instead (its own
// exit codes: 0 after serving, 1 when it could not connect).

#include <QString>
#include <QStringList>

namespace Lexiwand::App {

class Program {
public:
    static int Main(int argc, char** argv);

    // The installed folder holds the program's strings (Assets/Strings).
    static bool HasPackageIdentity();
    // Some process holds the elevated instance lock in `folder`.
    static bool IsElevatedInstanceRunning(const QString& folder);
    // The activation kind of a command line: 1020 for "--autostart" (the logon start-up entry),
    // otherwise 0.
    static int ActivationKindOf(const QStringList& arguments);

private:
    // Another process holds the active lock: redirect to it, or say why not. Returns the exit code.
    static int HandleExistingInstance(const QString& folder, int activationKind);
    static int RunInstance(int argc, char** argv, int activationKind);
};

}  // namespace Lexiwand::App
