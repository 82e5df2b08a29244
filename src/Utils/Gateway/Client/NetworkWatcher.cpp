/*
 * Listens on a kernel routing socket and reduces the machine's addresses and gateways to one
 * comparable text. The constructor opens the socket and hands it to the gateway thread, where a
 * notifier drains it and runs the callback; the destructor first silences the callback, then has
 * the same thread tear the notifier down. The fingerprint is independent of the socket and is
 * computed afresh on each call.
 */
#include "Utils/Gateway/Client/NetworkWatcher.h"

#include "Utils/Gateway/Client/GatewayHttpClient.h"

#include <QFile>
#include <QtEndian>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <QUuid>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace Lexiwand::Utils::Gateway {

// Held by shared_ptr because the lambdas run on the gateway thread may outlive the watcher; each
// keeps its own reference.
struct NetworkWatcher::Impl {
    std::mutex mutex;
    std::function<void()> changed;  // cleared when the watcher goes
    int fd = -1;
    QSocketNotifier* notifier = nullptr;  // gateway thread only

    void Drain() {
        char buffer[8192];
        // The messages' content is discarded, since only their arrival matters. The loop ends when
        // the queue is empty or recv fails, and the callback runs in both cases.
        while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        // The lock is held during the callback, so the destructor waits for a running call to
        // finish. The callback must therefore not destroy the watcher itself, as that would take
        // the same mutex again.
        std::lock_guard lock(mutex);
        if (changed) changed();
    }
};

NetworkWatcher::NetworkWatcher(std::function<void()> changed) : m_impl(std::make_shared<Impl>()) {
    m_impl->changed = std::move(changed);
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return;  // no notifications: the client still re-races after transport failures
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    m_impl->fd = fd;
    // A socket notifier has to be created and deleted on the thread whose event loop serves it.
    QMetaObject::invokeMethod(GatewayThreadObject(), [impl = m_impl] {
        impl->notifier = new QSocketNotifier(impl->fd, QSocketNotifier::Read);
        QObject::connect(impl->notifier, &QSocketNotifier::activated, [impl] { impl->Drain(); });
    });
}

NetworkWatcher::~NetworkWatcher() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->changed = nullptr;
    }
    if (m_impl->fd < 0) return;
    QMetaObject::invokeMethod(GatewayThreadObject(), [impl = m_impl] {
        // The notifier goes before the descriptor is closed, so it never watches a closed or
        // reused number. Deleting it also drops the reference to impl held by its connection.
        delete impl->notifier;
        impl->notifier = nullptr;
        close(impl->fd);
    });
}

namespace {
// IPv4 default and other gateways per interface from the kernel's routing table.
QStringList GatewayLines() {
    QStringList lines;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> rows = routes.read(1024 * 1024).split('\n');
    // Row 0 holds the column headings.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> fields = rows[i].simplified().split(' ');
        if (fields.size() < 3) continue;
        bool ok = false;
        // The third column is the gateway in hexadecimal: "0101A8C0" is read as 0x0101A8C0 and
        // byte-swapped below to 0xC0A80101, which is 192.168.1.1. Zero means a route without a
        // gateway.
        const quint32 gateway = fields[2].toUInt(&ok, 16);
        if (!ok || gateway == 0) continue;
        // The file holds the address in the kernel's (little-endian) byte order.
        const QHostAddress address(qFromBigEndian(qToLittleEndian(gateway)));
        lines.append(QString::fromLatin1(fields[0]) + QStringLiteral("|gw|") + address.toString());
    }
    return lines;
}
}  // namespace

QString NetworkWatcher::ComputeNetworkFingerprint() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // An empty list alone does not count as a failure; /proc/net/dev must be missing as well.
    if (interfaces.isEmpty() && !QFile::exists(QStringLiteral("/proc/net/dev")))
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList up;
    QStringList lines;
    for (const QNetworkInterface& face : interfaces) {
        const auto flags = face.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        up.append(face.name());
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            lines.append(face.name() + QLatin1Char('|') + entry.ip().toString());
    }
    for (const QString& line : GatewayLines())
        if (up.contains(line.section(QLatin1Char('|'), 0, 0))) lines.append(line);
    // Sorting keeps a mere change in the order of interfaces or routes from looking like a new
    // network.
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char(';'));
}

}  // namespace Lexiwand::Utils::Gateway
