#pragma once
// The vendor's file servers, primary first. They are configuration, never built in: the
// environment variable LEXIWAND_FILE_SERVERS (HTTPS base addresses separated by spaces), else
// "file-servers.json" in the local data folder: {"Servers": ["https://…", "https://…"]}.
// Also the check that turns a server path from outside input into a request path.

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::Downloads {

struct FileServers {
    std::vector<QUrl> Servers;  // HTTPS base addresses; other schemes are dropped on load

    bool IsConfigured() const { return !Servers.empty(); }

    // The process's configuration. Never throws; an unreadable file counts as absent.
    static FileServers Load();
    static FileServers Load(const QString& file, const QProcessEnvironment& environment);
    static QString DefaultFile();

    // The request path for `serverPath`: a path from the server root ("/models/…"), or a full
    // address whose scheme, host and port equal a configured server's. Throws ArgumentError for
    // anything else: no leading "/", an empty, "." or ".." segment, a backslash, a control
    // character, "?", "#", or an encoded dot, slash or backslash.
    QString CheckedPath(const QString& serverPath) const;

    // The address of `path` (from CheckedPath) on `server`, under the server's own base path.
    // `text` as a base address: an https URL with a host and no query, fragment or user; else none.
    static std::optional<QUrl> HttpsBaseAddress(const QString& text);
    static QUrl FileUrl(const QUrl& server, const QString& path);
};

}  // namespace Lexiwand::Utils::Downloads
