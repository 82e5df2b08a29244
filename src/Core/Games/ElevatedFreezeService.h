#pragma once
// The program's side of the privileged freeze helper: a Unix socket "Lexiwand.Freeze.<id>" in the
// program's private runtime folder, the helper started as "pkexec <program> --freeze-helper <id>"
// (the system's authentication prompt), and one command at a time over the connection. Only a
// client running as root or as this user is accepted (the folder is closed to everyone else).
//
// EnsureAsync runs on the UI thread; Command blocks its caller (up to 10 s plus the wait for the
// command lock) and may be called from any thread. Failures end in false or 0 and are reported as
// the protocol's failures are; nothing is thrown to callers. Without pkexec, or when the user
// dismisses the prompt, Declined is set and EnsureAsync answers false without asking again until
// it is cleared.

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"
#include "Platform/Tasks.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QProcess;

namespace Lexiwand::Core::Games {

class LineSocket;

class ElevatedFreezeService {
public:
    // Starts the helper with these arguments; false when it cannot start. It may hand back the
    // launcher's process, whose exit before the helper connected tells a refusal.
    using Launcher = std::function<bool(const QStringList& arguments, std::unique_ptr<QProcess>& launcher)>;

    struct Options {
        // The private folder of the socket; the instance folder when empty.
        QString Folder;
        // pkexec with this program when empty.
        Launcher Launch;
        std::chrono::milliseconds ConnectTimeout{60000};
        std::chrono::milliseconds ReplyTimeout{10000};
    };
    // Answers of Command.
    static constexpr int kFailed = 0, kDone = 1, kStripped = 2;
    // pkexec's exit codes for a dismissed prompt and for a refused authorisation.
    static constexpr int kPkexecDismissed = 126, kPkexecRefused = 127;

    ElevatedFreezeService();
    explicit ElevatedFreezeService(Options options);
    ~ElevatedFreezeService();

    static ElevatedFreezeService& Instance();
    static ElevatedFreezeService* InstanceIfCreated();

    // True when a connected helper is there after the call (raising one when needed).
    Platform::Task<bool> EnsureAsync(Platform::CancellationToken token = {});
    // Sends "S" or "R" for the process: kDone, kStripped, or kFailed.
    int Command(const QString& verb, uint32_t processId);
    bool IsConnected() const;
    bool Declined() const { return m_declined; }
    void SetDeclined(bool value) { m_declined = value; }
    // Drops the connection: the helper continues what it stopped and exits.
    void Disconnect();

private:
    Platform::Task<bool> RaiseAsync(Platform::CancellationToken token);
    void DropConnection();

    Options m_options;
    std::atomic<bool> m_declined{false};
    Platform::AsyncSemaphore m_ensureLock{1};
    // Guards the connection and serialises commands.
    mutable std::mutex m_commandLock;
    int m_fd = -1;
    std::unique_ptr<LineSocket> m_socket;
    std::unique_ptr<QProcess> m_launcher;
};

}  // namespace Lexiwand::Core::Games
