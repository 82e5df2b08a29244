#pragma once
// The program started as "lexiwand --freeze-helper <identifier>" through pkexec: a process with
// the rights to stop another user's game. It has no window; it connects to the program's socket
// "Lexiwand.Freeze.<identifier>" in the invoking user's runtime folder, checks that the program
// at the other end runs this very executable as that user, stops and continues processes on
// request, and continues every process it stopped when the socket closes or fails. Its failures
// travel back as error replies; it reports nothing.

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

namespace Lexiwand::Core::Games {

class ElevatedFreezeHelper {
public:
    static constexpr const char* kSwitch = "--freeze-helper";
    static constexpr std::chrono::milliseconds kConnectTimeout{15000};

    // Helper mode when the arguments (without the program's name) are exactly the switch and an
    // identifier: runs it and returns true, with the process's exit code in `exitCode`.
    static bool TryRun(const QStringList& arguments, int& exitCode);
    // The helper's whole life against the socket in `folder` (the invoking user's runtime folder
    // when empty). 0 after serving, 1 when it never connected or the check failed.
    static int Run(const QString& identifier, const QString& folder = {},
                   std::chrono::milliseconds connectTimeout = kConnectTimeout);
    // True when the peer of the connected socket runs this process's executable as the user
    // this helper serves (the invoking user under pkexec, else the effective one).
    static bool ServerRunsOurBinary(int socket);

    // One request line's reply; updates the set of stopped processes.
    QString Execute(const QString& request);
    // Continues every process this helper stopped.
    void ResumeAll();
    const QSet<int32_t>& Suspended() const { return m_suspended; }

private:
    QSet<int32_t> m_suspended;
};

}  // namespace Lexiwand::Core::Games
