#pragma once
// "LexiwandInstance": the running instance's local socket, to which a later start of the program
// hands its activation instead of opening a second copy. It lives in the instance folder
// (InstanceLock::InstanceFolder) and speaks one line each way: "activate <kind>\n", answered "ok\n".
// Both ends check who is at the other end (SO_PEERCRED): the instance takes activations only from
// its own user (and root acting for it); a starting program talks only to its own user or root.
//
// Threads: the listening side lives on the thread that created it (the UI thread) and calls the
// handler there. Redirect blocks its caller and needs no event loop.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace Lexiwand::Platform {

class InstanceChannel : public QObject {
public:
    static constexpr const char* kName = "LexiwandInstance";
    // Longest request line accepted, newline included.
    static constexpr int kMaxLine = 64;

    using ActivationHandler = std::function<void(int kind)>;

    // allowedPeers: user ids whose activations are taken; others are cut off unanswered.
    InstanceChannel(QString folder, std::vector<uid_t> allowedPeers, ActivationHandler onActivated,
                    QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Removes a socket a dead instance left behind and listens. Only the holder of the active
    // instance lock may call it, so no live instance loses its socket. Throws IoError.
    void Listen();
    QString SocketPath() const;

    enum class RedirectOutcome {
        Delivered,   // the instance answered "ok"
        NoInstance,  // nobody listened within the connect window
        Failed       // connected, but refused, untrusted, silent or garbled; see `failure`
    };
    struct RedirectOptions {
        // A launching instance takes the lock a moment before it listens: keep trying this long.
        std::chrono::milliseconds connectWindow{2000};
        // A hung instance must not hang every later start: wait at most this for the answer.
        std::chrono::milliseconds replyWindow{5000};
        // User ids the listening process may have; empty means this process's user and root.
        std::vector<uid_t> trustedServers;
    };
    static RedirectOutcome Redirect(const QString& folder, int kind, const RedirectOptions& options,
                                    QString* failure = nullptr);

    // The user id of the process at the other end of a connected Unix socket, or -1.
    static long PeerUid(qintptr socketDescriptor);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString m_folder;
    std::vector<uid_t> m_allowedPeers;
    ActivationHandler m_onActivated;
    QLocalServer* m_server;
};

}  // namespace Lexiwand::Platform
