/*
 * Turns the configured server list and a requested path into HTTPS addresses that can be fetched.
 * Load fills the list from the environment variable or, when that is blank, from the JSON file,
 * passing each entry through HttpsBaseAddress. CheckedPath reduces a path or a full address to a
 * path it accepts, or throws. FileUrl then joins that path to one server; it checks nothing
 * itself, so CheckedPath has to come first.
 */
#include "Utils/Downloads/FileServers.h"

#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Lexiwand::Utils::Downloads {

namespace {
void AddServer(std::vector<QUrl>& servers, const QString& text) {
    // An entry that is not a usable base address is dropped without an error; the others keep
    // their order.
    if (auto url = FileServers::HttpsBaseAddress(text)) servers.push_back(*url);
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}
}  // namespace

std::optional<QUrl> FileServers::HttpsBaseAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return std::nullopt;
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return std::nullopt;
    return url;
}

QString FileServers::DefaultFile() {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/file-servers.json");
}

FileServers FileServers::Load() { return Load(DefaultFile(), QProcessEnvironment::systemEnvironment()); }

FileServers FileServers::Load(const QString& file, const QProcessEnvironment& environment) {
    FileServers result;
    const QString fromEnvironment = environment.value(QStringLiteral("LEXIWAND_FILE_SERVERS"));
    // A variable that is not blank wins outright: the file is not read even if no entry passes the
    // check.
    if (!fromEnvironment.trimmed().isEmpty()) {
        for (const QString& part : fromEnvironment.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            AddServer(result.Servers, part);
        return result;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return result;
    // Bad JSON or a missing "Servers" key gives an empty array here, not an exception.
    const QJsonDocument document = QJsonDocument::fromJson(in.read(64 * 1024));
    for (const QJsonValue& value : document.object().value(QStringLiteral("Servers")).toArray())
        AddServer(result.Servers, value.toString());
    return result;
}

QString FileServers::CheckedPath(const QString& serverPath) const {
    QString path = serverPath;
    if (!path.startsWith(u'/')) {
        const QUrl url(serverPath, QUrl::StrictMode);
        bool known = false;
        for (const QUrl& server : Servers) known = known || (url.isValid() && SameOrigin(url, server));
        if (!known || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
            throw Platform::ArgumentError(QStringLiteral("'%1' is not a path on a configured file server.").arg(serverPath));
        // The encoded form keeps an escape such as "%2f" visible to the check for encoded
        // characters below.
        path = url.path(QUrl::FullyEncoded);
    }
    const auto refuse = [&serverPath](const char* why) {
        throw Platform::ArgumentError(QStringLiteral("The server path '%1' is refused: %2.").arg(serverPath, QLatin1String(why)));
    };
    if (!path.startsWith(u'/') || path.size() < 2) refuse("it does not name a file from the server root");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) refuse("it holds a control character");
        if (c == u'\\') refuse("it holds a backslash");
        if (c == u'?' || c == u'#') refuse("it holds a query or fragment");
    }
    static const QRegularExpression encoded(QStringLiteral("%(2e|2f|5c|00)"), QRegularExpression::CaseInsensitiveOption);
    if (path.contains(encoded)) refuse("it holds an encoded dot, slash or backslash");
    // "/a//b" splits into "a", "" and "b", and "/models/" ends in an empty segment; both are
    // refused.
    const QStringList segments = path.mid(1).split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..") refuse("it holds an empty, '.' or '..' segment");
    }
    return path;
}

QUrl FileServers::FileUrl(const QUrl& server, const QString& path) {
    QUrl url = server;
    // A base path "/files/" and the path "/models/a.zip" give "/files/models/a.zip". TolerantMode
    // keeps existing percent escapes instead of encoding them again.
    QString base = server.path(QUrl::FullyEncoded);
    while (base.endsWith(u'/')) base.chop(1);
    url.setPath(base + path, QUrl::TolerantMode);
    return url;
}

}  // namespace Lexiwand::Utils::Downloads
