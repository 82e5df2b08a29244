/*
 * Reads and writes one secret in the desktop keychain as coroutines. A request goes through
 * RunJob, which starts a QtKeychain job on the gateway thread and suspends the caller until the
 * job's finished signal; the result comes back in a shared JobOutcome. ParseHexKey guards both
 * directions, so malformed text is refused before it is stored and again after it is read.
 */
#include "Utils/Gateway/Client/AppKeyStore.h"

#include "Platform/Exceptions.h"
#include "Utils/Gateway/Client/GatewayHttpClient.h"

#include <qt6keychain/keychain.h>

#include <algorithm>

namespace Lexiwand::Utils::Gateway {

namespace {
const QString kService = QStringLiteral("Lexiwand");
const QString kKey = QStringLiteral("gateway-app-key");

// Shared by the waiting coroutine and the job's callbacks, so it lives until the last of them lets
// go.
struct JobOutcome {
    Platform::detail::Rendezvous rendezvous;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    SecretBytes data;
};

// Runs a keychain job on the gateway thread (it needs an event loop) and waits for it.
Platform::Task<std::shared_ptr<JobOutcome>> RunJob(bool write, SecretBytes data) {
    struct Awaiter {
        bool write;
        SecretBytes data;
        std::shared_ptr<JobOutcome> outcome = std::make_shared<JobOutcome>();
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            auto o = outcome;
            o->rendezvous.Prepare(handle);
            // The lambda copies the flag and the secret because it may run on the other thread
            // after this call has returned.
            QMetaObject::invokeMethod(GatewayThreadObject(), [o, write = write, data = data] {
                QKeychain::Job* job = nullptr;
                if (write) {
                    auto* writer = new QKeychain::WritePasswordJob(kService);
                    writer->setBinaryData(data.Bytes());
                    job = writer;
                } else {
                    job = new QKeychain::ReadPasswordJob(kService);
                }
                job->setAutoDelete(true);
                // Without this a missing secret service could lead to the key being kept in plain
                // text.
                job->setInsecureFallback(false);
                job->setKey(kKey);
                QObject::connect(job, &QKeychain::Job::finished, [o, write](QKeychain::Job* done) {
                    o->error = done->error();
                    o->errorText = done->errorString();
                    if (!write && o->error == QKeychain::NoError) {
                        QByteArray bytes = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
                        o->data = SecretBytes(bytes);
                        // On a shared array data() would detach and clear a fresh copy, so the
                        // buffer is cleared only while this array is its sole owner.
                        if (bytes.isDetached()) explicit_bzero(bytes.data(), size_t(bytes.size()));
                    }
                    // Must come last: the waiter may resume at once and read the fields set above.
                    o->rendezvous.Complete();
                });
                job->start();
            });
            return o->rendezvous.Suspend();
        }
        std::shared_ptr<JobOutcome> await_resume() { return outcome; }
    };
    Awaiter awaiter{write, std::move(data)};
    co_return co_await awaiter;
}
}  // namespace

SecretBytes AppKeyStore::ParseHexKey(const SecretBytes& hexKey) {
    const QByteArray& text = hexKey.Bytes();
    // The check must precede fromHex, which skips characters that are not hexadecimal instead of
    // failing. Sixteen digits give eight bytes.
    if (text.size() != 16 || !GatewaySigner::IsHex(text)) throw Platform::FormatError(QStringLiteral("The gateway's application key must be 16 hexadecimal digits."));
    return SecretBytes(QByteArray::fromHex(text));
}

Platform::Task<std::optional<SecretBytes>> AppKeyStore::ReadAsync() {
    const std::shared_ptr<JobOutcome> outcome = co_await RunJob(false, {});
    // A missing entry is a normal state, so it is sorted out before the general error test.
    if (outcome->error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (outcome->error != QKeychain::NoError)
        throw Platform::InvalidOperation(QStringLiteral("The secret store could not be read: ") + outcome->errorText);
    co_return ParseHexKey(outcome->data);
}

Platform::Task<void> AppKeyStore::WriteAsync(SecretBytes hexKey) {
    try {
        // Called only for its exception; the digits themselves are stored, and ReadAsync parses
        // them again.
        ParseHexKey(hexKey);
    } catch (const Platform::FormatError& error) {
        throw Platform::ArgumentError(error.Message());
    }
    const std::shared_ptr<JobOutcome> outcome = co_await RunJob(true, std::move(hexKey));
    if (outcome->error != QKeychain::NoError)
        throw Platform::InvalidOperation(QStringLiteral("The secret store refused the key: ") + outcome->errorText);
}

}  // namespace Lexiwand::Utils::Gateway
