/*
 * Turns a status into its fixed name and builds the exception, which borrows that name when it
 * gets no message.
 */
#include "Core/SavedWords/Sync/AnkiConnectException.h"

namespace Lexiwand::Core::SavedWords::Sync {

// There is no default label, so a compiler with switch warnings on can point at an enumerator
// added without a name.
QString AnkiConnectStatusName(AnkiConnectStatus status) {
    switch (status) {
    case AnkiConnectStatus::NotReachable: return QStringLiteral("NotReachable");
    case AnkiConnectStatus::PermissionDenied: return QStringLiteral("PermissionDenied");
    case AnkiConnectStatus::Ready: return QStringLiteral("Ready");
    case AnkiConnectStatus::Rejected: return QStringLiteral("Rejected");
    case AnkiConnectStatus::ConnectionLost: return QStringLiteral("ConnectionLost");
    }
    // Reached for a number outside the enumerators: 7 cast to the enum gives "7".
    return QString::number(int(status));
}

AnkiConnectException::AnkiConnectException(AnkiConnectStatus status, QString message, std::exception_ptr inner)
    : Platform::Exception(message.isEmpty() ? AnkiConnectStatusName(status) : std::move(message), std::move(inner)),
      m_status(status) {}

}  // namespace Lexiwand::Core::SavedWords::Sync
