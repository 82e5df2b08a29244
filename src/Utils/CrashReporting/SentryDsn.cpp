/*
 * Splits a crash-report address into the URL that envelopes go to and the key that AuthHeader puts
 * into its value. Parse rejects a bad address before it fills a SentryDsn, and the key does not
 * become part of the URL.
 */
#include "Utils/CrashReporting/SentryDsn.h"

#include <QRegularExpression>

namespace Lexiwand::Utils::CrashReporting {

std::optional<SentryDsn> SentryDsn::Parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    if (url.userName().isEmpty() || url.host().isEmpty()) return std::nullopt;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = slash < 0 ? QString() : path.mid(slash + 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(project).hasMatch()) return std::nullopt;

    SentryDsn dsn;
    dsn.m_publicKey = url.userName();
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    // port() is -1 when the address names none, and setPort takes that as unset.
    endpoint.setPort(url.port());
    // "/sub/42" becomes "/sub/api/42/envelope/". slash cannot be negative here: a path without one
    // gives an empty project, which fails the digits test.
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    dsn.m_envelopeUrl = endpoint;
    return dsn;
}

QByteArray SentryDsn::AuthHeader(const QString& clientName) const {
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
        .arg(clientName, m_publicKey)
        .toUtf8();
}

}  // namespace Lexiwand::Utils::CrashReporting
