#pragma once
// The crash-report address: "<scheme>://<public key>@<host>[:port][/path]/<project id>". It holds
// the project's public key, so it is never logged and never written into stored events.

#include <QString>
#include <QUrl>
#include <optional>

namespace Lexiwand::Utils::CrashReporting {

class SentryDsn {
public:
    // Nothing for an empty or malformed address (missing key or project, a scheme other than
    // http or https).
    static std::optional<SentryDsn> Parse(const QString& text);

    // Where envelopes are posted: "<scheme>://<host>[:port][/path]/api/<project id>/envelope/".
    QUrl EnvelopeUrl() const { return m_envelopeUrl; }
    // The value of the "X-Sentry-Auth" header.
    QByteArray AuthHeader(const QString& clientName) const;

private:
    QUrl m_envelopeUrl;
    QString m_publicKey;
};

}  // namespace Lexiwand::Utils::CrashReporting
