#pragma once
// The request line and headers of an HTTP/1.1 request, as the loopback servers of the tests read them.

#include <QByteArray>
#include <QHash>
#include <QList>

namespace Lexiwand::Testing {

struct HttpRequestHead {
    QByteArray Method;
    QByteArray Path;
    QHash<QByteArray, QByteArray> Headers;  // lower-case names

    // `head`: the bytes before the blank line that ends the headers.
    static HttpRequestHead Parse(const QByteArray& head) {
        HttpRequestHead request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        return request;
    }
};

}  // namespace Lexiwand::Testing
